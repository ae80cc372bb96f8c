// The play scene's touch hint: its overlay, title and text fade in over 2 s; 3 s after it
// appeared the end-of-run screen is shown and the hint removes itself.
#pragma once
#include "platform/Object.h"

namespace engine {
class Image;
class Text;
}  // namespace engine

class TouchTip : public engine::Component {
 public:
  static constexpr float fadeTime = 2;
  static constexpr float showTime = 3;
  engine::Image* overlay = nullptr;
  engine::Text* title = nullptr;
  engine::Text* text = nullptr;

  void OnEnable() override;

 private:
  engine::Task ShowThenLeave();
  engine::TaskHandle task_;
};

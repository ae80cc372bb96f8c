// The "More settings" popup: steering sensitivity, the colour-blind palette, reduced
// motion, the UI text size and the list of controls. Every change is stored at once.
#pragma once
#include "frontend/PopupUI.h"

namespace engine {
class Image;
class Text;
}  // namespace engine

class PlayerSettingsList : public PopupUI {
 public:
  static inline PlayerSettingsList* instance = nullptr;
  static constexpr int kSensitivityStep = 10;  // percent per press

  engine::Text* sensitivityText = nullptr;
  engine::Text* colourBlindText = nullptr;
  engine::Image* reduceMotion = nullptr;  // a switch, as the settings tab's
  engine::Text* textScaleText = nullptr;

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

  void ChangeSensitivity(int steps);  // +-kSensitivityStep each, within the range
  void NextColourBlindMode();
  void ReduceMotionToggle();
  void NextTextScale();
  void Refresh();
};

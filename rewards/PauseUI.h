// The pause screen: opened by the run controller when a run is paused; a tap starts a
// two-second count-down in real time, after which the run resumes where the music was
// paused. Resume() (every touch-down of a paused run goes there) resumes at once.
#pragma once
#include "core/UIController.h"
#include "platform/Object.h"

namespace engine {
class Image;
class Text;
}  // namespace engine

class PauseUI : public engine::Component, public PauseScreen {
 public:
  engine::Text* countDownText = nullptr;
  engine::GameObject* pauseText = nullptr;   // "tap to resume"
  engine::GameObject* pauseTitle = nullptr;  // hidden outside the tutorial
  engine::Image* overlay = nullptr;          // full-screen dimming

  // Bound to a tap on the paused screen; only while the tap-to-resume object shows.
  void CountDown();
  void Resume() override;
  engine::GameObject* PauseTitle() override { return pauseTitle; }

  void OnEnable() override;
  void Update() override;

 private:
  engine::Task CountDownTask();
  void RestartMusic(float fadeIn);
  engine::TaskHandle countDown_;
  float pulse_ = 0;
};

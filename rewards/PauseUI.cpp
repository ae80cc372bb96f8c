/*
 * Runs the pause screen over a stopped run: a pulsing prompt, a count-down on real time, then the
 * time scale and the music set going again. CountDown hands over to CountDownTask, while Resume
 * cuts a running count-down short. Both ways end by hiding the screen, setting the time scale to 1
 * and calling RestartMusic.
 */
#include "rewards/PauseUI.h"

#include <cmath>

#include "audio/SuperpoweredSDK.h"
#include "core/GameController.h"
#include "platform/Engine.h"
#include "platform/ui/Graphic.h"

void PauseUI::OnEnable() {
  if (countDownText) countDownText->gameObject()->SetActive(false);
  if (pauseText) pauseText->SetActive(true);
  if (overlay) {
    overlay->SetFadeAlpha(0);
    overlay->CrossFadeAlpha(1, 0.5f, true);
  }
  pulse_ = 0;
}

void PauseUI::Update() {
  // The invitation breathes gently while the game stands still (real time).
  pulse_ += engine::Time::unscaledDeltaTime();
  if (pauseText && pauseText->activeSelf()) {
    float s = 1 + 0.04f * std::sin(pulse_ * 4.0f);
    pauseText->transform().localScale = engine::Vector3(s, s, 1);
  }
}

void PauseUI::CountDown() {
  // The prompt's visibility doubles as the state: it is hidden while counting, so a second tap
  // returns here instead of restarting the count.
  if (!pauseText || !pauseText->activeSelf()) return;
  if (countDownText) countDownText->gameObject()->SetActive(true);
  pauseText->SetActive(false);
  StopTask(countDown_);
  countDown_ = StartTask(CountDownTask());
}

engine::Task PauseUI::CountDownTask() {
  for (int n = 2; n >= 1; --n) {
    if (countDownText) countDownText->text = std::to_string(n);
    co_await engine::WaitRealSeconds{1};
  }
  if (countDownText) countDownText->text = "0";
  co_await engine::NextFrame{};
  if (pauseText) pauseText->SetActive(true);
  gameObject()->SetActive(false);
  engine::Time::SetTimeScale(1);
  RestartMusic(1);
  if (overlay) overlay->CrossFadeAlpha(0, 0.5f, true);
}

void PauseUI::Resume() {
  StopTask(countDown_);
  if (pauseText) pauseText->SetActive(true);
  gameObject()->SetActive(false);
  engine::Time::SetTimeScale(1);
  RestartMusic(0.5f);
}

void PauseUI::RestartMusic(float fadeIn) {
  SuperpoweredSDK* music = SuperpoweredSDK::instance;
  if (!music) return;
  // Playback goes back to the position the controller noted at the pause; without a controller it
  // goes on from the music's own position.
  float at = GameController::controller ? GameController::controller->pauseTime : music->GetPosition();
  music->PlayOnClock(at);  // the run goes on: on its clock again
  music->SetVolume(1);
  music->SmoothPlay(fadeIn);
}

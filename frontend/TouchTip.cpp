/*
 * Each enable restarts the fade and the countdown, whose end calls the game-over hook and destroys
 * the hint.
 */
#include "frontend/TouchTip.h"

#include "frontend/Util.h"
#include "platform/Engine.h"
#include "platform/ui/Graphic.h"

void TouchTip::OnEnable() {
  engine::Graphic* parts[] = {overlay, title, text};
  for (engine::Graphic* g : parts) {
    if (!g) continue;
    g->SetFadeAlpha(0);
    g->CrossFadeAlpha(1, fadeTime, false);
  }
  // Without this a second enable would leave two countdowns running.
  StopTask(task_);
  task_ = StartTask(ShowThenLeave());
}

engine::Task TouchTip::ShowThenLeave() {
  engine::WaitSeconds wait{showTime};
  co_await wait;
  if (Util::hooks.showGameOver) Util::hooks.showGameOver();
  engine::Destroy(gameObject());
}

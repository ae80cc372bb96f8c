/*
 * Ends the run when the ball touches this object. Entering a trigger volume stops the run at once,
 * while striking a solid collider marks it P_DIE and leaves StopLater to stop it.
 */
#include "core/DeathTrigger.h"

#include "audio/SoundManager.h"
#include "core/GameController.h"
#include "platform/physics/Physics.h"

void DeathTrigger::Start() {
  if (GameController::controller) GameController::controller->addSubcriber(this);
}

void DeathTrigger::OnTriggerEnter(engine::Collider& other) {
  if (other.gameObject()->tag != "Ball" || !GameController::IsLive()) return;
  SoundManager::PlayDie();
  GameController::controller->GameStop();
}

void DeathTrigger::OnCollisionEnter(engine::Collision& collision) {
  if (!collision.gameObject || collision.gameObject->tag != "Ball") return;
  if (collision.rigidbody) collision.rigidbody->velocity *= -1.0f;
  GameController* gc = GameController::controller;
  if (!gc) return;
  // Tested before P_DIE is written below, so further contacts during the wait start no second
  // StopLater.
  if (gc->game == GameStatus::LIVE) {
    SoundManager::PlayDie();
    StartTask(StopLater());
  }
  gc->game = GameStatus::P_DIE;
}

engine::Task DeathTrigger::StopLater() {
  co_await engine::WaitSeconds{2};
  if (GameController::controller) GameController::controller->GameStop();
}

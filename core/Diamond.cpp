/*
 * Counts the pickup once when the ball touches it, plays its burst and switches the parent off 0.6
 * seconds later. The mesh's enabled flag doubles as the mark of a diamond not yet taken.
 */
#include "core/Diamond.h"

#include "audio/SoundManager.h"
#include "core/GameController.h"
#include "platform/physics/Physics.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/Renderer.h"

void Diamond::OnTriggerEnter(engine::Collider& other) {
  if (other.gameObject()->tag != "Ball") return;
  // Not counted again while its own burst plays.
  if (!mesh || !mesh->enabled()) return;
  if (GameController::controller) GameController::controller->diamond += 1;
  SoundManager::PlayCoins();
  StartTask(Collect());
}

void Diamond::OnEnable() {
  if (mesh) mesh->SetEnabled(true);
}

engine::Task Diamond::Collect() {
  // OnTriggerEnter has already turned away a missing mesh before starting this task.
  mesh->SetEnabled(false);
  if (effect) effect->Play();
  co_await engine::WaitSeconds{0.6f};
  mesh->SetEnabled(true);
  if (engine::Transform* p = transform().parent()) p->gameObject()->SetActive(false);
}

/*
 * Handles objects leaving this trigger according to their tag: trees and ground move forward for
 * reuse, and blocks are reported to the Spawner.
 */
#include "core/Colletor.h"

#include "core/GameController.h"
#include "core/Spawner.h"
#include "platform/physics/Physics.h"

void Colletor::OnTriggerExit(engine::Collider& other) {
  if (!GameController::IsLive()) return;
  engine::GameObject* g = other.gameObject();
  if (g->tag == "Tree") {
    engine::Transform& t = g->transform();
    t.SetPosition(t.position() + engine::Vector3(0, 0, 120));
  } else if (g->tag == "Ground") {
    if (Spawner::s)
      g->transform().localPosition.z +=
          Spawner::groundPathLength * static_cast<float>(Spawner::s->groundParts.size() - 1);
  } else if (g->tag == "Block") {
    // The name passed on belongs to the collider's grandparent; without one it is empty.
    engine::Transform* p = g->transform().parent();
    engine::Transform* gp = p ? p->parent() : nullptr;
    if (Spawner::s) Spawner::s->HitByColector(gp ? gp->gameObject()->name : "");
  }
}

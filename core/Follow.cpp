/*
 * Moves the camera after the ball in a live run: x and z each close part of their gap, and y stays
 * at the height found in Awake. The overlay is placed last, from the camera's new z.
 */
#include "core/Follow.h"

#include "core/Ball.h"
#include "core/GameController.h"
#include "core/Spawner.h"
#include "data/RemoteCfg.h"
#include "platform/Engine.h"

using engine::Vector3;

void Follow::Awake() {
  transformCache = &transform();
  y = transform().position().y;
  if (overlay) zOverlay = overlay->transform().position().z - transform().position().z;
}

void Follow::Update() {
  if (GameController::IsLive() && Ball::b) {
    Vector3 target = Ball::b->transCache->position();
    if (engine::Time::timeScale() == 0) target -= Vector3(0, 0, 4);
    position = transformCache->position();
    position.x += (target.x - position.x) * RemoteCfg::GetFloat(RemoteCfg::Key::CammeraFollowSpeed) * 0.5f;
    position.y = y;
    deltaZ = target.z - position.z;
    float bmp = Spawner::s ? Spawner::s->bmp : 100.0f;
    // At bmp 100 this closes 4% of the gap each frame, at 150 it closes 6%.
    position.z += bmp / 2500.0f * deltaZ;  // per frame, as the road's tempo sets it
    transformCache->SetPosition(position);
  }
  if (overlay) {
    Vector3 o = overlay->transform().position();
    o.z = transformCache->position().z + zOverlay;
    overlay->transform().SetPosition(o);
  }
}

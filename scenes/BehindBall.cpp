/*
 * Follows the ball's x and z with y at zero; without a ball it stays put.
 */
#include "scenes/BehindBall.h"

#include "core/Ball.h"

namespace scenes {
void BehindBall::Place() {
  Ball* ball = Ball::b;
  if (!ball || !ball->transCache) return;
  engine::Vector3 p = ball->transCache->position();
  transform().SetPosition(engine::Vector3(p.x, 0, p.z - distance));
}
}  // namespace scenes

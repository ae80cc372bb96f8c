// Keeps its object a fixed distance behind the ball along the road, level with the road,
// whatever the camera does (the collector travels so; the camera lags more the faster
// the run goes and the lower the frame rate).
#pragma once
#include "platform/Object.h"

namespace scenes {
class BehindBall : public engine::Component {
 public:
  float distance = 8;  // world units behind the ball's z
  void Start() override { Place(); }
  void LateUpdate() override { Place(); }

 private:
  void Place();
};
}  // namespace scenes

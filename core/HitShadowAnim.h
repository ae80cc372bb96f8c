// The landing shadow of a tile: scales up once when the tile is hit.
#pragma once
#include "platform/Object.h"

class HitShadowAnim : public engine::Component {
 public:
  float t = 1;
  float time = 0.1f;
  engine::Vector3 start{0.3f, 0.3f, 1};
  engine::Vector3 end{0.58f, 0.58f, 1};

  void ActiveAnim();
  void Start() override;
  void Update() override;
};

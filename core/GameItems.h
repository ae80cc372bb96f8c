// The play scene's shared effect objects and pickups.
#pragma once
#include "platform/Context.h"
#include "platform/Object.h"

namespace engine {
class ParticleSystem;
}
class StarManager;

class GameItems : public engine::Component {
 public:
  StarManager* starManager = nullptr;
  engine::ParticleSystem* trailParticleSystem = nullptr;  // the ball's trail
  engine::ParticleSystem* brokenEffect = nullptr;
  engine::ParticleSystem* brustEffect = nullptr;   // landing burst
  engine::ParticleSystem* burnedEffect = nullptr;  // landing burst in endless mode
  engine::GameObject* shadowBall = nullptr;  // marker shown before the run starts
  engine::GameObject* diamond = nullptr;     // the one diamond pickup the road places
  static inline GameItems* instance = nullptr;

  void Awake() override { instance = this; }
  void OnDestroy() override {
    if (instance == this) instance = nullptr;
  }
};

inline engine::ResetHook gameItemsReset{"GameItems", [] { GameItems::instance = nullptr; }};

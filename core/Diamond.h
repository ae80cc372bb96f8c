// The diamond pickup (on the child of the pickup object the road places).
#pragma once
#include "platform/Object.h"

namespace engine {
class MeshRenderer;
class ParticleSystem;
}  // namespace engine

class Diamond : public engine::Component {
 public:
  engine::ParticleSystem* effect = nullptr;
  engine::MeshRenderer* mesh = nullptr;  // the visible diamond
  bool x2 = false;

  void OnTriggerEnter(engine::Collider& other) override;
  // A burst cut short by switching the pickup off (the run ended, the road was reset)
  // would leave the mesh hidden for good: shown again, the diamond is whole.
  void OnEnable() override;

 private:
  engine::Task Collect();
};

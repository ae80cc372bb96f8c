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

 private:
  engine::Task Collect();
};

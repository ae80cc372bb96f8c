// The label over a marked tile ("20%", a new high score, the endless lap).
#pragma once
#include <string>

#include "platform/Object.h"

namespace engine {
class TextMesh;
}

class LineBreak : public engine::Component {
 public:
  engine::TextMesh* text = nullptr;
  engine::Vector3 originalPosition{0};
  bool isHiding = false;

  void SetText(const std::string& str);
  void StartHide();
  engine::Task Hide(float time);

  void Start() override;
  void OnEnable() override { isHiding = false; }
  void OnTriggerEnter(engine::Collider& other) override;
};

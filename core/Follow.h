// The camera follower. Its steps are per frame, not scaled by the frame time.
#pragma once
#include "platform/Object.h"

class Follow : public engine::Component {
 public:
  engine::GameObject* overlay = nullptr;  // kept at a fixed distance ahead of the camera
  engine::Vector3 position{0};
  float y = 0;
  float deltaZ = 0;
  engine::Transform* transformCache = nullptr;
  float zOverlay = 0;

  void Awake() override;
  void Update() override;
};

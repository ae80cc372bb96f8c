// Pins its object to its parent's world position every frame.
#pragma once
#include "platform/Object.h"

class FrontObject : public engine::Component {
 public:
  void Update() override;
};

// Travels behind the ball and recycles what it leaves behind: tiles, ground, scenery.
#pragma once
#include "platform/Object.h"

class Colletor : public engine::Component {
 public:
  void OnTriggerExit(engine::Collider& other) override;
};

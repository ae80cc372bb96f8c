// The one star group, moved from tile to tile at the song's three progress marks.
#pragma once
#include <array>

#include "platform/Object.h"

namespace engine {
class ParticleSystem;
}

class StarManager : public engine::Component {
 public:
  std::array<engine::GameObject*, 3> stars{};  // left, middle, right
  std::array<engine::ParticleSystem*, 3> effects{};  // the burst of each star
  int count = 0;  // the mark this group stands for: 1, 2 or 3

  void SetStars(int count, engine::Transform* pos);
  bool IsActive() const;
  void Deactive();
  void Eat();
};

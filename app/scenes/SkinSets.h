// The eight background themes of the play scene: names, colours and images.
#pragma once
#include <string>
#include <vector>

#include "core/GameTypes.h"

namespace scenes {

struct Theme {
  std::string name;
  engine::Color skyTop, skyBottom;  // the background's gradient
  engine::Color block;              // tile colour
  engine::Color road;               // road flash colour
  engine::Color combo;
  engine::Color sub;                // tint of the decorative scenery
  bool knob;                        // the scenery takes a sprite of its own
};

const std::vector<Theme>& Themes();

// One skin set per theme; each background is a full-screen image under `bgRoot`.
std::vector<SkinSet> MakeSkinSets(engine::Transform* bgRoot);

}  // namespace scenes

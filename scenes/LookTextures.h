// The procedural textures of the play scene's look: skies, neon tile faces, floors, tile
// shadows and scenery sprites of the themes (look::Themes), and the balls' skins from their
// pattern table (assets/Resources/BallMaterials/balls.json).
#pragma once
#include <string>
#include <vector>

#include "platform/Math.h"

namespace look {

// A ball's colours and pattern, from the pattern table.
struct BallLook {
  engine::Color color{1, 1, 1}, color2{1, 1, 1};
  std::string pattern = "solid";
  engine::Color glow{0, 0, 0};
  float glowK = 0;
};

// The pattern table, read once.
std::vector<BallLook>& Balls();

// Registers the generators "sky:i", "neon:i", "floor:i", "tileshadow:i", "knob:kind",
// "ballskin:id" and "ballicon:id" (the ball as a lit picture for the UI; call once).
void RegisterTextureGenerators();

}  // namespace look

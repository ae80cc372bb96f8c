// Templates of the play scene, built in code and registered as resources:
// "Platform/PlatformNew", "Platform/Platform7", "Platform/Platform" (the tile kinds) and
// "Prefabs/Scenery" (the scenery beside the road).
//
// Tile geometry: the root rests at y = 0, the road's resting height, where the ball rests
// too (so the ball is "in the air" exactly when it is above 0). The landing volume (the
// square's box, tag "Block") has its top at y = -0.7, where a ball of radius 0.5 touches
// it from y = -0.2 (the landing snap, 0.2 below the rest height), and reaches 6 units down
// so that a fast fall cannot pass through it between two frames.
#pragma once

namespace scenes {
void RegisterTemplates();
// Where the ball starts, and its radius.
constexpr float kBallStartY = 0;
constexpr float kBallRadius = 0.5f;
}  // namespace scenes

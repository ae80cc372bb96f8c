// Templates of the play scene, built in code and registered as resources:
// "Platform/PlatformNew", "Platform/Platform7", "Platform/Platform" (the tile kinds) and
// "Prefabs/Scenery" (the scenery beside the road).
//
// Tile geometry: the root rests at y = 0; the landing volume (the square's box, tag
// "Block") has its top at y = 0.5, where a ball of radius 0.5 taking off from y = 1.0
// (its start height 1.2 less the 0.2 of the landing snap) touches it, and reaches 6 units
// down so that a fast fall cannot pass through it between two frames.
#pragma once

namespace scenes {
void RegisterTemplates();
// Where the ball starts, and its radius.
constexpr float kBallStartY = 1.2f;
constexpr float kBallRadius = 0.5f;
}  // namespace scenes

// The look of the play scene: the eight background themes and their skin sets, the
// tiles' sprites and materials, the balls' patterned materials, the effects, the ground,
// and the fog that follows the sky. Everything is drawn procedurally here (no image files).
//
//   look::Install();                                  // textures and ball materials, once
//   spawner->skinSet = look::MakeSkinSets(&bgCanvas->transform());
//   look::StyleTile(tileRoot, PLATFORM_TYPE::PlatformNew);   // from a tile template builder
//   look::DressScene();                                // after the play scene is built
#pragma once
#include <string>
#include <vector>

#include "core/GameTypes.h"
#include "core/Platform.h"
#include "data/PlayerSettings.h"
#include "platform/Math.h"
#include "platform/Object.h"

namespace look {

struct Theme {
  std::string name;
  engine::Color skyTop, skyMid, skyBottom;  // the sky's gradient, top to horizon
  engine::Color tile;                       // tile colour (plain kinds) and neon rim colour
  engine::Color road;                       // the road flash
  engine::Color ground;                     // the floor under the road
  engine::Color line;                       // the floor's grid lines
  engine::Color combo;
  engine::Color sub;                        // tint of the decorative scenery
  const char* knob;                         // scenery sprite kind, nullptr: tinted only
  bool starry;                              // stars in the sky
};

// The themes in the player's colour-blind palette (settings::ColourBlindMode()).
const std::vector<Theme>& Themes();
// The themes for one palette: where a theme's tile, combo (perfect streak) and ground
// colours would look too alike to a player with that dichromacy, its tile and combo
// colours are replaced from a colour-blind-safe set, changing as few as possible.
const std::vector<Theme>& ThemesFor(settings::ColourBlind mode);
// The camera's distance fade (start and end, world units) under a sky with this horizon
// colour: the brighter the horizon, the later the fade starts, so that far tiles do not
// melt into a bright sky while they are still in play.
engine::Vector2 FadeFor(engine::Color horizon);
// The least difference (CIEDE2000, as seen) the gameplay colours of a palette keep.
inline constexpr double kMinSeenDifference = 20;

// Registers the procedural textures ("sky:i", "neon:i", "floor:i", "knob:i", "ballskin:id",
// "tileshadow:i") and a material per ball ("BallMaterials/<id + 1>"). Safe to call twice.
void Install();

// One skin set per theme; each background is a full-screen image under `bgRoot`
// (a Background canvas), switched off.
std::vector<SkinSet> MakeSkinSets(engine::Transform* bgRoot);

// Gives a freshly built tile template its look (sprites, materials, burst, shadow).
void StyleTile(engine::GameObject* tileRoot, PLATFORM_TYPE kind);

// Gives the scenery template (pieces beside the road) its sprites.
void StyleScenery(engine::GameObject* sceneryRoot);

// Restyles the built play scene by object name: ground, effects, ball light and trail,
// stars, diamond, scenery, overlays; adds the fog that follows the current sky.
void DressScene();

// The sky colour at the horizon of theme i (the distance fade's colour).
engine::Color HorizonColor(int theme);

}  // namespace look

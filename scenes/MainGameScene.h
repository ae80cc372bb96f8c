// The play scene "MainGame", built in code: the run controller and its registries, the
// road builder with its skin sets and ground, the ball, the camera rig with the collector
// and the death volume, the star group, the diamond, the in-run screens and the top bar.
#pragma once

namespace scenes {
// Registers the scene and the templates it uses (idempotent).
void RegisterMainGame();
// The scene's objects, built into the current world: what loading "MainGame" runs. The
// templates must be registered; inside a World::BuildScope the components wake when it closes.
void BuildMainGame();
}  // namespace scenes

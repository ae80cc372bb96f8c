// The GL drawing of one frame (scene, then UI); used by Window. Needs a current context.
#pragma once

namespace engine::glrender {

bool Init();                        // compiles shaders, makes buffers; false on failure
void DrawFrame(int width, int height);
void Shutdown();
// Draw statistics of the last frame.
struct Stats {
  int drawCalls = 0, quads = 0, meshes = 0;
};
Stats LastStats();

}  // namespace engine::glrender

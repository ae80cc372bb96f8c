// The GL drawing of one frame (scene, then UI); used by Window. Needs a current context.
#pragma once

namespace engine::glrender {

bool Init();                        // compiles shaders, makes buffers; false on failure
// The drawn area (the game's column) inside the window, in pixels from the lower left.
struct Viewport {
  int x = 0, y = 0, width = 0, height = 0;
  int windowWidth = 0, windowHeight = 0;
};
// Scene and UI inside the viewport; the window beside it shows the background canvases
// repeated and dimmed.
void DrawFrame(const Viewport& viewport);
void DrawFrame(int width, int height);  // the whole window
// The frame-time overlay drawn over everything (F3): the last frames' work split into
// update (events, components, tasks, physics), draw (scene, UI, swap) and the cap's wait.
struct FrameSplit {
  double updateMs = 0, drawMs = 0, waitMs = 0, p99Ms = 0;
};
void SetOverlay(bool on, const FrameSplit& split = {});
bool OverlayShown();
// Right after a buffer swap, while the frame cap waits: starts the coming frame by copying
// the kept background into the new back buffer. The next DrawFrame keeps it when its
// background draws the same, else draws over it.
void PrimeNextFrame();
void Shutdown();
// Draw statistics of the last frame.
struct Stats {
  int drawCalls = 0, quads = 0, meshes = 0;
};
Stats LastStats();

}  // namespace engine::glrender

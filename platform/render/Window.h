// The desktop window: SDL2 with an OpenGL ES 3.0 context, input into engine::Input, the
// scene and UI renderer, the 60 Hz frame cap and full-screen PNG capture.
//
// The app's windowed main loop:
//   if (!engine::Window::Open({720, 1280, "Title"})) return 1;
//   engine::EventSystem::Install();                  // UI pointer routing (also headless)
//   while (engine::Window::PollEvents() && !engine::Application::quitRequested()) {
//     engine::World::Frame(engine::Window::FrameDelta());   // draws in the Render phase
//     engine::Window::Present();                     // swap, then wait for the 60 Hz cap
//   }
//   engine::Window::Close();
//
// Open() registers the drawing as a Render-phase hook and, when the config names a
// screenshot, an EndFrame hook that captures the first frame whose game time is at least
// screenshotAt seconds. SDL_VIDEODRIVER=offscreen runs without an X server (EGL pbuffer).
// Input: left mouse button or the first finger is the pointer; Space taps at the pointer;
// Escape and the Android back key are the back key; F3 shows the frame-time overlay; F11
// toggles full screen. Minimizing
// the window (or the host sending the app to the background) raises onApplicationPause.
#pragma once
#include <string>
#include <vector>

#include "platform/Event.h"
#include "platform/Json.h"

namespace engine {

// What the caller decides about the window.
struct WindowConfig {
  int width = 720, height = 1280;
  std::string title;
  std::string screenshot;   // PNG written once game time reaches screenshotAt; empty: none
  double screenshotAt = 0;
};

class Window {
 public:
  // The app goes to the background (true: minimized, or the host suspends it) or comes back.
  static inline Event<bool> onApplicationPause;
  // Opens the window and GL context; false (with a logged reason) when it cannot.
  static bool Open(const WindowConfig& config);
  static bool Open(int width, int height, const std::string& title);
  static bool isOpen();
  // Input::BeginFrame, then this frame's SDL events into Input; false when asked to quit.
  static bool PollEvents();
  // Real seconds since the previous call (the first call returns 1/60).
  static double FrameDelta();
  // Swaps buffers, then sleeps until 1/60 s has passed since the last present.
  static void Present();
  static void Close();
  // Draws the scene and the UI now (the Render hook calls it).
  static void Draw();
  // Writes the current back buffer (after drawing) as an RGB PNG; false on failure.
  static bool Capture(const std::string& pngPath);
  // Milliseconds from Open() to the end of the first drawn frame (0 before).
  static double firstFrameMs();
  static void SetFrameCap(int fps);
  // The frame-time overlay (F3 toggles it): update, draw and wait of the recent frames.
  static bool overlayShown();
  static void SetOverlay(bool on);
  // Work time of each presented frame in ms (events, frame, drawing, swap; not the cap's
  // wait), and a summary { frames, medianMs, p90Ms, p99Ms, maxMs, firstFrameMs, peakRssMB }
  // that Close() also writes into the run report under "render".
  static const std::vector<double>& frameTimes();
  static Json FrameSummary();
};

}  // namespace engine

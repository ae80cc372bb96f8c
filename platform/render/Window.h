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
// Input: left mouse button or the first finger is the pointer (a press beside the column
// is not a press in the game); Space taps at the pointer;
// Escape and the Android back key are the back key; F3 shows the frame-time overlay; F11
// toggles full screen. Minimizing
// the window (or the host sending the app to the background) raises onApplicationPause.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/Event.h"
#include "platform/Json.h"

namespace engine {

// What the caller decides about the window.
struct WindowConfig {
  // A forced size in window units; 0 x 0: the remembered placement when it is still on a
  // connected display, else the largest 9:16 portrait that fits the usable display area,
  // centred.
  int width = 720, height = 1280;
  std::string title;
  std::string screenshot;   // PNG written once game time reaches screenshotAt; empty: none
  double screenshotAt = 0;
  // Where the placement (position and size) of a window not given a size is remembered
  // between launches; empty: not remembered.
  std::string placementFile;
  // Called once SDL's display, event and controller subsystems are up, before the window
  // and its GL context are made (the longest part of opening): work it starts on another
  // thread overlaps them. Not called when SDL does not start.
  std::function<void()> beside;
};

// A window rectangle in desktop units (x, y: the top left corner of the window's own area,
// inside any frame the window manager adds).
struct WindowPlacement {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const WindowPlacement&) const = default;
};

// The game draws in a column of its own inside the window: the window's full height and
// at most 9/16 of it wide, centred (a narrower window gives the column its whole width).
// Screen::width()/height() and the pointer are the column's; Screen pixels are the column's
// pixels with the origin at its bottom left.
struct Column {
  int x = 0, y = 0, width = 0, height = 0;  // in drawable pixels, from the bottom left
};
Column ColumnFor(int drawableWidth, int drawableHeight);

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
  static bool Capture(const std::string& pngPath, std::string* error = nullptr);
  // Puts the text on the system clipboard; false without a window or when it is refused.
  static bool SetClipboardText(const std::string& text);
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

  // The column in the window's drawable pixels, and the drawable's size.
  static Column column();
  static int drawableWidth();
  static int drawableHeight();
  // The placement of a window without a forced size: `saved` when its centre lies in one of
  // the usable areas, moved (and shrunk) into that area so that all of it shows; else the
  // largest 9:16 portrait inside the first usable area, centred. A saved window that covers
  // a whole area (a full screen's size kept by mistake) counts as none.
  // Placements are of the window's own area, without the window manager's frame.
  static WindowPlacement Place(const std::vector<WindowPlacement>& usable, const WindowPlacement* saved);
  // The remembered placement, or none when the file is missing or unreadable.
  static bool ReadPlacement(const std::string& path, WindowPlacement& out);
  static bool WritePlacement(const std::string& path, const WindowPlacement& p);
};

}  // namespace engine

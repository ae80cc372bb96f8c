#include "platform/render/Window.h"

#include <stb_image_write.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#include "platform/Application.h"
#include "platform/Context.h"
#include "platform/Engine.h"
#include "platform/Input.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/Sdl.h"
#include "platform/SharedLibrary.h"
#include "platform/render/GL.h"
#include "platform/Text.h"
#include "platform/render/GLRenderer.h"
#include "platform/render/WindowHost.h"

namespace engine {

namespace {

SDL_Window* g_window = nullptr;
SDL_GLContext g_context = nullptr;
Uint64 g_lastPresent = 0, g_openedAt = 0;
double g_lastFrameClock = 0;  // steady-clock seconds of the last FrameDelta
// A zero g_firstFrameMs also means that no frame has been drawn yet; Draw tests it to measure
// once.
double g_firstFrameMs = 0, g_firstFrameClock = 0;
// Frames per second; zero or less turns off the wait in Present.
int g_cap = 60;
bool g_captured = false;
WindowConfig g_config;
SDL_FingerID g_finger = -1;
bool g_fingerDown = false;
bool g_spaceDown = false;
// Performance-counter stamps. g_frameStart stays 0 until the first PollEvents, and Present records
// no timings until then.
Uint64 g_frameStart = 0, g_drawStart = 0;
// Work time in ms, from PollEvents to the end of the swap; the cap's wait is not in it.
std::vector<double> g_frameTimes;
// Size in physical pixels, which on a high-DPI display can be larger than the window's size in
// window units.
int g_drawW = 0, g_drawH = 0;
Column g_column;
bool g_pressInColumn = false;  // the held press began inside the column
// Per presented frame: update (events to drawing), draw (drawing and swap) and the cap's wait.
struct Split {
  // Milliseconds.
  double update, draw, wait;
};
std::vector<Split> g_splits;
bool g_overlay = false;

// Needs b at or after a: the counters are unsigned, so a reversed pair would wrap to a huge value.
double Seconds(Uint64 a, Uint64 b) { return static_cast<double>(b - a) / sdl::api.GetPerformanceFrequency(); }

// The overlay's figures: means over the last second of frames, and the p99 of their work.
glrender::FrameSplit RecentSplit() {
  glrender::FrameSplit f;
  const size_t n = std::min<size_t>(60, g_splits.size());
  if (n == 0) return f;
  std::vector<double> work;
  for (size_t i = g_splits.size() - n; i < g_splits.size(); ++i) {
    f.updateMs += g_splits[i].update / n;
    f.drawMs += g_splits[i].draw / n;
    f.waitMs += g_splits[i].wait / n;
    work.push_back(g_splits[i].update + g_splits[i].draw);
  }
  std::sort(work.begin(), work.end());
  // With at most 60 samples this is the slowest frame: 0.99 * 60 truncates to index 59, the last
  // one.
  f.p99Ms = work[std::min(work.size() - 1, static_cast<size_t>(0.99 * work.size()))];
  return f;
}

// Sleeps until `deadline` (a performance-counter value), then spins the last stretch: the
// scheduler wakes a sleeper up to a few hundred microseconds late.
void SleepUntil(Uint64 deadline) {
  constexpr double kSpin = 0.0004;
  const Uint64 now = sdl::api.GetPerformanceCounter();
  if (now >= deadline) return;
  const double left = Seconds(now, deadline);
  // With 5 ms left this sleeps 4.6 ms and leaves 0.4 ms to the loop below; a shorter remainder
  // goes straight to the loop.
  if (left > kSpin) std::this_thread::sleep_for(std::chrono::duration<double>(left - kSpin));
  while (sdl::api.GetPerformanceCounter() < deadline) std::this_thread::yield();
}

void UpdateScreenSize() {
  int w = 0, h = 0;
  sdl::api.GL_GetDrawableSize(g_window, &w, &h);
  // An empty drawable keeps the previous sizes, so the column never collapses to nothing.
  if (w <= 0 || h <= 0) return;
  g_drawW = w;
  g_drawH = h;
  g_column = ColumnFor(w, h);
  // The game is told the column's size, not the window's, so its layout matches the coordinates
  // ToPointer gives.
  Screen::SetSize(g_column.width, g_column.height);
}

// Window coordinates (origin top left, window units) to pointer pixels in the column
// (origin at its bottom left).
Vector2 ToPointer(float x, float y) {
  // Scales window units to pixels, flips y, then moves the origin to the column. In a 1280x720
  // window drawn at 2560x1440 the column is 810 wide and starts at x 875, so the window's middle,
  // x 640, becomes 1280 - 875 = 405, the column's middle.
  int ww = 1, wh = 1;
  sdl::api.GetWindowSize(g_window, &ww, &wh);
  float sx = static_cast<float>(g_drawW) / std::max(ww, 1);
  float sy = static_cast<float>(g_drawH) / std::max(wh, 1);
  return Vector2(x * sx - g_column.x, g_drawH - y * sy - g_column.y);
}

// SDL gives touches as fractions of the window, 0 to 1, so they are first scaled to window units.
Vector2 FingerToPointer(float nx, float ny) {
  int ww = 1, wh = 1;
  sdl::api.GetWindowSize(g_window, &ww, &wh);
  return ToPointer(nx * ww, ny * wh);
}

// The right and top edges are outside, so neighbouring pixels beyond the column do not count.
bool InColumn(Vector2 p) { return p.x >= 0 && p.y >= 0 && p.x < g_column.width && p.y < g_column.height; }

// A press beside the column is not the game's; its release is dropped with it.
void PressAt(Vector2 p) {
  g_pressInColumn = InColumn(p);
  if (g_pressInColumn) Input::InjectPointerDown(p);
}
void ReleaseAt(Vector2 p) {
  // Depends on where the press began, not on p: a drag that ends beside the column still releases,
  // so the pointer cannot stay held.
  if (g_pressInColumn) Input::InjectPointerUp(p);
  g_pressInColumn = false;
}

// Usable areas of the connected displays, in desktop units.
std::vector<WindowPlacement> UsableAreas() {
  std::vector<WindowPlacement> out;
  int n = sdl::api.GetNumVideoDisplays();
  for (int i = 0; i < n; ++i) {
    SDL_Rect r{};
    // Falls back to the full bounds when the usable area is not known, and skips a display that
    // gives neither. The order of displays is kept, since Place centres a new window on the first
    // one.
    if (sdl::api.GetDisplayUsableBounds(i, &r) != 0 && sdl::api.GetDisplayBounds(i, &r) != 0) continue;
    if (r.w > 0 && r.h > 0) out.push_back({r.x, r.y, r.w, r.h});
  }
  return out;
}

// The window's last place and size as a normal window (neither full screen, maximized nor
// minimized): what is remembered, whatever state the window is closed in.
WindowPlacement g_normal;
bool g_haveNormal = false;
// Full screen made by the game itself (a display-sized window), where no window manager
// takes full-screen requests.
bool g_ownFullScreen = false;

bool FullScreen() { return g_ownFullScreen || (sdl::api.GetWindowFlags(g_window) & SDL_WINDOW_FULLSCREEN) != 0; }

void RecordNormal() {
  if (!g_window || FullScreen() || (sdl::api.GetWindowFlags(g_window) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_MAXIMIZED)))
    return;
  sdl::api.GetWindowPosition(g_window, &g_normal.x, &g_normal.y);
  sdl::api.GetWindowSize(g_window, &g_normal.width, &g_normal.height);
  g_haveNormal = true;
}

void RememberPlacement() {
  if (!g_window || g_config.placementFile.empty() || g_config.width > 0) return;
  RecordNormal();
  if (!g_haveNormal) return;
  if (!Window::WritePlacement(g_config.placementFile, g_normal))
    LogWarning("Window: cannot remember the window's placement in " + g_config.placementFile);
}

// Whether something answers SDL's full-screen request. On X11 that is the window manager,
// when it lists _NET_WM_STATE_FULLSCREEN among what it supports; with none, SDL would take
// the display's size as the window's while the window stays as it was. Other video drivers
// make full screen themselves.
bool WindowManagerTakesFullScreen() {
  const char* driver = sdl::api.GetCurrentVideoDriver();
  if (!driver || std::strcmp(driver, "x11") != 0) return true;
  struct XDisplay;
  using Atom = unsigned long;
  using XWindow = unsigned long;
  std::string why;
  void* x11 = OpenSharedLibrary({"libX11.so.6"}, why);
  auto* open = reinterpret_cast<XDisplay* (*)(const char*)>(x11 ? SharedSymbol(x11, "XOpenDisplay", why) : nullptr);
  auto* close = reinterpret_cast<int (*)(XDisplay*)>(x11 ? SharedSymbol(x11, "XCloseDisplay", why) : nullptr);
  auto* root = reinterpret_cast<XWindow (*)(XDisplay*)>(x11 ? SharedSymbol(x11, "XDefaultRootWindow", why) : nullptr);
  auto* atom = reinterpret_cast<Atom (*)(XDisplay*, const char*, int)>(x11 ? SharedSymbol(x11, "XInternAtom", why) : nullptr);
  auto* property = reinterpret_cast<int (*)(XDisplay*, XWindow, Atom, long, long, int, Atom, Atom*, int*, unsigned long*,
                                            unsigned long*, unsigned char**)>(
      x11 ? SharedSymbol(x11, "XGetWindowProperty", why) : nullptr);
  auto* xfree = reinterpret_cast<int (*)(void*)>(x11 ? SharedSymbol(x11, "XFree", why) : nullptr);
  if (!open || !close || !root || !atom || !property || !xfree) return true;  // SDL's way, then
  XDisplay* d = open(nullptr);
  if (!d) return true;
  constexpr Atom kAtomType = 4;  // XA_ATOM
  const Atom supported = atom(d, "_NET_SUPPORTED", 0), fullscreen = atom(d, "_NET_WM_STATE_FULLSCREEN", 0);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  bool found = false;
  if (property(d, root(d), supported, 0, 4096, 0, kAtomType, &type, &format, &count, &after, &data) == 0 && data) {
    if (type == kAtomType && format == 32) {
      const Atom* atoms = reinterpret_cast<const Atom*>(data);  // 32-bit items come as longs
      found = std::find(atoms, atoms + count, fullscreen) != atoms + count;
    }
    xfree(data);
  }
  close(d);
  return found;
}

// F11: full screen on the window's display and back to the normal window.
void ToggleFullScreen() {
  if (g_ownFullScreen) {
    g_ownFullScreen = false;
    sdl::api.SetWindowSize(g_window, g_normal.width, g_normal.height);
    sdl::api.SetWindowPosition(g_window, g_normal.x, g_normal.y);
  } else if (sdl::api.GetWindowFlags(g_window) & SDL_WINDOW_FULLSCREEN) {
    sdl::api.SetWindowFullscreen(g_window, 0);
  } else {
    RecordNormal();
    SDL_Rect r{};
    const int display = sdl::api.GetWindowDisplayIndex(g_window);
    if (WindowManagerTakesFullScreen()) {
      sdl::api.SetWindowFullscreen(g_window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    } else if (display >= 0 && sdl::api.GetDisplayBounds(display, &r) == 0) {
      // Without a window manager the window takes the display's place and size as asked.
      g_ownFullScreen = true;
      sdl::api.SetWindowPosition(g_window, r.x, r.y);
      sdl::api.SetWindowSize(g_window, r.w, r.h);
    }
  }
  UpdateScreenSize();
}

// Game controllers: every one plugged in is open; buttons and the d-pad are keys, the left
// stick's x the steering axis.
std::vector<SDL_GameController*> g_controllers;
constexpr float kStickDeadZone = 0.15f;

std::optional<Key> KeyOfButton(Uint8 button) {
  switch (button) {
    case SDL_CONTROLLER_BUTTON_A: return Key::Enter;
    case SDL_CONTROLLER_BUTTON_B: return Key::Back;
    case SDL_CONTROLLER_BUTTON_START: return Key::Pause;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return Key::Left;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return Key::Right;
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return Key::Up;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return Key::Down;
    default: return std::nullopt;
  }
}

// The raw range is -32768 to 32767, so the lowest value is clamped to -1. Subtracting the dead
// zone and rescaling avoids a jump at its edge: 0.15 gives 0, 0.575 gives 0.5 and 1 gives 1.
float StickValue(Sint16 raw) {
  const float v = std::max(-1.0f, static_cast<float>(raw) / 32767.0f);
  if (std::abs(v) < kStickDeadZone) return 0;
  // Proportional past the dead zone, full at the end of the travel.
  return (v - std::copysign(kStickDeadZone, v)) / (1 - kStickDeadZone);
}

void ControllerAdded(int deviceIndex) {
  if (!sdl::api.IsGameController(deviceIndex)) return;
  // SDL reports a controller's buttons and axes only while it is open, hence the handle is kept
  // until removal or Close.
  SDL_GameController* c = sdl::api.GameControllerOpen(deviceIndex);
  if (!c) {
    LogWarning(std::string("Window: cannot open the game controller: ") + sdl::api.GetError());
    return;
  }
  LogInfo(std::string("Window: game controller ") + (sdl::api.GameControllerName(c) ? sdl::api.GameControllerName(c) : "?"));
  g_controllers.push_back(c);
  Input::InjectControllerChanged();
}

// Takes the joystick's instance id, unlike ControllerAdded, which takes a device index; SDL uses
// the two in its removed and added events.
void ControllerRemoved(SDL_JoystickID id) {
  for (auto it = g_controllers.begin(); it != g_controllers.end(); ++it)
    if (sdl::api.JoystickInstanceID(sdl::api.GameControllerGetJoystick(*it)) == id) {
      sdl::api.GameControllerClose(*it);
      g_controllers.erase(it);
      // Steering and held keys are let go here, so that nothing stays pressed once the device is
      // gone. The key list must match what KeyOfButton can return.
      Input::SetSteerAxis(0);
      for (Key k : {Key::Enter, Key::Back, Key::Pause, Key::Left, Key::Right, Key::Up, Key::Down})
        if (Input::GetKey(k)) Input::InjectKey(k, false);
      Input::InjectControllerChanged();
      return;
    }
}

void CloseControllers() {
  for (SDL_GameController* c : g_controllers) sdl::api.GameControllerClose(c);
  g_controllers.clear();
}

// Keys without a mapping give nullopt and inject nothing. A, D and P are second keys for left,
// right and pause.
std::optional<Key> KeyOf(SDL_Keycode sym) {
  switch (sym) {
    case SDLK_ESCAPE:
    case SDLK_AC_BACK: return Key::Back;
    case SDLK_SPACE: return Key::Space;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return Key::Enter;
    case SDLK_LEFT: return Key::Left;
    case SDLK_RIGHT: return Key::Right;
    case SDLK_UP: return Key::Up;
    case SDLK_DOWN: return Key::Down;
    case SDLK_a: return Key::Left;
    case SDLK_d: return Key::Right;
    case SDLK_p: return Key::Pause;
    default: return std::nullopt;
  }
}

// The window itself stays open; the reset of the others (screen size, headless) is undone
// while it is, and the pause listeners go.
ResetHook windowReset{"Window", [] {
  // Done before the window check, so the listeners go in a headless run as well.
  Window::onApplicationPause.Clear();
  if (!g_window) return;
  UpdateScreenSize();
  Application::SetHeadless(false);
}, ResetStage::Last};

}  // namespace

bool Window::Open(int width, int height, const std::string& title) {
  WindowConfig config;
  config.width = width;
  config.height = height;
  config.title = title;
  return Open(config);
}

// Full height, 9:16 wide and centred: 1920x1080 gives 607.5, rounded to 608, at x 656. A window
// narrower than that is filled across, with x 0. Negative sizes count as 0, which also keeps the
// clamp's bounds in order.
Column ColumnFor(int w, int h) {
  Column c;
  c.height = std::max(h, 0);
  c.width = std::clamp(static_cast<int>(std::lround(h * 9.0 / 16.0)), 0, std::max(w, 0));
  c.x = (std::max(w, 0) - c.width) / 2;
  return c;
}

WindowPlacement Window::Place(const std::vector<WindowPlacement>& usable, const WindowPlacement* saved) {
  if (saved && saved->width >= 64 && saved->height >= 64) {
    const int cx = saved->x + saved->width / 2, cy = saved->y + saved->height / 2;
    for (const WindowPlacement& u : usable) {
      if (cx < u.x || cy < u.y || cx >= u.x + u.width || cy >= u.y + u.height) continue;
      if (saved->width >= u.width && saved->height >= u.height) break;
      WindowPlacement p = *saved;
      p.width = std::min(p.width, u.width);
      p.height = std::min(p.height, u.height);
      p.x = std::clamp(p.x, u.x, u.x + u.width - p.width);
      p.y = std::clamp(p.y, u.y, u.y + u.height - p.height);
      return p;
    }
  }
  if (usable.empty()) return {0, 0, 720, 1280};
  const WindowPlacement& u = usable.front();
  WindowPlacement p;
  p.height = u.height;
  p.width = static_cast<int>(u.height * 9LL / 16);
  if (p.width > u.width) {
    p.width = u.width;
    p.height = static_cast<int>(u.width * 16LL / 9);
  }
  p.x = u.x + (u.width - p.width) / 2;
  p.y = u.y + (u.height - p.height) / 2;
  return p;
}

bool Window::ReadPlacement(const std::string& path, WindowPlacement& out) {
  std::string text;
  if (path.empty() || !ReadFile(path, text)) return false;
  // Parsing without exceptions yields a discarded value for bad text, which is not an object and
  // so fails the next test.
  Json j = Json::parse(text, nullptr, false);
  if (!j.is_object()) return false;
  // All four must be integers before out is touched; on failure the caller's value is unchanged.
  for (const char* k : {"x", "y", "width", "height"})
    if (!j.contains(k) || !j[k].is_number_integer()) return false;
  out = {j["x"].get<int>(), j["y"].get<int>(), j["width"].get<int>(), j["height"].get<int>()};
  return true;
}

bool Window::WritePlacement(const std::string& path, const WindowPlacement& p) {
  // The keys are the ones ReadPlacement requires.
  Json j = Json::object();
  j["x"] = p.x;
  j["y"] = p.y;
  j["width"] = p.width;
  j["height"] = p.height;
  return WriteFileAtomic(path, j.dump() + "\n");
}

Column Window::column() { return g_column; }
int Window::drawableWidth() { return g_drawW; }
int Window::drawableHeight() { return g_drawH; }

bool Window::Open(const WindowConfig& config) {
  if (g_window) return true;
  g_config = config;
  g_pressInColumn = false;
  g_captured = false;
  std::string why;
  if (!sdl::Load(why)) {
    LogError("Window: cannot load SDL: " + why);
    return false;
  }
  g_openedAt = sdl::api.GetPerformanceCounter();
  windowhost::DriverWarmUp warmUp;
  if (sdl::api.InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    LogError(std::string("Window: SDL video init failed: ") + sdl::api.GetError());
    return false;
  }
  // Controllers plugged in now arrive as "added" events with the first poll.
  if (sdl::api.InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
    LogWarning(std::string("Window: no game controller support: ") + sdl::api.GetError());
  sdl::api.GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  sdl::api.GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  sdl::api.GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  sdl::api.GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  sdl::api.GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  sdl::api.GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  sdl::api.GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  sdl::api.GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  if (config.beside && windowhost::ThreadsMayCallSdl()) config.beside();
  WindowPlacement place{static_cast<int>(SDL_WINDOWPOS_CENTERED), static_cast<int>(SDL_WINDOWPOS_CENTERED),
                        config.width, config.height};
  const bool automatic = config.width <= 0 || config.height <= 0;
  WindowPlacement saved;
  const bool haveSaved = automatic && ReadPlacement(config.placementFile, saved);
  if (automatic) place = Place(UsableAreas(), haveSaved ? &saved : nullptr);
  g_window = sdl::api.CreateWindow(config.title.c_str(), place.x, place.y, place.width, place.height,
                              SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!g_window) {
    LogError(std::string("Window: cannot create the window: ") + sdl::api.GetError());
    return false;
  }
  g_context = sdl::api.GL_CreateContext(g_window);
  if (!g_context) {
    LogError(std::string("Window: no OpenGL ES 3.0 context: ") + sdl::api.GetError());
    sdl::api.DestroyWindow(g_window);
    g_window = nullptr;
    return false;
  }
  if (automatic) {
    // The frame the window manager adds must fit the usable area too. A window manager may
    // put its frame, not the window, where the window was asked to be: the window then
    // moves to its place (SDL's move counts the frame in).
    sdl::api.PumpEvents();  // the window manager's answers: the window's place and frame
    int top = 0, left = 0, bottom = 0, right = 0;
    std::vector<WindowPlacement> inner = UsableAreas();
    const bool framed =
        sdl::api.GetWindowBordersSize(g_window, &top, &left, &bottom, &right) == 0 && top + left + bottom + right > 0;
    if (framed)
      for (WindowPlacement& u : inner) {
        u.x += left;
        u.y += top;
        u.width -= left + right;
        u.height -= top + bottom;
      }
    const WindowPlacement want = Place(inner, haveSaved ? &saved : nullptr);
    WindowPlacement now;
    sdl::api.GetWindowPosition(g_window, &now.x, &now.y);
    sdl::api.GetWindowSize(g_window, &now.width, &now.height);
    if (now.width != want.width || now.height != want.height) sdl::api.SetWindowSize(g_window, want.width, want.height);
    if (now.x != want.x || now.y != want.y) sdl::api.SetWindowPosition(g_window, want.x, want.y);
  }
  g_ownFullScreen = false;
  g_haveNormal = false;
  RecordNormal();
  sdl::api.GL_MakeCurrent(g_window, g_context);
  sdl::api.GL_SetSwapInterval(1);
  const char* missing = nullptr;
  if (!gl::Load(sdl::api.GL_GetProcAddress, &missing)) {
    LogError(std::string("Window: GL entry point missing: ") + (missing ? missing : "?"));
    Close();
    return false;
  }
  LogInfo(std::string("Window: ") + reinterpret_cast<const char*>(gl::api.GetString(GL_RENDERER)) + ", " +
          reinterpret_cast<const char*>(gl::api.GetString(GL_VERSION)));
  if (!glrender::Init()) {
    Close();
    return false;
  }
  UpdateScreenSize();
  Application::SetHeadless(false);
  World::AddHook(Phase::Render, [] { Draw(); });
  World::AddHook(Phase::EndFrame, [] {
    if (!g_captured && !g_config.screenshot.empty() && Time::timeAsDouble() >= g_config.screenshotAt) {
      g_captured = true;
      if (Capture(g_config.screenshot)) LogInfo("Window: screenshot written to " + g_config.screenshot);
    }
  });
  g_lastPresent = sdl::api.GetPerformanceCounter();
  // The first frame's delta is 1/60, as documented: the start's work between here and that
  // frame is not a frame's time, and the first delta sets the fades' speed (SceneFader).
  g_lastFrameClock = 0;
  return true;
}

bool Window::isOpen() { return g_window != nullptr; }

bool Window::PollEvents() {
  g_frameStart = sdl::api.GetPerformanceCounter();
  Input::BeginFrame();
  bool keepGoing = true;
  SDL_Event e;
  while (sdl::api.PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT: keepGoing = false; break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESIZED) {
          UpdateScreenSize();
          RecordNormal();
        } else if (e.window.event == SDL_WINDOWEVENT_MOVED) {
          RecordNormal();
        } else if (e.window.event == SDL_WINDOWEVENT_MINIMIZED) onApplicationPause.Invoke(true);
        else if (e.window.event == SDL_WINDOWEVENT_RESTORED) onApplicationPause.Invoke(false);
        break;
      case SDL_APP_WILLENTERBACKGROUND: onApplicationPause.Invoke(true); break;
      case SDL_APP_DIDENTERFOREGROUND: onApplicationPause.Invoke(false); break;
      case SDL_MOUSEBUTTONDOWN:
        if (e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID)
          PressAt(ToPointer(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
        break;
      case SDL_MOUSEBUTTONUP:
        if (e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID)
          ReleaseAt(ToPointer(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
        break;
      case SDL_MOUSEMOTION:
        if (e.motion.which != SDL_TOUCH_MOUSEID && !g_fingerDown)
          Input::InjectPointerMove(ToPointer(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)));
        break;
      case SDL_FINGERDOWN:
        // One finger is tracked; a second touch while one is down is ignored.
        if (!g_fingerDown) {
          g_fingerDown = true;
          g_finger = e.tfinger.fingerId;
          PressAt(FingerToPointer(e.tfinger.x, e.tfinger.y));
        }
        break;
      case SDL_FINGERMOTION:
        if (g_fingerDown && e.tfinger.fingerId == g_finger)
          Input::InjectPointerMove(FingerToPointer(e.tfinger.x, e.tfinger.y));
        break;
      case SDL_FINGERUP:
        if (g_fingerDown && e.tfinger.fingerId == g_finger) {
          g_fingerDown = false;
          ReleaseAt(FingerToPointer(e.tfinger.x, e.tfinger.y));
        }
        break;
      case SDL_KEYDOWN:
        if (e.key.repeat) break;
        if (auto k = KeyOf(e.key.keysym.sym)) Input::InjectKey(*k, true);
        if (e.key.keysym.sym == SDLK_SPACE && !g_spaceDown) {
          g_spaceDown = true;
          Input::InjectPointerDown(Vector2(Input::mousePosition()));
        } else if (e.key.keysym.sym == SDLK_F3) {
          g_overlay = !g_overlay;
        } else if (e.key.keysym.sym == SDLK_F11) {
          ToggleFullScreen();
        }
        break;
      case SDL_KEYUP:
        if (auto k = KeyOf(e.key.keysym.sym)) Input::InjectKey(*k, false);
        if (e.key.keysym.sym == SDLK_SPACE && g_spaceDown) {
          g_spaceDown = false;
          Input::InjectPointerUp(Vector2(Input::mousePosition()));
        } else if (e.key.keysym.sym == SDLK_ESCAPE || e.key.keysym.sym == SDLK_AC_BACK) {
          Input::InjectBackKey();
        }
        break;
      case SDL_CONTROLLERDEVICEADDED: ControllerAdded(e.cdevice.which); break;
      case SDL_CONTROLLERDEVICEREMOVED: ControllerRemoved(e.cdevice.which); break;
      case SDL_CONTROLLERBUTTONDOWN:
      case SDL_CONTROLLERBUTTONUP:
        if (auto k = KeyOfButton(e.cbutton.button)) {
          const bool down = e.type == SDL_CONTROLLERBUTTONDOWN;
          Input::InjectKey(*k, down);
          if (*k == Key::Back && !down) Input::InjectBackKey();
        }
        break;
      case SDL_CONTROLLERAXISMOTION:
        if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) Input::SetSteerAxis(StickValue(e.caxis.value));
        break;
      default: break;
    }
  }
  return keepGoing;
}

// Call once per frame: each call restarts the measurement.
double Window::FrameDelta() {
  // On the steady clock, as the audio device's callbacks are timed, so that the game clock
  // and the music's heard position are measured alike (SDL's counter may be the raw
  // hardware clock, which the system's rate correction does not steer).
  const double now = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  double d = g_lastFrameClock > 0 ? now - g_lastFrameClock : 1.0 / 60;
  g_lastFrameClock = now;
  // A clock that did not advance counts as one 60 Hz frame, and a long stall is cut short: after 3
  // s the game moves on by 0.25 s.
  if (d <= 0 || d > 0.25) d = d <= 0 ? 1.0 / 60 : 0.25;
  return d;
}

void Window::Draw() {
  if (!g_window) return;
  g_drawStart = sdl::api.GetPerformanceCounter();
  if (windowhost::PacesFrames()) glrender::PrimeNextFrame();
  glrender::SetOverlay(g_overlay, RecentSplit());
  glrender::DrawFrame(glrender::Viewport{g_column.x, g_column.y, g_column.width, g_column.height, g_drawW, g_drawH});
  if (g_firstFrameMs == 0) {
    gl::api.Finish();
    g_firstFrameMs = Seconds(g_openedAt, sdl::api.GetPerformanceCounter()) * 1000;
    g_firstFrameClock = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  }
}

void Window::Present() {
  if (!g_window) return;
  sdl::api.GL_SwapWindow(g_window);
  const Uint64 swapped = sdl::api.GetPerformanceCounter();
  if (g_frameStart) g_frameTimes.push_back(Seconds(g_frameStart, swapped) * 1000);
  // The run report is written before the window closes: keep its summary current.
  if (g_frameTimes.size() % 30 == 1) Application::Report()["render"] = FrameSummary();
  // In a browser the frame is shown only once its callback returns: the copy would land
  // on top of it. There the next frame starts with it instead (Draw).
  if (!windowhost::PacesFrames()) glrender::PrimeNextFrame();
  if (g_cap > 0 && !windowhost::PacesFrames()) {
    const Uint64 budget = sdl::api.GetPerformanceFrequency() / g_cap;
    SleepUntil(g_lastPresent + budget);
  }
  const Uint64 now = sdl::api.GetPerformanceCounter();
  if (g_frameStart) {
    const Uint64 drawStart = g_drawStart >= g_frameStart ? g_drawStart : swapped;
    g_splits.push_back({Seconds(g_frameStart, drawStart) * 1000, Seconds(drawStart, swapped) * 1000,
                        Seconds(swapped, now) * 1000});
  }
  g_lastPresent = now;
}

bool Window::overlayShown() { return g_overlay; }
void Window::SetOverlay(bool on) { g_overlay = on; }

void Window::Close() {
  if (!sdl::Loaded()) return;  // never opened
  if (g_window && !g_frameTimes.empty()) Application::Report()["render"] = FrameSummary();
  // Must come before DestroyWindow, as it asks the window for its size and position.
  RememberPlacement();
  if (g_context) sdl::api.GL_DeleteContext(g_context);
  if (g_window) sdl::api.DestroyWindow(g_window);
  g_context = nullptr;
  g_window = nullptr;
  // The handles are closed while the controller subsystem is still running.
  CloseControllers();
  sdl::api.QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  sdl::api.QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

bool Window::SetClipboardText(const std::string& text) {
  if (!g_window || !sdl::api.SetClipboardText) return false;
  if (sdl::api.SetClipboardText(text.c_str()) != 0) {
    LogWarning(std::string("Window: the clipboard refused the text: ") + sdl::api.GetError());
    return false;
  }
  return true;
}

bool Window::Capture(const std::string& path, std::string* whyNot) {
  if (!g_window) {
    if (whyNot) *whyNot = "no window";
    return false;
  }
  int w = g_drawW, h = g_drawH;  // the whole window, side fill included
  std::vector<unsigned char> rgba(static_cast<size_t>(w) * h * 4);
  gl::api.PixelStorei(GL_PACK_ALIGNMENT, 1);
  gl::api.ReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  std::vector<unsigned char> rgb(static_cast<size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const unsigned char* s = &rgba[(static_cast<size_t>(h - 1 - y) * w + x) * 4];
      unsigned char* d = &rgb[(static_cast<size_t>(y) * w + x) * 3];
      d[0] = s[0];
      d[1] = s[1];
      d[2] = s[2];
    }
  std::string png;
  auto append = [](void* to, void* data, int size) {
    static_cast<std::string*>(to)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
  };
  std::string error;
  if (!stbi_write_png_to_func(append, &png, w, h, 3, rgb.data(), w * 3)) error = "cannot encode the screenshot";
  else WriteUserFile(path, png, &error);
  if (!error.empty()) {
    LogWarning("Window: " + error);
    if (whyNot) *whyNot = error;
    return false;
  }
  return true;
}

double Window::firstFrameMs() { return g_firstFrameMs; }

void Window::SetFrameCap(int fps) { g_cap = fps; }

const std::vector<double>& Window::frameTimes() { return g_frameTimes; }

Json Window::FrameSummary() {
  std::vector<double> t = g_frameTimes;
  std::sort(t.begin(), t.end());
  auto q = [&](double p) { return t.empty() ? 0.0 : t[std::min(t.size() - 1, static_cast<size_t>(p * t.size()))]; };
  Json j = Json::object();
  j["frames"] = t.size();
  j["medianMs"] = q(0.5);
  j["p90Ms"] = q(0.9);
  j["p99Ms"] = q(0.99);
  j["maxMs"] = t.empty() ? 0.0 : t.back();
  // Histogram: frames per band of work time (upper bounds in ms, the last open).
  const double bands[] = {4, 8, 12, 16, 20, 33, 50, 1e30};
  Json hist = Json::array();
  size_t k = 0;
  for (double b : bands) {
    int n = 0;
    while (k < t.size() && t[k] < b) ++n, ++k;
    hist.push_back(n);
  }
  j["histogram"] = hist;
  j["histogramBandsMs"] = Json::array({4, 8, 12, 16, 20, 33, 50, "more"});
  // Medians of each part of a frame (update, draw, wait) in ms.
  auto median = [](std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
  };
  std::vector<double> up, dr, wa;
  for (const Split& sp : g_splits) {
    up.push_back(sp.update);
    dr.push_back(sp.draw);
    wa.push_back(sp.wait);
  }
  j["splitMs"] = Json{{"update", median(up)}, {"draw", median(dr)}, {"wait", median(wa)}};
  j["firstFrameMs"] = g_firstFrameMs;
  j["firstFrameClockS"] = g_firstFrameClock;  // steady clock: comparable across processes
  j["peakRssMB"] = windowhost::PeakMemoryMB();
  return j;
}

}  // namespace engine

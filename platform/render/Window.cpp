#include "platform/render/Window.h"

#include <SDL.h>
#include <stb_image_write.h>

#include <algorithm>
#include <chrono>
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
#include "platform/render/GL.h"
#include "platform/Text.h"
#include "platform/render/GLRenderer.h"

namespace engine {

namespace {

SDL_Window* g_window = nullptr;
SDL_GLContext g_context = nullptr;
Uint64 g_lastDelta = 0, g_lastPresent = 0, g_openedAt = 0;
double g_firstFrameMs = 0;
int g_cap = 60;
bool g_captured = false;
WindowConfig g_config;
SDL_FingerID g_finger = -1;
bool g_fingerDown = false;
bool g_spaceDown = false;
Uint64 g_frameStart = 0;
std::vector<double> g_frameTimes;

double PeakRssMB() {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[256];
  double kb = 0;
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, "VmHWM:", 6) == 0) kb = text::ParseDoubleLeading(line + 6);
  std::fclose(f);
  return kb / 1024;
}

double Seconds(Uint64 a, Uint64 b) { return static_cast<double>(b - a) / SDL_GetPerformanceFrequency(); }

void UpdateScreenSize() {
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(g_window, &w, &h);
  if (w > 0 && h > 0) Screen::SetSize(w, h);
}

// Window coordinates (origin top left, window units) to pointer pixels (origin bottom left).
Vector2 ToPointer(float x, float y) {
  int ww = 1, wh = 1;
  SDL_GetWindowSize(g_window, &ww, &wh);
  float sx = static_cast<float>(Screen::width()) / std::max(ww, 1);
  float sy = static_cast<float>(Screen::height()) / std::max(wh, 1);
  return Vector2(x * sx, Screen::height() - y * sy);
}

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
    default: return std::nullopt;
  }
}

// The window itself stays open; the reset of the others (screen size, headless) is undone
// while it is, and the pause listeners go.
ResetHook windowReset{"Window", [] {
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

bool Window::Open(const WindowConfig& config) {
  if (g_window) return true;
  g_config = config;
  g_captured = false;
  g_openedAt = SDL_GetPerformanceCounter();
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  SDL_SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    LogError(std::string("Window: SDL video init failed: ") + SDL_GetError());
    return false;
  }
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  g_window = SDL_CreateWindow(config.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, config.width,
                              config.height,
                              SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!g_window) {
    LogError(std::string("Window: cannot create the window: ") + SDL_GetError());
    return false;
  }
  g_context = SDL_GL_CreateContext(g_window);
  if (!g_context) {
    LogError(std::string("Window: no OpenGL ES 3.0 context: ") + SDL_GetError());
    SDL_DestroyWindow(g_window);
    g_window = nullptr;
    return false;
  }
  SDL_GL_MakeCurrent(g_window, g_context);
  SDL_GL_SetSwapInterval(1);
  const char* missing = nullptr;
  if (!gl::Load(&SDL_GL_GetProcAddress, &missing)) {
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
  g_lastDelta = g_lastPresent = SDL_GetPerformanceCounter();
  return true;
}

bool Window::isOpen() { return g_window != nullptr; }

bool Window::PollEvents() {
  g_frameStart = SDL_GetPerformanceCounter();
  Input::BeginFrame();
  bool keepGoing = true;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT: keepGoing = false; break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESIZED) UpdateScreenSize();
        else if (e.window.event == SDL_WINDOWEVENT_MINIMIZED) onApplicationPause.Invoke(true);
        else if (e.window.event == SDL_WINDOWEVENT_RESTORED) onApplicationPause.Invoke(false);
        break;
      case SDL_APP_WILLENTERBACKGROUND: onApplicationPause.Invoke(true); break;
      case SDL_APP_DIDENTERFOREGROUND: onApplicationPause.Invoke(false); break;
      case SDL_MOUSEBUTTONDOWN:
        if (e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID)
          Input::InjectPointerDown(ToPointer(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
        break;
      case SDL_MOUSEBUTTONUP:
        if (e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID)
          Input::InjectPointerUp(ToPointer(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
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
          Input::InjectPointerDown(Vector2(e.tfinger.x * Screen::width(), (1 - e.tfinger.y) * Screen::height()));
        }
        break;
      case SDL_FINGERMOTION:
        if (g_fingerDown && e.tfinger.fingerId == g_finger)
          Input::InjectPointerMove(Vector2(e.tfinger.x * Screen::width(), (1 - e.tfinger.y) * Screen::height()));
        break;
      case SDL_FINGERUP:
        if (g_fingerDown && e.tfinger.fingerId == g_finger) {
          g_fingerDown = false;
          Input::InjectPointerUp(Vector2(e.tfinger.x * Screen::width(), (1 - e.tfinger.y) * Screen::height()));
        }
        break;
      case SDL_KEYDOWN:
        if (e.key.repeat) break;
        if (auto k = KeyOf(e.key.keysym.sym)) Input::InjectKey(*k, true);
        if (e.key.keysym.sym == SDLK_SPACE && !g_spaceDown) {
          g_spaceDown = true;
          Input::InjectPointerDown(Vector2(Input::mousePosition()));
        } else if (e.key.keysym.sym == SDLK_F11) {
          bool full = (SDL_GetWindowFlags(g_window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
          SDL_SetWindowFullscreen(g_window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
          UpdateScreenSize();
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
      default: break;
    }
  }
  return keepGoing;
}

double Window::FrameDelta() {
  Uint64 now = SDL_GetPerformanceCounter();
  double d = g_lastDelta ? Seconds(g_lastDelta, now) : 1.0 / 60;
  g_lastDelta = now;
  if (d <= 0 || d > 0.25) d = d <= 0 ? 1.0 / 60 : 0.25;
  return d;
}

void Window::Draw() {
  if (!g_window) return;
  glrender::DrawFrame(Screen::width(), Screen::height());
  if (g_firstFrameMs == 0) {
    gl::api.Finish();
    g_firstFrameMs = Seconds(g_openedAt, SDL_GetPerformanceCounter()) * 1000;
  }
}

void Window::Present() {
  if (!g_window) return;
  SDL_GL_SwapWindow(g_window);
  if (g_frameStart) g_frameTimes.push_back(Seconds(g_frameStart, SDL_GetPerformanceCounter()) * 1000);
  // The run report is written before the window closes: keep its summary current.
  if (g_frameTimes.size() % 30 == 1) Application::Report()["render"] = FrameSummary();
  if (g_cap > 0) {
    double budget = 1.0 / g_cap;
    double spent = Seconds(g_lastPresent, SDL_GetPerformanceCounter());
    if (spent < budget) {
      double wait = budget - spent;
      if (wait > 0.002) std::this_thread::sleep_for(std::chrono::duration<double>(wait - 0.0015));
      while (Seconds(g_lastPresent, SDL_GetPerformanceCounter()) < budget) {
      }
    }
  }
  g_lastPresent = SDL_GetPerformanceCounter();
}

void Window::Close() {
  if (g_window && !g_frameTimes.empty()) Application::Report()["render"] = FrameSummary();
  if (g_context) SDL_GL_DeleteContext(g_context);
  if (g_window) SDL_DestroyWindow(g_window);
  g_context = nullptr;
  g_window = nullptr;
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

bool Window::Capture(const std::string& path) {
  if (!g_window) return false;
  int w = Screen::width(), h = Screen::height();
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
  if (!stbi_write_png(path.c_str(), w, h, 3, rgb.data(), w * 3)) {
    LogWarning("Window: cannot write screenshot " + path);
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
  j["firstFrameMs"] = g_firstFrameMs;
  j["peakRssMB"] = PeakRssMB();
  return j;
}

}  // namespace engine

// The browser build links SDL2 (built for WebAssembly) into the program: `api` holds its
// functions from the start.
#include "platform/Sdl.h"

namespace engine::sdl {

Api api;
namespace {
bool g_loaded = false;
}

bool Load(std::string&) {
  static const bool loaded = [] {
#define QV_SDL_LINKED(name) api.name = &::SDL_##name;
    QV_SDL_FUNCS(QV_SDL_LINKED)
#undef QV_SDL_LINKED
    api.SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    api.SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    // The page's own keys (reload, the developer tools) stay the browser's.
    api.SetHint(SDL_HINT_EMSCRIPTEN_KEYBOARD_ELEMENT, "#canvas");
    g_loaded = true;
    return true;
  }();
  return loaded;
}

bool Loaded() { return g_loaded; }

// No session bus in a browser.
void NoSessionBusLaunch() {}

}  // namespace engine::sdl

#include "platform/Sdl.h"

#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <mutex>

#include "platform/SharedLibrary.h"

namespace engine::sdl {

Api api;

namespace {
std::atomic<bool> g_loaded{false};
}

bool Load(std::string& why) {
  static std::once_flag once;
  static std::string failure;
  std::call_once(once, [] {
    void* lib = OpenSharedLibrary({"libSDL2-2.0.so.0", "libSDL2-2.0.so", "libSDL2.so"}, failure);
    if (!lib) return;
    Api a;
#define QV_SDL_RESOLVE(name) \
  if (!(a.name = reinterpret_cast<decltype(a.name)>(SharedSymbol(lib, "SDL_" #name, failure)))) return;
    QV_SDL_FUNCS(QV_SDL_RESOLVE)
#undef QV_SDL_RESOLVE
    api = a;
    // Touch input is the finger's own; the mouse is not a finger, nor a finger the mouse.
    api.SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    api.SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    api.SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1");
    g_loaded = true;
  });
  if (!g_loaded) why = failure;
  return g_loaded;
}

bool Loaded() { return g_loaded; }

void NoSessionBusLaunch() {
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) return;
  if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run) {
    struct stat st {};
    if (stat((std::string(run) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) return;
  }
  // A bus the launcher started earlier for this display is recorded in the home folder as
  // "<machine id>-<display number>": the launcher would find it again.
  const char* home = std::getenv("HOME");
  const char* display = std::getenv("DISPLAY");
  const char* colon = display ? std::strrchr(display, ':') : nullptr;
  if (home && *home && colon) {
    const std::string suffix = "-" + std::string(colon + 1, std::strcspn(colon + 1, "."));
    std::error_code ec;
    if (suffix.size() > 1)
      for (const auto& e : std::filesystem::directory_iterator(std::string(home) + "/.dbus/session-bus", ec)) {
        const std::string name = e.path().filename().string();
        if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) return;
      }
  }
  // An address of no known transport: the connection fails at once and SDL goes on without.
  setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}

}  // namespace engine::sdl

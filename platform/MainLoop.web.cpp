// The browser's frame loop and the page's hooks into the program (web/page/quorvan.js):
// the page's commands reach the script driver through standard input, which is a pipe
// here, and its answers come back on standard output.
#include "platform/MainLoop.h"

#include <emscripten/emscripten.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/Application.h"
#include "platform/Input.h"
#include "platform/Json.h"
#include "platform/render/Window.h"

namespace engine {
namespace {

std::function<bool()> g_frame;
std::function<int()> g_finish;
bool g_firstFrame = true;
int g_commandFd = -1;

// Before main: standard input becomes the read end of the page's command pipe.
const bool g_pipeReady = [] {
  // The file system's dup2 reopens by path, which a pipe has not: with standard input
  // closed, the pipe's read end takes the lowest free descriptor, 0.
  ::close(0);
  int fds[2];
  if (::pipe(fds) != 0) return false;
  if (fds[0] != 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return false;
  }
  g_commandFd = fds[1];
  return true;
}();

void OneFrame() {
  if (!g_frame()) {
    emscripten_cancel_main_loop();
    const int status = g_finish();
    g_frame = nullptr;
    g_finish = nullptr;
    EM_ASM({ if (Module.quorvanEnded) Module.quorvanEnded($0); }, status);
    return;
  }
  if (g_firstFrame) {
    g_firstFrame = false;
    EM_ASM({ if (Module.quorvanFirstFrame) Module.quorvanFirstFrame(); });
  }
  EM_ASM({ if (Module.quorvanAfterFrame) Module.quorvanAfterFrame(); });
}

}  // namespace

int RunMainLoop(std::function<bool()> frame, std::function<int()> finish) {
  g_frame = std::move(frame);
  g_finish = std::move(finish);
  // Each animation frame, from when main has returned to the page.
  EM_ASM({ Module.quorvanLooping = true; });
  emscripten_set_main_loop(OneFrame, 0, 0);
  return 0;
}

}  // namespace engine

extern "C" {

// One script-driver command from the page; false when the program takes no commands.
EMSCRIPTEN_KEEPALIVE int qv_page_command(const char* line) {
  if (!engine::g_pipeReady || engine::g_commandFd < 0 || std::strchr(line, '\n')) return 0;
  const std::string text = std::string(line) + "\n";
  return ::write(engine::g_commandFd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

// The run report as JSON text (valid until the next call).
EMSCRIPTEN_KEEPALIVE const char* qv_page_report() {
  static std::string text;
  text = engine::Application::Report().dump(-1, ' ', false, engine::Json::error_handler_t::replace);
  return text.c_str();
}

// The browser's back (and a phone's back gesture): the back key.
// Queued for the next frame, as the desktop's Escape key comes: pressed, released, back.
EMSCRIPTEN_KEEPALIVE void qv_page_back() {
  engine::Input::QueueKey(engine::Key::Back, true);
  engine::Input::QueueKey(engine::Key::Back, false);
  engine::Input::QueueBackKey();
}

// The page was hidden (1) or shown again (0): the game pauses as when it goes to the
// background.
EMSCRIPTEN_KEEPALIVE void qv_page_hidden(int hidden) { engine::Window::onApplicationPause.Invoke(hidden != 0); }

}

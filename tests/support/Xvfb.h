// A virtual X display for window tests: Xvfb on a free display number, or SDL's offscreen
// driver when Xvfb is not installed. Env() gives the variable to run a program with;
// Export() sets it for this process (an in-process window).
#pragma once
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/Process.h"

namespace testsupport {

class Display {
 public:
  // Starts Xvfb on a free display; without it (or when asked), SDL's offscreen driver is used.
  // `screen`: the virtual screen's WxH.
  explicit Display(bool offscreen = false, const std::string& screen = "720x1280") {
    if (offscreen || access("/usr/bin/Xvfb", X_OK) != 0) {
      offscreen_ = true;
      return;
    }
    for (int n = 91 + static_cast<int>(getpid() % 40); n < 200; ++n) {
      if (std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock") || std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n)))
        continue;
      std::string disp = ":" + std::to_string(n);
      pid_ = std::max<pid_t>(0, SpawnQuiet({"/usr/bin/Xvfb", disp, "-screen", "0", screen + "x24", "-nolisten", "tcp"}));
      if (!pid_) break;
      for (int i = 0; i < 100; ++i) {
        if (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n))) {
          display_ = disp;
          return;
        }
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {  // lost the race for this number
          pid_ = 0;
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      if (pid_) Stop();
    }
    offscreen_ = true;
  }
  ~Display() { Stop(); }
  // The X, GL and D-Bus client libraries keep allocations past exit that LeakSanitizer
  // reports (some from drivers already unloaded, so they cannot be suppressed by name);
  // leaks of our own code are checked by the headless tests.
  std::vector<std::string> Vars() const {
    return {"ASAN_OPTIONS=detect_leaks=0:abort_on_error=1",
            offscreen_ ? "SDL_VIDEODRIVER=offscreen" : "DISPLAY=" + display_};
  }
  // Vars() as a shell prefix.
  std::string Env() const { return Vars()[0] + " " + Vars()[1]; }
  bool offscreen() const { return offscreen_; }
  // Sets DISPLAY (or SDL's offscreen driver) for this process.
  void Export() const {
    if (offscreen_) setenv("SDL_VIDEODRIVER", "offscreen", 1);
    else setenv("DISPLAY", display_.c_str(), 1);
  }

 private:
  void Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      pid_ = 0;
    }
  }
  pid_t pid_ = 0;
  std::string display_;
  bool offscreen_ = false;
};

}  // namespace testsupport

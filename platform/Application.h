// Process-wide app state: quitting, the run report, frame statistics.
#pragma once
#include <string>

#include "platform/Context.h"
#include "platform/Json.h"

namespace engine {

class Application {
 public:
  // Asks the main loop to stop after the current frame.
  static void Quit() { quit_ = true; }
  static bool quitRequested() { return quit_; }
  static void ResetQuit() { quit_ = false; }
  // True when running without a window (headless runs, tests).
  static bool isHeadless() { return headless_; }
  static void SetHeadless(bool h) { headless_ = h; }

  // The run report written by --report when the program stops; any layer may add to it.
  static Json& Report() { return report_; }
  static void Reset() {
    quit_ = false;
    headless_ = true;
    report_ = Json::object();
  }

 private:
  static inline Json report_ = Json::object();
  static inline bool quit_ = false;
  static inline bool headless_ = true;
};

inline ResetHook applicationReset{"Application", [] { Application::Reset(); }, ResetStage::Engine};

}  // namespace engine

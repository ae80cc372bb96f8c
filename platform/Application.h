// Process-wide app state: quitting, the run report, frame statistics.
#pragma once
#include <csignal>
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
  // The stop signal caught (SIGINT, SIGTERM, SIGHUP), 0 while none came. Every wait of
  // the program (script input, store locks, file opens) ends when it turns non-zero.
  static int stopSignal() { return stopSignal_; }
  // Installs the handler of the three stop signals, without SA_RESTART: a blocking call
  // then returns EINTR and its caller looks at stopSignal().
  static void InstallStopSignals();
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
  static inline volatile std::sig_atomic_t stopSignal_ = 0;
  static inline Json report_ = Json::object();
  static inline bool quit_ = false;
  static inline bool headless_ = true;
};

inline ResetHook applicationReset{"Application", [] { Application::Reset(); }, ResetStage::Engine};

}  // namespace engine

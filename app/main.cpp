// quorvan: the game. See README.md for the command line.
#include <signal.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <memory>
#include <thread>

#include "scenes/Boot.h"
#include "scenes/Notices.h"
#include "platform/Application.h"
#include "platform/Context.h"
#include "platform/Engine.h"
#include "platform/Input.h"
#include "platform/Log.h"
#include "platform/MainLoop.h"
#include "platform/Options.h"
#include "platform/Paths.h"
#include "platform/Prefs.h"
#include "platform/Random.h"
#include "platform/Sdl.h"

#include "platform/audio/Audio.h"
#include "platform/render/Window.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/ScriptDriver.h"
#include "platform/web/WebRequest.h"

namespace {

using Clock = std::chrono::steady_clock;

bool WriteReport(const std::string& path, std::string& error) {
  // Texts from outside (a file name that is not UTF-8) are written with U+FFFD for bad bytes.
  return engine::WriteUserFile(
      path, engine::Application::Report().dump(2, ' ', false, engine::Json::error_handler_t::replace) + "\n", &error);
}

// Stops a headless run whose game time no longer advances (a pause never resumed).
bool StalledTooLong(double seconds) {
  return seconds > 0 && engine::Time::unscaledTimeAsDouble() > seconds * 10 + 60;
}

// Shows why the game does not start in a window, until it is closed (or 10 s passed).
void ShowRefusal(const std::string& message, const engine::WindowConfig& window) {
  if (!engine::Window::Open(window)) return;
  engine::EventSystem::Install();
  scenes::BuildRefusalScreen(message);
  const auto until = Clock::now() + std::chrono::seconds(10);
  while (!engine::Application::quitRequested() && !engine::Application::stopSignal() && Clock::now() < until &&
         engine::Window::PollEvents()) {
    engine::World::Frame(engine::Window::FrameDelta());
    engine::Window::Present();
  }
  engine::Context::Reset();
  engine::Window::Close();
}

}  // namespace

int main(int argc, char** argv) {
  const auto started = Clock::now();
  engine::Options& opt = engine::Options::Get();
  std::string error;
  if (!opt.Parse(argc, argv, error)) {
    if (error == "help") {
      std::fputs(engine::Options::Usage().c_str(), stdout);
      return 0;
    }
    std::fprintf(stderr, "quorvan: %s\n%s", error.c_str(), engine::Options::Usage().c_str());
    return 2;
  }
  // SIGINT, SIGTERM and SIGHUP end every wait and the frame loop as a quit does.
  engine::Application::InstallStopSignals();
  std::unique_ptr<engine::ScriptDriver> script;
  if (!opt.script.empty() && !(script = engine::ScriptDriver::Open(opt.script, stdout, error))) {
    std::fprintf(stderr, "quorvan: %s\n", error.c_str());
    return 2;
  }
  // Before any thread starts (it sets an environment variable); only a window needs SDL's video.
  if (!opt.headless) engine::sdl::NoSessionBusLaunch();
  if (opt.verbose) engine::SetVerbose(true);
  engine::Paths::SetDataDir(opt.dataDir);
  engine::Paths::SetCacheDir(opt.cacheDir);
  // Checked again on the opened file when the report is written.
  if (const std::string clash = opt.report.empty() ? "" : engine::Paths::GameFolderClash(opt.report); !clash.empty()) {
    std::fprintf(stderr, "quorvan: the report %s would overwrite a file of the data folder (%s); give another path\n",
                 opt.report.c_str(), clash.c_str());
    return 2;
  }
  // One game per data folder: a second one would overwrite the first one's progress.
  if (!engine::Paths::LockDataDir(error)) {
    std::fprintf(stderr, "quorvan: %s\n", error.c_str());
    if (!opt.headless) {
      std::string shown = error;
      shown[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(shown[0])));
      ShowRefusal(shown, {opt.width, opt.height, "Quorvan", opt.screenshot, opt.screenshotAt, "", {}});
    }
    return 2;
  }
  // Every way out of main ends the transfer worker first: the exit's clean-up of the
  // libraries must not run under a worker still setting libcurl up.
  struct EndTransfers {
    ~EndTransfers() { engine::WebRequest::Shutdown(); }
  } endTransfers;
  // libcurl loads on the transfer worker while the start goes on (the catalogue's first
  // download comes within a few frames); with a window, after the first frame (below).
  if (opt.headless) engine::WebRequest::Prepare();
  if (opt.seed) engine::Random::Seed(*opt.seed);
  engine::PlayerPrefs::Open(engine::Paths::DataDir() + "/prefs.db");
  // Note files log, draw random keys and find the data folder through the engine.

  bool headless = opt.headless;
  // The sound card opens on a worker thread while the window and its GL context are made;
  // Audio::Init below waits for it.
  const engine::WindowConfig window{opt.width, opt.height, "Quorvan", opt.screenshot, opt.screenshotAt,
                                    engine::Paths::DataDir() + "/window.json", [] { engine::Audio::OpenDeviceAhead(); }};
  if (!headless && !engine::Window::Open(window)) {
    std::fprintf(stderr, "quorvan: no window could be opened; running headless\n");
    headless = true;
  }
  engine::Application::SetHeadless(headless);
  // Without a window nothing reads events: clear the one-frame input flags and apply
  // queued (simulated) input at the start of every frame, before the event system reads it.
  if (headless) engine::World::AddHook(engine::Phase::Input, [] { engine::Input::BeginFrame(); });
  engine::EventSystem::Install();
  const int fps = headless ? (opt.fps > 0 ? opt.fps : 60) : opt.fps;
  engine::Time::SetFixedFrameRate(fps);
  engine::Audio::Init(headless);

  if (!scenes::CreatePersistentObjects(opt, error)) {
    std::fprintf(stderr, "quorvan: %s\n", error.c_str());
    return 2;
  }
  if (!scenes::StartFirstScene(opt, started, error)) {
    std::fprintf(stderr, "quorvan: %s\n", error.c_str());
    return 2;
  }

  // Shared with the loop's calls, which in a browser run after main has returned.
  std::shared_ptr<engine::ScriptDriver> driver = std::move(script);
  auto frames = std::make_shared<long long>(0);
  auto frame = [driver, frames, headless, fps] {
    const engine::Options& opt = engine::Options::Get();
    if (engine::Application::quitRequested() || engine::Application::stopSignal()) return false;
    if (opt.seconds > 0 && engine::Time::timeAsDouble() + 1e-6 >= opt.seconds) return false;
    if (StalledTooLong(opt.seconds)) {
      engine::LogWarning("game time stopped advancing; ending the run");
      return false;
    }
    if (driver && !driver->BeforeFrame()) return false;
    if (headless) {
      engine::World::Frame(1.0 / fps);
    } else {
      if (!engine::Window::PollEvents()) return false;
      engine::World::Frame(engine::Window::FrameDelta());
      engine::Window::Present();
    }
    // For start-up timing (the same clock across processes).
    if (++*frames == 1) {
      engine::Application::Report()["firstFrameClockS"] = std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
      // With a window, libcurl loads once the first frame is out: its loading on the worker
      // would hold up the libraries, threads and GL driver state the start still sets up.
      if (!headless) engine::WebRequest::Prepare();
    }
    return true;
  };
  auto finish = [driver, frames, headless, started] {
    const engine::Options& opt = engine::Options::Get();
    double wall = std::chrono::duration<double>(Clock::now() - started).count();
    engine::Json& report = engine::Application::Report();
    report["frames"] = *frames;
    report["gameSeconds"] = engine::Time::timeAsDouble();
    report["wallSeconds"] = wall;
    if (engine::Application::stopSignal()) report["stopSignal"] = static_cast<int>(engine::Application::stopSignal());
    // A song that could not be loaded fails the run (its message is in the report's "load").
    int status = report.value("status", std::string()) == "LOAD_FAILED" ? 1 : 0;
    // A headless run asked to play stopped before its song had even loaded.
    if (headless && report.value("status", std::string()) == "LOADING") {
      std::fprintf(stderr, "quorvan: the run ended while its song was still loading\n");
      status = 1;
    }
    if (std::string why; !opt.report.empty() && !WriteReport(opt.report, why)) {
      std::fprintf(stderr, "quorvan: the report was not written: %s\n", why.c_str());
      status = 1;
    }
    if (driver) {
      driver->Finish();
      if (status == 0) status = driver->exitStatus();
    }
    // The world, the audio output, the preference store and every other process-wide state.
    engine::Context::Reset();
    if (!headless) engine::Window::Close();
    return status;
  };
  return engine::RunMainLoop(frame, finish);
}

// quorvan: the game. See README.md for the command line.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "app/Boot.h"
#include "platform/Application.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Options.h"
#include "platform/Paths.h"
#include "platform/Prefs.h"
#include "platform/Random.h"

#if __has_include("platform/render/Window.h")
#include "platform/render/Window.h"
#define QV_HAVE_WINDOW 1
#endif
#if __has_include("platform/audio/Audio.h")
#include "platform/audio/Audio.h"
#define QV_HAVE_AUDIO_DEVICE 1
#endif

namespace {

using Clock = std::chrono::steady_clock;

bool WriteReport(const std::string& path) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f) return false;
  f << engine::Application::Report().dump(2) << "\n";
  return static_cast<bool>(f);
}

// Stops a headless run whose game time no longer advances (a pause never resumed).
bool StalledTooLong(double seconds) {
  return seconds > 0 && engine::Time::unscaledTimeAsDouble() > seconds * 10 + 60;
}

}  // namespace

int main(int argc, char** argv) {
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
  const auto started = Clock::now();
  if (opt.verbose) engine::SetVerbose(true);
  engine::Paths::SetDataDir(opt.dataDir);
  engine::Paths::SetCacheDir(opt.cacheDir);
  if (opt.seed) engine::Random::Seed(*opt.seed);
  engine::PlayerPrefs::Open(engine::Paths::DataDir() + "/prefs.db");

  bool headless = opt.headless;
#ifdef QV_HAVE_WINDOW
  if (!headless && !engine::Window::Open(opt.width, opt.height, "Quorvan")) {
    std::fprintf(stderr, "quorvan: no window could be opened (%s); running headless\n",
                 engine::Window::LastError().c_str());
    headless = true;
  }
#else
  headless = true;
#endif
  engine::Application::SetHeadless(headless);
  const int fps = headless ? (opt.fps > 0 ? opt.fps : 60) : opt.fps;
  engine::Time::SetFixedFrameRate(fps);
#ifdef QV_HAVE_AUDIO_DEVICE
  engine::Audio::Init(headless);
#endif

  if (!app::CreatePersistentObjects(error)) {
    std::fprintf(stderr, "quorvan: %s\n", error.c_str());
    return 2;
  }
  app::StartFirstScene();

  long long frames = 0;
  auto last = Clock::now();
  while (!engine::Application::quitRequested()) {
    if (opt.seconds > 0 && engine::Time::timeAsDouble() + 1e-6 >= opt.seconds) break;
    if (StalledTooLong(opt.seconds)) {
      engine::LogWarning("game time stopped advancing; ending the run");
      break;
    }
    if (headless) {
      engine::World::Frame(1.0 / fps);
    } else {
#ifdef QV_HAVE_WINDOW
      if (!engine::Window::PollEvents()) break;
      auto now = Clock::now();
      double dt = std::chrono::duration<double>(now - last).count();
      last = now;
      engine::World::Frame(dt);
      engine::Window::Present();
#endif
    }
    ++frames;
  }

  double wall = std::chrono::duration<double>(Clock::now() - started).count();
  engine::Json& report = engine::Application::Report();
  report["frames"] = frames;
  report["wallSeconds"] = wall;
  int status = 0;
  if (!opt.report.empty() && !WriteReport(opt.report)) {
    std::fprintf(stderr, "quorvan: cannot write the report to %s\n", opt.report.c_str());
    status = 1;
  }
  engine::World::Reset();
#ifdef QV_HAVE_AUDIO_DEVICE
  engine::Audio::Shutdown();
#endif
#ifdef QV_HAVE_WINDOW
  if (!headless) engine::Window::Close();
#endif
  engine::PlayerPrefs::Close();
  return status;
}

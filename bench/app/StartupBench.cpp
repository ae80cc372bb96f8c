// Process start to the first frame of a run, for a song whose files are already cached in
// the data folder: `quorvan --play SONG` headless (goal <= 100 ms) and in a window under
// Xvfb (goal <= 250 ms). The time is the game's own "firstRunFrameMs" (from the start of
// main to the end of the run's first drawn frame); "processMs" adds the program's start.
//
//   build/bench/app_startup_bench [--benchmark_repetitions=5]
//   QV_BENCH_SONG=neon_skyline.mp3 build/bench/app_startup_bench
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/Json.h"
#include "tests/support/Process.h"
#include "tests/support/Xvfb.h"

namespace fs = std::filesystem;

namespace {

std::string Env(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return v && *v ? v : fallback;
}

struct Startup {
  double firstRunFrameMs = -1, processMs = -1;
};

Startup RunOnce(const fs::path& dir, const std::vector<std::string>& extra, const std::vector<std::string>& env) {
  const fs::path report = dir / "report.json";
  fs::remove(report);
  std::vector<std::string> args = {"--play", Env("QV_BENCH_SONG", "paper_kites.mp3"), "--seconds", "0.5",
                                   "--data-dir", (dir / "data").string(), "--report", report.string()};
  args.insert(args.end(), extra.begin(), extra.end());
  testsupport::RunOptions options;
  options.env = env;
  const auto t0 = std::chrono::steady_clock::now();
  auto r = testsupport::RunProgram(std::string(QV_BIN_DIR) + "/quorvan", args, options);
  (void)r;
  std::ifstream in(report);
  engine::Json j = engine::Json::parse(in, nullptr, false);
  Startup s;
  if (!j.is_object() || !j.contains("firstRunFrameMs")) return s;
  s.firstRunFrameMs = j["firstRunFrameMs"].get<double>();
  // The program's own start (exec, libraries) comes on top of main's figure: the time
  // from spawning to main's end less main's run time.
  const double totalMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  s.processMs = s.firstRunFrameMs + std::max(0.0, totalMs - j.value("wallSeconds", 0.0) * 1000);
  return s;
}

void Measure(benchmark::State& state, const std::vector<std::string>& extra, const std::vector<std::string>& env) {
  const fs::path dir = fs::temp_directory_path() / ("qv_startup_bench_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  // The first start copies the song into the data folder; the measured ones find it cached.
  if (RunOnce(dir, extra, env).firstRunFrameMs < 0) {
    state.SkipWithError("the game did not start a run");
    fs::remove_all(dir);
    return;
  }
  double sum = 0, processSum = 0;
  int n = 0;
  for (auto _ : state) {
    Startup s = RunOnce(dir, extra, env);
    if (s.firstRunFrameMs < 0) {
      state.SkipWithError("no run in the report");
      break;
    }
    state.SetIterationTime(s.firstRunFrameMs / 1000);
    sum += s.firstRunFrameMs;
    processSum += s.processMs;
    ++n;
  }
  fs::remove_all(dir);
  if (n) {
    state.counters["firstRunFrameMs"] = sum / n;
    state.counters["withProcessStartMs"] = processSum / n;
  }
}

void BM_StartToFirstRunFrameHeadless(benchmark::State& state) { Measure(state, {"--headless"}, {}); }

void BM_StartToFirstRunFrameWindow(benchmark::State& state) {
  static testsupport::Display display;
  if (display.offscreen()) {
    state.SkipWithError("no Xvfb");
    return;
  }
  Measure(state, {"--size", "720x1280"}, display.Vars());
}

}  // namespace

BENCHMARK(BM_StartToFirstRunFrameHeadless)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_StartToFirstRunFrameWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_MAIN();

// A headless auto-play run of a three-minute song at 60 Hz, all of the run's per-frame
// work included (road, tiles, ball, pickups, physics, the music player's virtual device,
// the scene's effects). Timed from the first tap to the last frame, as the game reports
// it; the goal is >= 300x real time (the 3 minutes in <= 0.6 s of wall time).
//
//   build/bench/core_run_bench [--benchmark_repetitions=3]
//   QV_BENCH_SONG=pulse_runner.mp3 QV_BENCH_FPS=30 build/bench/core_run_bench
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/Json.h"

namespace fs = std::filesystem;

namespace {

std::string Env(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return v && *v ? v : fallback;
}

void BM_HeadlessAutoplayRun(benchmark::State& state) {
  const std::string song = Env("QV_BENCH_SONG", "jungle_circuit.mp3");  // 176 s
  const std::string fps = Env("QV_BENCH_FPS", "60");
  const fs::path dir = fs::temp_directory_path() / ("qv_run_bench_" + std::to_string(::getpid()));
  double gameSeconds = 0, wallSeconds = 0, landings = 0, stars = 0;
  for (auto _ : state) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path report = dir / "report.json";
    std::ostringstream cmd;
    cmd << QV_BIN_DIR << "/quorvan --headless --autoplay --seed 1 --fps " << fps << " --play " << song
        << " --seconds 180 --data-dir " << (dir / "data") << " --report " << report << " >/dev/null 2>&1";
    if (std::system(cmd.str().c_str()) != 0 && !fs::exists(report)) {
      state.SkipWithError("the game did not run");
      break;
    }
    std::ifstream in(report);
    engine::Json r = engine::Json::parse(in, nullptr, false);
    if (!r.is_object() || !r.contains("runWallSeconds")) {
      state.SkipWithError("no run in the report");
      break;
    }
    double wall = r["runWallSeconds"].get<double>();
    state.SetIterationTime(wall);
    wallSeconds += wall;
    gameSeconds += r["runGameSeconds"].get<double>();
    landings += r.value("landingCount", 0);
    stars += r.value("stars", 0);
  }
  fs::remove_all(dir);
  if (wallSeconds > 0) {
    state.counters["realTimeFactor"] = gameSeconds / wallSeconds;
    state.counters["landings"] = benchmark::Counter(landings, benchmark::Counter::kAvgIterations);
    state.counters["stars"] = benchmark::Counter(stars, benchmark::Counter::kAvgIterations);
  }
}
BENCHMARK(BM_HeadlessAutoplayRun)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();

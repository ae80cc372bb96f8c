// Runs the game in a window (Xvfb with Mesa's llvmpipe, or SDL's offscreen driver) in
// auto-play and prints the frame-time distribution the game measured, the time from start
// to the first drawn frame and the peak resident memory.
//
//   build/bench/render_window_bench [--seconds 40] [--runs 1] [--offscreen]
//
// Frame time is the work of one frame (events, update, drawing, buffer swap) without the
// 60 Hz cap's wait. Goals at 720x1280: median <= 16 ms, first frame <= 500 ms, <= 250 MB.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/Json.h"
#include "tests/support/Xvfb.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  double seconds = 40;
  int runs = 1;
  bool offscreen = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--seconds" && i + 1 < argc) seconds = std::atof(argv[++i]);
    else if (a == "--runs" && i + 1 < argc) runs = std::atoi(argv[++i]);
    else if (a == "--offscreen") offscreen = true;
  }
  testsupport::Display display(offscreen);
  if (!offscreen && display.offscreen()) std::fprintf(stderr, "no Xvfb: using SDL's offscreen driver\n");
  fs::path dir = fs::temp_directory_path() / ("qv-render-bench-" + std::to_string(getpid()));
  int status = 0;
  std::printf("%-4s %7s %8s %8s %8s %8s %10s %9s  %s\n", "run", "frames", "median", "p90", "p99", "max", "firstFrame",
              "peakRSS", "histogram (<4 <8 <12 <16 <20 <33 <50 more ms)");
  for (int r = 0; r < runs; ++r) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::string report = (dir / "report.json").string();
    std::string env = display.Env();
    std::string cmd = env + " " + QV_BIN_DIR + std::string("/quorvan --autoplay --seed ") + std::to_string(r + 1) +
                      " --seconds " + std::to_string(seconds) + " --data-dir " + (dir / "data").string() +
                      " --cache-dir " + (dir / "cache").string() + " --report " + report + " >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) {
      std::fprintf(stderr, "run %d failed: %s\n", r, cmd.c_str());
      status = 1;
      continue;
    }
    std::ifstream in(report);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    engine::Json j = engine::Json::parse(text, nullptr, false);
    if (!j.is_object() || !j.contains("render")) {
      std::fprintf(stderr, "run %d: no frame statistics in the report\n", r);
      status = 1;
      continue;
    }
    const engine::Json& f = j["render"];
    std::string hist;
    for (const auto& n : f["histogram"]) hist += std::to_string(n.get<int>()) + " ";
    std::printf("%-4d %7d %6.2fms %6.2fms %6.2fms %6.1fms %8.1fms %7.1fMB  %s  (score %d, %s)\n", r,
                f["frames"].get<int>(), f["medianMs"].get<double>(), f["p90Ms"].get<double>(),
                f["p99Ms"].get<double>(), f["maxMs"].get<double>(), f["firstFrameMs"].get<double>(),
                f["peakRssMB"].get<double>(), hist.c_str(), j.value("score", 0), j.value("status", "").c_str());
  }
  fs::remove_all(dir);
  return status;
}

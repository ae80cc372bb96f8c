// Runs the beat analysis on MP3 files, one JSON object per line: the result, the time
// the analysis took (decode included, one thread) and the process's peak memory.
//   beat_bench [--repeat N] FILE.mp3...
// tools/songs/beat_eval.py compares the results with the songs' true beats.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "audio/BeatTracker.h"
#include "platform/Json.h"

namespace {

long PeakRssKiB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

const char* StatusName(BeatAnalysis::Status s) {
  switch (s) {
    case BeatAnalysis::Status::Ok: return "ok";
    case BeatAnalysis::Status::NoBeat: return "nobeat";
    case BeatAnalysis::Status::Error: return "error";
  }
  return "?";
}

}  // namespace

int main(int argc, char** argv) {
  int repeat = 1;
  int first = 1;
  if (argc > 2 && std::strcmp(argv[1], "--repeat") == 0) {
    repeat = std::max(1, std::atoi(argv[2]));
    first = 3;
  }
  if (first >= argc) {
    std::fprintf(stderr, "usage: beat_bench [--repeat N] FILE.mp3...\n");
    return 2;
  }
  for (int i = first; i < argc; ++i) {
    BeatAnalysis a;
    double best = 1e30;
    for (int r = 0; r < repeat; ++r) {
      const auto t0 = std::chrono::steady_clock::now();
      a = BeatTracker::AnalyseFile(argv[i]);
      const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      best = std::min(best, s);
    }
    engine::Json j = {{"file", argv[i]},
                      {"status", StatusName(a.status)},
                      {"message", a.message},
                      {"bpm", a.bpm},
                      {"startTime", a.startTime},
                      {"duration", a.duration},
                      {"periodicity", a.periodicity},
                      {"contrast", a.contrast},
                      {"seconds", best},
                      {"peakRssKiB", PeakRssKiB()},
                      {"beats", a.beats},
                      {"landings", a.landings}};
    std::printf("%s\n", j.dump().c_str());
    std::fflush(stdout);
  }
  return 0;
}

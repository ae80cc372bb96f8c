// Headless auto-play runs of songs of 1, 20 and 30 minutes: the peak memory of
// the process (ru_maxrss) and the main thread's wall time per run frame, for
// this build and, with
// --base DIR, another build's quorvan in the same run (interleaved, song by
// song).
//
//   build/bench/long_song_bench [--minutes 1,20,29] [--base DIR] [--runs 1]
//
// The songs are made on the first run into /tmp/qv-long-songs: a synthesised
// stereo signal encoded by lame at 128 kbit/s, with a MIDI file beside it (a
// note on every beat at 120 bpm), so the import takes its notes from the MIDI
// file. The import's own cost is not counted: each song is played from a data
// folder it was imported into by an earlier run. Goals: peak <= 40 MB for any
// song up to 30 minutes; the cost per run frame the same
// (+-10 %) for 1 and 20 minutes, and <= 2.5 us.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Json.h"

extern char **environ;
namespace fs = std::filesystem;

namespace {

const fs::path kDir = "/tmp/qv-long-songs";

void Be32(std::vector<std::uint8_t> &v, std::uint32_t x) {
  for (int s = 24; s >= 0; s -= 8) v.push_back(static_cast<std::uint8_t>(x >> s));
}
void VarInt(std::vector<std::uint8_t> &v, std::uint32_t x) {
  std::uint8_t b[5];
  int n = 0;
  b[n++] = x & 0x7F;
  while (x >>= 7) b[n++] = static_cast<std::uint8_t>(0x80 | (x & 0x7F));
  while (n) v.push_back(b[--n]);
}

// One track at 120 bpm, 480 ticks a beat: a short note on every beat, keys
// walking a scale.
void WriteMidi(const fs::path &path, int minutes) {
  std::vector<std::uint8_t> t = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20};
  const int beats = minutes * 120;
  const int keys[] = {60, 62, 64, 65, 67, 69, 71, 72};
  for (int b = 0; b < beats; ++b) {
    VarInt(t, b == 0 ? 480 : 360);  // the first note after one beat
    const std::uint8_t key = static_cast<std::uint8_t>(keys[b % 8]);
    t.insert(t.end(), {0x90, key, 100});
    VarInt(t, 120);
    t.insert(t.end(), {0x80, key, 0});
  }
  t.insert(t.end(), {0x00, 0xFF, 0x2F, 0x00});
  std::vector<std::uint8_t> f = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k'};
  Be32(f, static_cast<std::uint32_t>(t.size()));
  f.insert(f.end(), t.begin(), t.end());
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char *>(f.data()), static_cast<std::streamsize>(f.size()));
}

// A song-like signal (chords, bass, a click on every beat) streamed into lame.
bool WriteMp3(const fs::path &path, int minutes) {
  const std::string cmd =
      "lame --quiet -r -s 44.1 --bitwidth 16 --signed "
      "--little-endian -m j -b 128 - '" +
      path.string() + ".part'";
  FILE *lame = popen(cmd.c_str(), "w");
  if (!lame) return false;
  const int rate = 44100;
  const std::int64_t frames = static_cast<std::int64_t>(rate) * 60 * minutes;
  const double notes[] = {220, 261.63, 329.63, 392, 293.66, 349.23};
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> noise(-1, 1);
  std::vector<std::int16_t> block(2 * 4096);
  for (std::int64_t i = 0; i < frames;) {
    const int n = static_cast<int>(std::min<std::int64_t>(4096, frames - i));
    for (int k = 0; k < n; ++k, ++i) {
      const double t = static_cast<double>(i) / rate;
      const int bar = static_cast<int>(t / 2) % 6;
      const double chord = 0.1 * (std::sin(2 * M_PI * notes[bar] * t) + std::sin(2 * M_PI * notes[bar] * 1.5 * t));
      const double bass = 0.2 * std::sin(M_PI * notes[bar] * t);
      const double click = 0.3 * noise(rng) * std::exp(-std::fmod(t, 0.5) * 80);
      block[2 * k] = static_cast<std::int16_t>(std::lround((chord + bass + click) * 26000));
      block[2 * k + 1] = static_cast<std::int16_t>(std::lround((chord - 0.5 * bass + click) * 26000));
    }
    if (std::fwrite(block.data(), sizeof(std::int16_t), 2 * static_cast<std::size_t>(n), lame) !=
        2 * static_cast<std::size_t>(n)) {
      pclose(lame);
      return false;
    }
  }
  if (pclose(lame) != 0) return false;
  fs::rename(path.string() + ".part", path);
  return true;
}

fs::path Song(int minutes) {
  fs::create_directories(kDir);
  const fs::path mp3 = kDir / ("long" + std::to_string(minutes) + ".mp3");
  if (!fs::exists(mp3)) {
    std::fprintf(stderr, "making a %d-minute song...\n", minutes);
    if (!WriteMp3(mp3, minutes)) return {};
  }
  const fs::path mid = kDir / ("long" + std::to_string(minutes) + ".mid");
  if (!fs::exists(mid)) WriteMidi(mid, minutes);
  return mp3;
}

struct Result {
  bool ok = false;
  double peakMb = 0, usPerFrame = 0, gameSeconds = 0;
  int runFrames = 0;
  std::string status;
};

// One run of the song from a data folder that already holds it (a first run
// imports it: the import's beat analysis is not the run's cost).
Result Run(const std::string &bin, const fs::path &song) {
  Result r;
  const fs::path dir = fs::temp_directory_path() / ("qv-long-bench-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path report = dir / "report.json";
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<std::string> args = {bin + "/quorvan",
                                     "--headless",
                                     "--autoplay",
                                     "--seed",
                                     "1",
                                     "--play",
                                     song.string(),
                                     "--data-dir",
                                     (dir / "data").string(),
                                     "--cache-dir",
                                     (dir / "cache").string(),
                                     "--report",
                                     report.string()};
    std::vector<char *> argv;
    for (auto &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    rusage ru{};
    int status = 0;
    if (rc != 0 || wait4(pid, &status, 0, &ru) != pid) return r;
    if (pass == 0) continue;
    r.peakMb = static_cast<double>(ru.ru_maxrss) / 1024.0;
    std::ifstream in(report);
    engine::Json j = engine::Json::parse(in, nullptr, false);
    fs::remove_all(dir);
    if (!j.is_object() || !j.contains("runWallSeconds") || j.value("runFrames", 0) <= 0) return r;
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    r.runFrames = j["runFrames"].get<int>();
    r.gameSeconds = j["runGameSeconds"].get<double>();
    r.usPerFrame = j["runWallSeconds"].get<double>() * 1e6 / r.runFrames;
    r.status = j.value("status", "");
  }
  return r;
}

}  // namespace

int main(int argc, char **argv) {
  std::vector<int> minutes = {1, 20, 29};  // 30:00 of lame output plays a little longer: refused
  std::string base;
  int runs = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--minutes" && i + 1 < argc) {
      minutes.clear();
      std::stringstream s(argv[++i]);
      for (std::string m; std::getline(s, m, ',');) minutes.push_back(std::max(1, std::atoi(m.c_str())));
    } else if (a == "--base" && i + 1 < argc) {
      base = argv[++i];
    } else if (a == "--runs" && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    }
  }
  std::printf("%-6s %7s %9s %9s %10s %9s  %s\n", "build", "minutes", "peak MB", "us/frame", "runFrames", "game s",
              "status");
  int failed = 0;
  for (int m : minutes) {
    const fs::path song = Song(m);
    if (song.empty()) {
      std::fprintf(stderr, "could not make the %d-minute song (is lame installed?)\n", m);
      return 1;
    }
    for (int run = 0; run < runs; ++run) {
      std::vector<std::pair<std::string, std::string>> builds = {{"this", QV_BIN_DIR}};
      if (!base.empty()) builds.push_back({"base", base});
      for (const auto &[name, bin] : builds) {
        const Result r = Run(bin, song);
        if (!r.ok) ++failed;
        std::printf("%-6s %7d %9.1f %9.2f %10d %9.1f  %s\n", name.c_str(), m, r.peakMb, r.usPerFrame, r.runFrames,
                    r.gameSeconds, r.ok ? r.status.c_str() : "FAILED");
        std::fflush(stdout);
      }
    }
  }
  return failed ? 1 : 0;
}

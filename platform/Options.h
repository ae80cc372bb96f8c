// The game's command line (see README). Parsed once in main(); readable everywhere.
#pragma once
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace engine {

struct Options {
  bool headless = false;
  int fps = 0;  // 0: 60 when headless, else measured (capped at 60)
  std::string dataDir, cacheDir;
  std::string configFile;
  std::vector<std::pair<std::string, std::string>> sets;  // --set KEY=VALUE, in order
  std::string play;
  bool importSong = false;  // --import FILE: play is an MP3 on disk, imported first
  bool autoplay = false;
  bool calibrate = false;  // --calibrate: open the offset calibration on the home screen
  std::optional<unsigned> seed;
  double seconds = 0;  // 0: run until closed
  std::string report;
  std::string screenshot;
  double screenshotAt = 0;
  bool verbose = false;
  std::string host;    // --host sim|none|auto; empty: sim with a window, auto headless
  std::string script;  // --script FILE ("-": standard input); empty: none
  // --size WxH; 0 x 0 without it (the window picks its own size).
  int width = 0, height = 0;

  // Parses argv; on a bad argument returns false with `error` set.
  bool Parse(int argc, const char* const* argv, std::string& error);
  static Options& Get();
  static std::string Usage();
};

}  // namespace engine

#include "platform/Options.h"

#include <cstdlib>
#include <stdexcept>

#include "platform/Text.h"

namespace engine {

Options& Options::Get() {
  static Options o;
  return o;
}

std::string Options::Usage() {
  return "usage: quorvan [options]\n"
         "  --headless             no window and no sound device (virtual audio clock, fixed 60 Hz)\n"
         "  --fps N                fixed frame rate of headless runs\n"
         "  --data-dir DIR         persistent data folder\n"
         "  --cache-dir DIR        temporary cache folder\n"
         "  --config FILE.json     tuning values (key name -> value)\n"
         "  --set KEY=VALUE        one tuning value (repeatable)\n"
         "  --play SONG            straight into a run of SONG (catalogue path or MP3 file)\n"
         "  --import FILE.mp3      import an MP3 into the local song list, then play it\n"
         "  --autoplay             the ball steers itself\n"
         "  --calibrate            open the audio and visual offset calibration\n"
         "  --seed N               seed of the random source\n"
         "  --seconds S            stop after S seconds of game time\n"
         "  --report FILE.json     write the run report when the program stops\n"
         "  --screenshot FILE.png  capture the screen (with --at S)\n"
         "  --at S                 when to capture, in seconds of game time\n"
         "  --size WxH             window size (default: the largest 9:16 portrait that fits the\n"
         "                         screen, then the size and place it was left at)\n"
         "  --script FILE          drive the program with UI commands, one a line (-: standard input)\n"
         "  --verbose              print the diagnostic log\n";
}

bool Options::Parse(int argc, const char* const* argv, std::string& error) {
  auto need = [&](int& i, const std::string& name) -> const char* {
    if (i + 1 >= argc) {
      error = name + " needs a value";
      return nullptr;
    }
    return argv[++i];
  };
  auto number = [&](const char* v, const std::string& name, double& out) {
    auto n = text::ParseDoubleClib(v);
    if (!n) {
      error = name + ": not a number: " + v;
      return false;
    }
    out = *n;
    return true;
  };
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    const char* v = nullptr;
    double d = 0;
    if (a == "--headless") headless = true;
    else if (a == "--autoplay") autoplay = true;
    else if (a == "--calibrate") calibrate = true;
    else if (a == "--verbose") verbose = true;
    else if (a == "--fps") {
      if (!(v = need(i, a)) || !number(v, a, d)) return false;
      if (d < 1 || d > 1000) { error = "--fps must be between 1 and 1000"; return false; }
      fps = static_cast<int>(d);
    } else if (a == "--data-dir") { if (!(v = need(i, a))) return false; dataDir = v; }
    else if (a == "--cache-dir") { if (!(v = need(i, a))) return false; cacheDir = v; }
    else if (a == "--config") { if (!(v = need(i, a))) return false; configFile = v; }
    else if (a == "--set") {
      if (!(v = need(i, a))) return false;
      std::string kv = v;
      auto eq = kv.find('=');
      if (eq == std::string::npos || eq == 0) { error = "--set needs KEY=VALUE, got " + kv; return false; }
      sets.emplace_back(kv.substr(0, eq), kv.substr(eq + 1));
    } else if (a == "--play") { if (!(v = need(i, a))) return false; play = v; }
    else if (a == "--import") {
      if (!(v = need(i, a))) return false;
      play = v;
      importSong = true;
    }
    else if (a == "--seed") {
      if (!(v = need(i, a)) || !number(v, a, d)) return false;
      seed = static_cast<unsigned>(static_cast<long long>(d));
    } else if (a == "--seconds") {
      if (!(v = need(i, a)) || !number(v, a, d)) return false;
      if (d < 0) { error = "--seconds must not be negative"; return false; }
      seconds = d;
    } else if (a == "--report") { if (!(v = need(i, a))) return false; report = v; }
    else if (a == "--script") { if (!(v = need(i, a))) return false; script = v; }
    else if (a == "--screenshot") { if (!(v = need(i, a))) return false; screenshot = v; }
    else if (a == "--at") {
      if (!(v = need(i, a)) || !number(v, a, d)) return false;
      screenshotAt = d;
    } else if (a == "--size") {
      if (!(v = need(i, a))) return false;
      int w = 0, h = 0;
      if (std::sscanf(v, "%dx%d", &w, &h) != 2 || w < 64 || h < 64) { error = "--size needs WxH"; return false; }
      width = w;
      height = h;
    } else if (a == "--help" || a == "-h") {
      error = "help";
      return false;
    } else {
      error = "unknown option " + a;
      return false;
    }
  }
  return true;
}

}  // namespace engine

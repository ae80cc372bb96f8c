/*
 * Turns the command line into fields of an Options object, kept as one shared instance, and holds
 * the help text for it. Parse walks argv from left to right and stops at the first bad argument
 * with a message in error. Its local helpers share the work: need fetches an option's value and
 * moves the loop index past it, while integer and number turn that text into a bounded value. Code
 * that reads the shared object before Parse has run on it sees the defaults. A repeated
 * single-value option overwrites the earlier one, while --set entries pile up.
 */
#include "platform/Options.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "platform/Text.h"

namespace engine {

namespace {
// A day of game time: longer runs are typing mistakes, not plans.
constexpr double kMaxSeconds = 86400;

// %g keeps range messages short: 86400 shows as "86400", where std::to_string would give
// "86400.000000".
std::string Shown(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%g", v);
  return b;
}
}  // namespace

// The object is built on the first call and lives until the program ends. Callers get a reference
// they can write through, and nothing here guards it against use from several threads.
Options& Options::Get() {
  static Options o;
  return o;
}

// Parse does not read this text, so an option added or changed there has to be changed here by
// hand.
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
         "  --seconds S            stop after S seconds of game time (headless runs without it stop\n"
         "                         at the end-of-run screen, or after the first endless lap)\n"
         "  --report FILE.json     write the run report when the program stops\n"
         "  --screenshot FILE.png  capture the screen (with --at S)\n"
         "  --at S                 when to capture, in seconds of game time\n"
         "  --size WxH             window size (default: the largest 9:16 portrait that fits the\n"
         "                         screen, then the size and place it was left at)\n"
         "  --script FILE          drive the program with UI commands, one a line (-: standard input)\n"
         "  --verbose              print the diagnostic log\n"
         "  --host sim|none|auto   the advert host: overlays of our own (window default), no adverts,\n"
         "                         or videos that complete by themselves (headless default)\n";
}

// A false return does not undo anything: fields set by earlier arguments keep their new values.
bool Options::Parse(int argc, const char* const* argv, std::string& error) {
  auto need = [&](int& i, const std::string& name) -> const char* {
    if (i + 1 >= argc) {
      error = name + " needs a value";
      return nullptr;
    }
    // An empty value would silently mean the default (a folder, no report): refused.
    if (!*argv[i + 1]) {
      error = name + " needs a value, got an empty text";
      return nullptr;
    }
    // i is the caller's loop index, so advancing it here keeps the loop from reading the value as
    // an option. A value may begin with a dash, which is what lets "--script -" through.
    return argv[++i];
  };
  // Whole-text numbers of exactly their kind: an integer has digits only, a decimal is
  // finite; both lie within [lo, hi].
  auto integer = [&](const char* v, const std::string& name, long long lo, long long hi, long long& out) {
    const std::string_view t(v);
    long long n = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
    // from_chars takes a leading minus but no plus sign or spaces. For "12ab" it stops after "12",
    // so the end test is what refuses trailing text.
    if (t.empty() || ec == std::errc::invalid_argument || end != t.data() + t.size()) {
      error = name + ": not a whole number: " + v;
      return false;
    }
    // On overflow from_chars leaves n at 0, which may lie inside the range (--seed starts at 0),
    // so the error code has to be tested as well as the bounds.
    if (ec == std::errc::result_out_of_range || n < lo || n > hi) {
      error = name + " must be between " + std::to_string(lo) + " and " + std::to_string(hi) + ", got " + v;
      return false;
    }
    out = n;
    return true;
  };
  auto number = [&](const char* v, const std::string& name, double lo, double hi, double& out) {
    const std::string_view t(v);
    double n = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
    // "nan" parses without an error and compares false with both bounds, so it would slip through
    // the range test below.
    if (t.empty() || ec == std::errc::invalid_argument || end != t.data() + t.size() || std::isnan(n)) {
      error = name + ": not a number: " + v;
      return false;
    }
    // "inf" also parses without an error and ends here, as does "1e999", which from_chars reports
    // as out of range.
    if (ec == std::errc::result_out_of_range || !std::isfinite(n) || n < lo || n > hi) {
      error = name + " must be between " + Shown(lo) + " and " + Shown(hi) + ", got " + v;
      return false;
    }
    out = n;
    return true;
  };
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    const char* v = nullptr;
    double d = 0;
    long long n = 0;
    if (a == "--headless") headless = true;
    else if (a == "--autoplay") autoplay = true;
    else if (a == "--calibrate") calibrate = true;
    else if (a == "--verbose") verbose = true;
    else if (a == "--fps") {
      // need has to come first: it sets v, and when it fails the || skips integer, leaving the
      // message from need in error.
      if (!(v = need(i, a)) || !integer(v, a, 1, 1000, n)) return false;
      fps = static_cast<int>(n);
    } else if (a == "--data-dir") { if (!(v = need(i, a))) return false; dataDir = v; }
    else if (a == "--cache-dir") { if (!(v = need(i, a))) return false; cacheDir = v; }
    else if (a == "--config") { if (!(v = need(i, a))) return false; configFile = v; }
    else if (a == "--set") {
      if (!(v = need(i, a))) return false;
      std::string kv = v;
      auto eq = kv.find('=');
      // The split is at the first '=': "a=b=c" gives key "a" and value "b=c". "a=" is accepted
      // with an empty value, "=5" is refused for its empty key.
      if (eq == std::string::npos || eq == 0) { error = "--set needs KEY=VALUE, got " + kv; return false; }
      sets.emplace_back(kv.substr(0, eq), kv.substr(eq + 1));
    } else if (a == "--play") {
      if (!(v = need(i, a))) return false;
      if (!*v) { error = "--play needs a song"; return false; }
      play = v;
    } else if (a == "--import") {
      if (!(v = need(i, a))) return false;
      if (!*v) { error = "--import needs a file"; return false; }
      play = v;
      importSong = true;
    }
    else if (a == "--seed") {
      if (!(v = need(i, a)) || !integer(v, a, 0, UINT32_MAX, n)) return false;
      // seed is an optional, so an explicit 0 still differs from no --seed at all.
      seed = static_cast<unsigned>(n);
    } else if (a == "--seconds") {
      if (!(v = need(i, a)) || !number(v, a, 0, kMaxSeconds, d)) return false;
      // number lets 0 through, but 0 in the field means no time limit, so it is refused here.
      if (d <= 0) { error = "--seconds must be more than 0"; return false; }
      seconds = d;
    } else if (a == "--report") { if (!(v = need(i, a))) return false; report = v; }
    else if (a == "--host") {
      if (!(v = need(i, a))) return false;
      host = v;
      if (host != "sim" && host != "none" && host != "auto") { error = "--host must be sim, none or auto"; return false; }
    }
    else if (a == "--script") { if (!(v = need(i, a))) return false; script = v; }
    else if (a == "--screenshot") { if (!(v = need(i, a))) return false; screenshot = v; }
    else if (a == "--at") {
      if (!(v = need(i, a)) || !number(v, a, 0, kMaxSeconds, d)) return false;
      screenshotAt = d;
    } else if (a == "--size") {
      if (!(v = need(i, a))) return false;
      const std::string size = v;
      const auto x = size.find('x');
      long long w = 0, h = 0;
      if (x == std::string::npos) { error = "--size needs WxH, got " + size; return false; }
      // For "1280x720" x is 4, giving "1280" and "720". "800x600x2" fails because the height text
      // is "600x2", and "800x" because it is empty.
      if (!integer(size.substr(0, x).c_str(), "--size width", 64, 16384, w) ||
          !integer(size.substr(x + 1).c_str(), "--size height", 64, 16384, h)) {
        // integer has already put its own message in error, so this only adds a prefix that shows
        // the expected form.
        error = "--size needs WxH (each 64 to 16384): " + error;
        return false;
      }
      width = static_cast<int>(w);
      height = static_cast<int>(h);
    } else if (a == "--help" || a == "-h") {
      // Help leaves by the failure path with the exact text "help", so the caller has to compare
      // error with it to tell it from a real mistake. Arguments after it are not looked at.
      error = "help";
      return false;
    } else {
      error = "unknown option " + a;
      return false;
    }
  }
  // Checked after the loop because the two options may come in either order.
  if (headless && !screenshot.empty()) {
    error = "--screenshot needs a window; it cannot be used with --headless";
    return false;
  }
  return true;
}

}  // namespace engine

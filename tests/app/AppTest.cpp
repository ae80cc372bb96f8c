// Whole-program tests of the game binary's start-up, tuning values and report.
#include <gtest/gtest.h>

#include <fstream>

#include "data/RemoteCfg.h"
#include "platform/Json.h"
#include "platform/Prefs.h"
#include "tests/support/Process.h"

using testsupport::RunProgram;
using testsupport::TempDir;

namespace {
// Runs the built game as a child process and judges it from outside: by its exit status, its
// captured output, the JSON report and the preference store it leaves in the data folder. Status 0
// is a finished run, 2 a refused command line. Runs that share a temporary folder do so to show
// what one start leaves for the next. PlayerPrefs is one static store, so a test opens it only
// after the child has ended and closes it before the next start.
const std::string kGame = std::string(QV_BIN_DIR) + "/quorvan";

// The last argument turns parse exceptions off, so a missing or malformed file gives a discarded
// value for which is_object() is false.
engine::Json ReadJson(const std::string& path) {
  std::ifstream f(path);
  return engine::Json::parse(f, nullptr, false);
}
}  // namespace

TEST(AppTest, HeadlessRunStopsOnTimeStoresTuningValuesAndReports) {
  TempDir d("qv-app");
  auto r = RunProgram(kGame, {"--headless", "--seconds", "2", "--set", "BallSpeed=12", "--data-dir",
                       d / "data", "--report", d / "r.json"});
  ASSERT_EQ(r.status, 0) << r.out;
  engine::Json report = ReadJson(d / "r.json");
  ASSERT_TRUE(report.is_object()) << r.out;
  // Without --fps the run makes 60 frames per game second: 2 s gives 120. Game time follows the
  // frame count, while wall time depends on the machine and is only checked for its sign.
  EXPECT_EQ(report.value("frames", -1), 120);
  EXPECT_NEAR(report.value("gameSeconds", -1.0), 2.0, 1e-6);
  EXPECT_GE(report.value("wallSeconds", -1.0), 0.0);
  ASSERT_TRUE(engine::PlayerPrefs::Open(d / "data/prefs.db"));
  // Tuning values are stored under "rc_" plus their key. The fallback of -1 differs from the
  // expected value, so a missing entry fails too.
  EXPECT_FLOAT_EQ(engine::PlayerPrefs::GetFloat("rc_BallSpeed", -1), 12.0f);
  engine::PlayerPrefs::Close();

  // The stored value is the table's value on the next start, without --set.
  auto again = RunProgram(kGame, {"--headless", "--seconds", "0.5", "--data-dir", d / "data",
                           "--report", d / "r2.json", "--fps", "30"});
  ASSERT_EQ(again.status, 0) << again.out;
  engine::Json second = ReadJson(d / "r2.json");
  // 0.5 s at the 30 frames per second asked for is 15 frames.
  EXPECT_EQ(second.value("frames", -1), 15);
  EXPECT_NEAR(second.value("gameSeconds", -1.0), 0.5, 1e-6);
  ASSERT_TRUE(engine::PlayerPrefs::Open(d / "data/prefs.db"));
  EXPECT_FLOAT_EQ(engine::PlayerPrefs::GetFloat("rc_BallSpeed", -1), 12.0f);
  engine::PlayerPrefs::Close();
}

TEST(AppTest, ConfigFileValuesWinAndBadEntriesAreSkipped) {
  TempDir d("qv-app");
  {
    // The inner block closes the stream, so the text is on disk before the game reads it.
    std::ofstream f(d / "cfg.json");
    // One usable entry, one unknown key and one value of the wrong type: the last two must neither
    // stop the start nor keep BallSpeed from applying.
    f << R"({"BallSpeed": 9.5, "NoSuchKey": 3, "UpSpeedScore": "not a number"})";
  }
  auto r = RunProgram(kGame, {"--headless", "--seconds", "0.1", "--config", d / "cfg.json", "--data-dir",
                       d / "data", "--verbose"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Invalid key: NoSuchKey"), std::string::npos) << r.out;
  ASSERT_TRUE(engine::PlayerPrefs::Open(d / "data/prefs.db"));
  EXPECT_FLOAT_EQ(engine::PlayerPrefs::GetFloat("rc_BallSpeed", -1), 9.5f);
  engine::PlayerPrefs::Close();
}

TEST(AppTest, UnusableCommandLineExitsWithStatusTwo) {
  TempDir d("qv-app");
  {
    std::ofstream f(d / "list.json");
    f << "[1, 2, 3]";
  }
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  for (const Case& c : {Case{{"--config", d / "list.json"}, "JSON object"},
                        Case{{"--config", d / "missing.json"}, "missing.json"},
                        Case{{"--fps"}, "needs a value"},
                        Case{{"--wat"}, "unknown option"}}) {
    std::vector<std::string> args{"--headless", "--seconds", "0.1", "--data-dir", d / "data"};
    // The case's arguments go last: a lone "--fps" lacks its value only because nothing follows
    // it.
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto r = RunProgram(kGame, args);
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
  }
}

TEST(AppTest, CommandLinesThatCannotRunAreRefusedWithStatusTwo) {
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  // "nan" is turned away as no number, while "inf" and 1e308 get as far as the range check. The
  // screenshot case relies on the --headless that each run below is given.
  const Case cases[] = {
      {{"--seconds", "nan"}, "--seconds: not a number"},
      {{"--seconds", "inf"}, "--seconds must be between"},
      {{"--seconds", "1e308"}, "--seconds must be between"},
      {{"--fps", "nan"}, "--fps: not a whole number"},
      {{"--seed", "nan"}, "--seed: not a whole number"},
      {{"--seed", "1e30"}, "--seed: not a whole number"},
      {{"--seed", "3.7"}, "--seed: not a whole number"},
      {{"--at", "nan"}, "--at: not a number"},
      {{"--size", "720x1280junk"}, "--size needs WxH"},
      {{"--screenshot", "shot.png", "--at", "0.5"}, "--screenshot needs a window"},
      {{"--play", "no_such_song.mp3"}, "no such song"},
      {{"--set", "Tile_Total=10000000"}, "--set Tile_Total=10000000: Tile_Total must lie between 3 and 1000"},
      {{"--set", "NoSuchKey=1"}, "no tuning value is named 'NoSuchKey'"},
      {{"--set", "Tile_Total=many"}, "not an integer"},
  };
  testsupport::RunOptions quick;
  quick.timeoutSeconds = 60;  // a refused command line never starts the game
  for (const Case& c : cases) {
    // Reads the second argument, so each case here needs at least two.
    SCOPED_TRACE(c.args.front() + " " + c.args[1]);
    TempDir d("qv-app");
    // The case's own --seconds comes after this valid one and must still be checked.
    std::vector<std::string> args{"--headless", "--seconds", "1", "--data-dir", d / "data"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto r = RunProgram(kGame, args, quick);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
  }
}

TEST(AppTest, ASetValueThatWouldBreakLaterStartsIsRefusedAndNeverStored) {
  struct Case {
    const char* set;
    const char* pref;  // the preference it would have been stored under
    bool isFloat;
  };
  // The 2147483647 and -2147483648 entries still fit a 32-bit int, so it is the key's range, not
  // the parsing, that has to refuse them.
  const Case cases[] = {
      {"Tile_Total=10000000", "rc_Tile_Total", false},
      {"Tile_Total=2147483647", "rc_Tile_Total", false},
      {"Tile_MovingFrequency=2147483647", "rc_Tile_MovingFrequency", false},
      {"Tile_BadTrigger=-2147483648", "rc_Tile_BadTrigger", false},
      {"Tile_Span=0", "rc_Tile_Span", true},
      {"BallSpeed=inf", "rc_BallSpeed", true},
  };
  // All cases share this folder, so a value that any of them stored would show up in the default
  // start after the loop.
  TempDir d("qv-app");
  testsupport::RunOptions quick;
  quick.timeoutSeconds = 60;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    auto r = RunProgram(kGame, {"--headless", "--seconds", "1", "--data-dir", d / "data", "--set", c.set}, quick);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_NE(r.out.find(std::string("--set ") + c.set), std::string::npos) << r.out;
  }
  // The next start without the option runs as a default one and stores the defaults.
  auto next = RunProgram(kGame, {"--headless", "--seconds", "1", "--data-dir", d / "data", "--report", d / "r.json"}, quick);
  ASSERT_EQ(next.status, 0) << next.out;
  EXPECT_EQ(ReadJson(d / "r.json").value("frames", -1), 60);
  ASSERT_TRUE(engine::PlayerPrefs::Open(d / "data/prefs.db"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pref);
    // Drops the "rc_" prefix: "rc_Tile_Span" becomes "Tile_Span".
    const std::string name = std::string(c.pref).substr(3);
    // The expected defaults are 15 for BallSpeed and Tile_MovingFrequency, 9 for Tile_Span and 6
    // for the other two keys. A new case with another default needs its own branch here. The -1
    // fallback shows that the defaults were really written.
    if (c.isFloat)
      EXPECT_FLOAT_EQ(engine::PlayerPrefs::GetFloat(c.pref, -1), name == "BallSpeed" ? 15.0f : 9.0f);
    else
      EXPECT_EQ(engine::PlayerPrefs::GetInt(c.pref, -1), name == "Tile_MovingFrequency" ? 15 : 6);
  }
  engine::PlayerPrefs::Close();
}

TEST(AppTest, OutOfRangeConfigAndStoredValuesAreIgnoredWithTheDefaultKept) {
  TempDir d("qv-app");
  {
    std::ofstream f(d / "cfg.json");
    // Two values outside their range and one good one. Unlike --set, which refuses the whole
    // start, a config file loses just the bad entries.
    f << R"({"Tile_Total": 10000000, "Tile_BadTrigger": -2147483648, "JumpHeight": 6})";
  }
  auto r = RunProgram(kGame, {"--headless", "--seconds", "1", "--config", d / "cfg.json", "--data-dir", d / "data",
                              "--verbose"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Invalid key: Tile_Total"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Invalid key: Tile_BadTrigger"), std::string::npos) << r.out;
  ASSERT_TRUE(engine::PlayerPrefs::Open(d / "data/prefs.db"));
  EXPECT_EQ(engine::PlayerPrefs::GetInt("rc_Tile_Total", -1), 6);
  EXPECT_EQ(engine::PlayerPrefs::GetInt("rc_Tile_BadTrigger", -1), 6);
  EXPECT_FLOAT_EQ(engine::PlayerPrefs::GetFloat("rc_JumpHeight", -1), 6.0f) << "the good entry applies";
  // A store that already holds a value that hangs the start (written by an older build).
  engine::PlayerPrefs::SetInt("rc_Tile_Total", 10000000);
  // The bad value went in through PlayerPrefs directly, past the table's range check. It has to be
  // saved and the store closed before the game opens the same file.
  engine::PlayerPrefs::Save();
  engine::PlayerPrefs::Close();
  testsupport::RunOptions quick;
  quick.timeoutSeconds = 120;
  auto stored = RunProgram(kGame, {"--headless", "--seconds", "1", "--data-dir", d / "data", "--verbose", "--report",
                                   d / "r.json"}, quick);
  ASSERT_FALSE(stored.timedOut);
  ASSERT_EQ(stored.status, 0) << stored.out;
  // The message names the stored key with its prefix, where the config file's message above names
  // the bare key.
  EXPECT_NE(stored.out.find("Invalid key: rc_Tile_Total"), std::string::npos) << stored.out;
  EXPECT_EQ(ReadJson(d / "r.json").value("frames", -1), 60);
  ASSERT_TRUE(engine::PlayerPrefs::Open(d / "data/prefs.db"));
  // The default has replaced 10000000 in the store itself, so later starts no longer meet the bad
  // value.
  EXPECT_EQ(engine::PlayerPrefs::GetInt("rc_Tile_Total", -1), 6);
  engine::PlayerPrefs::Close();
}

// No value the table takes breaks a start: every number key at each end of its range, in a
// first launch of its own (straight into an auto-played run).
TEST(AppTest, EveryTuningNumberAtEitherEndOfItsRangeStartsAndRuns) {
  testsupport::RunOptions quick;
  quick.timeoutSeconds = 120;
  for (int i = 0; i < RemoteCfg::kKeyCount; ++i) {
    const auto key = static_cast<RemoteCfg::Key>(i);
    const auto range = RemoteCfg::RangeOf(key);
    // Keys without a numeric range have no ends to try.
    if (!range) continue;
    for (double end : {range->min, range->max}) {
      char text[40];
      // Float bounds are narrowed to float first and printed with nine significant digits, enough
      // to read back the same float: a bound of 0.1 becomes "0.100000001". Integer keys need plain
      // digits, as --set refuses other text for them.
      if (RemoteCfg::KindOf(key) == RemoteCfg::Kind::Int)
        std::snprintf(text, sizeof text, "%d", static_cast<int>(end));
      else
        std::snprintf(text, sizeof text, "%.9g", static_cast<double>(static_cast<float>(end)));
      const std::string set = std::string(RemoteCfg::KeyName(key)) + "=" + text;
      SCOPED_TRACE(set);
      TempDir d("qv-app");
      auto r = RunProgram(kGame, {"--headless", "--autoplay", "--seconds", "4", "--data-dir", d / "data", "--set", set,
                                  "--report", d / "r.json"}, quick);
      ASSERT_FALSE(r.timedOut);
      ASSERT_EQ(r.status, 0) << r.out;
      // 4 s at 60 frames per second is 240 frames: the run went its full length.
      EXPECT_EQ(ReadJson(d / "r.json").value("frames", -1), 240);
    }
  }
}

// A headless start loads no display or sound library: SDL opens with the first window.
TEST(AppTest, AHeadlessRunLoadsNeitherSdlNorTheDisplayLibraries) {
  TempDir d("qv-app");
  testsupport::RunOptions o;
  // Makes the glibc loader print the files it handles, including libraries opened while the
  // program runs.
  o.env = {"LD_DEBUG=files"};
  auto r = RunProgram(kGame, {"--headless", "--seconds", "0.5", "--data-dir", d / "data"}, o);
  ASSERT_EQ(r.status, 0) << r.out;
  // A control: without a library known to load, an empty loader log would pass the checks below.
  ASSERT_NE(r.out.find("libmpg123"), std::string::npos) << "the loader's list of files is read";
  // Name stems match whatever version suffix follows.
  for (const char* lib : {"libSDL2", "libX11", "libwayland", "libpulse", "libasound"})
    EXPECT_EQ(r.out.find(lib), std::string::npos) << lib << " was loaded";
}

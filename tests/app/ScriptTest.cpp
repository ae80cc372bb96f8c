// The game headless under UI scripts: real taps, drags and keys on the play scene's start
// screen, pause screen and end screen, and the answers and exit status of a script.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/app/ScriptSupport.h"

using scripttest::RunScript;
using scripttest::ScriptRun;
using testsupport::TempDir;

namespace {

const std::string kGame = std::string(QV_BIN_DIR) + "/quorvan";

class ScriptTest : public ::testing::Test {
 protected:
  ScriptRun Run(const std::string& script, std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"--headless", "--seed", "3", "--data-dir", dir / "data", "--cache-dir", dir / "cache"};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunScript(kGame, args, script);
  }
  static std::vector<std::string> Paths(const engine::Json& tree) {
    std::vector<std::string> out;
    for (const engine::Json& e : tree["elements"]) out.push_back(e["path"]);
    return out;
  }
  static bool Shows(const engine::Json& tree, const std::string& prefix) {
    for (const std::string& p : Paths(tree))
      if (p.rfind(prefix, 0) == 0) return true;
    return false;
  }
  TempDir dir{"qv-script"};
};

engine::Json ReadJson(const std::string& path) {
  std::ifstream f(path);
  return engine::Json::parse(f, nullptr, false);
}

}  // namespace

TEST_F(ScriptTest, TheBackKeyLeavesALiveRunForHomeWhosePlayButtonStartsTheSongAgain) {
  // Today's gift taken already: the home screen opens without its popup.
  std::filesystem::create_directories(dir / "data");
  scripttest::ClaimTodaysGift(dir / "data");
  auto r = Run(
      "expect-text Tap to play\n"
      "dump-ui\n"
      "tap 360 640\n"
      "wait 1\n"
      "key back\n"
      "expect-text Play\n"
      "dump-ui\n"
      "tap-text Play\n"
      "expect-text Tap to play\n"
      "dump-ui\n");
  ASSERT_EQ(r.answers.size(), 10u) << r.run.out << r.run.err;
  EXPECT_EQ(r.run.status, 0) << r.run.out << r.run.err;

  const engine::Json& start = r.answers[1];
  EXPECT_EQ(start["scene"], "MainGame");
  auto hint = ScriptRun::WithText(start, "Tap to play");
  ASSERT_EQ(hint.size(), 1u);
  EXPECT_EQ(hint[0]["path"], "Canvas/GameUI/Hint");
  EXPECT_EQ(hint[0]["interactable"], false);  // the tap goes to the game, not to a button
  EXPECT_FALSE(Shows(start, "Canvas/PauseUI"));

  const engine::Json& home = r.answers[6];
  EXPECT_EQ(home["scene"], "Home2") << home.dump();
  EXPECT_EQ(ScriptRun::WithText(home, "Play").size(), 1u) << home.dump();
  EXPECT_TRUE(r.Ok(7)) << r.Error(7);  // a tap there clicks the button (once the fade-in is over)

  const engine::Json& again = r.answers[9];
  EXPECT_EQ(again["scene"], "MainGame") << again.dump();
  EXPECT_EQ(ScriptRun::WithText(again, "Tap to play").size(), 1u) << again.dump();
}

TEST_F(ScriptTest, TheEndScreensReplayButtonBringsBackTheStartScreen) {
  auto r = Run(
      "expect-text Tap to play\n"
      "tap 360 640\n"
      "expect-text Score 60\n"
      "dump-ui\n"
      "tap-text \xE2\x86\xBB  Replay\n"
      "dump-ui\n",
      {"--set", "Reborn_MaxReborn=0"});
  ASSERT_EQ(r.answers.size(), 6u) << r.run.out << r.run.err;
  EXPECT_EQ(r.run.status, 0) << r.run.out << r.run.err;
  const engine::Json& end = r.answers[3];
  auto replay = ScriptRun::WithText(end, "\xE2\x86\xBB  Replay");
  ASSERT_EQ(replay.size(), 1u) << end.dump();
  EXPECT_EQ(replay[0]["interactable"], true);
  EXPECT_TRUE(Shows(end, "Canvas/GameCompletedUI"));
  EXPECT_TRUE(ScriptRun::WithText(end, "Tap to play").empty());

  const engine::Json& again = r.answers[5];
  EXPECT_FALSE(Shows(again, "Canvas/GameCompletedUI")) << again.dump();
  EXPECT_EQ(ScriptRun::WithText(again, "Tap to play").size(), 1u) << again.dump();
}

TEST_F(ScriptTest, FailedCommandsAreAnsweredTheScriptGoesOnAndTheExitIsThree) {
  auto r = Run(
      "expect-text Game over 0.5\n"
      "hop 1 2\n"
      "tap-text Tap to play\n"  // visible, but no button takes it
      "screenshot " + (dir / "shot.png") + "\n"
      "expect-text Tap to play\n");
  ASSERT_EQ(r.answers.size(), 5u) << r.run.out << r.run.err;
  EXPECT_EQ(r.Error(0), "\"Game over\" is not visible within 0.5 s");
  EXPECT_EQ(r.Error(1), "hop: unknown command");
  EXPECT_NE(r.Error(2).find("no visible, interactable element"), std::string::npos);
  EXPECT_NE(r.Error(3).find("needs a window"), std::string::npos);
  EXPECT_TRUE(r.Ok(4));
  EXPECT_EQ(r.run.status, 3);
}

TEST_F(ScriptTest, WaitIsTheOnlyClockAndQuitEndsTheProgram) {
  // The first launch's loading screen leads into a run well within 4 s of game time.
  auto r = Run("wait 4\nquit\nwait 100\n", {"--report", dir / "r.json"});
  ASSERT_EQ(r.answers.size(), 2u) << r.run.out;
  EXPECT_EQ(r.run.status, 0) << r.run.err;
  engine::Json report = ReadJson(dir / "r.json");
  ASSERT_TRUE(report.is_object());
  EXPECT_EQ(report.value("frames", -1), 240);
  // Headless with no auto-play, the run waits for the script's tap.
  EXPECT_EQ(report.value("status", ""), "DIE");
}

TEST_F(ScriptTest, DragSteersTheBall) {
  // A run without a drag gives the road: its landing times and offsets. Then the same run
  // twice more with a drag (40 canvas units, to each side) just after a landing that the
  // next one follows by at least 0.4 s, and whose next tile lies at least 1 unit aside.
  const double kRun = 4.0;
  auto run = [&](const std::string& afterTap) {
    // Every run on its own: a later launch on the same data folder would open the home screen.
    Run("expect-text Tap to play\ntap 360 640\n" + afterTap, {"--play", "morning_lanes.mp3", "--report", dir / "r.json"});
    return ReadJson(dir / "r.json");
  };
  const engine::Json straightRun = run("wait 4\n");
  const engine::Json straight = straightRun.value("landings", engine::Json::array());
  const double tapEnd = straightRun.value("gameSeconds", 0.0) - kRun;
  auto time = [](const engine::Json& l) { return l.value("gameTime", 0.0); };
  auto dx = [](const engine::Json& l) { return l.value("dx", 0.0); };
  size_t i = 1;
  while (i + 1 < straight.size() && (time(straight[i + 1]) - time(straight[i]) < 0.4 || std::abs(dx(straight[i + 1])) < 1.0))
    ++i;
  ASSERT_LT(i + 1, straight.size()) << straight.dump();

  const double at = time(straight[i]) - tapEnd + 0.05;
  auto withDrag = [&](int toX) {
    std::ostringstream s;
    s << "wait " << at << "\ndrag 360 900 " << toX << " 900 0.2\nwait " << kRun - at - 0.2 << "\n";
    return run(s.str()).value("landings", engine::Json::array());
  };
  const engine::Json right = withDrag(400), left = withDrag(320);
  for (const engine::Json* dragged : {&right, &left}) {
    ASSERT_GT(dragged->size(), i) << dragged->dump();
    EXPECT_EQ((*dragged)[i]["dx"], straight[i]["dx"]);  // before the drag: the same
  }
  // Toward the next tile the ball lands nearer its centre: 40 canvas units steer about 1.5
  // world units (FingerSpeed 28.5 per screen width). Away from it the ball misses.
  const bool tileOnTheRight = dx(straight[i + 1]) < 0;
  const engine::Json& toward = tileOnTheRight ? right : left;
  const engine::Json& away = tileOnTheRight ? left : right;
  ASSERT_GT(toward.size(), i + 1) << toward.dump();
  const double moved = std::abs(dx(toward[i + 1]) - dx(straight[i + 1]));
  EXPECT_GT(moved, 1.0);
  EXPECT_LT(moved, 1.7);
  EXPECT_LT(std::abs(dx(toward[i + 1])), std::abs(dx(straight[i + 1])));
  EXPECT_LE(away.size(), i + 1) << away.dump();
}

TEST_F(ScriptTest, TheStartScreenNamesTheSongAndHidesItOnceTheRunStarts) {
  auto r = Run("expect-text Morning Lanes\ntap 360 640\nwait 0.5\ndump-ui\n", {"--play", "morning_lanes.mp3"});
  ASSERT_EQ(r.answers.size(), 4u) << r.run.out << r.run.err;
  EXPECT_TRUE(r.Ok(0)) << r.run.out;
  EXPECT_TRUE(ScriptRun::WithText(r.answers[3], "Morning Lanes").empty()) << r.answers[3].dump();
}

TEST_F(ScriptTest, UnreadableScriptStopsWithStatusTwo) {
  std::vector<std::string> base{"--headless", "--data-dir", dir / "data"};
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  for (const Case& c : {Case{{"--script", dir / "missing.txt"}, "cannot read the script"},
                        Case{{"--script", dir.path()}, "Is a directory"},
                        Case{{"--script"}, "--script needs a value"}}) {
    std::vector<std::string> args = base;
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto r = testsupport::RunProgram(kGame, args);
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
  }
}

TEST_F(ScriptTest, AfterAFallAQuickTapStartsARunThatKeepsToTheRoad) {
  // The ball is steered far off the road and falls; the next run, after a replay or a
  // revive, starts with a plain tap and must land as a run that was never steered does.
  const std::string fall =
      "expect-text Tap to play\ntap 360 640\nwait 0.5\ndrag 360 900 700 900 0.2\n";
  const std::string after = "expect-text Tap to play 10\ntap 360 640\nwait 3\n";
  auto run = [&](const std::string& script, std::vector<std::string> extra) {
    std::filesystem::remove_all(dir / "data");
    extra.insert(extra.end(), {"--play", "morning_lanes.mp3", "--report", dir / "r.json"});
    ScriptRun r = Run(script, extra);
    for (std::size_t i = 0; i < r.answers.size(); ++i) EXPECT_TRUE(r.Ok(i)) << i << ": " << r.Error(i);
    return ReadJson(dir / "r.json");
  };
  const engine::Json straight = run(after, {});
  const std::size_t landed = straight.value("landings", engine::Json::array()).size();
  ASSERT_GE(landed, 3u) << straight.dump();

  struct Case {
    const char* name;
    std::string choose;
    std::vector<std::string> options;
  };
  const Case cases[] = {
      {"replay", "expect-text \"\xE2\x86\xBB  Replay\" 20\ntap-text \xE2\x86\xBB  Replay\n",
       {"--set", "Reborn_MaxReborn=0"}},
      {"revive", "expect-text \"\xE2\x96\xB6  Free\" 20\ntap-text \xE2\x96\xB6  Free\n",
       {"--host", "auto", "--set", "Reborn_MinScore=0", "--set", "Reborn_Options=0:1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const engine::Json again = run(fall + c.choose + after, c.options);
    EXPECT_EQ(again.value("status", ""), "LIVE") << again.dump();
    EXPECT_GE(again.value("landings", engine::Json::array()).size(), landed) << again.dump();
  }
}

// dump-ui FILE writes where the user said, but never into the game's folders, never into a
// FIFO or device (without blocking), and a failed write is answered with its reason.
TEST_F(ScriptTest, DumpUiNeverWritesIntoTheGamesFoldersAndSaysWhyNot) {
  const std::string data = dir / "data", cache = dir / "cache";
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
  std::filesystem::create_directories(data + "/sub/deeper");
  scripttest::ClaimTodaysGift(data);
  std::filesystem::create_hard_link(data + "/prefs.db", dir / "hard-link");
  struct Case {
    std::string file;
    const char* says;  // "" for a written file
  };
  const Case cases[] = {
      {data + "/prefs.db", "it lies in the game's data or cache folder"},
      {dir / "hard-link", "it is a file of the game's own"},
      {data + "/new.json", "it lies in the game's data or cache folder"},
      {data + "/sub/deeper/x.json", "it lies in the game's data or cache folder"},
      {cache + "/ui.json", "it lies in the game's data or cache folder"},
      {"/dev/full", "not a regular file"},
      {dir / "fifo", "not a regular file"},
      {dir / "no/such/ui.json", "No such file or directory"},
      {dir / "ui.json", ""},
  };
  std::string script = "wait 0.2\n";
  for (const Case& c : cases) script += "dump-ui " + c.file + "\n";
  testsupport::RunOptions quick;
  quick.timeoutSeconds = 60;
  std::vector<std::string> args{"--headless", "--data-dir", data, "--cache-dir", cache};
  auto r = RunScript(kGame, args, script, quick);
  ASSERT_FALSE(r.run.timedOut);
  ASSERT_EQ(r.answers.size(), std::size(cases) + 1) << r.run.out;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.file);
    if (*c.says) {
      EXPECT_EQ(r.Error(i + 1), "cannot write " + c.file + ": " + c.says + (c.says[0] == 'i' ? "; give a path outside the data and cache folders" : ""));
    } else {
      EXPECT_TRUE(r.Ok(i + 1)) << r.Error(i + 1);
    }
  }
  EXPECT_EQ(r.run.status, 3);
  EXPECT_FALSE(std::filesystem::exists(data + "/new.json"));
  EXPECT_FALSE(std::filesystem::exists(cache + "/ui.json"));
  EXPECT_TRUE(ReadJson(dir / "ui.json").is_object());
  EXPECT_EQ(scripttest::Pref<int>(data + "/prefs.db", "AppShowGameOpen", 0), 1);
}

TEST_F(ScriptTest, AnInterstitialTakesEveryTapUntilEscapeClosesItAsATapDoes) {
  // The second start opens the home screen behind the host's interstitial.
  ASSERT_EQ(testsupport::RunProgram(kGame, {"--headless", "--seconds", "3", "--data-dir", dir / "data", "--cache-dir",
                                            dir / "cache"}).status, 0);
  scripttest::ClaimTodaysGift(dir / "data");
  auto r = Run(
      "expect-text \"Tap to close\" 30\n"
      "dump-ui\n"
      "tap-text Home\n"  // under the advert: no tap target, and the advert stays
      "expect-text \"Tap to close\" 0\n"
      "key back\n"
      "wait 0.5\n"
      "dump-ui\n"
      "tap-text Settings\n",
      {"--host", "sim"});
  ASSERT_EQ(r.answers.size(), 8u) << r.run.out << r.run.err;
  auto interactable = [](const engine::Json& tree, const std::string& text) {
    auto found = ScriptRun::WithText(tree, text);
    return !found.empty() && found[0].value("interactable", false);
  };
  const engine::Json& covered = r.answers[1];
  ASSERT_FALSE(ScriptRun::WithText(covered, "Home").empty()) << covered.dump();
  EXPECT_FALSE(interactable(covered, "Home"));
  EXPECT_TRUE(interactable(covered, "Tap to close"));
  EXPECT_NE(r.Error(2).find("no visible, interactable element"), std::string::npos) << r.Error(2);
  EXPECT_TRUE(r.Ok(3)) << "the advert is still up";
  const engine::Json& closed = r.answers[6];
  EXPECT_TRUE(ScriptRun::WithText(closed, "Tap to close").empty()) << closed.dump();
  EXPECT_TRUE(ScriptRun::WithText(closed, "Leave the game?").empty()) << "the key was the advert's alone";
  EXPECT_TRUE(interactable(closed, "Home")) << closed.dump();
  EXPECT_TRUE(r.Ok(7)) << r.Error(7);
}

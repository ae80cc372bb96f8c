// The game headless under UI scripts: real taps, drags and keys on the play scene's start
// screen, pause screen and end screen, and the answers and exit status of a script.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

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

TEST_F(ScriptTest, StartScreenThenBackKeyPausesAndTappingTheTextResumes) {
  auto r = Run(
      "expect-text Tap to play\n"
      "dump-ui\n"
      "tap 360 640\n"
      "wait 1\n"
      "key back\n"
      "dump-ui\n"
      "tap-text Tap to resume\n"
      "wait 2.5\n"
      "dump-ui\n");
  ASSERT_EQ(r.answers.size(), 9u) << r.run.out << r.run.err;
  EXPECT_EQ(r.run.status, 0) << r.run.out << r.run.err;

  const engine::Json& start = r.answers[1];
  EXPECT_EQ(start["scene"], "MainGame");
  auto hint = ScriptRun::WithText(start, "Tap to play");
  ASSERT_EQ(hint.size(), 1u);
  EXPECT_EQ(hint[0]["path"], "Canvas/GameUI/Hint");
  EXPECT_EQ(hint[0]["interactable"], false);  // the tap goes to the game, not to a button
  EXPECT_FALSE(Shows(start, "Canvas/PauseUI"));

  const engine::Json& paused = r.answers[5];
  EXPECT_FALSE(Shows(paused, "Canvas/GameUI")) << paused.dump();
  auto resume = ScriptRun::WithText(paused, "Tap to resume");
  ASSERT_EQ(resume.size(), 1u) << paused.dump();
  EXPECT_EQ(resume[0]["interactable"], true);  // the pause screen's overlay takes the tap
  EXPECT_TRUE(r.Ok(6)) << r.Error(6);

  // After the two-second count-down the run goes on without the pause screen.
  const engine::Json& resumed = r.answers[8];
  EXPECT_FALSE(Shows(resumed, "Canvas/PauseUI")) << resumed.dump();
  EXPECT_TRUE(Shows(resumed, "Canvas/TopBar/Score")) << resumed.dump();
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
  auto r = Run("wait 1.5\nquit\nwait 100\n", {"--report", dir / "r.json"});
  ASSERT_EQ(r.answers.size(), 2u) << r.run.out;
  EXPECT_EQ(r.run.status, 0) << r.run.err;
  engine::Json report = ReadJson(dir / "r.json");
  ASSERT_TRUE(report.is_object());
  EXPECT_EQ(report.value("frames", -1), 90);
  // Headless with no auto-play, the run waits for the script's tap (once the loading
  // screen, which takes its own time, has handed over).
  std::filesystem::remove_all(dir / "data");
  auto started = Run("expect-text Tap to play 20\nwait 1\nquit\n", {"--report", dir / "r2.json"});
  ASSERT_EQ(started.answers.size(), 3u) << started.run.out;
  EXPECT_EQ(ReadJson(dir / "r2.json").value("status", ""), "DIE");
}

TEST_F(ScriptTest, DragSteersTheBall) {
  // The same run three times: no drag, a drag to the right, one to the left, between the
  // second and third landings.
  auto landings = [&](const std::string& drag) {
    // Each on a new data folder: a first launch goes straight into the run.
    std::filesystem::remove_all(dir / "data");
    Run("expect-text Tap to play\ntap 360 640\nwait 1.5\n" + drag + "wait 1.6\n", {"--report", dir / "r.json"});
    return ReadJson(dir / "r.json").value("landings", engine::Json::array());
  };
  engine::Json straight = landings("");
  engine::Json right = landings("drag 360 900 400 900 0.2\n");
  engine::Json left = landings("drag 360 900 320 900 0.2\n");
  ASSERT_GE(straight.size(), 3u);
  ASSERT_GE(right.size(), 3u);
  EXPECT_EQ(right[1]["dx"], straight[1]["dx"]);  // before the drag: the same
  // 40 canvas units of drag steer about 1.5 world units (FingerSpeed 28.5 per screen width).
  double moved = right[2].value("dx", 0.0) - straight[2].value("dx", 0.0);
  EXPECT_GT(moved, 1.0);
  EXPECT_LT(moved, 1.7);
  // The other way the ball misses the third tile, which lay to the left already.
  ASSERT_LT(straight[2].value("dx", 0.0), -1.0) << straight.dump();
  EXPECT_LT(left.size(), 3u) << left.dump();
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

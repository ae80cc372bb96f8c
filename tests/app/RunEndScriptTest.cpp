// The run's end of the game headless under UI scripts: without videos (--host none) the
// revive offer's video button answers with the message, whose closing declines the revive
// for the end screen; with videos that play to the end (--host auto) the run goes on.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/app/ScriptSupport.h"

using scripttest::RunScript;
using scripttest::ScriptRun;
using testsupport::TempDir;

namespace {

const std::string kGame = std::string(QV_BIN_DIR) + "/quorvan";

// Whether an element of the revive offer shows TEXT.
bool OfferShows(const engine::Json& tree, const std::string& text) {
  for (const engine::Json& e : ScriptRun::WithText(tree, text))
    if (e["path"].get<std::string>().rfind("Canvas/ContinueUI", 0) == 0) return true;
  return false;
}

TEST(RunEndScriptTest, TheReviveVideoWithoutAVideoSaysSoAndClosingDeclines) {
  TempDir dir{"qv-run-end"};
  auto r = RunScript(kGame,
                     {"--headless", "--host", "none", "--seed", "3", "--data-dir", dir / "data", "--cache-dir",
                      dir / "cache", "--set", "Reborn_MinScore=0", "--set", "Reborn_Options=0:1"},
                     "expect-text Tap to play\n"
                     "tap 360 640\n"
                     "expect-text \"\xE2\x96\xB6  Free\" 60\n"
                     "tap-text \xE2\x96\xB6  Free\n"
                     "expect-text No video is available right now. Please try again later.\n"
                     "wait 4\n"
                     "dump-ui\n"
                     "tap-text OK\n"
                     "expect-text \xE2\x86\xBB  Replay\n"
                     "dump-ui\n");
  ASSERT_EQ(r.answers.size(), 10u) << r.run.out << r.run.err;
  EXPECT_EQ(r.run.status, 0) << r.run.out << r.run.err;
  // Long after the count-down would have ended, the offer still waits behind the message.
  const engine::Json& waiting = r.answers[6];
  EXPECT_TRUE(OfferShows(waiting, "\xE2\x96\xB6  Free")) << waiting.dump();
  EXPECT_TRUE(ScriptRun::WithText(waiting, "\xE2\x86\xBB  Replay").empty()) << waiting.dump();
  const engine::Json& end = r.answers[9];
  EXPECT_FALSE(OfferShows(end, "\xE2\x96\xB6  Free")) << end.dump();
  EXPECT_EQ(ScriptRun::WithText(end, "\xE2\x86\xBB  Replay").size(), 1u) << end.dump();
}

TEST(RunEndScriptTest, AReviveByAVideoWatchedToTheEndGoesOnWithTheRun) {
  TempDir dir{"qv-run-end-video"};
  const std::string report = dir / "report.json";
  auto r = RunScript(kGame,
                     {"--headless", "--host", "auto", "--seed", "3", "--data-dir", dir / "data", "--cache-dir",
                      dir / "cache", "--set", "Reborn_MinScore=0", "--set", "Reborn_Options=0:1", "--report", report},
                     "expect-text Tap to play\n"
                     "tap 360 640\n"
                     "expect-text \"\xE2\x96\xB6  Free\" 60\n"
                     "tap-text \xE2\x96\xB6  Free\n"
                     "wait 6\n"
                     "dump-ui\n"
                     "expect-text Tap to play\n"
                     "tap 360 640\n"
                     "wait 2\n");
  ASSERT_EQ(r.answers.size(), 9u) << r.run.out << r.run.err;
  for (std::size_t i = 0; i < r.answers.size(); ++i) EXPECT_TRUE(r.Ok(i)) << i << ": " << r.Error(i);
  // The offer has gone and no end screen came.
  EXPECT_FALSE(OfferShows(r.answers[5], "\xE2\x96\xB6  Free")) << r.answers[5].dump();
  EXPECT_TRUE(ScriptRun::WithText(r.answers[5], "\xE2\x86\xBB  Replay").empty()) << r.answers[5].dump();
  std::ifstream in(report);
  const engine::Json run = engine::Json::parse(in, nullptr, false);
  ASSERT_FALSE(run.is_discarded());
  EXPECT_EQ(run["status"], "LIVE") << run.dump();
  EXPECT_EQ(run["host"]["calls"]["showRewardVideo"], 1) << run["host"].dump();
  EXPECT_EQ(run["host"]["callbacks"]["receiveOnRewardClosed"], 1) << run["host"].dump();
}

}  // namespace

// A new player's first fall shows how to steer before the end screen; later falls go to
// the end screen straight.
TEST(RunEndScriptTest, TheFirstFallShowsTheTouchHintThenTheEndScreen) {
  TempDir dir{"qv-run-end-tip"};
  auto r = RunScript(kGame, {"--headless", "--host", "none", "--data-dir", dir / "data", "--cache-dir", dir / "cache"},
                     "expect-text Tap to play\n"
                     "tap 360 640\n"
                     "drag 360 900 710 900 0.3\n"
                     "expect-text \"Drag to move the ball\" 30\n"
                     "dump-ui\n"
                     "expect-text \"\xE2\x86\xBB  Replay\" 10\n"
                     "dump-ui\n"
                     "tap-text \"\xE2\x86\xBB  Replay\"\n"
                     "expect-text Tap to play\n"
                     "tap 360 640\n"
                     "drag 360 900 710 900 0.3\n"
                     "expect-text \"\xE2\x86\xBB  Replay\" 30\n"
                     "dump-ui\n");
  ASSERT_EQ(r.answers.size(), 13u) << r.run.out << r.run.err;
  for (std::size_t i = 0; i < r.answers.size(); ++i) EXPECT_TRUE(r.Ok(i)) << i << ": " << r.Error(i);
  auto tipShows = [](const engine::Json& tree) {
    for (const engine::Json& e : tree.value("elements", engine::Json::array()))
      if (e.value("path", "").find("/TouchTip") != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(tipShows(r.answers[4]));
  EXPECT_TRUE(ScriptRun::WithText(r.answers[4], "\xE2\x86\xBB  Replay").empty()) << "the end screen waits for the hint";
  EXPECT_FALSE(tipShows(r.answers[6])) << "the hint goes with the end screen";
  EXPECT_FALSE(tipShows(r.answers[12])) << "only the first fall shows the hint";
}

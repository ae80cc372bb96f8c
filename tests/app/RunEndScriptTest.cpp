// The run's end of the game headless under UI scripts, without an ad host (no video is
// ever available): the revive offer's video button answers with the message, whose
// closing declines the revive for the end screen.
#include <gtest/gtest.h>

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
                     {"--headless", "--seed", "3", "--data-dir", dir / "data", "--cache-dir", dir / "cache", "--set",
                      "Reborn_MinScore=0", "--set", "Reborn_Options=0:1"},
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

}  // namespace

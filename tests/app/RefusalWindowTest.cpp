// A second game on a data folder in use, in a real window under Xvfb: it shows why it
// does not start, closes by itself and ends with status 2; the first game plays on.
#include <gtest/gtest.h>

#include "tests/app/BackgroundGame.h"
#include "tests/support/Process.h"
#include "tests/support/WindowSuite.h"

using testsupport::Shot;
using testsupport::TempDir;

namespace {

class RefusalWindowTest : public testsupport::WindowSuite<> {
 protected:
  static void SetUpTestSuite() { StartDisplay(); }
};

bool Green(const unsigned char* p) { return p[1] > 180 && p[0] < 110 && p[2] > 100 && p[2] < 190; }
bool White(const unsigned char* p) { return p[0] > 230 && p[1] > 230 && p[2] > 230; }

}  // namespace

TEST_F(RefusalWindowTest, ASecondGameShowsWhyAndCloses) {
  TempDir d("qv-refusal");
  const std::string data = d / "data";
  // A whole day of game time: the game outlives the test, which stops it.
  apptest::Game first({"--headless", "--seconds", "86400", "--data-dir", data}, d / "first.log");
  ASSERT_GT(first.pid(), 0);
  ASSERT_TRUE(apptest::AppearsWithin(data + "/prefs.db-wal", 60));
  testsupport::RunOptions options;
  options.env = DisplayEnv();
  options.timeoutSeconds = 120;
  auto second = testsupport::RunProgram(
      apptest::kGame, {"--data-dir", data, "--size", "720x1280", "--screenshot", d / "shot.png", "--at", "0.5"}, options);
  EXPECT_FALSE(second.timedOut);
  EXPECT_EQ(second.status, 2) << second.out;
  EXPECT_NE(second.out.find("already running"), std::string::npos) << second.out;
  Shot shot = Shot::Load(d / "shot.png");
  ASSERT_GT(shot.w, 0) << "no picture of the window";
  // The message in white in the middle third, the close button in green below it.
  EXPECT_GT(shot.Count(0, shot.h / 3, shot.w, shot.h / 2 + shot.h / 12, White), 500);
  EXPECT_GT(shot.Count(shot.w / 4, shot.h / 2 + shot.h / 12, shot.w * 3 / 4, shot.h * 3 / 4, Green), 5000);
  EXPECT_EQ(first.Wait(0.1), -1) << "the first game stopped";
  kill(first.pid(), SIGTERM);
  EXPECT_EQ(first.Wait(), 0);
}

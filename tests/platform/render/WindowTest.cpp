// The game in a real window under Xvfb (or SDL's offscreen driver): auto-play runs are
// captured with --screenshot and the pictures are checked for what a broken frame lacks.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tests/support/Process.h"
#include "tests/support/WindowSuite.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Shot;

bool NearWhite(const unsigned char* p) { return p[0] > 215 && p[1] > 215 && p[2] > 215; }
// The blue ball, a new player's first gift (Default_BallID).
// The new player's ball: blue to cyan, lit (its highlight and glow are near white).
bool BallBlue(const unsigned char* p) { return p[2] > 170 && p[2] > p[0] + 60; }
bool Vivid(const unsigned char* p) {
  int mx = std::max({p[0], p[1], p[2]}), mn = std::min({p[0], p[1], p[2]});
  return mx > 120 && mx - mn > 0.45f * mx;
}

// The game opens its own window on the suite's display.
class WindowTest : public testsupport::WindowSuite<> {
 protected:
  static void SetUpTestSuite() { StartDisplay(); }
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("qv-window-" + std::to_string(getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "data");
    fs::create_directories(dir_ / "cache");
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Runs the game on a run of the first song (the current song of a new player) with a
  // screenshot at `at` seconds; returns the picture (empty on failure).
  Shot Shoot(double at, bool autoplay, const std::string& name) {
    std::string png = (dir_ / name).string();
    std::vector<std::string> args = {"--play", "morning_lanes.mp3", "--data-dir", (dir_ / "data").string(), "--cache-dir", (dir_ / "cache").string(),
                                     "--seed", "7", "--seconds", std::to_string(at + 0.5),
                                     "--screenshot", png, "--at", std::to_string(at), "--host", "none"};
    if (autoplay) args.push_back("--autoplay");
    testsupport::RunOptions options;
    options.env = DisplayEnv();
    auto run = testsupport::RunProgram(std::string(QV_BIN_DIR) + "/quorvan", args, options);
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(fs::exists(png)) << "no screenshot; the game said:\n" << run.out;
    return Shot::Load(png);
  }
  fs::path dir_;
};

// Without a session bus, the start runs no bus launcher (libdbus would fork one from SDL's
// video start): a stand-in on the PATH marks whether it was run.
TEST_F(WindowTest, AStartWithoutASessionBusRunsNoBusLauncher) {
  fs::create_directories(dir_ / "bin");
  const fs::path launcher = dir_ / "bin" / "dbus-launch", marker = dir_ / "launched";
  {
    std::ofstream f(launcher);
    f << "#!/bin/sh\ntouch " << testsupport::Quote(marker.string()) << "\nexit 1\n";
  }
  fs::permissions(launcher, fs::perms::owner_all);
  testsupport::RunOptions options;
  options.env = DisplayEnv();
  options.env.push_back("PATH=" + (dir_ / "bin").string() + ":" + std::getenv("PATH"));
  options.env.push_back("XDG_RUNTIME_DIR=" + dir_.string());  // no "bus" socket there
  options.env.push_back("HOME=" + dir_.string());             // no bus recorded there
  options.unset = {"DBUS_SESSION_BUS_ADDRESS"};
  auto run = testsupport::RunProgram(std::string(QV_BIN_DIR) + "/quorvan",
                                     {"--data-dir", (dir_ / "data").string(), "--cache-dir", (dir_ / "cache").string(),
                                      "--seconds", "0.5", "--host", "none"},
                                     options);
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_FALSE(fs::exists(marker)) << "the start ran a bus launcher";
}

TEST_F(WindowTest, AMidRunFrameShowsTheRoadTheBallAndTheScore) {
  Shot img = Shoot(5, true, "run.png");
  ASSERT_EQ(img.w, 720);
  ASSERT_EQ(img.h, 1280);

  // Not blank: the picture varies and holds many colours.
  double sum = 0, sum2 = 0;
  std::set<int> buckets;
  for (int y = 0; y < img.h; y += 2)
    for (int x = 0; x < img.w; x += 2) {
      float l = img.Lum(x, y);
      sum += l;
      sum2 += l * l;
      const unsigned char* p = img.at(x, y);
      buckets.insert((p[0] >> 4) << 8 | (p[1] >> 4) << 4 | (p[2] >> 4));
    }
  double n = (img.w / 2.0) * (img.h / 2.0), mean = sum / n;
  EXPECT_GT(std::sqrt(sum2 / n - mean * mean), 15) << "a flat frame";
  EXPECT_GT(buckets.size(), 150u) << "too few colours for a lit scene";

  // The sky: the far (top) end of the picture differs from the near end.
  double top = 0, bottom = 0;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < img.w; ++x) {
      top += img.Lum(x, y);
      bottom += img.Lum(x, img.h - 1 - y);
    }
  EXPECT_GT(std::abs(top - bottom) / (60.0 * img.w), 10) << "no sky gradient";

  // The road: vivid neon tile colour in the play area.
  EXPECT_GT(img.Count(0, 200, 720, 1280, Vivid), 4000) << "no road tiles";
  // The ball: a round blob of the selected ball's colour below the top bar (about 40
  // pixels across at this size, with the camera that keeps the widest lanes in view), and only one.
  const int ball = img.Count(0, 260, 720, 1280, BallBlue);
  EXPECT_GT(ball, 300) << "no ball";
  EXPECT_LT(ball, 20000) << "blue all over";
  // The score in the top bar: white glyph pixels over a darker backdrop.
  int glyph = img.Count(230, 60, 490, 200, NearWhite);
  EXPECT_GT(glyph, 250) << "no score text";
  EXPECT_LT(glyph, 260 * 140 * 0.6) << "the top bar is a white block";
}

TEST_F(WindowTest, TheStartScreenInvitesTheFirstTap) {
  Shot img = Shoot(1.5, false, "start.png");
  ASSERT_EQ(img.w, 720);
  // The hint text across the middle, and the hand hint below it.
  EXPECT_GT(img.Count(60, 610, 660, 700, NearWhite), 400) << "no hint text";
  EXPECT_GT(img.Count(0, 790, 720, 940, NearWhite), 400) << "no hand hint";
  // The road waits under the ball: vivid tiles.
  EXPECT_GT(img.Count(0, 200, 720, 1280, Vivid), 4000);
}

}  // namespace

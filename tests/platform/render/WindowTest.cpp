// The game in a real window under Xvfb (or SDL's offscreen driver): auto-play runs are
// captured with --screenshot and the pictures are checked for what a broken frame lacks.
#include <gtest/gtest.h>

#include "tests/support/Xvfb.h"
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stb_image.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Image {
  int w = 0, h = 0;
  std::vector<unsigned char> px;  // RGB
  const unsigned char* at(int x, int y) const { return &px[(static_cast<size_t>(y) * w + x) * 3]; }
  float Lum(int x, int y) const {
    const unsigned char* p = at(x, y);
    return 0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2];
  }
};

Image Load(const std::string& path) {
  Image img;
  int n = 0;
  unsigned char* data = stbi_load(path.c_str(), &img.w, &img.h, &n, 3);
  if (!data) return img;
  img.px.assign(data, data + static_cast<size_t>(img.w) * img.h * 3);
  stbi_image_free(data);
  return img;
}

// Pixels in a box (rows from the top) that pass a test.
template <typename F>
int Count(const Image& img, int x0, int y0, int x1, int y1, F f) {
  int n = 0;
  for (int y = std::max(0, y0); y < std::min(img.h, y1); ++y)
    for (int x = std::max(0, x0); x < std::min(img.w, x1); ++x)
      if (f(img.at(x, y))) ++n;
  return n;
}
bool NearWhite(const unsigned char* p) { return p[0] > 215 && p[1] > 215 && p[2] > 215; }
bool Vivid(const unsigned char* p) {
  int mx = std::max({p[0], p[1], p[2]}), mn = std::min({p[0], p[1], p[2]});
  return mx > 120 && mx - mn > 0.45f * mx;
}

class WindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { display_ = new testsupport::Display(); }
  static void TearDownTestSuite() {
    delete display_;
    display_ = nullptr;
  }
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("qv-window-" + std::to_string(getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "data");
    fs::create_directories(dir_ / "cache");
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Runs the game with a screenshot at `at` seconds; returns the picture (empty on failure).
  Image Shoot(double at, bool autoplay, const std::string& name) {
    std::string png = (dir_ / name).string();
    std::string cmd = display_->Env() + " " + std::string(QV_BIN_DIR) + "/quorvan --data-dir " + (dir_ / "data").string() +
                      " --cache-dir " + (dir_ / "cache").string() + " --seed 7" + (autoplay ? " --autoplay" : "") +
                      " --seconds " + std::to_string(at + 0.5) + " --screenshot " + png + " --at " + std::to_string(at) +
                      " > " + (dir_ / "log.txt").string() + " 2>&1";
    int rc = std::system(cmd.c_str());
    EXPECT_EQ(rc, 0) << cmd;
    EXPECT_TRUE(fs::exists(png)) << "no screenshot; see " << (dir_ / "log.txt");
    return Load(png);
  }
  static testsupport::Display* display_;
  fs::path dir_;
};
testsupport::Display* WindowTest::display_ = nullptr;

TEST_F(WindowTest, AMidRunFrameShowsTheRoadTheBallAndTheScore) {
  Image img = Shoot(5, true, "run.png");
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
  EXPECT_GT(Count(img, 0, 200, 720, 1280, Vivid), 4000) << "no road tiles";
  // The ball: a bright round blob below the top bar.
  EXPECT_GT(Count(img, 0, 260, 720, 1280, NearWhite), 1500) << "no ball";
  // The score in the top bar: white glyph pixels over a darker backdrop.
  int glyph = Count(img, 230, 60, 490, 200, NearWhite);
  EXPECT_GT(glyph, 250) << "no score text";
  EXPECT_LT(glyph, 260 * 140 * 0.6) << "the top bar is a white block";
}

TEST_F(WindowTest, TheStartScreenInvitesTheFirstTap) {
  Image img = Shoot(1.5, false, "start.png");
  ASSERT_EQ(img.w, 720);
  // The hint text across the middle, and the hand hint below it.
  EXPECT_GT(Count(img, 60, 610, 660, 700, NearWhite), 400) << "no hint text";
  EXPECT_GT(Count(img, 0, 790, 720, 940, NearWhite), 400) << "no hand hint";
  // The road waits under the ball: vivid tiles.
  EXPECT_GT(Count(img, 0, 200, 720, 1280, Vivid), 4000);
}

}  // namespace

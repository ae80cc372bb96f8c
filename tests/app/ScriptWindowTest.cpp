// The game in a real window under Xvfb, driven by a UI script: the UI tree is in canvas
// units whatever the window's size, and a script's screenshots show what its taps did.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "tests/app/ScriptSupport.h"
#include "tests/support/WindowSuite.h"

using scripttest::RunScript;
using scripttest::ScriptRun;
using testsupport::Shot;
using testsupport::TempDir;

namespace {

bool NearWhite(const unsigned char* p) { return p[0] > 215 && p[1] > 215 && p[2] > 215; }

class ScriptWindowTest : public testsupport::WindowSuite<> {
 protected:
  static void SetUpTestSuite() { StartDisplay(); }

  // Start screen, screenshot, tap to start, screenshot: the answers.
  ScriptRun StartAndShoot(const std::string& size) {
    testsupport::RunOptions options;
    options.env = DisplayEnv();
    return RunScript(std::string(QV_BIN_DIR) + "/quorvan",
                     {"--size", size, "--seed", "3", "--data-dir", dir / ("data" + size)},
                     "expect-text Tap to play 30\n"
                     "wait 1.5\n"  // the scene fader's fade-in (20 frames) has ended
                     "dump-ui\n"
                     "screenshot " + (dir / ("start" + size + ".png")) + "\n"
                     "tap 360 1000\n"
                     "wait 0.5\n"
                     "dump-ui\n"
                     "screenshot " + (dir / ("run" + size + ".png")) + "\n"
                     "quit\n",
                     options);
  }
  // Share of near-white pixels in a canvas box (x0, y0)-(x1, y1) of a screenshot.
  static double WhiteShare(const Shot& s, double x0, double y0, double x1, double y1) {
    const double k = s.w / 720.0;
    int a = static_cast<int>(x0 * k), b = static_cast<int>(y0 * k), c = static_cast<int>(x1 * k), d = static_cast<int>(y1 * k);
    return s.Count(a, b, c, d, NearWhite) / std::max(1.0, double(c - a) * (d - b));
  }
  // The title's row left and right of the middle, where the white ball passes.
  static double TitleWhite(const Shot& s, const engine::Json& rect) {
    const double x = rect[0], y = rect[1], w = rect[2], h = rect[3];
    return (WhiteShare(s, x, y, 280, y + h) + WhiteShare(s, 440, y, x + w, y + h)) / 2;
  }
  TempDir dir{"qv-script-window"};
};

}  // namespace

TEST_F(ScriptWindowTest, SameCanvasNumbersInBothWindowSizesAndScreenshotsShowTheTap) {
  std::map<std::string, std::map<std::string, engine::Json>> rects;  // size -> path -> rect
  for (const std::string size : {"720x1280", "360x640"}) {
    SCOPED_TRACE(size);
    ScriptRun r = StartAndShoot(size);
    ASSERT_EQ(r.answers.size(), 9u) << r.run.out << r.run.err;
    ASSERT_EQ(r.run.status, 0) << r.run.out << r.run.err;
    const engine::Json& start = r.answers[2];
    EXPECT_EQ(start["scene"], "MainGame");
    for (const engine::Json& e : start["elements"]) rects[size][e["path"]] = e["rect"];
    auto hint = ScriptRun::WithText(start, "Tap to play");
    ASSERT_EQ(hint.size(), 1u) << start.dump();
    EXPECT_TRUE(ScriptRun::WithText(r.answers[6], "Tap to play").empty()) << r.answers[6].dump();

    Shot before = Shot::Load(dir / ("start" + size + ".png"));
    Shot after = Shot::Load(dir / ("run" + size + ".png"));
    const int w = size == "720x1280" ? 720 : 360;
    ASSERT_EQ(before.w, w);
    ASSERT_EQ(before.h, w * 16 / 9);
    ASSERT_EQ(after.w, w);
    // The white title where the tree says it is, and gone once the tap started the run.
    const double shown = TitleWhite(before, hint[0]["rect"]), gone = TitleWhite(after, hint[0]["rect"]);
    EXPECT_GT(shown, 0.04) << size;
    EXPECT_LT(gone, shown / 4) << size << ": " << shown << " then " << gone;
  }
  // The canvas is 720 x 1280 units in both windows: every element not animated by time (the
  // breathing title, the swaying hand) has the same rectangle.
  int compared = 0;
  for (const auto& [path, rect] : rects["720x1280"]) {
    // The scene fader's image shows only while its fade-in lasts.
    if (path.rfind("Canvas/", 0) != 0 || path == "Canvas/GameUI/Hint" || path.rfind("Canvas/GameUI/Hand", 0) == 0 ||
        path == "Canvas/Fade")
      continue;
    ASSERT_TRUE(rects["360x640"].count(path)) << path;
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(rect[i].get<double>(), rects["360x640"][path][i].get<double>(), 0.011) << path;
    ++compared;
  }
  EXPECT_GE(compared, 8);
  EXPECT_NEAR(rects["360x640"]["Canvas/GameUI/Hint"][1].get<double>(), rects["720x1280"]["Canvas/GameUI/Hint"][1].get<double>(), 3);
}

// The run's screens drawn in a real window (Xvfb or SDL's offscreen driver) and captured:
// each must show its parts. QV_KEEP_SHOTS=DIR keeps the captures for a look.
#include <stb_image.h>

#include <cstdlib>
#include <filesystem>

#include "platform/render/Window.h"
#include "platform/ui/RectTransform.h"
#include "tests/rewards/ScreensFixture.h"
#include "tests/support/Xvfb.h"

namespace {

struct Shot {
  int w = 0, h = 0;
  std::vector<unsigned char> px;
  const unsigned char* at(int x, int y) const { return &px[(static_cast<size_t>(y) * w + x) * 3]; }
  // Pixels in a box (rows from the top) that pass a test.
  template <typename F>
  int Count(int x0, int y0, int x1, int y1, F f) const {
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(h, y1); ++y)
      for (int x = std::max(0, x0); x < std::min(w, x1); ++x)
        if (f(at(x, y))) ++n;
    return n;
  }
  double MeanLum() const {
    double s = 0;
    for (size_t i = 0; i + 2 < px.size(); i += 3) s += 0.299 * px[i] + 0.587 * px[i + 1] + 0.114 * px[i + 2];
    return s / (px.size() / 3.0);
  }
};
bool White(const unsigned char* p) { return p[0] > 220 && p[1] > 220 && p[2] > 220; }
bool Gold(const unsigned char* p) { return p[0] > 200 && p[1] > 150 && p[2] < 120; }
bool Green(const unsigned char* p) { return p[1] > 170 && p[0] < 120 && p[2] < 180; }

}  // namespace

class ScreensRender : public RunScreensTest {
 protected:
  static void SetUpTestSuite() {
    display_ = new testsupport::Display();
    display_->Export();
    opened_ = engine::Window::Open(720, 1280, "screens");
  }
  static void TearDownTestSuite() {
    engine::Window::Close();
    delete display_;
  }
  void SetUp() override {
    if (!opened_) GTEST_SKIP() << "no window could be opened";
    RunScreensTest::SetUp();
    engine::World::AddHook(engine::Phase::Render, [] { engine::Window::Draw(); });
    // A plain backdrop behind the panels, as the play scene's sky would be.
    auto* bg = new GameObject("Backdrop");
    bg->AddComponent<engine::Canvas>()->renderMode = engine::CanvasRenderMode::Background;
    auto* img = (new GameObject("Sky", &bg->transform()))->AddComponent<engine::Image>();
    img->gameObject()->AddComponent<engine::RectTransform>()->Stretch();
    img->sprite = engine::Sprite::Get("vgradient:#6A5CFF:#05040F");
    screens.gameui->SetActive(false);
  }
  Shot Capture(const std::string& name) {
    Frames(1);
    const char* keep = std::getenv("QV_KEEP_SHOTS");
    std::string path = keep ? std::string(keep) + "/" + name : dir / name;
    EXPECT_TRUE(engine::Window::Capture(path));
    Shot s;
    int n = 0;
    unsigned char* d = stbi_load(path.c_str(), &s.w, &s.h, &n, 3);
    if (d) {
      s.px.assign(d, d + static_cast<size_t>(s.w) * s.h * 3);
      stbi_image_free(d);
    }
    return s;
  }
  static testsupport::Display* display_;
  static bool opened_;
};
testsupport::Display* ScreensRender::display_ = nullptr;
bool ScreensRender::opened_ = false;

TEST_F(ScreensRender, PauseDimsTheRunAndShowsItsCountDown) {
  Shot before = Capture("before-pause.png");
  engine::Time::SetTimeScale(0);
  screens.pauseui->SetActive(true);
  Seconds(0.6f);
  Shot paused = Capture("pause.png");
  ASSERT_EQ(paused.w, 720);
  EXPECT_LT(paused.MeanLum(), before.MeanLum() - 8) << "the overlay does not dim";
  EXPECT_GT(paused.Count(200, 320, 520, 460, White), 800) << "no title";
  EXPECT_GT(paused.Count(260, 500, 460, 700, White), 3000) << "no play disc";
  Get<PauseUI>(screens.pauseui)->CountDown();
  Frames(2);
  Shot counting = Capture("pause-countdown.png");
  EXPECT_GT(counting.Count(230, 450, 490, 800, White), 4000) << "no count-down digit";
}

TEST_F(ScreensRender, ReviveOfferShowsItsRingPriceAndButtons) {
  Set("Reborn_Options", "1:1");
  screens.continueui->SetActive(true);
  Seconds(0.5f);
  Shot s = Capture("revive.png");
  EXPECT_GT(s.Count(200, 320, 520, 620, Gold), 1500) << "no count-down ring";
  EXPECT_GT(s.Count(130, 750, 590, 870, Gold), 15000) << "no diamond button";
  EXPECT_GT(s.Count(130, 900, 590, 1020, Green), 15000) << "no video button";
  EXPECT_GT(s.Count(260, 380, 460, 560, White), 600) << "no count-down digit";
}

TEST_F(ScreensRender, EndScreenShowsScoreStarsAndReplay) {
  gc->score = 42;
  gc->stars = 3;
  screens.gameover->SetActive(true);
  Seconds(2.5f);
  Shot s = Capture("end.png");
  EXPECT_GT(s.Count(60, 230, 660, 440, Gold), 12000) << "no stars";
  EXPECT_GT(s.Count(200, 460, 520, 660, White), 2500) << "no score";
  EXPECT_GT(s.Count(130, 900, 590, 1040, Green), 20000) << "no replay button";
}

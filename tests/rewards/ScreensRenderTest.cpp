// The run's screens drawn in a real window (Xvfb or SDL's offscreen driver) and captured:
// each must show its parts. QV_KEEP_SHOTS=DIR keeps the captures for a look.
#include <cstdlib>
#include <filesystem>

#include "platform/render/Window.h"
#include "platform/ui/RectTransform.h"
#include "rewards/RewardPopups.h"
#include "tests/rewards/ScreensFixture.h"
#include "tests/support/WindowSuite.h"

namespace {

using testsupport::Shot;

// These three take a pixel's channels in red, green, blue order and cannot overlap: Gold needs
// blue under 120 where White needs it over 220, and Green needs red under 120 where both others
// need it over 200. So 255, 200, 60 counts as Gold alone.
bool White(const unsigned char* p) { return p[0] > 220 && p[1] > 220 && p[2] > 220; }
bool Gold(const unsigned char* p) { return p[0] > 200 && p[1] > 150 && p[2] < 120; }
bool Green(const unsigned char* p) { return p[1] > 170 && p[0] < 120 && p[2] < 180; }

}  // namespace

class ScreensRender : public testsupport::WindowSuite<RunScreensTest> {
 protected:
  void SetUp() override {
    WindowSuite::SetUp();
    // A skip raised in the base SetUp returns from that function only, so without this check the
    // lines below would still run.
    if (IsSkipped()) return;
    engine::World::AddHook(engine::Phase::Render, [] { engine::Window::Draw(); });
    // A plain backdrop behind the panels, as the play scene's sky would be.
    auto* bg = new GameObject("Backdrop");
    bg->AddComponent<engine::Canvas>()->renderMode = engine::CanvasRenderMode::Background;
    auto* img = (new GameObject("Sky", &bg->transform()))->AddComponent<engine::Image>();
    img->gameObject()->AddComponent<engine::RectTransform>()->Stretch();
    img->sprite = engine::Sprite::Get("vgradient:#6A5CFF:#05040F");
    // Hidden so that its pixels do not enter the counts.
    screens.gameui->SetActive(false);
  }
  Shot Capture(const std::string& name) {
    // Runs one more frame so that changes made since the last one are drawn before the capture.
    Frames(1);
    const char* keep = std::getenv("QV_KEEP_SHOTS");
    // Without the variable the capture goes to the test's temporary folder, which is removed with
    // the fixture.
    return WindowSuite::Capture(keep ? std::string(keep) + "/" + name : dir / name);
  }
};

TEST_F(ScreensRender, PauseDimsTheRunAndShowsItsCountDown) {
  Shot before = Capture("before-pause.png");
  engine::Time::SetTimeScale(0);
  screens.pauseui->SetActive(true);
  // The helper counts frames, 36 here, so it still advances while the time scale is 0.
  Seconds(0.6f);
  Shot paused = Capture("pause.png");
  // The rectangles below are in pixels of a window 720 wide, so another width stops the test here.
  ASSERT_EQ(paused.w, 720);
  EXPECT_LT(paused.MeanLum(), before.MeanLum() - 8) << "the overlay does not dim";
  // The bounds are left, top, right, bottom: 200 to 520 is centred on 360, the middle of the
  // window.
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
  // The ring's area encloses the digit's, so colour tells them apart: Gold for the ring, White for
  // the digit.
  EXPECT_GT(s.Count(200, 320, 520, 620, Gold), 1500) << "no count-down ring";
  EXPECT_GT(s.Count(130, 750, 590, 870, Gold), 15000) << "no diamond button";
  EXPECT_GT(s.Count(130, 900, 590, 1020, Green), 15000) << "no video button";
  EXPECT_GT(s.Count(260, 380, 460, 560, White), 600) << "no count-down digit";
}

TEST_F(ScreensRender, EndScreenShowsScoreStarsAndReplay) {
  // The controller is inactive and plays no run, so the result is written into it before the
  // screen opens.
  gc->score = 42;
  gc->stars = 3;
  screens.gameover->SetActive(true);
  Seconds(2.5f);
  Shot s = Capture("end.png");
  EXPECT_GT(s.Count(60, 230, 660, 440, Gold), 12000) << "no stars";
  EXPECT_GT(s.Count(200, 460, 520, 660, White), 2500) << "no score";
  EXPECT_GT(s.Count(130, 995, 590, 1125, Green), 20000) << "no replay button";
}

TEST_F(ScreensRender, EndScreenOffersTheNextSong) {
  // The song list is static, so it is emptied first to leave just the two songs added here.
  SongStore::songList.clear();
  auto open = std::make_shared<Item>("a.mp3", "Amber Lights", 120, 0, 0, "OPEN", 0);
  auto locked = std::make_shared<Item>("b.mp3", "Bright Harbour", 120, 0, 30, "LOCK", 0);
  SongStore::songList.Add(open->path, open);
  SongStore::songList.Add(locked->path, locked);
  CoreData::SetCurrentSong(open->path);
  // Opens one ball per ballGradient entry, so that none is left to unlock when the end screen
  // appears.
  for (int id = 0; id < static_cast<int>(CoreData::instance->ballGradient.size()); ++id) CoreData::SetOpenBall(id, 0, false);
  CoreData::instance->SetDiamonds(50);
  gc->score = 12;
  screens.gameover->SetActive(true);
  Seconds(1.5f);
  Shot s = Capture("end-next-song.png");
  auto* end = Get<GameCompletedUI>(screens.gameover);
  // Checks the object itself too, since gold pixels alone would not prove that the song offer is
  // what drew them.
  ASSERT_TRUE(end->unlockSong->activeSelf());
  EXPECT_GT(s.Count(480, 860, 650, 950, Gold), 6000) << "no price button";
  EXPECT_GT(s.Count(80, 860, 460, 950, White), 400) << "no song name";
  SongStore::songList.clear();
}

TEST_F(ScreensRender, LuckySpinWheelShowsItsSlotsAndSpinButton) {
  Set("LuckySpin_Enable", "1");
  gc->score = 30;
  gc->stars = 3;
  screens.gameover->SetActive(true);
  Seconds(1.0f);
  ASSERT_NE(LuckySpin::instance, nullptr);
  Shot wheel = Capture("lucky-spin.png");
  // Blue must lead red by more than 60, which rules out white: 255 is not above 255 + 60. The
  // bytes widen to int, so the sum does not wrap.
  auto gem = [](const unsigned char* p) { return p[2] > 180 && p[2] > p[0] + 60; };
  EXPECT_GT(wheel.Count(105, 300, 615, 580, gem), 2000) << "no diamond slots";
  EXPECT_GT(wheel.Count(150, 890, 570, 1010, Green), 20000) << "no spin button";
  EXPECT_GT(wheel.Count(200, 130, 520, 230, Gold), 1500) << "no title";
  LuckySpin::instance->ReceivedItem(1);  // a won slot is highlighted
  Seconds(0.3f);
  Shot won = Capture("lucky-spin-won.png");
  // The wheel may already show gold here, so the first shot is the baseline: with 5000 gold pixels
  // before, more than 8000 are needed now.
  EXPECT_GT(won.Count(360, 300, 640, 580, Gold), wheel.Count(360, 300, 640, 580, Gold) + 3000) << "no highlight";
}

TEST_F(ScreensRender, NeedMorePopupCoversTheReviveWithItsTitleAndVideoButton) {
  Set("Reborn_Price", "30");
  Set("Reborn_Options", "1:1");
  // 12 diamonds against a price of 30 leave the player 18 short, so pressing the diamond button
  // has to bring up the popup.
  CoreData::instance->SetDiamonds(12);
  screens.continueui->SetActive(true);
  Seconds(0.2f);
  Get<ContinueUI>(screens.continueui)->ButtonDiamond_Click();
  Seconds(0.6f);
  ASSERT_NE(NeedDiamonds::instance, nullptr);
  Shot s = Capture("need-more.png");
  // The revive screen's own video button is looked for at 900 to 1020, below this area, and its
  // diamond button is gold, so neither should pass for the popup's button.
  EXPECT_GT(s.Count(150, 700, 570, 820, Green), 20000) << "no video button";
  EXPECT_GT(s.Count(100, 540, 620, 660, White), 800) << "no title";
}


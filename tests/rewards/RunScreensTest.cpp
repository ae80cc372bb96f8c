// The run's screens as the play scene builds them: pause and its real-time count-down,
// the revive offer's price, options, message and count-down, the end-of-run count-up,
// best score and star reveal.
#include <gtest/gtest.h>

#include "catalogue/Item.h"
#include "catalogue/SongStore.h"
#include "core/GameController.h"
#include "core/UIController.h"
#include "data/Configuration.h"
#include "data/CoreData.h"
#include "data/RemoteCfg.h"
#include "frontend/LocalizationManager.h"
#include "platform/Engine.h"
#include "platform/Input.h"
#include "platform/Prefs.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Graphic.h"
#include "rewards/ContinueUI.h"
#include "rewards/GameCompletedUI.h"
#include "rewards/PauseUI.h"
#include "rewards/RunScreens.h"
#include "tests/support/Process.h"

using engine::GameObject;

class RunScreensTest : public ::testing::Test {
 protected:
  testsupport::TempDir dir{"qv-rewards"};
  RunScreens screens;
  GameController* gc = nullptr;
  UIController* ui = nullptr;

  void SetUp() override {
    engine::World::Reset();
    engine::World::ClearHooks();
    engine::Time::SetFixedFrameRate(60);
    engine::Time::SetTimeScale(1);
    engine::Input::Reset();
    engine::EventSystem::Reset();
    engine::Screen::SetSize(720, 1280);
    engine::World::AddHook(engine::Phase::Input, [] { engine::Input::BeginFrame(); });
    engine::EventSystem::Install();
    ASSERT_TRUE(engine::PlayerPrefs::Open(dir / "prefs.db"));
    Persistent<RemoteCfg>("RemoteCfg");
    Persistent<Configuration>("Configuration");
    Persistent<CoreData>("CoreData");
    Persistent<LocalizationManager>("LocalizationManager");
    // The run controller and the screen registry, read but not run.
    auto* holder = new GameObject("Run");
    holder->SetActive(false);
    gc = holder->AddComponent<GameController>();
    ui = holder->AddComponent<UIController>();
    GameController::controller = gc;
    UIController::ui = ui;
    auto* canvas = new GameObject("Canvas");
    canvas->AddComponent<engine::Canvas>();
    {
      engine::World::BuildScope scope;
      screens = BuildRunScreens(&canvas->transform());
    }
    ui->gameui = screens.gameui;
    ui->gameover = screens.gameover;
    ui->continueui = screens.continueui;
    ui->pauseui = screens.pauseui;
    Frames(1);
  }
  void TearDown() override {
    GameController::controller = nullptr;
    UIController::ui = nullptr;
    engine::World::Reset();
    engine::World::ClearHooks();
    engine::Time::SetTimeScale(1);
    engine::PlayerPrefs::Close();
  }
  template <typename T>
  static T* Persistent(const char* name) {
    engine::World::BuildScope scope;
    return (new GameObject(name))->AddComponent<T>();
  }
  static void Set(const std::string& key, const std::string& value) { RemoteCfg::instance->MergePreKeys({{key, value}}); }
  static void Frames(int n) {
    for (int i = 0; i < n; ++i) engine::World::Frame(1.0 / 60);
  }
  static void Seconds(float s) { Frames(static_cast<int>(s * 60 + 0.5f)); }
  // A tap at a canvas point (the reference canvas equals the screen here).
  static void TapAt(engine::Vector2 p) {
    engine::Input::QueuePointerDown(p);
    Frames(1);
    engine::Input::QueuePointerUp(p);
    Frames(1);
  }
  template <typename T>
  T* Get(GameObject* g) {
    return g->GetComponent<T>();
  }
};

TEST_F(RunScreensTest, PauseCountsDownInRealTimeThenResumes) {
  auto* pause = Get<PauseUI>(screens.pauseui);
  engine::Time::SetTimeScale(0);  // as the run controller pauses
  screens.pauseui->SetActive(true);
  EXPECT_FALSE(pause->countDownText->gameObject()->activeSelf());
  EXPECT_TRUE(pause->pauseText->activeSelf());
  EXPECT_FLOAT_EQ(pause->overlay->fadeAlpha(), 0);
  Seconds(0.6f);
  EXPECT_FLOAT_EQ(pause->overlay->fadeAlpha(), 1);  // faded in on real time

  TapAt({360, 300});
  ASSERT_TRUE(pause->countDownText->gameObject()->activeSelf());
  EXPECT_EQ(pause->countDownText->text, "2");
  EXPECT_FALSE(pause->pauseText->activeSelf());
  TapAt({360, 300});  // a second tap starts no second count-down (that one would still show 2)
  Seconds(0.99f);
  EXPECT_EQ(pause->countDownText->text, "1");
  EXPECT_FLOAT_EQ(engine::Time::timeScale(), 0);
  Seconds(1.05f);
  EXPECT_FALSE(screens.pauseui->activeSelf());
  EXPECT_FLOAT_EQ(engine::Time::timeScale(), 1);
  EXPECT_TRUE(pause->pauseText->activeSelf());  // ready for the next pause
}

TEST_F(RunScreensTest, ImmediateResumeClosesThePauseAtOnce) {
  auto* pause = Get<PauseUI>(screens.pauseui);
  engine::Time::SetTimeScale(0);
  screens.pauseui->SetActive(true);
  Frames(2);
  pause->Resume();
  EXPECT_FALSE(screens.pauseui->activeSelf());
  EXPECT_FLOAT_EQ(engine::Time::timeScale(), 1);
  EXPECT_EQ(ui->pauseScreen(), pause);
}

TEST_F(RunScreensTest, ReviveOfferPricesByReviveCountAndCountsDownToTheEndScreen) {
  Set("Reborn_Price", "20,40,60,100");
  gc->replayCount = 4;
  screens.continueui->SetActive(true);
  auto* c = Get<ContinueUI>(screens.continueui);
  Frames(1);
  EXPECT_EQ(c->priceText->text, "-100");  // past the end: the last entry
  EXPECT_EQ(c->countDownText->text, "3");
  Seconds(1.02f);
  EXPECT_EQ(c->countDownText->text, "2");
  Seconds(1.0f);
  EXPECT_EQ(c->countDownText->text, "1");
  EXPECT_TRUE(screens.continueui->activeSelf());
  Seconds(1.1f);
  EXPECT_FALSE(screens.continueui->activeSelf());
  EXPECT_TRUE(screens.gameover->activeSelf());
}

TEST_F(RunScreensTest, ReviveOptionsLayTheButtonsOut) {
  auto* c = Get<ContinueUI>(screens.continueui);
  GameObject* video = c->continueVideoButton->transform().parent()->gameObject();
  GameObject* diamond = c->continueButtonDiamond->gameObject();
  Set("Reborn_Price", "20");
  Set("Reborn_Options", "1:0");
  CoreData::instance->SetDiamonds(5);
  screens.continueui->SetActive(true);
  Frames(1);
  EXPECT_TRUE(video->activeSelf());
  EXPECT_FALSE(diamond->activeSelf());
  screens.continueui->SetActive(false);
  CoreData::instance->SetDiamonds(25);
  screens.continueui->SetActive(true);
  Frames(1);
  EXPECT_FALSE(video->activeSelf());
  EXPECT_TRUE(diamond->activeSelf());
  EXPECT_EQ(diamond->transform().localPosition, video->transform().localPosition);
  // Paying continues the run, charges the price and closes the offer.
  c->ButtonDiamond_Click();
  EXPECT_EQ(gc->replayCount, 1);
  EXPECT_EQ(CoreData::instance->GetDiamonds(), 5);
  EXPECT_FALSE(screens.continueui->activeSelf());
}

TEST_F(RunScreensTest, ReviveMessageShowsTheMissingPoints) {
  auto song = std::make_shared<Item>("s.mp3", "Song", 120, 0, 0, "OPEN", 0);
  SongStore::songList.clear();
  SongStore::songList.Add(song->path, song);
  CoreData::SetCurrentSong(song->path);
  CoreData::SetBestScore(100, song->path);
  gc->score = 90;
  screens.continueui->SetActive(true);
  Frames(1);
  auto* c = Get<ContinueUI>(screens.continueui);
  EXPECT_NE(c->continueText->text.find("<size=42><color='#00E031'> 10 </color></size>"), std::string::npos)
      << c->continueText->text;
  screens.continueui->SetActive(false);
  gc->score = 100;
  screens.continueui->SetActive(true);
  Frames(1);
  EXPECT_EQ(c->continueText->text.find("00E031"), std::string::npos);
  SongStore::songList.clear();
}

TEST_F(RunScreensTest, EndScreenCountsUpKeepsTheBestAndRevealsTheStars) {
  auto song = std::make_shared<Item>("s.mp3", "Song", 120, 0, 0, "OPEN", 0);
  SongStore::songList.clear();
  SongStore::songList.Add(song->path, song);
  CoreData::SetCurrentSong(song->path);
  CoreData::SetBestScore(150, song->path);
  CoreData::instance->SetDiamonds(0);
  gc->score = 120;
  gc->stars = 2;
  gc->diamond = 0;
  screens.gameover->SetActive(true);
  auto* end = Get<GameCompletedUI>(screens.gameover);
  Frames(1);
  EXPECT_EQ(end->bestScoreText->text, "150");
  EXPECT_EQ(CoreData::GetBestScore(song->path), 150);  // not a new best: nothing stored
  Seconds(0.5f);
  int mid = std::stoi(end->scoreText->text);
  EXPECT_GT(mid, 20);
  EXPECT_LT(mid, 100);
  Seconds(1.5f);
  EXPECT_EQ(end->scoreText->text, "120");
  EXPECT_TRUE(end->star1->activeSelf());
  EXPECT_TRUE(end->star2->activeSelf());
  EXPECT_FALSE(end->star3->activeSelf());
  // Both stars are new for the song: two star bonuses, counted into the run's diamonds.
  int bonus = RemoteCfg::GetInt(RemoteCfg::Key::Diamond_StarBonus);
  EXPECT_EQ(gc->diamond, 2 * bonus);
  EXPECT_EQ(CoreData::instance->GetDiamonds(), 2 * bonus);
  EXPECT_EQ(end->diamondText->text, "+" + std::to_string(2 * bonus));
  // Share waits for the count-up, then captures (no window here) and composes the text.
  end->Share();
  Frames(2);
  EXPECT_NE(end->shareText.find("#Quorvan"), std::string::npos);
  SongStore::songList.clear();
}

// The run's screens as the play scene builds them: pause and its real-time count-down,
// the revive offer's price, options, message and count-down, the end-of-run count-up,
// best score and star reveal.
#include "tests/rewards/ScreensFixture.h"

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

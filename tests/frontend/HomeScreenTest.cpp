// The home scene on the engine: the song list's rows and pushed songs, taps that would start
// two songs at once, and when the rating request opens.
#include <gtest/gtest.h>

#include <filesystem>

#include "data/CoreData.h"
#include "data/DateTime.h"
#include "frontend/HomeManager.h"
#include "frontend/HomePopups.h"
#include "frontend/PopupUI.h"
#include "frontend/SongList.h"
#include "platform/Input.h"
#include "platform/Options.h"
#include "platform/Paths.h"
#include "platform/audio/Audio.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"
#include "scenes/Boot.h"
#include "tests/audio/AudioFixture.h"
#include "tests/frontend/HomeWorld.h"

namespace fs = std::filesystem;
using engine::PlayerPrefs;

// These tests drive the song list by calling ItemClick on its rows and judge the result by the
// scene that loads, the current song and what is stored in PlayerPrefs. Stored values that decide
// how the list or the rating request looks are set before the scene loads, or are followed by a
// rebuild of the list. Rows are looked up by song path, and a rebuilt or unlocked row has to be
// looked up again.
class HomeScreenTest : public HomeWorld {
 protected:
  static std::vector<std::string> Listed() {
    std::vector<std::string> out;
    for (const auto& [path, row] : SongList::instance->items) out.push_back(path);
    return out;
  }
};

TEST_F(HomeScreenTest, TwoRowsTappedInOneFrameStartOneSong) {
  OpenHome();
  SongItem* first = SongList::instance->Row("paper_kites.mp3");
  SongItem* second = SongList::instance->Row("neon_skyline.mp3");
  ASSERT_TRUE(first && second);
  first->ItemClick();
  // No frame runs between the two clicks, so the second arrives before the scene has changed; the
  // first one must win.
  second->ItemClick();
  ASSERT_TRUE(FramesUntil([] { return engine::World::activeScene() == "MainGame"; }));
  EXPECT_EQ(CoreData::instance->GetCurrentSong()->path, "paper_kites.mp3");
}

TEST_F(HomeScreenTest, ALockRowWithEnoughDiamondsOpensOnceAndTakesThePriceOnce) {
  CoreData::instance->SetDiamonds(100);
  OpenHome();
  SongItem* lock = SongList::instance->Row("pixel_heroes.mp3");
  ASSERT_TRUE(lock);
  // The price and type come from the catalogue; the sums below rest on them, so the test stops
  // here if they have changed.
  ASSERT_EQ(lock->type, SONGTYPE::LOCK);
  ASSERT_EQ(lock->price, 30);
  // Unlocks the song and starts it in one go. The row may be replaced by this, so the pointer is
  // not used afterwards and Row is asked again.
  lock->ItemClick();
  // A second tap in the same frame neither charges again nor starts another song.
  if (SongItem* again = SongList::instance->Row("pixel_heroes.mp3")) again->ItemClick();
  SongList::instance->Row("glass_harbor.mp3")->ItemClick();
  // A song's state is stored under its path. The other song has none, which shows that the tap on
  // it had no effect.
  EXPECT_EQ(PlayerPrefs::GetString("pixel_heroes.mp3", ""), "OPEN");
  EXPECT_EQ(PlayerPrefs::GetString("glass_harbor.mp3", ""), "");
  EXPECT_EQ(SongList::instance->Row("pixel_heroes.mp3")->type, SONGTYPE::OPEN) << "an OPEN row took its place";
  ASSERT_TRUE(FramesUntil([] { return engine::World::activeScene() == "MainGame"; }));
  // 100 less one price of 30; a second charge would leave 40.
  EXPECT_EQ(CoreData::instance->GetDiamonds(), 70);
  EXPECT_EQ(CoreData::instance->GetCurrentSong()->path, "pixel_heroes.mp3");
}

TEST_F(HomeScreenTest, AHiddenSongIsPushedOnlyOnceTheWaitHasPassed) {
  OpenHome();
  // The first build starts the wait and lists no hidden song.
  const std::string started = PlayerPrefs::GetString("first_open_time", "");
  EXPECT_TRUE(DateTime::Parse(started)) << started;
  std::vector<std::string> listed = Listed();
  EXPECT_EQ(listed.size(), 13u);
  EXPECT_FALSE(SongList::instance->Row("winter_bells.mp3"));

  // A day later: still nothing.
  PlayerPrefs::SetString("first_open_time", DateTime::Format(DateTime::Now() - 24 * 3600));
  SongList::instance->BuidListNew();
  EXPECT_FALSE(SongList::instance->Row("winter_bells.mp3"));

  // Three days later the first hidden song in catalogue order is pushed, the second is not,
  // and the wait starts again.
  PlayerPrefs::SetString("first_open_time", DateTime::Format(DateTime::Now() - 3 * 24 * 3600));
  SongList::instance->BuidListNew();
  SongItem* pushed = SongList::instance->Row("winter_bells.mp3");
  ASSERT_TRUE(pushed);
  EXPECT_EQ(pushed->type, SONGTYPE::PUSH);
  EXPECT_EQ(PlayerPrefs::GetString("winter_bells.mp3", ""), "PUSH");
  EXPECT_FALSE(SongList::instance->Row("island_breeze.mp3"));
  // The push has replaced the start, three days old, with the present; a minute's margin allows
  // for a slow run.
  EXPECT_GT(*DateTime::Parse(PlayerPrefs::GetString("first_open_time", "")), DateTime::Now() - 60);
  // Not tried yet: the free try; the list scrolls to the pushed row.
  EXPECT_TRUE(pushed->tryButton->activeSelf());
  EXPECT_FALSE(pushed->videoButton->activeSelf());
  // Gives the scroll animation time to reach the row before its position is compared.
  Seconds(1.2f);
  EXPECT_NEAR(SongList::instance->container->anchoredPosition().y, SongList::instance->OffsetOf("winter_bells.mp3"), 0.5f);
  // Without this, an offset of 0 would let the comparison above pass for a list that never moved.
  EXPECT_GT(SongList::instance->container->anchoredPosition().y, 0);
  // Its free try starts it.
  pushed->ItemClick();
  ASSERT_TRUE(FramesUntil([] { return engine::World::activeScene() == "MainGame"; }));
  EXPECT_EQ(CoreData::instance->GetCurrentSong()->path, "winter_bells.mp3");
}

TEST_F(HomeScreenTest, ARowShowsTheBestScoreAndStarsOfAPlayedSong) {
  CoreData::SetBestScore(412, "neon_skyline.mp3");
  CoreData::SetBestStars(2, "neon_skyline.mp3");
  OpenHome();
  SongItem* row = SongList::instance->Row("neon_skyline.mp3");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->bestScoreText->text, "412");
  EXPECT_TRUE(row->star1->activeSelf());
  EXPECT_TRUE(row->star2->activeSelf());
  EXPECT_FALSE(row->star3->activeSelf());
  SongItem* unplayed = SongList::instance->Row("paper_kites.mp3");
  // A song with no stored score shows dashes, not 0.
  EXPECT_EQ(unplayed->bestScoreText->text, "--");
  EXPECT_FALSE(unplayed->star1->activeSelf());
}

TEST_F(HomeScreenTest, TheRatingRequestOpensByPostponementsPlaysAndBestScores) {
  struct Case {
    int rateLater, playCount, best;
    bool opens;
  } cases[] = {
      {0, 5, 201, true},   {0, 5, 200, false},  {0, 4, 900, false}, {1, 5, 300, false},
      {1, 5, 301, true},   {2, 9, 900, false},  {99, 9, 900, false},
  };
  for (const Case& c : cases) {
    PlayerPrefs::SetInt("RateLater", c.rateLater);
    PlayerPrefs::SetInt("PlayCount", c.playCount);
    CoreData::SetBestScore(c.best, "neon_skyline.mp3");
    // The scene is loaded anew for each case, since the request is decided on opening.
    OpenHome();
    Frames(2);
    EXPECT_EQ(RateUs::instance != nullptr, c.opens)
        << "RateLater " << c.rateLater << ", PlayCount " << c.playCount << ", best " << c.best;
    if (RateUs::instance) {
      // Postponing adds one to the stored count and closes the popup, which has to be gone before
      // the next case checks for it.
      RateUs::instance->RateLater();
      Seconds(0.5f);
      EXPECT_EQ(PlayerPrefs::GetInt("RateLater", 0), c.rateLater + 1);
      EXPECT_FALSE(RateUs::instance);
    }
    // The two literals join into one key, "bestscoreneon_skyline.mp3". Deleting it keeps one
    // case's best from reaching the next, such as 201 before 200.
    PlayerPrefs::DeleteKey("bestscore" "neon_skyline.mp3");
  }
}

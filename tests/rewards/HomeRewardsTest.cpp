// The home screen's reward features on the engine: the daily gift's streak and claims, the
// free-video list with its half-hourly gift, the diamond-video bonus and the ball
// collection, with videos that are watched, refused, answered twice or answered late.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>

#include "core/TopBar.h"
#include "data/Configuration.h"
#include "data/CoreData.h"
#include "data/DateTime.h"
#include "data/RemoteCfg.h"
#include "frontend/HomeManager.h"
#include "frontend/HomePopups.h"
#include "frontend/PopupUI.h"
#include "frontend/RewardedVideo.h"
#include "frontend/Util.h"
#include "platform/Engine.h"
#include "platform/Input.h"
#include "platform/ui/Button.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"
#include "records/SongStore.h"
#include "rewards/HomeRewards.h"
#include "rewards/RewardPopups.h"
#include "rewards/UiKit.h"
#include "tests/frontend/HomeFixture.h"

using engine::PlayerPrefs;

namespace {

// A video provider steered by the test: watched at once (`answers` times), refused, or
// held until the test answers it.
class TestVideo : public RewardedVideo {
 public:
  // Watch answers true and Refuse answers false, both before Show returns; Hold stores the
  // callback and answers nothing.
  enum class Mode { Watch, Refuse, Hold };
  // The state is static because the installed provider is handed over to RewardedVideo, and the
  // tests steer it without holding a pointer to it. It therefore outlives a single test, and the
  // fixture resets it in SetUp.
  static inline Mode mode = Mode::Watch;
  static inline int answers = 1;
  static inline std::vector<VIDEOREWARD> shown;
  static inline std::vector<Done> held;
  // Each request is recorded before it is answered, so `shown` counts requests and not answers:
  // with `answers` at 2, one request calls `done` twice but adds one entry.
  void Show(VIDEOREWARD reason, Done done) override {
    shown.push_back(reason);
    if (mode == Mode::Hold) {
      held.push_back(done);
      return;
    }
    for (int i = 0; i < answers; ++i) done(mode == Mode::Watch);
  }
};

// A local date and time, "YYYY-MM-DDTHH:MM:SS".
std::time_t LocalTime(const char* text) { return DateTime::Parse(text).value(); }

// Presses the button at a path below `root`. A failed ASSERT leaves only this helper, so the
// calling test is marked as failed but goes on with its next line.
void Press(engine::GameObject* root, const char* path) {
  engine::Transform* t = root->transform().Find(path);
  ASSERT_TRUE(t) << path;
  auto* b = t->gameObject()->GetComponent<engine::Button>();
  ASSERT_TRUE(b) << path;
  b->Press();
}

int Diamonds() { return CoreData::instance->GetDiamonds(); }

}  // namespace

// Starts each test with a fresh home world, a video provider under the test's control, the intro
// off, today's gift taken and no diamonds. A test changes what it needs from there, usually before
// OpenHome().
class HomeRewardsTest : public HomeWorld {
 protected:
  void SetUp() override {
    HomeWorld::SetUp();
    // These statics keep their values from the previous test, so they are put back before the
    // provider is installed.
    TestVideo::mode = TestVideo::Mode::Watch;
    TestVideo::answers = 1;
    TestVideo::shown.clear();
    TestVideo::held.clear();
    RewardedVideo::Install(std::make_unique<TestVideo>());
    Configuration::SetIntroOff();
    // Today's gift already taken, so that no popup opens unless a test wants it.
    Configuration::SetDailyGift(0, DateTime::Format(DateTime::Now()));
    CoreData::instance->SetDiamonds(0);
  }
  // Merges a single remote value over the current ones, which lets a test set one day's gift and
  // leave the other days alone.
  static void SetRemote(const std::string& key, const std::string& value) {
    RemoteCfg::instance->MergePreKeys({{key, value}});
  }
  static bool InGame() { return engine::World::activeScene() == "MainGame"; }
  static FreeVideo* OpenFreeVideo() {
    FreeVideo::ShowPopUp();
    Frames(2);
    return FreeVideo::instance;
  }
  // The ball collection panel (hidden until opened).
  static BallList* Panel() {
    // The panel is found by its path under the home screen, so a test can get hold of it before it
    // has been opened.
    engine::Transform* t = HomeManager::instance ? HomeManager::instance->transform().Find("BallList") : nullptr;
    return t ? t->gameObject()->GetComponent<BallList>() : nullptr;
  }
  // Gives an empty string when no message popup is open, so that a test can compare the text
  // without checking for the popup first.
  static std::string Message() {
    return MessagePopup::instance && MessagePopup::instance->message ? MessagePopup::instance->message->text : "";
  }
};

// --- daily gift ---

TEST(DailyGiftSchedule, ActiveDayFollowsTheStoredClaim) {
  // This test has no fixture, so it opens a preference store of its own in a temporary folder and
  // resets the engine context at the end.
  testsupport::TempDir dir("qv-gift");
  ASSERT_TRUE(PlayerPrefs::Open(dir / "prefs.db"));
  // A fixed noon keeps the cases independent of the hour at which the test runs: two hours earlier
  // is the same day, and thirteen hours earlier is 23:00 on the day before. What counts is the
  // calendar day, not a span of 24 hours.
  const std::time_t now = LocalTime("2026-06-15T12:00:00");
  const long long hour = 3600, day = 24 * hour;
  // An `active` of -1 means that nothing can be claimed now. The days run from 0 to 4, so a stored
  // 4 from yesterday starts over at 0, and so does a skipped day. Both leave the marker -2 in the
  // record.
  struct Case {
    const char* what;
    int number;
    long long ago;  // seconds before now of the stored claim; 0 = no record
    const char* rawDate;
    int active;
    int storedNumber;  // the record afterwards
  } cases[] = {
      // (without a readable record the default date is a day before the real clock)
      {"never claimed", -99, 0, nullptr, 0, -1},
      {"day 0 claimed this morning", 0, 2 * hour, nullptr, -1, 0},
      {"day 0 claimed yesterday", 0, day, nullptr, 1, 0},
      {"day 3 claimed late last night", 3, 13 * hour, nullptr, 4, 3},
      {"streak finished yesterday", 4, day, nullptr, 0, -2},
      {"a day skipped", 2, 2 * day, nullptr, 0, -2},
      {"restart marker of yesterday", -2, day, nullptr, 0, -2},
      {"claim an hour in the future", 1, -hour, nullptr, -1, 1},
      {"unreadable date reads as yesterday", 2, 0, "yesterday", 3, 2},
  };
  for (const Case& c : cases) {
    // Every case starts from an empty store, because GetActiveDay can itself rewrite the record.
    PlayerPrefs::DeleteAll();
    if (c.number != -99) Configuration::SetDailyGift(c.number, c.rawDate ? c.rawDate : DateTime::Format(now - c.ago));
    // Cases whose date falls back to the default are measured against the real clock, since that
    // default is relative to it.
    const std::time_t at = c.number == -99 || c.rawDate ? DateTime::Now() : now;
    EXPECT_EQ(DailyGift::GetActiveDay(at), c.active) << c.what;
    EXPECT_EQ(Configuration::GetDailyGiftNumber(), c.storedNumber) << c.what;
    if (c.storedNumber == -2) {
      // The restart marker is dated yesterday, so the next call sees an unbroken streak and gives
      // day 0 again instead of restarting once more.
      EXPECT_EQ(DateTime::Parse(Configuration::GetDailyGiftDate()), at - day) << c.what << ": yesterday's date";
    }
    // Asking twice changes nothing more.
    EXPECT_EQ(DailyGift::GetActiveDay(at), c.active) << c.what << " (again)";
  }
  // The countdown runs to 23:59:59 and not to 00:00:00: from 22:58:30 that leaves 01:01:29, and
  // from midnight itself 23:59:59.
  EXPECT_EQ(DailyGift::TimeToMidnight(LocalTime("2026-06-15T22:58:30")), "01 : 01 : 29");
  EXPECT_EQ(DailyGift::TimeToMidnight(LocalTime("2026-06-15T00:00:00")), "23 : 59 : 59");
  engine::Context::Reset();
}

TEST_F(HomeRewardsTest, TheFirstClaimGivesDayOneOnceAndTheNextOpeningCountsDown) {
  // Removes the record that SetUp stored as already claimed, so that the home screen finds a
  // player who has never claimed.
  PlayerPrefs::DeleteKey("dailygift_number");
  PlayerPrefs::DeleteKey("dailygift_date");
  OpenHome();
  Seconds(0.5f);
  ASSERT_TRUE(DailyGift::instance) << "a claimable day opens the gift on the home screen";
  DailyGift* gift = DailyGift::instance;
  EXPECT_EQ(gift->activedDay, 0);
  EXPECT_TRUE(gift->claimBtn->activeSelf());
  EXPECT_FALSE(gift->countDownText->gameObject()->activeSelf());
  engine::GameObject* popup = gift->gameObject();
  // Both presses happen before a frame runs, while the popup still exists. The balance of 20 below
  // shows that the second one paid nothing.
  Press(popup, "Window/Card/Claim");
  Press(popup, "Window/Card/Claim");  // a second tap before the popup goes
  Frames(2);
  EXPECT_FALSE(DailyGift::instance) << "a claim closes the popup at once";
  EXPECT_EQ(Diamonds(), 20);
  // The record holds the day's index, so the first claim is stored as 0.
  EXPECT_EQ(Configuration::GetDailyGiftNumber(), 0);
  const auto claimed = DateTime::Parse(Configuration::GetDailyGiftDate());
  ASSERT_TRUE(claimed);
  // The claim is stamped with the real clock, so a few seconds of difference are allowed.
  EXPECT_LE(std::abs(*claimed - DateTime::Now()), 5);

  ASSERT_TRUE(Util::ShowPopUp("DailyGift"));
  Frames(2);
  ASSERT_TRUE(DailyGift::instance);
  // The claim is dated today, so no day is active: the claim button gives way to the countdown,
  // and only the first day is marked as received.
  EXPECT_EQ(DailyGift::instance->activedDay, -1);
  EXPECT_FALSE(DailyGift::instance->claimBtn->activeSelf());
  EXPECT_TRUE(DailyGift::instance->countDownText->gameObject()->activeInHierarchy());
  EXPECT_EQ(DailyGift::instance->countDownText->text, DailyGift::TimeToMidnight(DateTime::Now()));
  EXPECT_EQ(DailyGift::instance->days[0]->sprite, DailyGift::instance->receivedSprite);
  EXPECT_NE(DailyGift::instance->days[1]->sprite, DailyGift::instance->receivedSprite);
  // The back key closes it without a claim.
  engine::Input::QueueBackKey();
  Seconds(0.6f);
  EXPECT_FALSE(DailyGift::instance);
  EXPECT_EQ(Diamonds(), 20);
}

TEST_F(HomeRewardsTest, EachKindOfGiftGivesWhatTheDaySays) {
  // The gift needs locked balls to hand out, so the gradient list must hold more than the first
  // few.
  const int ballCount = static_cast<int>(CoreData::instance->ballGradient.size());
  ASSERT_GT(ballCount, 2);
  // Each case gives the second day another gift. "B" opens a ball, or pays 50 diamonds when none
  // is left to open; "S" opens a song; a number is paid as diamonds. Text that is none of these
  // gives nothing, yet the claim is still recorded.
  struct Case {
    const char* what;
    const char* gift;
    bool allBallsOpen;
    int diamonds;   // change of the balance
    int newBalls;   // balls opened
    int newSongs;   // songs opened
  } cases[] = {
      {"diamonds", "60", false, 60, 0, 0},
      {"a ball", "B", false, 0, 1, 0},
      {"a ball with every ball open", "B", true, 50, 0, 0},
      {"a song", "S", false, 0, 0, 1},
      {"no number", "lots", false, 0, 0, 0},
  };
  // A song counts as open when the preference stored under its path is "OPEN".
  auto openSongs = [] {
    int n = 0;
    for (const auto& [path, item] : SongStore::songList)
      if (PlayerPrefs::GetString(path, "") == "OPEN") ++n;
    return n;
  };
  OpenHome();
  for (const Case& c : cases) {
    // The remote keys count days from 1 and activedDay from 0, so DailyGift_Day2 is the gift for
    // active day 1.
    SetRemote("DailyGift_Day2", c.gift);
    if (c.allBallsOpen)
      for (int id = 1; id < ballCount; ++id) CoreData::SetOpenBall(id, -1, false);
    // The previous case left a claim dated today. Setting day 0 to yesterday makes day 1 claimable
    // again.
    Configuration::SetDailyGift(0, DateTime::Format(DateTime::Now() - 24 * 3600));
    const int diamonds = Diamonds(), balls = CoreData::OpenBallCount(), songs = openSongs();
    ASSERT_TRUE(Util::ShowPopUp("DailyGift")) << c.what;
    Frames(2);
    ASSERT_TRUE(DailyGift::instance) << c.what;
    ASSERT_EQ(DailyGift::instance->activedDay, 1) << c.what;
    DailyGift::instance->Claim();
    Frames(2);
    EXPECT_EQ(Diamonds() - diamonds, c.diamonds) << c.what;
    EXPECT_EQ(CoreData::OpenBallCount() - balls, c.newBalls) << c.what;
    EXPECT_EQ(openSongs() - songs, c.newSongs) << c.what;
    if (c.newBalls) {
      EXPECT_NE(CoreData::GetSelectedBall(), 0) << "the new ball is selected";
    }
    EXPECT_EQ(Configuration::GetDailyGiftNumber(), 1) << c.what << ": the claim is recorded";
  }
}

// --- free-video list and the timed gift ---

TEST_F(HomeRewardsTest, TheTimedGiftPaysOnlyAfterHalfAnHour) {
  OpenHome();
  FreeVideo* list = OpenFreeVideo();
  ASSERT_TRUE(list);
  auto* row = list->gift->GetComponent<FreeVideoItem>();
  ASSERT_TRUE(row);
  // The wait must be longer than 1800 seconds: at exactly 1800 nothing is paid and the stored time
  // stays, while 1801 pays 5. The lower bound of 1795 allows five seconds for the real clock to
  // move on during the test.
  struct Case {
    const char* what;
    long long ago;  // seconds since the stored gift time (negative: in the future)
    int paid;
    long long remainingAfter;  // lower bound of the wait after the click
  } cases[] = {
      {"exactly 1800 s", 1800, 0, -1},
      {"1801 s", 1801, 5, 1795},
      {"a day", 24 * 3600, 5, 1795},
      {"stored time ahead of the clock", -600, 0, 1795},
  };
  for (const Case& c : cases) {
    // The stored time is set relative to the real clock, because the click takes its own reading
    // of the time.
    Configuration::SetGiftTime(FreeVideo::kGiftKey, DateTime::Format(DateTime::Now() - c.ago));
    const int before = Diamonds();
    // The first click that pays also restarts the wait, which is why the second finds nothing to
    // collect. A stored time in the future restarts the wait too, but without paying.
    row->Button_Click();
    row->Button_Click();  // a second tap pays nothing more
    EXPECT_EQ(Diamonds() - before, c.paid) << c.what;
    EXPECT_GE(FreeVideo::GiftRemaining(DateTime::Now()), c.remainingAfter) << c.what;
    EXPECT_LE(FreeVideo::GiftRemaining(DateTime::Now()), FreeVideo::kGiftSeconds) << c.what;
  }
  // After the clock went back the wait restarts from now: a later correct clock pays no
  // extra gift at once.
  EXPECT_GT(FreeVideo::GiftRemaining(DateTime::Now() + 600), 0);

  // The label: a countdown, "Free" when ready.
  EXPECT_EQ(FreeVideoItem::GiftText(1799, "Free"), "29 : 59");
  EXPECT_EQ(FreeVideoItem::GiftText(61, "Free"), "01 : 01");
  EXPECT_EQ(FreeVideoItem::GiftText(0, "Free"), "Free");
  // 4000 seconds is well past the wait of 1800, so one frame is enough for the row to change from
  // the countdown to its ready text.
  Configuration::SetGiftTime(FreeVideo::kGiftKey, DateTime::Format(DateTime::Now() - 4000));
  Frames(1);
  EXPECT_EQ(row->text->text, row->freeText);
  EXPECT_EQ(row->title->text.find("5"), 0u) << row->title->text;
}

TEST_F(HomeRewardsTest, TheListHoldsLockedVideoBallsAndVideoSongs) {
  // Opened before the list is built, so ball 7 must be missing from it although it is one of the
  // video balls.
  CoreData::SetOpenBall(7, -1, false);
  OpenHome();
  FreeVideo* list = OpenFreeVideo();
  ASSERT_TRUE(list);
  std::vector<std::pair<FREEVIDEO_TYPE, std::string>> rows;
  for (FreeVideoItem* item : list->buttonList)
    rows.emplace_back(item->type, item->type == FREEVIDEO_TYPE::BALL ? std::to_string(item->idInt) : item->idString);
  // The order matters as well as the content: first the locked video balls in the order of
  // videoItems, then the video songs in the order of songList.
  std::vector<std::pair<FREEVIDEO_TYPE, std::string>> expected;
  for (int id : BallList::videoItems)
    if (id != 7) expected.emplace_back(FREEVIDEO_TYPE::BALL, std::to_string(id));
  for (const auto& [path, item] : SongStore::songList)
    if (CoreData::GetSongType(path, item->type) == SONGTYPE::VIDEO) expected.emplace_back(FREEVIDEO_TYPE::SONG, path);
  EXPECT_EQ(rows, expected);
  // Makes sure the song data holds at least one video song, so that the comparison above really
  // covers both kinds of row.
  EXPECT_GT(std::count_if(expected.begin(), expected.end(), [](auto& r) { return r.first == FREEVIDEO_TYPE::SONG; }), 0);
  // One row below the other, under the gift and the diamond video.
  for (std::size_t i = 1; i < list->buttonList.size(); ++i) {
    auto* a = list->buttonList[i - 1]->gameObject()->GetComponent<engine::RectTransform>();
    auto* b = list->buttonList[i]->gameObject()->GetComponent<engine::RectTransform>();
    // Positions grow upwards, so the earlier row has the larger y and the difference is a positive
    // row height.
    EXPECT_FLOAT_EQ(a->anchoredPosition().y - b->anchoredPosition().y, SongList::itemHeight);
  }
  // The container grows with its rows, so the scrollable height is one item height more than the
  // rows themselves need, plus a fixed 240.
  EXPECT_FLOAT_EQ(list->container->sizeDelta.y, SongList::itemHeight * static_cast<float>(rows.size() + 1) + 240);
  // A ball row is named after its ball.
  EXPECT_EQ(list->buttonList[0]->title->text, uikit::BallName(6));
  // The name must contain some character outside this set, so a plain "Ball 6" would not pass.
  EXPECT_NE(list->buttonList[0]->title->text.find_first_not_of("Ball 0123456789"), std::string::npos);
  // Opening again while it is open shows no second list.
  FreeVideo::ShowPopUp();
  Frames(1);
  EXPECT_EQ(FreeVideo::instance, list);
}

TEST_F(HomeRewardsTest, AVideoRowUnlocksOncePerWatchedVideo) {
  // The song is picked by its type and not by a fixed path, so the test does not depend on one
  // particular entry of the song list.
  std::string videoSong;
  for (const auto& [path, item] : SongStore::songList)
    if (CoreData::GetSongType(path, item->type) == SONGTYPE::VIDEO) {
      videoSong = path;
      break;
    }
  ASSERT_FALSE(videoSong.empty());
  // `unlocked` and `starts` are separate results: a refused video must neither open the item nor
  // start a song, while two answers to one video must act like a single one.
  struct Case {
    const char* what;
    TestVideo::Mode mode;
    int answers;
    bool song;
    bool unlocked;
    bool starts;
  } cases[] = {
      {"ball, watched", TestVideo::Mode::Watch, 1, false, true, true},
      {"ball, answered twice", TestVideo::Mode::Watch, 2, false, true, true},
      {"ball, refused", TestVideo::Mode::Refuse, 1, false, false, false},
      {"song, watched", TestVideo::Mode::Watch, 1, true, true, true},
      {"song, refused", TestVideo::Mode::Refuse, 1, true, false, false},
  };
  for (const Case& c : cases) {
    // An earlier case may have ended in the game scene, so each one loads the home screen again.
    engine::World::LoadScene("Home2");
    Frames(3);
    // Locks the balls and the song again after the previous case. This has to happen before the
    // list opens, because it shows only what is still locked.
    PlayerPrefs::DeleteKey("balls");
    PlayerPrefs::DeleteKey(videoSong);
    CoreData::SetSelectedBall(0);
    TestVideo::mode = c.mode;
    TestVideo::answers = c.answers;
    TestVideo::shown.clear();
    FreeVideo* list = OpenFreeVideo();
    ASSERT_TRUE(list) << c.what;
    FreeVideoItem* row = nullptr;
    for (FreeVideoItem* item : list->buttonList)
      if (c.song ? item->idString == videoSong : item->idInt == 10) row = item;
    ASSERT_TRUE(row) << c.what;
    const int diamonds = Diamonds();
    row->Button_Click();
    // One click asks for one video, even in the case where that video is answered twice.
    ASSERT_EQ(TestVideo::shown.size(), 1u) << c.what;
    EXPECT_EQ(TestVideo::shown[0], c.song ? VIDEOREWARD::UNLOCKSONG : VIDEOREWARD::UNLOCKBALL) << c.what;
    if (c.song) {
      EXPECT_EQ(PlayerPrefs::GetString(videoSong, "") == "OPEN", c.unlocked) << c.what;
    } else {
      EXPECT_EQ(CoreData::IsOpenBall(10), c.unlocked) << c.what;
      EXPECT_EQ(CoreData::GetSelectedBall() == 10, c.unlocked) << c.what;
    }
    EXPECT_EQ(row->playMark->activeSelf(), !c.unlocked) << c.what;
    EXPECT_EQ(Diamonds(), diamonds) << c.what << ": an unlock by video is free";
    // Starting takes some frames, so the test waits for up to 120 of them; for a refused video the
    // whole wait must pass without the game scene appearing.
    const bool started = FramesUntil(InGame, 120);
    EXPECT_EQ(started, c.starts) << c.what;
    if (started && c.song) {
      EXPECT_EQ(CoreData::instance->GetCurrentSong()->path, videoSong) << c.what;
    }
  }
}

// With Hold the click only stores the callback, so the list can be closed first and the answer
// given afterwards. The unlock therefore must not depend on the list still being open.
TEST_F(HomeRewardsTest, AVideoAnsweredAfterTheListClosedStillUnlocksOnce) {
  OpenHome();
  TestVideo::mode = TestVideo::Mode::Hold;
  FreeVideo* list = OpenFreeVideo();
  ASSERT_TRUE(list);
  FreeVideoItem* row = list->buttonList.at(0);
  ASSERT_EQ(row->idInt, 6);
  row->Button_Click();
  ASSERT_EQ(TestVideo::held.size(), 1u);
  list->Close();
  // Closing takes a moment; the answer is held back until FreeVideo::instance is gone.
  Seconds(0.6f);
  ASSERT_FALSE(FreeVideo::instance);
  // The same callback is called twice to act as a provider that answers again; the ball stays open
  // and selected, and no diamonds are paid.
  TestVideo::held[0](true);
  TestVideo::held[0](true);
  EXPECT_TRUE(CoreData::IsOpenBall(6));
  EXPECT_EQ(CoreData::GetSelectedBall(), 6);
  EXPECT_FALSE(FramesUntil(InGame, 60)) << "nothing starts once the list is gone";
  EXPECT_EQ(Diamonds(), 0);
}

// --- diamond video ---

TEST_F(HomeRewardsTest, TheDiamondVideoBonusClimbsAndStartsOver) {
  OpenHome();
  FreeVideo* list = OpenFreeVideo();
  ASSERT_TRUE(list);
  auto* button = list->buttonVideoDiamond->GetComponent<VideoDiamondBtn>();
  ASSERT_TRUE(button);
  EXPECT_TRUE(list->buttonVideoDiamond->activeSelf()) << "the list shows it while the home screen has none";
  EXPECT_EQ(button->diamondBonusText->text.find("20"), 0u) << button->diamondBonusText->text;
  // The bonus rises by 5 from 20 to 40 and then starts over, so the seven videos pay 20 + 25 + 30
  // + 35 + 40 + 20 + 25 = 195 in all.
  const int expected[] = {20, 25, 30, 35, 40, 20, 25};
  int total = 0;
  for (int i = 0; i < 7; ++i) {
    // A second answer that counted would pay again or skip a step, and the running total would be
    // wrong from the third video on.
    TestVideo::answers = i == 2 ? 2 : 1;  // the third video is answered twice
    button->ShowAds_Click();
    total += expected[i];
    EXPECT_EQ(Diamonds(), total) << "video " << i + 1;
  }
  // The label counts up over time instead of jumping. The last video paid 25, so it has to arrive
  // at 30.
  Seconds(1.2f);
  EXPECT_EQ(button->diamondBonusText->text.find("30"), 0u) << "the label counted up to the next bonus";

  // Not available: nothing given, the bonus stays, the player is told.
  TestVideo::mode = TestVideo::Mode::Refuse;
  // Read before the refused video, so that the check compares with the step actually reached.
  const int bonus = Configuration::instance->diamondsVideoBonus;
  button->ShowAds_Click();
  Seconds(0.5f);
  EXPECT_EQ(Diamonds(), total);
  EXPECT_EQ(Configuration::instance->diamondsVideoBonus, bonus);
  EXPECT_FALSE(Message().empty());
}

TEST(DiamondVideoBonus, StepsWithinTheRemoteBounds) {
  testsupport::TempDir dir("qv-bonus");
  ASSERT_TRUE(PlayerPrefs::Open(dir / "prefs.db"));
  // The next bonus is the current one, raised to at least 20, plus 5; a result above 40 goes back
  // to 20. So 0 gives 25 just as 20 does, 35 gives 40, and 38 would be 43 and therefore gives 20.
  const std::pair<int, int> steps[] = {{0, 25}, {20, 25}, {35, 40}, {40, 20}, {38, 20}};
  for (auto [bonus, next] : steps) EXPECT_EQ(VideoDiamondBtn::NextBonus(bonus), next) << bonus;
  engine::Context::Reset();
}

// --- ball collection ---

TEST_F(HomeRewardsTest, TheBallListSelectsBuysAndUnlocksByVideo) {
  OpenHome();
  BallList* list = Panel();
  ASSERT_TRUE(list);
  // Opens the panel through the button in the bottom bar, which also covers the wiring between the
  // two; the later tests activate the panel directly.
  Press(HomeManager::instance->gameObject(), "BottomBar/BallsButton");
  Frames(2);
  ASSERT_TRUE(list->gameObject()->activeInHierarchy());
  EXPECT_EQ(BallList::instance, list);
  const int first = CoreData::GetSelectedBall();
  EXPECT_EQ(list->selectedid, first);
  EXPECT_FALSE(list->balls[first]->transform().Find("Lock")->gameObject()->activeSelf());
  EXPECT_TRUE(list->balls[6]->transform().Find("Lock")->gameObject()->activeSelf());
  // Ball 6 is opened by a video and ball 5 with diamonds, and each shows the lock picture for its
  // kind.
  EXPECT_EQ(list->balls[6]->transform().Find("Lock")->gameObject()->GetComponent<engine::Image>()->sprite,
            list->lockVideo);
  EXPECT_EQ(list->balls[5]->transform().Find("Lock")->gameObject()->GetComponent<engine::Image>()->sprite,
            list->lockNormal);
  EXPECT_EQ(list->priceText->text, "50");

  // Which button a tapped entry shows.
  list->Click(6);
  EXPECT_TRUE(list->videoBtn->activeSelf());
  EXPECT_FALSE(list->purchaseBtn->activeSelf());
  EXPECT_FALSE(list->selectedBtn->activeSelf());
  list->Click(5);
  EXPECT_FALSE(list->videoBtn->activeSelf());
  EXPECT_TRUE(list->purchaseBtn->activeSelf());
  EXPECT_EQ(CoreData::GetSelectedBall(), first) << "a locked ball is not selected";

  // Too few diamonds: nothing bought, the player is told.
  CoreData::instance->SetDiamonds(10);
  list->PayDiamonds();
  Seconds(0.5f);
  EXPECT_FALSE(CoreData::IsOpenBall(5));
  EXPECT_EQ(Diamonds(), 10);
  EXPECT_NE(Message().find(uikit::L("NOT_ENOUGH_DIAMONDS")), std::string::npos) << Message();
  // The message is closed and given time to go, so that it cannot be mistaken for one shown by a
  // later step.
  MessagePopup::instance->Close();
  Seconds(0.6f);

  // A video ball by a refused video stays locked; by a watched one it opens and the song starts.
  list->Click(6);
  TestVideo::mode = TestVideo::Mode::Refuse;
  list->PlayVideo();
  EXPECT_FALSE(CoreData::IsOpenBall(6));
  if (MessagePopup::instance) MessagePopup::instance->Close();
  Seconds(0.6f);
  TestVideo::mode = TestVideo::Mode::Watch;
  // The watched video is answered twice, yet the ball opens once and the balance stays at 10.
  TestVideo::answers = 2;
  list->PlayVideo();
  EXPECT_TRUE(CoreData::IsOpenBall(6));
  EXPECT_EQ(CoreData::GetSelectedBall(), 6);
  EXPECT_FALSE(list->balls[6]->transform().Find("Lock")->gameObject()->activeSelf());
  EXPECT_EQ(Diamonds(), 10);
  // The two entries are the refused and the watched request; the repeated answer adds none.
  EXPECT_EQ(TestVideo::shown, (std::vector<VIDEOREWARD>{VIDEOREWARD::UNLOCKBALL, VIDEOREWARD::UNLOCKBALL}));
  EXPECT_TRUE(FramesUntil(InGame, 120));
}

// Short of a ball's price by at most two thirds: the "need more" popup offers the same video
// as for a locked song, and the video with every diamond left buys the ball.
TEST_F(HomeRewardsTest, AShortBallPriceIsPaidWithTheRestOfTheDiamondsAndAVideo) {
  // With 30 of 50 diamonds, 20 are missing, which is within two thirds of the price (about 33), so
  // the video is offered.
  CoreData::instance->SetDiamonds(30);  // the price is 50
  OpenHome();
  BallList* list = Panel();
  ASSERT_TRUE(list);
  list->gameObject()->SetActive(true);
  Frames(2);
  list->Click(5);
  list->PayDiamonds();
  Frames(1);
  ASSERT_TRUE(NeedDiamonds::instance);
  ASSERT_TRUE(NeedDiamonds::instance->videoBtn->activeSelf()) << "no video to make up the difference";
  // The offer alone changes nothing; the ball opens only after the video has been watched.
  EXPECT_FALSE(CoreData::IsOpenBall(5));
  TestVideo::mode = TestVideo::Mode::Watch;
  NeedDiamonds::instance->Video_Click();
  Frames(1);
  EXPECT_EQ(TestVideo::shown.back(), VIDEOREWARD::UNLOCKBALL);
  EXPECT_TRUE(CoreData::IsOpenBall(5));
  EXPECT_EQ(CoreData::GetSelectedBall(), 5);
  // All 30 remaining diamonds are taken, although they do not cover the price on their own.
  EXPECT_EQ(Diamonds(), 0) << "the rest of the diamonds pay with the video";
}

TEST_F(HomeRewardsTest, BuyingABallTakesThePriceOnce) {
  CoreData::instance->SetDiamonds(60);
  OpenHome();
  BallList* list = Panel();
  ASSERT_TRUE(list);
  list->gameObject()->SetActive(true);
  Frames(2);
  list->Click(5);
  list->PayDiamonds();
  // The second call comes before any frame has run. Only one price is taken, 60 - 50 = 10, and the
  // ball stays open and selected.
  list->PayDiamonds();
  EXPECT_TRUE(CoreData::IsOpenBall(5));
  EXPECT_EQ(CoreData::GetSelectedBall(), 5);
  EXPECT_EQ(Diamonds(), 10);
  EXPECT_TRUE(FramesUntil(InGame, 120));
}

TEST_F(HomeRewardsTest, AnOpenBallIsSelectedAndTheSelectedOneStartsTheSong) {
  // Ball 3 is opened beforehand and ball 0 selected, so the first tap has a selection to change
  // and no lock to deal with.
  CoreData::SetOpenBall(3, -1, false);
  CoreData::SetSelectedBall(0);
  OpenHome();
  BallList* list = Panel();
  ASSERT_TRUE(list);
  list->gameObject()->SetActive(true);
  Frames(2);
  list->Click(3);
  EXPECT_EQ(CoreData::GetSelectedBall(), 3);
  EXPECT_EQ(list->balls[3]->GetComponent<engine::Image>()->sprite, list->selected);
  EXPECT_EQ(list->balls[0]->GetComponent<engine::Image>()->sprite, list->normal);
  EXPECT_TRUE(list->selectedBtn->activeSelf());
  // The first tap on an open ball only selects it; for 30 frames no song may start.
  EXPECT_FALSE(FramesUntil(InGame, 30));
  // The back key closes the panel, not the home screen.
  engine::Input::QueueBackKey();
  Frames(2);
  EXPECT_FALSE(list->gameObject()->activeSelf());
  EXPECT_FALSE(ExitPopUp::instance);
  // Open again: the selected ball is the one marked.
  list->gameObject()->SetActive(true);
  Frames(1);
  // Ball 3 is already selected now, so this tap takes the other path and starts the song.
  list->Click(3);
  EXPECT_TRUE(FramesUntil(InGame, 120)) << "tapping the selected ball plays";
}

// Each entry pairs a step that fills the global state with a check that it is empty again after
// the reset. Pointers and hooks left behind would carry over into whatever runs next in the same
// process.
TEST(HomeRewardsReset, AContextResetForgetsTheOpenScreensAndHooks) {
  static int dummy = 0;
  // The address only has to be non-null. It points to no real popup, so the entries store it and
  // test it for null but never use it as an object.
  void* fake = &dummy;
  testsupport::ExpectResetClears({
      {"instances",
       [fake] {
         DailyGift::instance = static_cast<DailyGift*>(fake);
         FreeVideo::instance = static_cast<FreeVideo*>(fake);
         BallList::instance = static_cast<BallList*>(fake);
         VideoDiamondBtn::all.push_back(static_cast<VideoDiamondBtn*>(fake));
       },
       [] { return !DailyGift::instance && !FreeVideo::instance && !BallList::instance && VideoDiamondBtn::all.empty(); }},
      {"hooks",
       [] {
         // Both hooks get a harmless function, because the check only asks whether they are set.
         TopBar::showFreeVideoPopup = [] {};
         HomeManager::closePanel = [] { return true; };
       },
       [] { return !TopBar::showFreeVideoPopup && !HomeManager::closePanel; }},
  });
}

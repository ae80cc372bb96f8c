// The run's end with rewarded videos: the video and diamond revives, the popup that asks
// for more diamonds, the lucky spin, the double diamonds and the next song and ball
// offers. Videos come from a provider that answers after a delay in game time (as a host
// that plays every video to the end) or refuses at once (as a host without videos).
#include <algorithm>
#include <map>

#include "frontend/PopupUI.h"
#include "frontend/RewardedVideo.h"
#include "platform/Random.h"
#include "rewards/RewardPopups.h"
#include "rewards/UiKit.h"
#include "tests/rewards/ScreensFixture.h"

namespace {

// Answers each request after `delay` seconds of game time (`repeats` times: a host that
// calls back twice), or at once with "not watched" when unavailable.
class TimedVideo : public RewardedVideo {
 public:
  // One request whose answer is still due. `left` counts down in game seconds from `delay`, and
  // `done` is the caller's callback, moved in so that it outlives Show.
  struct Pending {
    float left;
    Done done;
  };
  // The state is static because Install takes ownership of the provider object, while the tests
  // still have to set its behaviour and read what was asked of it.
  static inline std::vector<VIDEOREWARD> shown;
  static inline std::vector<Pending> pending;
  static inline bool available = true;
  static inline float delay = 1.0f;
  static inline int repeats = 1;

  // A refusal reaches the caller before Show returns, an accepted request only from a later Tick.
  // Callers are therefore exercised with both a nested and a delayed answer.
  void Show(VIDEOREWARD reason, Done done) override {
    shown.push_back(reason);
    // The reason is recorded before this check, so `shown` counts refused requests too. `repeats`
    // plays no part in a refusal, which is answered once.
    if (!available) {
      done(false);
      return;
    }
    pending.push_back({delay, std::move(done)});
  }
  static void Tick() {
    // Requests that are due leave `pending` before any callback runs. A callback may then call
    // Show again, which appends to `pending`, without breaking the iterator of the loop below.
    std::vector<Pending> due;
    for (auto it = pending.begin(); it != pending.end();) {
      it->left -= engine::Time::deltaTime();
      if (it->left <= 0) {
        due.push_back(std::move(*it));
        it = pending.erase(it);
      } else {
        ++it;
      }
    }
    // Repeated answers come back to back within one tick, so no frame passes between the first and
    // the second.
    for (Pending& p : due)
      for (int i = 0; i < repeats; ++i) p.done(true);
  }
};

// Builds on the run screens of the base fixture and adds a controllable video provider, a song
// list with one open song and helpers that open the end screen or the revive offer in a known
// state.
class RunEndRewardsTest : public RunScreensTest {
 protected:
  // The song just played. It is kept so that a test can empty the song list and put this same item
  // back.
  ItemPtr current;

  void SetUp() override {
    RunScreensTest::SetUp();
    // Static members survive from one test to the next, so the whole provider state is set again
    // here.
    TimedVideo::shown.clear();
    TimedVideo::pending.clear();
    TimedVideo::available = true;
    TimedVideo::delay = 1.0f;
    TimedVideo::repeats = 1;
    RewardedVideo::Install(std::make_unique<TimedVideo>());
    // Videos are answered only while the world runs frames. Between two calls of Frames or Seconds
    // a request stays pending, which lets a test act while a video is playing.
    engine::World::AddHook(engine::Phase::Input, [] { TimedVideo::Tick(); });
    // A fixed seed makes the random offers repeat from run to run; tests about the randomness
    // itself seed again.
    engine::Random::Seed(7);
    SongStore::songList.clear();
    current = AddSong("current.mp3", "OPEN", 0);
    CoreData::SetCurrentSong(current->path);
    // No lucky spin and no double diamonds unless a test asks for them.
    Set("LuckySpin_Enable", "0");
    // The value acts as a threshold for the run's diamonds, far above any run here. Tests that
    // want the offer lower it to 5, 1 or 0.
    Set("X2Diamond_Condition", "100000");
  }
  void TearDown() override {
    // Unanswered callbacks may refer to the screens, so they are dropped before the base fixture
    // tears down.
    TimedVideo::pending.clear();
    SongStore::songList.clear();
    RunScreensTest::TearDown();
  }
  // The path also serves as the title and as the key in the song list, so tests can name a song by
  // its path alone. The list and the caller share the item.
  static ItemPtr AddSong(const std::string& path, const std::string& type, int price) {
    auto song = std::make_shared<Item>(path, path, 120, 0, price, type, 0);
    SongStore::songList.Add(song->path, song);
    return song;
  }
  static int Diamonds() { return CoreData::instance->GetDiamonds(); }
  // With no locked ball left the end screen has only songs to offer, which takes the random choice
  // between ball and song out of a test.
  static void OpenAllBalls() {
    for (int id = 0; id < static_cast<int>(CoreData::instance->ballGradient.size()); ++id)
      CoreData::SetOpenBall(id, 0, false);
  }
  // Score, stars and diamonds are set before the screen is activated because it takes them up as
  // it opens. Callers deactivate the screen before they open it again.
  GameCompletedUI* OpenEnd(int score, int stars, int runDiamonds) {
    gc->score = score;
    gc->stars = stars;
    gc->diamond = runDiamonds;
    screens.gameover->SetActive(true);
    Frames(1);
    return Get<GameCompletedUI>(screens.gameover);
  }
  ContinueUI* OpenRevive() {
    screens.continueui->SetActive(true);
    Frames(1);
    return Get<ContinueUI>(screens.continueui);
  }
  // The revive was declined: no revive, the end screen instead of the offer.
  void ExpectDeclined() {
    EXPECT_EQ(gc->replayCount, 0);
    EXPECT_TRUE(screens.gameover->activeSelf());
    EXPECT_FALSE(screens.continueui->activeSelf());
  }
  // The instance is null when no message popup exists, hence the order of the checks. Comparing
  // with the localized text keeps the result independent of the language.
  static bool MessageShows(const std::string& key) {
    return MessagePopup::instance && MessagePopup::instance->isOpen() &&
           MessagePopup::instance->message->text == uikit::L(key);
  }
};

// ---------------------------------------------------------------- revive

TEST_F(RunEndRewardsTest, VideoReviveContinuesTheRunOnceOrLeavesTheOfferWaiting) {
  struct Case {
    const char* name;
    bool available;
    int repeats;
    bool revived;
  };
  const Case cases[] = {
      {"watched", true, 1, true},
      {"answered twice", true, 2, true},
      {"no video", false, 1, false},
  };
  // All cases share one set of screens, so each round resets the revive count and the balance and
  // closes both screens at its end.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TimedVideo::available = c.available;
    TimedVideo::repeats = c.repeats;
    gc->replayCount = 0;
    CoreData::instance->SetDiamonds(7);
    ContinueUI* revive = OpenRevive();
    revive->ButtonVideo_Click();
    ASSERT_EQ(TimedVideo::shown.back(), VIDEOREWARD::REVIVE);
    // The count-down stopped: long past three seconds the offer (or its answer) still stands.
    Seconds(4);
    // In the "answered twice" case both answers have arrived by now, and the count must still be
    // 1, not 2.
    EXPECT_EQ(gc->replayCount, c.revived ? 1 : 0);
    EXPECT_EQ(screens.continueui->activeSelf(), !c.revived);
    EXPECT_FALSE(screens.gameover->activeSelf());
    EXPECT_EQ(Diamonds(), 7);  // a video revive costs nothing
    if (!c.revived) {
      EXPECT_TRUE(MessageShows("REWARD_VIDEO_UNAVAILABLE"));
      MessagePopup::instance->Close();  // closing the message declines the revive
      Seconds(0.5f);
      EXPECT_TRUE(screens.gameover->activeSelf());
    }
    screens.continueui->SetActive(false);
    screens.gameover->SetActive(false);
  }
}

TEST_F(RunEndRewardsTest, VideoAnsweredAfterTheDeclineRevivesNothing) {
  ContinueUI* revive = OpenRevive();
  revive->ButtonVideo_Click();
  revive->Cancel();
  // Cancel does not withdraw the request. Without this check the test could pass simply because no
  // late answer was ever on its way.
  ASSERT_EQ(TimedVideo::pending.size(), 1u);
  Seconds(2);
  EXPECT_TRUE(TimedVideo::pending.empty());  // answered, late
  ExpectDeclined();
}

TEST_F(RunEndRewardsTest, ShortDiamondReviveAsksForMoreOrSaysWhy) {
  Set("Reborn_Price", "30");
  Set("Reborn_Options", "1:1");
  // 30 - 12 = 18 missing, within two thirds: the popup; 30 - 5 = 25 is too many: the message.
  CoreData::instance->SetDiamonds(12);
  ContinueUI* revive = OpenRevive();
  revive->ButtonDiamond_Click();
  Frames(1);
  ASSERT_NE(NeedDiamonds::instance, nullptr);
  // Only the number is looked for, so the wording around it may change with the language.
  EXPECT_NE(NeedDiamonds::instance->title->text.find("18"), std::string::npos) << NeedDiamonds::instance->title->text;
  EXPECT_TRUE(NeedDiamonds::instance->videoBtn->activeSelf());
  // The count-down is held at its starting value. Running freely it would end after three seconds,
  // so the four seconds below would close the offer.
  EXPECT_EQ(revive->countDownText->text, "3");
  Seconds(4);
  EXPECT_TRUE(screens.continueui->activeSelf());  // no count-down behind the popup

  // Its video revives the run and takes every remaining diamond.
  NeedDiamonds::instance->Video_Click();
  ASSERT_EQ(TimedVideo::shown.back(), VIDEOREWARD::REVIVE);
  Seconds(1.5f);
  EXPECT_EQ(gc->replayCount, 1);
  EXPECT_FALSE(screens.continueui->activeSelf());
  // This differs from the plain video revive, which leaves the balance alone: here the 12 diamonds
  // go as part payment.
  EXPECT_EQ(Diamonds(), 0);
  Seconds(0.5f);
  EXPECT_EQ(NeedDiamonds::instance, nullptr);

  gc->replayCount = 0;
  // Two thirds of 30 is 20. The 18 missing before were within that limit, the 25 missing now are
  // not.
  CoreData::instance->SetDiamonds(5);
  revive = OpenRevive();
  revive->ButtonDiamond_Click();
  Frames(1);
  EXPECT_EQ(NeedDiamonds::instance, nullptr);
  EXPECT_TRUE(MessageShows("NOT_ENOUGH_DIAMONDS"));
  EXPECT_EQ(Diamonds(), 5);
}

TEST_F(RunEndRewardsTest, ClosingTheNeedMorePopupDeclinesTheReviveAndKeepsTheDiamonds) {
  Set("Reborn_Price", "30");
  // 30 - 20 = 10 missing, well within the limit of 20, so the popup opens and not the message.
  CoreData::instance->SetDiamonds(20);
  Set("Reborn_Options", "1:1");
  OpenRevive()->ButtonDiamond_Click();
  Frames(1);
  ASSERT_NE(NeedDiamonds::instance, nullptr);
  // The video is requested and the popup closed before any frame runs, so the answer finds its
  // popup gone. It must neither take the 20 diamonds nor revive the run.
  NeedDiamonds::instance->Video_Click();
  NeedDiamonds::instance->Close();
  Seconds(2);  // the video answers after the popup closed
  EXPECT_EQ(Diamonds(), 20);
  ExpectDeclined();
}

// ---------------------------------------------------------------- double diamonds

TEST_F(RunEndRewardsTest, DoubleDiamondsButtonPaysTheRunsDiamondsAgainOnce) {
  Set("X2Diamond_Condition", "5");
  Set("X2Diamond_Popup", "0");
  CoreData::instance->SetDiamonds(100);
  // Two answers here and two taps below are separate ways to be paid twice; the test covers both
  // at once.
  TimedVideo::repeats = 2;
  GameCompletedUI* end = OpenEnd(10, 0, 12);
  // Opening the end screen already pays the run's own diamonds: 100 + 12. With 0 stars no star
  // bonus mixes into the sum.
  EXPECT_EQ(Diamonds(), 112);
  ASSERT_TRUE(end->x2Diamond->activeSelf());
  // The icon stands at -50 while the button is shown and moves to 15 once the button is gone.
  EXPECT_FLOAT_EQ(end->diamondIcon->transform().localPosition.x, -50);
  end->X2Diamond_Click();
  end->X2Diamond_Click();  // a second tap while the first video plays
  Seconds(1.5f);
  // 112 + 12 = 124; a second payment would give 136. The run's own total doubles from 12 to 24
  // alongside.
  EXPECT_EQ(Diamonds(), 124);
  EXPECT_EQ(gc->diamond, 24);
  EXPECT_FALSE(end->x2Diamond->activeSelf());
  EXPECT_FLOAT_EQ(end->diamondIcon->transform().localPosition.x, 15);
  end->X2DiamondFinish();  // a stray completion after the payment
  EXPECT_EQ(Diamonds(), 124);
}

TEST_F(RunEndRewardsTest, DoubleDiamondsPopupPaysTheFirstVideoBonusForARunWithoutDiamonds) {
  struct Case {
    int runDiamonds;
    int paid;  // -1: Diamond_Video_1st
  };
  for (const Case& c : {Case{9, 9}, Case{0, -1}}) {
    SCOPED_TRACE(c.runDiamonds);
    Set("X2Diamond_Condition", "0");
    Set("X2Diamond_Popup", "1");
    CoreData::instance->SetDiamonds(0);
    GameCompletedUI* end = OpenEnd(10, 0, c.runDiamonds);
    // The popup gets one frame more than OpenEnd already ran before it is looked for.
    Frames(1);
    ASSERT_NE(X2Diamond::instance, nullptr);
    EXPECT_FALSE(end->x2Diamond->activeSelf());
    X2Diamond::instance->Click();
    Seconds(1.5f);
    // The bonus is read from the configuration, so the test holds for whatever amount is set. For
    // 9 diamonds the total is 9 + 9 = 18, for none it is the bonus alone.
    const int paid = c.paid < 0 ? RemoteCfg::GetInt(RemoteCfg::Key::Diamond_Video_1st) : c.paid;
    EXPECT_EQ(Diamonds(), c.runDiamonds + paid);
    EXPECT_EQ(gc->diamond, c.runDiamonds + paid);
    Seconds(0.5f);
    EXPECT_EQ(X2Diamond::instance, nullptr);
    screens.gameover->SetActive(false);
  }
}

// ---------------------------------------------------------------- lucky spin

TEST_F(RunEndRewardsTest, ThreeStarsOpenTheSpinOrTheDoubleDiamondsNeverBoth) {
  Set("LuckySpin_Enable", "1");
  Set("LuckySpin_Alway3Stars", "0");
  Set("X2Diamond_Condition", "1");
  Set("X2Diamond_Popup", "0");
  std::map<std::string, int> seen;
  for (int seed = 0; seed < 12; ++seed) {
    engine::Random::Seed(static_cast<std::uint32_t>(seed));
    // The stars of the previous round would otherwise make this a song that already has three, and
    // such a song opens no spin.
    CoreData::SetBestStars(0, current->path);
    GameCompletedUI* end = OpenEnd(10, 3, 5);
    const bool spin = LuckySpin::instance != nullptr;
    const bool x2 = end->x2Diamond->activeSelf();
    EXPECT_NE(spin, x2) << "seed " << seed;
    ++seen[spin ? "spin" : "x2"];
    // The spin is closed and given half a second to go, because the next round takes a non-null
    // instance as a newly opened spin.
    if (spin) LuckySpin::instance->Close();
    screens.gameover->SetActive(false);
    Seconds(0.5f);
  }
  // Each seed must give exactly one of the two; over all twelve both must turn up, which rules out
  // a fixed preference.
  EXPECT_GT(seen["spin"], 0);
  EXPECT_GT(seen["x2"], 0);

  // A song with three stars already: no spin, unless it always shows.
  CoreData::SetBestStars(3, current->path);
  // The double diamonds are switched off again, so the absence of the spin below cannot be due to
  // its rival being chosen.
  Set("X2Diamond_Condition", "100000");
  OpenEnd(10, 3, 0);
  EXPECT_EQ(LuckySpin::instance, nullptr);
  screens.gameover->SetActive(false);
  Set("LuckySpin_Alway3Stars", "1");
  OpenEnd(10, 3, 0);
  EXPECT_NE(LuckySpin::instance, nullptr);
}

TEST_F(RunEndRewardsTest, SpinWeightsFallWithTheSlotName) {
  Set("LuckySpin_Enable", "1");
  Set("LuckySpin_DecreaseProbability", "1");
  OpenEnd(10, 3, 0);
  ASSERT_NE(LuckySpin::instance, nullptr);
  LuckySpin* spin = LuckySpin::instance;
  ASSERT_EQ(spin->items.size(), 4u);
  int counts[4] = {};
  const int draws = 14000;
  for (int i = 0; i < draws; ++i) ++counts[spin->PickResult()];
  // The weights add up to 140, so 14000 draws should give about 5000, 4000, 3000 and 2000. The
  // tolerance of 0.02 is 280 draws, roughly five standard deviations for the heaviest slot, so
  // chance alone hardly fails it.
  const double weights[4] = {50, 40, 30, 20};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(counts[i] / double(draws), weights[i] / 140.0, 0.02) << "slot " << i;
}

TEST_F(RunEndRewardsTest, EachSpinWinsAFreshSlotUntilTheLastPaidSpin) {
  Set("LuckySpin_Enable", "1");
  Set("LuckySpin_MaxSpin", "4");
  Set("LuckySpin_Item1", "5");
  Set("LuckySpin_Item2", "10");
  Set("LuckySpin_Item3", "20");
  // Locked songs give the slot that pays no diamonds something to unlock.
  for (int i = 0; i < 4; ++i) AddSong("locked" + std::to_string(i) + ".mp3", "LOCK", 500);
  CoreData::instance->SetDiamonds(0);
  OpenEnd(10, 3, 0);
  ASSERT_NE(LuckySpin::instance, nullptr);
  LuckySpin* spin = LuckySpin::instance;
  // Paid any later, those bonuses would count as diamonds gained in the first round.
  Seconds(2);  // the star bonuses of the run are paid first
  EXPECT_EQ(spin->spinText->text, uikit::L("SPIN") + "   ");
  std::vector<engine::GameObject*> won;
  for (int round = 1; round <= 4; ++round) {
    SCOPED_TRACE(round);
    const int before = Diamonds();
    const int ballsBefore = CoreData::OpenBallCount();
    const int songsBefore = CoreData::SongUnlockCount();
    ASSERT_TRUE(spin->spinBtn->activeSelf());
    spin->Spin_Click();
    spin->Spin_Click();  // a second tap while the video plays is ignored
    // Long enough for the one-second video, the turn of the wheel and the payment of the prize.
    Seconds(14);
    ASSERT_FALSE(spin->isSpining);
    ASSERT_GE(spin->activedItem, 0);
    engine::GameObject* slot = spin->items[static_cast<size_t>(spin->activedItem)];
    // Slots are compared as objects, not by index, so the check does not depend on their positions
    // staying the same between spins.
    EXPECT_EQ(std::count(won.begin(), won.end(), slot), 0) << "a slot was won twice";
    won.push_back(slot);
    const int gained = Diamonds() - before;
    const bool prize = CoreData::OpenBallCount() > ballsBefore || CoreData::SongUnlockCount() > songsBefore;
    // Exactly one of the two must hold: the slot paid diamonds, or it opened a ball or a song.
    // Both together fail just as neither does.
    EXPECT_TRUE((gained > 0) != prize) << "diamonds " << gained;
    if (gained > 0) {
      EXPECT_EQ(gained, spin->SlotDiamonds(slot));
    }
    // Rounds 1 to 3 leave only the spin button, so the popup offers no way out until the fourth
    // spin swaps it for the close button.
    EXPECT_EQ(spin->spinBtn->activeSelf(), round < 4);
    EXPECT_EQ(spin->closeBtn->activeSelf(), round == 4);
  }
  // Eight taps made four requests: the first spin costs a video like the others, and the second
  // tap of each round asked for none.
  EXPECT_EQ(TimedVideo::shown.size(), 4u);
  EXPECT_TRUE(std::all_of(TimedVideo::shown.begin(), TimedVideo::shown.end(),
                          [](VIDEOREWARD r) { return r == VIDEOREWARD::LUCKYWHEEL; }));
}

// ---------------------------------------------------------------- next song and ball

TEST_F(RunEndRewardsTest, NextSongOfferPicksByTypeAndPrice) {
  struct Case {
    const char* name;
    std::vector<std::tuple<std::string, std::string, int>> songs;  // path, type, price
    int balance;
    std::string offered;
    const char* button;  // "play", "video" or "price"
    const char* desc;
  };
  // With 50 diamonds a price of 900 is out of reach, so the video song wins; a price of 40 is
  // within reach and beats the video song. With only open songs left, b.mp3 has 1 star against 2
  // for a.mp3 and 3 for the current song, and the hidden c.mp3 is passed over.
  const Case cases[] = {
      {"video song first", {{"a.mp3", "LOCK", 900}, {"b.mp3", "VIDEO", 0}}, 50, "b.mp3", "video", "NEW_SONG_CAN_UNLOCK"},
      {"affordable lock", {{"a.mp3", "LOCK", 40}, {"b.mp3", "VIDEO", 0}}, 50, "a.mp3", "price", "NEW_SONG_CAN_UNLOCK"},
      {"fewest stars", {{"a.mp3", "OPEN", 0}, {"b.mp3", "OPEN", 0}, {"c.mp3", "HIDE", 0}}, 0, "b.mp3", "play",
       "SONG_NEED_IMPROVE"},
  };
  // A ball offer would take the place of the song offer, so every ball is opened first.
  OpenAllBalls();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Songs of the previous case must not compete in this one; the current song goes back in
    // because the end screen still belongs to it.
    SongStore::songList.clear();
    SongStore::songList.Add(current->path, current);
    for (const auto& [path, type, price] : c.songs) AddSong(path, type, price);
    CoreData::SetBestStars(3, current->path);
    CoreData::SetBestStars(2, "a.mp3");
    CoreData::SetBestStars(1, "b.mp3");
    CoreData::instance->SetDiamonds(c.balance);
    GameCompletedUI* end = OpenEnd(10, 0, 0);
    ASSERT_TRUE(end->unlockSong->activeSelf());
    EXPECT_FALSE(end->unlockBall->activeSelf());
    ASSERT_TRUE(end->nextSong);
    EXPECT_EQ(end->nextSong->path, c.offered);
    EXPECT_EQ(end->unlockSongPlay->activeSelf(), std::string(c.button) == "play");
    EXPECT_EQ(end->unlockVideo->activeSelf(), std::string(c.button) == "video");
    EXPECT_EQ(end->unlockPurchase->activeSelf(), std::string(c.button) == "price");
    EXPECT_EQ(end->unlockSongDesc->text, uikit::L(c.desc));
    screens.gameover->SetActive(false);
  }
}

TEST_F(RunEndRewardsTest, NextSongUnlocksForItsPriceOrItsVideo) {
  OpenAllBalls();
  AddSong("lock.mp3", "LOCK", 40);
  CoreData::instance->SetDiamonds(45);
  GameCompletedUI* end = OpenEnd(10, 0, 0);
  ASSERT_EQ(end->nextSong->path, "lock.mp3");
  end->NextSong_Click();
  EXPECT_EQ(CoreData::GetSongType("lock.mp3", "LOCK"), SONGTYPE::OPEN);
  EXPECT_EQ(Diamonds(), 5);
  // The panel turns into a play offer in place, without the screen being opened again.
  EXPECT_TRUE(end->unlockSongPlay->activeSelf());
  EXPECT_EQ(end->unlockSongDesc->text, uikit::L("SONG_UNLOCKED"));
  screens.gameover->SetActive(false);

  AddSong("video.mp3", "VIDEO", 0);
  TimedVideo::repeats = 2;
  end = OpenEnd(10, 0, 0);
  ASSERT_EQ(end->nextSong->path, "video.mp3");
  end->NextSong_Click();
  ASSERT_EQ(TimedVideo::shown.back(), VIDEOREWARD::UNLOCKSONG);
  // The click alone unlocks nothing; the song changes its type only when the video has been
  // answered.
  EXPECT_EQ(CoreData::GetSongType("video.mp3", "VIDEO"), SONGTYPE::VIDEO);
  const int unlocked = CoreData::SongUnlockCount();
  Seconds(1.5f);
  EXPECT_EQ(CoreData::GetSongType("video.mp3", "VIDEO"), SONGTYPE::OPEN);
  EXPECT_EQ(CoreData::SongUnlockCount(), unlocked + 1);  // one unlock for two answers
  EXPECT_EQ(Diamonds(), 5);
}

TEST_F(RunEndRewardsTest, NextBallIsBoughtOnceOrWonByVideo) {
  const int balls = static_cast<int>(CoreData::instance->ballGradient.size());
  ASSERT_GT(balls, 12);
  const std::vector<int>& video = GameCompletedUI::VideoBalls();
  const int price = RemoteCfg::GetInt(RemoteCfg::Key::Price_Ball);
  // Every ball open but 3 (bought) and 10 (a video ball).
  OpenAllBalls();
  // Emptying this entry closes the balls opened just above, as the check on ball 3 confirms. The
  // loop then opens all from 1 up except the two under test.
  engine::PlayerPrefs::SetString("balls", "");
  for (int id = 1; id < balls; ++id)
    if (id != 3 && id != 10) CoreData::SetOpenBall(id, 0, false);
  ASSERT_FALSE(CoreData::IsOpenBall(3));
  // The second half of the test relies on ball 10 being a video ball, so a change to that list is
  // reported here and not as a wrong offer later.
  ASSERT_NE(std::find(video.begin(), video.end(), 10), video.end());

  // Rich enough: the purchase offer of the one ball that is not a video ball.
  CoreData::instance->SetDiamonds(price + 7);
  GameCompletedUI* end = nullptr;
  // With a ball in 7 of 10 runs, twenty song offers in a row have a chance of about 3 in 100
  // billion. The loop stops with the screen still open, because the checks below read it.
  for (int tries = 0; tries < 20; ++tries) {
    end = OpenEnd(10, 0, 0);
    if (end->unlockBall->activeSelf()) break;  // 3 in 10 runs offer a song instead
    screens.gameover->SetActive(false);
  }
  ASSERT_TRUE(end->unlockBall->activeSelf());
  EXPECT_EQ(end->selectedBallID, 3);
  // It shows that very ball: its picture and its name.
  auto* preview = end->unlockBall->transform().Find("Container/Ball")->gameObject()->GetComponent<engine::Image>();
  ASSERT_TRUE(preview && preview->sprite);
  // The sprite's name carries the ball's number, which ties the picture to the selected ball.
  EXPECT_EQ(preview->sprite->name, "ballicon:3");
  EXPECT_EQ(end->unlockBall->transform().Find("Name")->gameObject()->GetComponent<engine::Text>()->text,
            uikit::BallName(3));
  engine::GameObject* buy = end->unlockBall->transform().Find("Btn/Purchase")->gameObject();
  ASSERT_TRUE(buy->activeSelf());
  EXPECT_EQ(end->unlockBall->transform().Find("Btn/Purchase/Text")->gameObject()->GetComponent<engine::Text>()->text,
            std::to_string(price));
  end->NextBall_Click();
  EXPECT_TRUE(CoreData::IsOpenBall(3));
  EXPECT_EQ(CoreData::GetSelectedBall(), 3);
  EXPECT_EQ(Diamonds(), 7);  // charged once
  screens.gameover->SetActive(false);

  // Short of the price: the video offer of the locked video ball.
  CoreData::instance->SetDiamonds(0);
  for (int tries = 0; tries < 20; ++tries) {
    end = OpenEnd(10, 0, 0);
    if (end->unlockBall->activeSelf()) break;
    screens.gameover->SetActive(false);
  }
  ASSERT_TRUE(end->unlockBall->activeSelf());
  EXPECT_EQ(end->selectedBallID, 10);
  ASSERT_TRUE(end->unlockBall->transform().Find("Btn/Video")->gameObject()->activeSelf());
  end->NextBall_Click();
  ASSERT_EQ(TimedVideo::shown.back(), VIDEOREWARD::UNLOCKBALL);
  Seconds(1.5f);
  EXPECT_TRUE(CoreData::IsOpenBall(10));
  EXPECT_EQ(CoreData::GetSelectedBall(), 10);
  EXPECT_EQ(Diamonds(), 0);
}

TEST_F(RunEndRewardsTest, EveryBallOpenMeansASongOffer) {
  OpenAllBalls();
  AddSong("b.mp3", "OPEN", 0);
  // One seed could show a song by luck. If a ball were still possible in 7 of 10 runs, six song
  // offers in a row would have a chance of only about 0.07 percent.
  for (int seed = 0; seed < 6; ++seed) {
    engine::Random::Seed(static_cast<std::uint32_t>(seed));
    GameCompletedUI* end = OpenEnd(10, 0, 0);
    EXPECT_TRUE(end->unlockSong->activeSelf());
    EXPECT_FALSE(end->unlockBall->activeSelf());
    screens.gameover->SetActive(false);
  }
}

}  // namespace

// ---------------------------------------------------------------- rank

TEST_F(RunEndRewardsTest, TheRankShowsOnlyWhereALeaderboardStandsBehindIt) {
  // The callback is static and decides whether the rank is shown, so the test sets it explicitly
  // before each opening of the screen.
  GameCompletedUI::showLeaderBoard = nullptr;
  GameCompletedUI* end = OpenEnd(10, 0, 0);
  // With a song path present, the hidden rank below can only be due to the empty callback.
  ASSERT_FALSE(end->currentPath.empty());
  EXPECT_FALSE(end->rankText->gameObject()->activeSelf()) << "a rank with nothing behind it";
  screens.gameover->SetActive(false);
  std::string asked;
  GameCompletedUI::showLeaderBoard = [&asked](const std::string& path, int) { asked = path; };
  end = OpenEnd(10, 0, 0);
  EXPECT_TRUE(end->rankText->gameObject()->activeSelf());
  end->Rank_Click();
  EXPECT_EQ(asked, end->currentPath);
  // The callback holds a reference to the local `asked` and would outlive it, so it is cleared
  // before the test returns.
  GameCompletedUI::showLeaderBoard = nullptr;
}

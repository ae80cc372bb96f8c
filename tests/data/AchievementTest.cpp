/*
 * Checks how achievements move from LOCK to UNLOCK to RECEIVED, driven by progress values in the
 * preference store. A test writes the progress keys, has the status evaluated by UpdateStatus,
 * UpdateAchievement or CheckAchievements, and then reads back the stored "achie_" key. Order
 * matters throughout: a full evaluation has to turn NONE into LOCK before a re-check can unlock
 * anything, and the popup and diamond callbacks must be set before the step they observe. State is
 * shared through CoreData::instance and its achievementList, which is indexed by the enum value.
 */
#include "ProgressFixture.h"

using engine::PlayerPrefs;

namespace {

using AchievementTest = ProgressTest;
using T = AchievementType;
using S = AchievementStatus;

// Reads the store directly, so it shows what was persisted and not a value held in an object. A
// key that was never written gives 0, which the re-check test below expects to be NONE.
S Status(T t) { return static_cast<S>(PlayerPrefs::GetInt(std::string("achie_") + ToString(t), 0)); }

TEST_F(AchievementTest, EveryTypeOnceWithItsTunedReward) {
  // The table has to exist before DefaultList runs, because the list takes its rewards from it: 33
  // and 7 come back below.
  MakeRemoteCfg({{"Diamond_SCORE_250", "33"}, {"Diamond_TWITTER_SHARE", "7"}});
  std::vector<AchievementObj> list = AchievementManager::DefaultList();
  ASSERT_EQ(list.size(), static_cast<std::size_t>(kAchievementTypeCount));
  // List position equals enum value. The other tests index achievementList by
  // static_cast<int>(type), so a reordered list would make them check the wrong achievement. The
  // name must also convert back to the same type, since it forms the store key.
  for (int i = 0; i < kAchievementTypeCount; ++i) {
    EXPECT_EQ(static_cast<int>(list[i].type), i);
    EXPECT_EQ(AchievementTypeFromName(ToString(list[i].type)), list[i].type);
    EXPECT_GT(list[i].diamonds, 0) << ToString(list[i].type);
  }
  EXPECT_EQ(list[static_cast<int>(T::SCORE_250)].diamonds, 33);
  EXPECT_EQ(list[static_cast<int>(T::TWITTER_SHARE)].diamonds, 7);
  EXPECT_EQ(list[static_cast<int>(T::UNLOCK_SONG_5)].targetValue, 5);
  EXPECT_EQ(list[static_cast<int>(T::REVIVE_50)].targetValue, 50);
  EXPECT_EQ(list[static_cast<int>(T::SCORE_100)].StatusKey(), "achie_SCORE_100");
}

// Pairs a type with the step that fulfils it, so one loop can check the state both before and
// after that step.
struct ProgressCase {
  T type;
  std::function<void()> reach;  // makes the target reached
};

TEST_F(AchievementTest, EachTypeUnlocksFromItsProgressKeys) {
  // Twelve balls set the target for UNLOCK_BALL_ALL; the two songs are the whole catalogue for the
  // song and star targets.
  MakeCore(12);
  AddSong("a.mp3", "OPEN");
  AddSong("b.mp3", "LOCK");
  // Ball 0 and theme 0 are open without being stored, so the lists are one short of their targets:
  // balls 1 to 4 make 5, balls 1 to 11 make 12, theme 5 makes 2 themes, and themes 1 to 7 make 8.
  // A value past its target counts too, as 12 perfects do for PERFECT_10. The cases share one
  // store, so a case must not fulfil a later one.
  const std::vector<ProgressCase> cases = {
      {T::LOGIN_1ST, [] { PlayerPrefs::SetInt("bonus_fb_login", 1); }},
      {T::SCORE_250, [] { PlayerPrefs::SetInt("bestscoreb.mp3", 250); }},
      {T::HIGHEST_SCORE, [] { PlayerPrefs::SetInt("istop1", 1); }},
      {T::STARS_ALL, [] { PlayerPrefs::SetInt("beststarsa.mp3", 3), PlayerPrefs::SetInt("beststarsb.mp3", 3); }},
      {T::UNLOCK_SONG_ALL, [] { PlayerPrefs::SetInt("SongUnlockCount", 2); }},
      {T::PERFECT_10, [] { PlayerPrefs::SetInt("perfect_count", 12); }},
      {T::UNLOCK_BALL_5, [] { PlayerPrefs::SetString("balls", ",1,,2,,3,,4,"); }},
      {T::UNLOCK_BALL_ALL, [] { PlayerPrefs::SetString("balls", ",1,,2,,3,,4,,5,,6,,7,,8,,9,,10,,11,"); }},
      {T::UNLOCK_THEME_2, [] { PlayerPrefs::SetString("themes", ",5,"); }},
      {T::UNLOCK_THEME_ALL, [] { PlayerPrefs::SetString("themes", ",1,,2,,3,,4,,5,,6,,7,"); }},
      {T::RETRY_50, [] { PlayerPrefs::SetInt("retry", 50); }},
      {T::REVIVE_20, [] { PlayerPrefs::SetInt("revive", 20); }},
      {T::FB_SHARE, [] { AchievementManager::AddProgress(T::FB_SHARE); }},
  };
  for (const auto& c : cases) {
    AchievementObj& a = CoreData::instance->achievementList[static_cast<int>(c.type)];
    // The first evaluation misses the target but still matters: it moves the status to LOCK. The
    // second one returns true because the status changes to UNLOCK.
    EXPECT_FALSE(a.UpdateStatus(false)) << ToString(c.type);
    EXPECT_EQ(a.GetStatus(), S::LOCK) << ToString(c.type);
    c.reach();
    EXPECT_TRUE(a.UpdateStatus(false)) << ToString(c.type);
    EXPECT_EQ(a.GetStatus(), S::UNLOCK) << ToString(c.type);
  }
}

TEST_F(AchievementTest, ForceReevaluatesButNeverUndoesAReceivedReward) {
  MakeCore();
  AddSong("a.mp3", "OPEN");
  AchievementObj& all = CoreData::instance->achievementList[static_cast<int>(T::UNLOCK_SONG_ALL)];
  // One OPEN song out of one, so the target is reached at once.
  EXPECT_TRUE(all.UpdateStatus(true));
  AddSong("b.mp3", "LOCK");  // the catalogue grew: no longer all
  EXPECT_FALSE(all.UpdateStatus(false)) << "without force an unlock stays";
  EXPECT_EQ(all.GetStatus(), S::UNLOCK);
  // Now 1 of 2 songs is unlocked, and force lets the evaluation take the unlock back.
  all.UpdateStatus(true);
  EXPECT_EQ(all.GetStatus(), S::LOCK);
  PlayerPrefs::SetString("b.mp3", "OPEN");
  // A stored count of 0 is recounted from the song states. With a.mp3 and b.mp3 both OPEN that
  // gives 2 of 2.
  PlayerPrefs::SetInt("SongUnlockCount", 0);
  EXPECT_TRUE(all.UpdateStatus(true));
  all.SetStatus(S::RECEIVED);
  // Again 1 of 2, the same shortfall that relocked the achievement above. RECEIVED must survive
  // it, otherwise the reward could be earned again.
  PlayerPrefs::SetInt("SongUnlockCount", 1);
  all.UpdateStatus(true);
  EXPECT_EQ(all.GetStatus(), S::RECEIVED);
}

// With no songs the count is 0 of 0. A plain "count reaches size" comparison would hold here and
// unlock the achievement before a catalogue is loaded.
TEST_F(AchievementTest, AnEmptyCatalogueIsNotAllSongs) {
  MakeCore();
  AchievementObj& all = CoreData::instance->achievementList[static_cast<int>(T::UNLOCK_SONG_ALL)];
  EXPECT_FALSE(all.UpdateStatus(true));
  EXPECT_EQ(all.GetStatus(), S::LOCK);
}

TEST_F(AchievementTest, RecheckAsksForThePopupOnlyForNonUnlockTypes) {
  MakeRemoteCfg({{"Price_Ball", "0"}});
  // Forty balls keep the five opened below far away from UNLOCK_BALL_ALL.
  CoreData* core = MakeCore(40);
  std::vector<T> popups;
  bool showing = false;
  AchievementManager::popupShowing = [&] { return showing; };
  // Opening a popup marks it as showing, as a real one would, so later unlocks in the same pass
  // find it occupied.
  AchievementManager::openPopup = [&](const AchievementObj& a) {
    popups.push_back(a.type);
    showing = true;
  };
  core->UpdateAchievement();  // as after the catalogue load: every one evaluated
  // Balls 1 to 4 plus the free ball 0 make 5 open balls: enough for UNLOCK_BALL_5, short of 10.
  for (int id = 1; id <= 4; ++id) CoreData::SetOpenBall(id, 0, true);
  EXPECT_EQ(Status(T::UNLOCK_BALL_5), S::UNLOCK);
  EXPECT_EQ(Status(T::UNLOCK_BALL_10), S::LOCK);
  EXPECT_TRUE(popups.empty()) << "ball unlocks ask for no popup";

  // Theme 3 joins the free theme 0, which gives the 2 themes needed.
  CoreData::SetOpenTheme(3, true);
  EXPECT_EQ(popups, std::vector<T>{T::UNLOCK_THEME_2});

  // The run's re-check walks the list from its end; only locked ones are re-evaluated.
  PlayerPrefs::SetInt("retry", 100);
  // 100 retries satisfy both RETRY_50 and RETRY_100, and 20 revives satisfy REVIVE_20, so the
  // three types unlock in one pass.
  PlayerPrefs::SetInt("revive", 20);
  // The theme popup left this flag set; without the reset no popup could open in the next pass.
  showing = false;
  popups.clear();
  // REVIVE_20 stands last in the argument, so it is handled first and gets the popup. The two
  // retry types still unlock and are returned, but open nothing.
  std::vector<T> unlocked = AchievementManager::CheckAchievements({T::RETRY_50, T::RETRY_100, T::REVIVE_20});
  EXPECT_EQ(unlocked, (std::vector<T>{T::REVIVE_20, T::RETRY_100, T::RETRY_50}));
  EXPECT_EQ(popups, std::vector<T>{T::REVIVE_20}) << "one popup while one is showing";
  EXPECT_TRUE(AchievementManager::CheckAchievements({T::RETRY_50}).empty()) << "already unlocked";

  // Taking the reward.
  int before = core->GetDiamonds();
  std::vector<Income_Type> reasons;
  // The callback replaces the direct balance change, so it has to apply the amount itself;
  // otherwise the balance check below would fail.
  CoreData::updateDiamond = [&](int change, Income_Type why) {
    reasons.push_back(why);
    CoreData::instance->IncreaseDiamonds(change);
  };
  AchievementObj& retry = core->achievementList[static_cast<int>(T::RETRY_50)];
  EXPECT_TRUE(AchievementManager::Receive(retry));
  EXPECT_EQ(core->GetDiamonds(), before + retry.diamonds);
  EXPECT_EQ(reasons, std::vector<Income_Type>{Income_Type::ACHIEVEMENT});
  EXPECT_EQ(Status(T::RETRY_50), S::RECEIVED);
  EXPECT_FALSE(AchievementManager::Receive(retry)) << "a reward is taken once";
  EXPECT_EQ(core->GetDiamonds(), before + retry.diamonds);
}

// A re-check re-evaluates only achievements in state LOCK; one never evaluated (NONE)
// waits for the full evaluation of the catalogue load.
TEST_F(AchievementTest, RecheckLeavesNeverEvaluatedOnesAlone) {
  CoreData* core = MakeCore();
  std::vector<T> popups;
  AchievementManager::openPopup = [&](const AchievementObj& a) { popups.push_back(a.type); };
  // 100 retries meet both targets, so it is the NONE status alone that keeps them from unlocking.
  PlayerPrefs::SetInt("retry", 100);
  EXPECT_TRUE(AchievementManager::CheckAchievements({T::RETRY_50, T::RETRY_100}).empty());
  EXPECT_EQ(Status(T::RETRY_50), S::NONE);
  EXPECT_EQ(Status(T::RETRY_100), S::NONE);
  EXPECT_TRUE(popups.empty());

  // Retries go back to 0 so that the full evaluation writes LOCK; at 100 it would unlock both
  // types itself and leave nothing for the re-check.
  PlayerPrefs::SetInt("retry", 0);
  core->UpdateAchievement();
  EXPECT_EQ(Status(T::RETRY_50), S::LOCK);
  // 60 lies between the two targets, so just one of them unlocks.
  PlayerPrefs::SetInt("retry", 60);
  EXPECT_EQ(AchievementManager::CheckAchievements({T::RETRY_50, T::RETRY_100}), std::vector<T>{T::RETRY_50});
  EXPECT_EQ(Status(T::RETRY_50), S::UNLOCK);
  EXPECT_EQ(Status(T::RETRY_100), S::LOCK);
  EXPECT_EQ(popups, std::vector<T>{T::RETRY_50});
}

TEST_F(AchievementTest, SongUnlockRechecksTheSongTypes) {
  CoreData* core = MakeCore();
  for (int i = 0; i < 5; ++i) AddSong("s" + std::to_string(i) + ".mp3", "LOCK");
  core->UpdateAchievement();
  // A stored non-zero count is used as it stands, although no song is OPEN yet. The two unlocks
  // below raise it to 4 and then to 5, which crosses the target on the second call.
  PlayerPrefs::SetInt("SongUnlockCount", 3);
  core->SetOpenSong("s0.mp3", 0, true);
  EXPECT_EQ(Status(T::UNLOCK_SONG_5), S::LOCK);
  core->SetOpenSong("s1.mp3", 0, true);
  EXPECT_EQ(Status(T::UNLOCK_SONG_5), S::UNLOCK);
  EXPECT_EQ(Status(T::UNLOCK_SONG_ALL), S::UNLOCK) << "5 unlocked of 5";
  // The count becomes 6, still below 10.
  core->SetOpenSong("s2.mp3", 0, false);
  EXPECT_EQ(Status(T::UNLOCK_SONG_10), S::LOCK);
}

}  // namespace

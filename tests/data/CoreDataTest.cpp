/*
 * Checks the player's progress kept by CoreData: diamonds, opened balls and themes, best scores,
 * song unlocks, the current song and the theme given to a song. Most tests seed the preference
 * store and the SongStore catalogue, call CoreData and compare the keys it wrote. Song unlocks tie
 * the parts together, since opening a song may charge diamonds, raises SongUnlockCount, and uses
 * that count to pick the song's theme from a shuffled, stored order. The fixture seeds the random
 * generator, so tests that draw many times repeat the same way. CoreData::instance and SongStore
 * are shared state, which is why a component is created before the static calls that need it.
 */
#include <algorithm>
#include <set>

#include "ProgressFixture.h"

using engine::PlayerPrefs;

namespace {

using CoreDataTest = ProgressTest;

// Theme orders are shuffled, so tests compare their contents in sorted form. The vector is passed
// by value, which leaves the caller's order intact for later index checks.
std::vector<int> Sorted(std::vector<int> v) {
  std::sort(v.begin(), v.end());
  return v;
}

TEST_F(CoreDataTest, FreshInstallHasBallAndThemeZeroOnly) {
  MakeCore();
  EXPECT_TRUE(CoreData::IsOpenBall(0));
  EXPECT_TRUE(CoreData::IsOpenTheme(0));
  // Ids are stored between commas, so the search for ball 1 looks for ",1," and doesn't match
  // inside ",11,".
  PlayerPrefs::SetString("balls", ",11,");
  EXPECT_FALSE(CoreData::IsOpenBall(1));
  EXPECT_TRUE(CoreData::IsOpenBall(11));
  EXPECT_EQ(CoreData::GetSelectedBall(), 0);
}

TEST_F(CoreDataTest, BallUnlockChargesTheConfiguredPriceAndSelects) {
  MakeRemoteCfg({{"Price_Ball", "300"}});
  CoreData* core = MakeCore();
  core->SetDiamonds(1000);
  // The 1 asks for the configured price: 1000 - 300 = 700. The -1 used further down opens a ball
  // for free.
  CoreData::SetOpenBall(5, 1, false);
  EXPECT_EQ(core->GetDiamonds(), 700);
  EXPECT_EQ(PlayerPrefs::GetInt("diamonds"), 700);
  EXPECT_EQ(PlayerPrefs::GetString("balls"), ",5,");
  EXPECT_EQ(CoreData::GetSelectedBall(), 5);
  // Another ball is selected first, so an unwanted re-selection of ball 5 would show.
  CoreData::SetSelectedBall(2);
  CoreData::SetOpenBall(5, 1, false);  // already open: no charge, no re-selection
  EXPECT_EQ(core->GetDiamonds(), 700);
  EXPECT_EQ(PlayerPrefs::GetString("balls"), ",5,");
  EXPECT_EQ(CoreData::GetSelectedBall(), 2);
  CoreData::SetOpenBall(7, -1, false);  // free
  EXPECT_EQ(core->GetDiamonds(), 700);
  EXPECT_EQ(PlayerPrefs::GetString("balls"), ",5,,7,");
  // Balls 5 and 7 are stored, and ball 0 counts without being in the string.
  EXPECT_EQ(CoreData::OpenBallCount(), 3);
}

TEST_F(CoreDataTest, VisibleChangesGoThroughTheTopBarWithTheirReason) {
  CoreData* core = MakeCore();
  core->SetDiamonds(100);
  std::vector<std::pair<int, Income_Type>> seen;
  // Once set, this callback receives the change in place of a direct update, so it must apply the
  // amount: 100 - 40 = 60. If the cost were also taken directly, the balance would end at 20.
  CoreData::updateDiamond = [&](int change, Income_Type why) {
    seen.emplace_back(change, why);
    CoreData::instance->IncreaseDiamonds(change);
  };
  AddSong("a.mp3", "LOCK");
  core->SetOpenSong("a.mp3", 40, false);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], std::make_pair(-40, Income_Type::NONE));
  EXPECT_EQ(core->GetDiamonds(), 60);
}

TEST_F(CoreDataTest, DiamondCacheIsReadFromTheStoreAndMayGoNegative) {
  // Stored before the component exists; the frame gives it the chance to load its cache.
  PlayerPrefs::SetInt("diamonds", 42);
  CoreData* core = MakeCore();
  Frames(1);
  EXPECT_EQ(core->GetDiamonds(), 42);
  // 42 - 50 = -8. The balance is not clamped at 0, and the cache and the store must agree on the
  // negative value.
  core->IncreaseDiamonds(-50);
  EXPECT_EQ(core->GetDiamonds(), -8);
  EXPECT_EQ(PlayerPrefs::GetInt("diamonds"), -8);
}

TEST_F(CoreDataTest, BestScoreAndTotal) {
  MakeCore();
  AddSong("A.mp3");
  AddSong("B.mp3");
  PlayerPrefs::SetInt("bestscoreA.mp3", 100);
  PlayerPrefs::SetInt("bestscoreB.mp3", 50);
  // B rises from 50 to 80, so the total becomes 100 + 80 = 180. A's score was written straight to
  // the store, which means the total comes from the stored keys.
  CoreData::SetBestScore(80, "B.mp3");
  EXPECT_EQ(CoreData::GetBestScore("B.mp3"), 80);
  EXPECT_EQ(PlayerPrefs::GetInt("bestscoreTotal"), 180);
  // "Total" is used like a song path: the same prefix turns it into the key bestscoreTotal.
  EXPECT_EQ(CoreData::GetBestScore("Total"), 180);

  CoreData::SetBestScore(70, "B.mp3");  // lower: nothing
  EXPECT_EQ(CoreData::GetBestScore("B.mp3"), 80);

  // An equal score is processed: the total is recomputed from the per-song keys.
  PlayerPrefs::SetInt("bestscoreTotal", 5);
  CoreData::SetBestScore(80, "B.mp3");
  EXPECT_EQ(PlayerPrefs::GetInt("bestscoreTotal"), 180);
}

TEST_F(CoreDataTest, LocalSongsNeverCountInTheTotal) {
  MakeCore();
  AddSong("A.mp3");
  AddLocalSong("/music/mine.mp3");
  PlayerPrefs::SetInt("bestscoreA.mp3", 10);
  PlayerPrefs::SetInt("bestscoreTotal", 10);
  // The score itself is kept, but a total of 510 would mix a player's own files into the
  // leaderboard value.
  CoreData::SetBestScore(500, "/music/mine.mp3");
  EXPECT_EQ(CoreData::GetBestScore("/music/mine.mp3"), 500);
  EXPECT_EQ(PlayerPrefs::GetInt("bestscoreTotal"), 10);
}

TEST_F(CoreDataTest, LeaderboardTotalEndsAtTheSum) {
  MakeCore();
  AddSong("A.mp3");
  AddSong("B.mp3");
  PlayerPrefs::SetInt("bestscoreA.mp3", 30);
  PlayerPrefs::SetInt("bestscoreB.mp3", 20);
  PlayerPrefs::SetInt("bestscoreTotal", 40);
  // The stored total of 40 is stale, while the songs sum to 30 + 20 = 50. The passed score is 50
  // as well, so writing it and recomputing the sum must end at the same number.
  CoreData::SetBestScore(50, "Total");
  EXPECT_EQ(PlayerPrefs::GetInt("bestscoreTotal"), 50);
}

TEST_F(CoreDataTest, SongTypeFromStoreOrCatalogue) {
  MakeCore();
  EXPECT_EQ(CoreData::GetSongType("a.mp3", "LOCK"), SONGTYPE::LOCK);
  // An empty string counts as no stored state, just like a missing key.
  PlayerPrefs::SetString("a.mp3", "");
  EXPECT_EQ(CoreData::GetSongType("a.mp3", "VIDEO"), SONGTYPE::VIDEO);
  PlayerPrefs::SetString("a.mp3", "PUSH");
  // A valid stored state wins over the catalogue type.
  EXPECT_EQ(CoreData::GetSongType("a.mp3", "LOCK"), SONGTYPE::PUSH);
  PlayerPrefs::SetString("a.mp3", "open");  // corrupt: the catalogue type stands
  EXPECT_EQ(CoreData::GetSongType("a.mp3", "LOCK"), SONGTYPE::LOCK);
  // Neither the stored nor the catalogue text is a known type, so the song is hidden instead of
  // being offered by mistake.
  EXPECT_EQ(CoreData::GetSongType("a.mp3", "weird"), SONGTYPE::HIDE);
  EXPECT_EQ(PlayerPrefs::GetString("a.mp3"), "open") << "corrupt data is not repaired";
}

TEST_F(CoreDataTest, CurrentSongRulesAndSharedRecords) {
  CoreData* core = MakeCore();
  // Neither catalogue nor local songs exist, so callers have to expect a null result.
  EXPECT_EQ(core->GetCurrentSong(), nullptr);
  ItemPtr local = AddLocalSong("/sd/x.mp3");
  EXPECT_EQ(core->GetCurrentSong(), local) << "no catalogue OPEN song: the first local song";
  // Added ahead of o.mp3 but not OPEN, so the fallback has to pass over it.
  AddSong("v.mp3", "VIDEO");
  ItemPtr open = AddSong("o.mp3", "OPEN");
  PlayerPrefs::SetString("o.mp3", "LOCK");  // the catalogue field counts, not the stored state
  EXPECT_EQ(core->GetCurrentSong(), open);
  CoreData::SetCurrentSong("v.mp3");
  EXPECT_EQ(PlayerPrefs::GetString("current_song"), "v.mp3");
  ItemPtr current = core->GetCurrentSong();
  EXPECT_EQ(current, SongStore::songList.Find("v.mp3"));
  current->UpdateBPM(133, 0.2f);
  EXPECT_FLOAT_EQ(SongStore::songList.Find("v.mp3")->bmp, 133) << "the same record, not a copy";
  // The stored path is also looked up among the local songs, although the catalogue has an OPEN
  // one.
  CoreData::SetCurrentSong("/sd/x.mp3");
  EXPECT_EQ(core->GetCurrentSong(), local);
  // A path found in neither list falls back to the first catalogue song of type OPEN, ahead of the
  // local one.
  CoreData::SetCurrentSong("gone.mp3");
  EXPECT_EQ(core->GetCurrentSong(), open);
}

TEST_F(CoreDataTest, RandomSongIsTheNthLockedOne) {
  CoreData* core = MakeCore();
  AddSong("l1.mp3", "LOCK");
  AddSong("o.mp3", "OPEN");
  // l1.mp3 is the single locked song, and counting starts at the second, so no draw can succeed.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(core->GetRandomSong(), nullptr) << "fewer than 2 locked songs";
  PlayerPrefs::SetString("o.mp3", "LOCK");  // the effective type counts
  AddSong("l2.mp3", "LOCK");
  AddSong("l3.mp3", "LOCK");
  AddSong("l4.mp3", "LOCK");
  AddSong("l5.mp3", "LOCK");
  PlayerPrefs::SetString("l5.mp3", "OPEN");
  // Locked in order: l1, o, l2, l3, l4; n in 2..5 gives o, l2, l3 or l4.
  std::set<std::string> seen;
  // 200 draws over four possible results make it practically certain that each one appears. l1.mp3
  // must stay out, because n starts at 2.
  for (int i = 0; i < 200; ++i) {
    ItemPtr s = core->GetRandomSong();
    ASSERT_NE(s, nullptr);
    seen.insert(s->path);
  }
  EXPECT_EQ(seen, (std::set<std::string>{"o.mp3", "l2.mp3", "l3.mp3", "l4.mp3"}));
  // With 3 locked songs, n = 4 or 5 finds none.
  PlayerPrefs::SetString("l3.mp3", "OPEN");
  // That leaves l1, o and l2: n = 2 gives o, n = 3 gives l2, and 4 or 5 gives null. Both kinds of
  // result have to occur, hence the two bounds below.
  PlayerPrefs::SetString("l4.mp3", "OPEN");
  int none = 0;
  for (int i = 0; i < 200; ++i) none += core->GetRandomSong() == nullptr;
  EXPECT_GT(none, 0);
  EXPECT_LT(none, 200);
}

TEST_F(CoreDataTest, UnlockCountIsRecomputedWhileZero) {
  CoreData* core = MakeCore();
  AddSong("a.mp3", "LOCK");
  AddSong("b.mp3", "LOCK");
  AddSong("c.mp3", "VIDEO");
  AddSong("d.mp3", "LOCK");
  EXPECT_EQ(CoreData::SongUnlockCount(), 0);
  for (const char* s : {"a.mp3", "b.mp3", "c.mp3"}) PlayerPrefs::SetString(s, "OPEN");
  // The count was still 0, so it is taken again from the song states and stored. From then on an
  // unlock adds 1 to the stored value: 3 + 1 = 4.
  EXPECT_EQ(CoreData::SongUnlockCount(), 3);
  EXPECT_EQ(PlayerPrefs::GetInt("SongUnlockCount"), 3);
  core->SetOpenSong("d.mp3", 0, false);
  EXPECT_EQ(PlayerPrefs::GetInt("SongUnlockCount"), 4);
  EXPECT_EQ(PlayerPrefs::GetString("d.mp3"), "OPEN");
  // The state is checked before counting; otherwise a repeated call would raise the count and
  // shift the themes of later songs.
  core->SetOpenSong("d.mp3", 0, false);  // already OPEN: nothing
  EXPECT_EQ(PlayerPrefs::GetInt("SongUnlockCount"), 4);
}

TEST_F(CoreDataTest, ThemesOfUnlockedSongsComeInPairs) {
  // With the Christmas event off, the order holds the full set of eight themes.
  MakeRemoteCfg({{"Enable_NoelEvent", "0"}});
  CoreData* core = MakeCore();
  std::vector<int> order = core->GetThemeArray();
  ASSERT_EQ(Sorted(order), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
  std::vector<int> got;
  // The index is ((n - 1) % 16) / 2, so counts 1 to 4 give 0, 0, 1, 1. The default of -99 is no
  // theme id and would reveal a key that was not written.
  for (int n = 1; n <= 4; ++n) {
    PlayerPrefs::SetInt("SongUnlockCount", n);
    std::string id = "s" + std::to_string(n) + ".mp3";
    core->SetSelectedThemeBySong(id, false);
    got.push_back(PlayerPrefs::GetInt(id + "selected_theme", -99));
  }
  EXPECT_EQ(got, (std::vector<int>{order[0], order[0], order[1], order[1]}));
  EXPECT_EQ(core->GetThemeArray(), order) << "the order stays";
}

TEST_F(CoreDataTest, SongUnlockCountsBeforeChoosingTheTheme) {
  MakeRemoteCfg({{"Enable_NoelEvent", "0"}});
  CoreData* core = MakeCore();
  AddSong("open.mp3", "OPEN");
  for (int i = 1; i <= 3; ++i) AddSong("s" + std::to_string(i) + ".mp3", "LOCK");
  std::vector<int> order = core->GetThemeArray();
  // open.mp3 is the one unlocked song, so the three unlocks below bring the count to 2, 3 and 4.
  EXPECT_EQ(CoreData::SongUnlockCount(), 1);
  std::vector<int> got;
  for (int i = 1; i <= 3; ++i) {
    std::string id = "s" + std::to_string(i) + ".mp3";
    // SetOpenSong raises the count before it picks the theme. In the opposite order the counts
    // would be 1, 2, 3 and the indexes 0, 0, 1.
    core->SetOpenSong(id, 0, false);
    got.push_back(PlayerPrefs::GetInt(id + "selected_theme", -99));
  }
  EXPECT_EQ(PlayerPrefs::GetInt("SongUnlockCount"), 4);
  // Counts 2, 3, 4: indexes 0, 1, 1.
  EXPECT_EQ(got, (std::vector<int>{order[0], order[1], order[1]}));
}

TEST_F(CoreDataTest, ThemeIndexRuleForLocalAndLateUnlocks) {
  MakeRemoteCfg({{"Enable_NoelEvent", "0"}});
  CoreData* core = MakeCore();
  std::vector<int> order = core->GetThemeArray();
  PlayerPrefs::SetInt("SongUnlockCount", 7);  // index ((7 - 1) % 16) / 2 = 3
  core->SetSelectedThemeBySong("x.mp3", false);
  EXPECT_EQ(PlayerPrefs::GetInt("x.mp3selected_theme"), order[3]);
  // At the same count of 7, a local song gets a random entry from indexes 0 to 3, not the fixed
  // index 3. 100 draws are enough to see those four and no others.
  std::set<int> local;
  for (int i = 0; i < 100; ++i) {
    core->SetSelectedThemeBySong("/sd/y.mp3", true);
    local.insert(PlayerPrefs::GetInt("/sd/y.mp3selected_theme"));
  }
  EXPECT_EQ(local, (std::set<int>{order[0], order[1], order[2], order[3]}));
  PlayerPrefs::SetInt("SongUnlockCount", 17);  // beyond 2 x 8: any theme
  std::set<int> late;
  // With 300 draws over eight themes, a missing one would mean that the choice is still limited.
  for (int i = 0; i < 300; ++i) {
    core->SetSelectedThemeBySong("z.mp3", false);
    late.insert(PlayerPrefs::GetInt("z.mp3selected_theme"));
  }
  EXPECT_EQ(late.size(), 8u);
}

TEST_F(CoreDataTest, StoredThemeOrderOfAnotherLengthLastsOneCall) {
  MakeRemoteCfg({{"Enable_NoelEvent", "0"}});
  // Three entries where eight are expected. The text is readable, so the first call returns it as
  // loaded; the next call notices the length, shuffles a new order and stores it.
  PlayerPrefs::SetString("ThemeArray", "2,0,1");
  CoreData* core = MakeCore();
  EXPECT_EQ(core->GetThemeArray(), (std::vector<int>{2, 0, 1}));
  std::vector<int> second = core->GetThemeArray();
  EXPECT_EQ(Sorted(second), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
  std::string stored = PlayerPrefs::GetString("ThemeArray");
  // Builds the stored form: numbers joined by commas, with no spaces and no comma at either end.
  std::string expect;
  for (int t : second) expect += (expect.empty() ? "" : ",") + std::to_string(t);
  EXPECT_EQ(stored, expect);
  // Drops just the order held in memory. The stored text stays, so the next call returns the same
  // sequence and songs keep their themes.
  core->ClearThemeArray();
  EXPECT_EQ(core->GetThemeArray(), second) << "reloaded from the store";
}

TEST_F(CoreDataTest, CorruptThemeOrderIsReplaced) {
  MakeRemoteCfg({{"Enable_NoelEvent", "0"}});
  // One entry that is not a number discards the whole text on the first call, unlike the short but
  // readable order above.
  PlayerPrefs::SetString("ThemeArray", "3,x,1");
  CoreData* core = MakeCore();
  EXPECT_EQ(Sorted(core->GetThemeArray()), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST_F(CoreDataTest, ChristmasOrderLeavesThemeFourOutAndStaysStable) {
  MakeRemoteCfg({{"Enable_NoelEvent", "1"}, {"Noel_Songs", "jingle.mp3,snow.mp3"}});
  CoreData* core = MakeCore();
  std::vector<int> order = core->GetThemeArray();
  EXPECT_EQ(Sorted(order), (std::vector<int>{0, 1, 2, 3, 5, 6, 7}));
  // Seven entries are the right length during the event. Compared against eight, the order would
  // be shuffled anew on repeated calls.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(core->GetThemeArray(), order);
  AddSong("snow.mp3", "OPEN");
  // snow.mp3 is in the Christmas list and has no theme of its own (-1), so it gets theme 8, which
  // is not part of the shuffled order.
  EXPECT_EQ(CoreData::GetSelectedTheme("snow.mp3"), 8);
  AddSong("fixed.mp3", "OPEN", 2);
  PlayerPrefs::SetString("current_song", "");
  EXPECT_EQ(CoreData::GetSelectedTheme("fixed.mp3"), 2);
}

TEST_F(CoreDataTest, SelectedThemeRules) {
  // The event is off, yet the Christmas list still has an effect in the lookup below.
  MakeRemoteCfg({{"Enable_NoelEvent", "0"}, {"Noel_Songs", "jingle.mp3"}});
  CoreData* core = MakeCore();
  Configuration* cfg = MakeConfiguration();
  AddSong("fixed.mp3", "OPEN", 5);
  AddSong("free.mp3", "OPEN");
  AddSong("jingle.mp3", "OPEN", 3);
  std::vector<int> order = core->GetThemeArray();

  // The steps below follow the precedence: a forced theme first, then the catalogue theme, then
  // the Christmas list, and last the theme stored for the song. A value of -1 turns the forced
  // theme off.
  cfg->forceTheme = 6;
  EXPECT_EQ(CoreData::GetSelectedTheme("fixed.mp3"), 6);
  cfg->forceTheme = -1;
  EXPECT_EQ(CoreData::GetSelectedTheme("fixed.mp3"), 5);
  EXPECT_EQ(CoreData::GetSelectedTheme("jingle.mp3"), 3) << "the catalogue theme comes before Christmas";
  // gle.mp3 is no list entry but part of jingle.mp3. The list is searched as plain text, so a
  // short path can match by accident.
  EXPECT_EQ(CoreData::GetSelectedTheme("gle.mp3"), 8) << "any part of the Christmas list";

  // Absent: one theme of the order is drawn and stored.
  int drawn = CoreData::GetSelectedTheme("free.mp3");
  EXPECT_NE(std::find(order.begin(), order.end(), drawn), order.end());
  EXPECT_EQ(PlayerPrefs::GetInt("free.mp3selected_theme"), drawn);
  // A second call returns the same theme, so the draw happens once and the song doesn't change its
  // look.
  EXPECT_EQ(CoreData::GetSelectedTheme("free.mp3"), drawn);
  // Stored but not in the order: the first entry of the order.
  PlayerPrefs::SetInt("free.mp3selected_theme", 42);
  EXPECT_EQ(CoreData::GetSelectedTheme("free.mp3"), order[0]);
  // A local song's record theme is not consulted.
  AddLocalSong("fixed.mp3");
  PlayerPrefs::SetInt("fixed.mp3selected_theme", order[2]);
  EXPECT_EQ(CoreData::GetSelectedTheme("fixed.mp3"), order[2]);
}

TEST_F(CoreDataTest, ThemeUnlockAppendsOnce) {
  MakeCore();
  CoreData::SetOpenTheme(3, false);
  CoreData::SetOpenTheme(3, false);
  // Theme 0 is open from the start and must not be written to the list.
  CoreData::SetOpenTheme(0, false);
  EXPECT_EQ(PlayerPrefs::GetString("themes"), ",3,");
  EXPECT_TRUE(CoreData::IsOpenTheme(3));
  // The stored ",3," must not make theme 13 look open, the same comma rule as for balls.
  EXPECT_FALSE(CoreData::IsOpenTheme(13));
}

TEST_F(CoreDataTest, SecondInstanceDestroysItselfAndTheFirstSurvivesSceneLoads) {
  CoreData* first = MakeCore();
  CoreData* second = MakeCore();
  EXPECT_EQ(CoreData::instance, first);
  EXPECT_TRUE(second->gameObject()->IsDestroyed());
  EXPECT_TRUE(first->gameObject()->survivesSceneLoad());
  // Runs a frame after the duplicate was marked destroyed; its removal must not clear the pointer
  // to the first instance.
  Frames(1);
  EXPECT_EQ(CoreData::instance, first);
}

TEST_F(CoreDataTest, CatalogueReadyReevaluatesAchievements) {
  CoreData* core = MakeCore();
  for (int i = 0; i < 5; ++i) AddSong("s" + std::to_string(i) + ".mp3", "OPEN");
  // Raised before the first frame, as start-up does: still seen.
  SongStore::TriggerEvent();
  // Five OPEN songs reach the target of 5 and are the whole catalogue, but fall short of 10.
  EXPECT_EQ(PlayerPrefs::GetInt("achie_UNLOCK_SONG_5"), static_cast<int>(AchievementStatus::UNLOCK));
  EXPECT_EQ(PlayerPrefs::GetInt("achie_UNLOCK_SONG_10"), static_cast<int>(AchievementStatus::LOCK));
  EXPECT_EQ(PlayerPrefs::GetInt("achie_UNLOCK_SONG_ALL"), static_cast<int>(AchievementStatus::UNLOCK));
  EXPECT_TRUE(CoreData::CheckNewChallenge());
  Frames(1);
  // The event was already handled before the first frame, so start-up in that frame must not
  // subscribe a second time, or each catalogue load would be evaluated twice.
  EXPECT_EQ(SongStore::onSongListLoaded.Count(), 1u) << "subscribed once";
  // Destruction has to end the subscription too; otherwise a later catalogue load would call into
  // a destroyed component.
  engine::Destroy(core->gameObject());
  Frames(1);
  EXPECT_FALSE(SongStore::onSongListLoaded.HasSubscribers());
}

TEST_F(CoreDataTest, NewChallengeFollowsTheTunedTarget) {
  // The tuned number selects which song achievement is consulted: here UNLOCK_SONG_10, so the
  // state of UNLOCK_SONG_5 has no influence.
  MakeRemoteCfg({{"Unlock_NewChallenge", "10"}});
  CoreData* core = MakeCore();
  EXPECT_FALSE(CoreData::CheckNewChallenge());
  PlayerPrefs::SetInt("achie_UNLOCK_SONG_5", static_cast<int>(AchievementStatus::RECEIVED));
  EXPECT_FALSE(CoreData::CheckNewChallenge()) << "target 5 is not the new challenge when it is 10";
  // RECEIVED counts as reached, just as UNLOCK does in the test above; LOCK does not.
  PlayerPrefs::SetInt("achie_UNLOCK_SONG_10", static_cast<int>(AchievementStatus::RECEIVED));
  EXPECT_TRUE(CoreData::CheckNewChallenge());
  PlayerPrefs::SetInt("achie_UNLOCK_SONG_10", static_cast<int>(AchievementStatus::LOCK));
  EXPECT_FALSE(CoreData::CheckNewChallenge());
  // With an empty list there is no achievement with target 10 to find, and the answer is false.
  core->achievementList.clear();
  EXPECT_FALSE(CoreData::CheckNewChallenge());
}

}  // namespace

namespace {

TEST_F(CoreDataTest, BallGradientsComeFromTheBallLooks) {
  CoreData* core = MakeCore();
  std::vector<engine::Gradient> shipped = CoreData::LoadBallGradients();
  // The data may be absent, in which case the test is skipped instead of failing.
  if (shipped.empty()) GTEST_SKIP() << "no ball looks yet";
  EXPECT_GE(shipped.size(), 33u);
  EXPECT_EQ(core->ballGradient.size(), shipped.size()) << "an empty scene list is filled";
  EXPECT_GE(shipped[0].colorKeys.size(), 2u);
  EXPECT_FLOAT_EQ(shipped[0].alphaKeys.back().alpha, 0.0f) << "the tail fades out";
  // A list that already has entries is not overwritten. Five is well below the 33 or more shipped
  // ones, so a replaced list would show in the size.
  EXPECT_EQ(MakeCore(5)->ballGradient.size(), 5u) << "a scene's own list is kept (on the duplicate too)";
}

}  // namespace

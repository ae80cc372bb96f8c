/*
 * Checks settings, gift times, first-load setup and ad availability against the preference store,
 * mostly by writing keys directly and reading them back through Configuration, or the reverse. The
 * order of writes and calls matters: some tests store values before the component is made, others
 * change them afterwards and then call InitSettings or GameLoaded to see them picked up. Static
 * hooks stand in for ad timing, text lookup and the current run's stars, so no run is needed.
 */
#include <cstdlib>

#include "ProgressFixture.h"
#include "data/DateTime.h"
#include "platform/Input.h"

using engine::PlayerPrefs;

namespace {

using ConfigurationTest = ProgressTest;

// Nothing is stored beforehand, so these are the values used for absent keys; -1 means no daily
// gift number and no forced theme.
TEST_F(ConfigurationTest, FreshInstall) {
  Configuration* cfg = MakeConfiguration();
  cfg->InitSettings();
  EXPECT_TRUE(cfg->MusicIsOn());
  EXPECT_TRUE(cfg->SoundIsOn());
  EXPECT_TRUE(Configuration::IntroIsOn());
  EXPECT_EQ(Configuration::GetDailyGiftNumber(), -1);
  EXPECT_EQ(Configuration::GetLanguageID(), "");
  EXPECT_FALSE(Configuration::isTutorialAdOn());
  EXPECT_EQ(Configuration::GetDataVersion(), "4.0");
  EXPECT_EQ(Configuration::GetLanguageVersion(), "2.0");
  EXPECT_EQ(cfg->forceTheme, -1);
  EXPECT_EQ(cfg->totalThemes, 8);
  EXPECT_EQ(cfg->diamondsVideoBonus, 20);
  EXPECT_TRUE(Configuration::IsFreeAddSongOn());
}

// The keys are written before the component is made and the test never calls InitSettings, so
// creation itself has to load them. Music has no key and stays on.
TEST_F(ConfigurationTest, StoredSettingsHoldFromCreation) {
  PlayerPrefs::SetInt("sound", 0);
  PlayerPrefs::SetInt("ForceTheme", 2);
  Configuration* cfg = MakeConfiguration();
  EXPECT_FALSE(cfg->SoundIsOn());
  EXPECT_TRUE(cfg->MusicIsOn());
  EXPECT_EQ(Configuration::ForceTheme(), 2);
}

TEST_F(ConfigurationTest, SettingsPersistAndReload) {
  Configuration* cfg = MakeConfiguration();
  cfg->SetMusic(false);
  cfg->SetSoundOff();
  EXPECT_EQ(PlayerPrefs::GetInt("music"), 0);
  EXPECT_EQ(PlayerPrefs::GetInt("sound"), 0);
  EXPECT_FALSE(cfg->MusicIsOn());
  // These writes bypass the setters, so the component sees them only after InitSettings. Music
  // goes from off to on, while sound keeps the 0 that SetSoundOff stored.
  PlayerPrefs::SetInt("IsDebug", 1);
  PlayerPrefs::SetInt("isAutoPlay", 1);
  PlayerPrefs::SetInt("ForceTheme", 3);
  PlayerPrefs::SetInt("music", 1);
  cfg->InitSettings();
  EXPECT_TRUE(cfg->isDebug);
  EXPECT_TRUE(cfg->isAutoPlay);
  EXPECT_EQ(cfg->forceTheme, 3);
  EXPECT_TRUE(cfg->MusicIsOn());
  EXPECT_FALSE(cfg->SoundIsOn());
  Configuration::SetLanguageID("Vietnamese");
  EXPECT_EQ(PlayerPrefs::GetString("language_id"), "Vietnamese");
  Configuration::SetLanguageVersion("2.1");
  EXPECT_EQ(Configuration::GetLanguageVersion(), "2.1");
  Configuration::SetFreeAddSongOff();
  EXPECT_FALSE(Configuration::IsFreeAddSongOn());
}

TEST_F(ConfigurationTest, GiftTimesDefaultToOneDayAgo) {
  std::time_t now = DateTime::Now();
  // The 5 second tolerance covers the time between taking now and the getter's own clock reading.
  // A failed ASSERT leaves only this lambda, which is enough to keep *t from being read when
  // parsing failed.
  auto dayAgo = [&](const std::string& text) {
    auto t = DateTime::Parse(text);
    ASSERT_TRUE(t.has_value()) << text;
    EXPECT_NEAR(static_cast<double>(now - *t), 86400.0, 5.0) << text;
  };
  dayAgo(Configuration::GetGiftTime("hourlygift_time"));
  dayAgo(Configuration::GetDailyGiftDate());
  // A stored empty string counts as absent too, giving the same one-day-old default.
  PlayerPrefs::SetString("hourlygift_time", "");
  dayAgo(Configuration::GetGiftTime("hourlygift_time"));
  PlayerPrefs::SetString("hourlygift_time", "12/23/2026 2:05:00 PM");  // not ours: reads as absent
  dayAgo(Configuration::GetGiftTime("hourlygift_time"));
  Configuration::SetGiftTime("hourlygift_time", "2026-12-23T14:05:00");
  EXPECT_EQ(Configuration::GetGiftTime("hourlygift_time"), "2026-12-23T14:05:00");
  Configuration::SetDailyGift(2, "2026-12-20T08:00:00");
  EXPECT_EQ(Configuration::GetDailyGiftNumber(), 2);
  EXPECT_EQ(Configuration::GetDailyGiftDate(), "2026-12-20T08:00:00");
}

TEST(DateTime, FormatAndParse) {
  // A zone with summer time is fixed so that the round trip below crosses a clock change wherever
  // the test runs.
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  std::tm tm{};
  tm.tm_year = 2026 - 1900;
  tm.tm_mon = 11;
  tm.tm_mday = 23;
  tm.tm_hour = 14;
  tm.tm_min = 5;
  // -1 lets mktime work out whether summer time applies; tm_mon counts from 0, so 11 is December.
  tm.tm_isdst = -1;
  std::time_t t = std::mktime(&tm);
  EXPECT_EQ(DateTime::Format(t), "2026-12-23T14:05:00");
  EXPECT_EQ(DateTime::Parse("2026-12-23T14:05:00"), t);
  // 200 days after 23 December 2026 is 11 July 2027, when Berlin is an hour further ahead of UTC,
  // so Parse must apply the offset of the parsed date.
  EXPECT_EQ(DateTime::Parse(DateTime::Format(t + 3600 * 24 * 200)), t + 3600 * 24 * 200) << "across summer time";
  // The parser must reject impossible dates instead of normalising them, as mktime would turn 30
  // February into 2 March, and must accept no other layout, not even a trailing Z.
  for (const char* bad : {"", "2026-12-23", "2026-12-23 14:05:00", "2026-02-30T10:00:00", "2026-13-01T00:00:00",
                          "2026-12-23T24:00:00", "2026-12-23T14:05:00Z", "abcd-12-23T14:05:00", "2026-1-23T14:05:00"})
    EXPECT_FALSE(DateTime::Parse(bad).has_value()) << bad;
  EXPECT_TRUE(DateTime::Parse("2024-02-29T23:59:59").has_value());
  // TZ is process-wide, so it is removed here; the checks above use EXPECT, which does not return
  // early, so this is reached even when one fails.
  unsetenv("TZ");
  tzset();
}

TEST_F(ConfigurationTest, FirstGameLoadSetsUpTheProfile) {
  MakeRemoteCfg({{"Diamond_Init", "15"}, {"Default_BallID", "2"}});
  CoreData* core = MakeCore();
  Configuration* cfg = MakeConfiguration();
  int adsTime = -1;
  // Both hooks capture locals by reference, so they are valid only while this test runs.
  Configuration::setNextAdsTime = [&](int t) { adsTime = t; };
  std::vector<std::string> looked;
  Configuration::localize = [&](const std::string& k) {
    looked.push_back(k);
    return k;
  };
  cfg->GameLoaded(true);
  EXPECT_TRUE(cfg->gameloaded);
  EXPECT_EQ(adsTime, 0);
  EXPECT_FALSE(Configuration::IntroIsOn());
  EXPECT_EQ(core->GetDiamonds(), 15);
  EXPECT_EQ(PlayerPrefs::GetInt("diamonds"), 15) << "the ball is free";
  EXPECT_TRUE(CoreData::IsOpenBall(2));
  EXPECT_EQ(CoreData::GetSelectedBall(), 2);
  EXPECT_EQ(PlayerPrefs::GetInt("SetupNotification"), 1);
  // The lookups, in this order, show that the notification texts were requested during the load;
  // the list is then cleared to detect a second request.
  EXPECT_EQ(looked, (std::vector<std::string>{"PUSH_1", "PUSH_2", "PUSH_3"}));
  looked.clear();
  Configuration::ScheduleNotification();
  EXPECT_TRUE(looked.empty()) << "a later call does nothing";

  // 99 differs from the initial 15, so a later load that granted the starting diamonds again would
  // show.
  core->SetDiamonds(99);
  cfg->GameLoaded(false);
  EXPECT_EQ(adsTime, 1);
  EXPECT_EQ(core->GetDiamonds(), 99);
}

TEST_F(ConfigurationTest, DebugLoadEndsWith2000Diamonds) {
  MakeRemoteCfg();
  CoreData* core = MakeCore();
  Configuration* cfg = MakeConfiguration();
  // The flag is set after the component exists, so GameLoaded has to pick it up itself.
  PlayerPrefs::SetInt("IsDebug", 1);
  cfg->GameLoaded(true);
  EXPECT_EQ(core->GetDiamonds(), 2000);
  core->SetDiamonds(5);
  cfg->GameLoaded(false);
  EXPECT_EQ(core->GetDiamonds(), 2000);
}

TEST_F(ConfigurationTest, InterstitialAvailability) {
  MakeRemoteCfg({{"Ad_Enable_TutorialAd", "0"}, {"Tutorial_AdsStar", "2"}});
  MakeCore();
  AddSong("a.mp3", "OPEN");
  AddSong("b.mp3", "LOCK");
  AddSong("c.mp3", "LOCK");
  EXPECT_FALSE(Configuration::isAdAvailable()) << "no run controller";
  // The hook reads stars by reference, so each assignment below changes the run's result without
  // setting the hook again. With Tutorial_AdsStar at 2, one star is too few and two are enough.
  std::optional<int> stars = 1;
  Configuration::currentRunStars = [&] { return stars; };
  EXPECT_FALSE(Configuration::isAdAvailable());
  stars = 2;
  EXPECT_TRUE(Configuration::isAdAvailable());
  // Zero stars rules out the star condition, leaving the tutorial flag as the reason for the true
  // result; that flag is then cleared so the unlock count is tested alone.
  stars = 0;
  Configuration::SetTutorialAdOn();
  EXPECT_TRUE(Configuration::isAdAvailable());
  PlayerPrefs::SetInt("TutorialAd", 0);
  PlayerPrefs::SetInt("SongUnlockCount", 3);
  EXPECT_TRUE(Configuration::isAdAvailable());
}

TEST_F(ConfigurationTest, InterstitialAlwaysWhenTheTutorialAdIsOn) {
  // No songs, core or star hook are set up: the remote switch is sufficient by itself.
  MakeRemoteCfg({{"Ad_Enable_TutorialAd", "1"}});
  EXPECT_TRUE(Configuration::isAdAvailable());
}

TEST_F(ConfigurationTest, SecondInstanceDestroysItself) {
  Configuration* a = MakeConfiguration();
  Configuration* b = MakeConfiguration();
  EXPECT_EQ(Configuration::instance, a);
  // b is still read after its object was marked destroyed, so this relies on the object staying in
  // memory for now.
  EXPECT_TRUE(b->gameObject()->IsDestroyed());
  EXPECT_TRUE(a->gameObject()->survivesSceneLoad());
}

}  // namespace

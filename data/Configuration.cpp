/*
 * Loads the player's settings from the preference store into an in-memory copy, and reads or
 * writes the launch, gift and ad flags directly. Awake fills the copy in the surviving instance;
 * GameLoaded fills it again and then does the first-launch setup. The music, sound and vibration
 * setters write both store and copy so that the two agree, while the static getters and setters
 * here need no instance. Links to higher parts are optional hooks, tested before use.
 */
#include "data/Configuration.h"

#include "data/CoreData.h"
#include "data/DateTime.h"
#include "data/PrefKeys.h"
#include "data/RemoteCfg.h"
#include "platform/Context.h"
#include "platform/Engine.h"
#include "platform/Prefs.h"
#include "platform/Singleton.h"

using engine::PlayerPrefs;

// The hooks are static and outlive any one instance, so a reset has to clear them along with the
// instance pointer.
static engine::ResetHook reset{"Configuration", [] {
  Configuration::instance = nullptr;
  Configuration::setNextAdsTime = nullptr;
  Configuration::currentRunStars = nullptr;
  Configuration::localize = nullptr;
}};

namespace {

// A stored date-time text that does not parse reads as absent.
std::string StoredDateOrDayBefore(const std::string& key) {
  // The fallback is computed anew on each call and not stored, so a missing date keeps reading as
  // one day ago until a valid one is written.
  std::string text = PlayerPrefs::GetString(key, "");
  if (!text.empty() && DateTime::Parse(text)) return text;
  return DateTime::DayBeforeNow();
}
}  // namespace

void Configuration::Awake() {
  if (!engine::KeepSingleton(instance, this)) return;
  // The stored settings hold from the start (the loading screen already plays sounds);
  // GameLoaded reloads them.
  InitSettings();
}

void Configuration::OnDestroy() {
  engine::ReleaseSingleton(instance, this);
}

void Configuration::InitSettings() {
  // A flag is on only when the stored number is exactly 1. The second argument decides for a
  // missing key: debug and autoplay start off, music, sound and vibration start on.
  isDebug = PlayerPrefs::GetInt(prefkeys::IsDebug, 0) == 1;
  isAutoPlay = PlayerPrefs::GetInt(prefkeys::IsAutoPlay, 0) == 1;
  musicIsOn = PlayerPrefs::GetInt(prefkeys::Music, 1) == 1;
  soundIsOn = PlayerPrefs::GetInt(prefkeys::Sound, 1) == 1;
  vibrationIsOn = PlayerPrefs::GetInt(prefkeys::Vibration, 1) == 1;
  forceTheme = PlayerPrefs::GetInt(prefkeys::ForceTheme, -1);
  diamondsVideoBonus = RemoteCfg::GetInt(RemoteCfg::Key::Diamond_Video_1st);
  // The 60 frames per second target is the main loop's cap (app/), not a setting here.
}

void Configuration::GameLoaded(bool isFirstGame) {
  gameloaded = true;
  InitSettings();
  if (setNextAdsTime) setNextAdsTime(isFirstGame ? 0 : 1);
  if (isFirstGame) {
    SetIntroOff();
    ScheduleNotification();
    const int init = RemoteCfg::GetInt(RemoteCfg::Key::Diamond_Init);
    // Going through the instance keeps its cached balance in line with the store; the bare key is
    // written only when there is no instance.
    if (CoreData::instance) CoreData::instance->SetDiamonds(init);
    else PlayerPrefs::SetInt(prefkeys::Diamonds, init);
    CoreData::SetOpenBall(RemoteCfg::GetInt(RemoteCfg::Key::Default_BallID), -1, false);
  }
  // Runs after the first-launch grant, so in debug mode 2000 replaces the initial amount, and on
  // later launches the saved balance.
  if (isDebug) {
    if (CoreData::instance) CoreData::instance->SetDiamonds(2000);
    else PlayerPrefs::SetInt(prefkeys::Diamonds, 2000);
  }
}

void Configuration::SetVibration(bool on) {
  PlayerPrefs::SetInt(prefkeys::Vibration, on ? 1 : 0);
  vibrationIsOn = on;
}

void Configuration::SetMusicOn() {
  PlayerPrefs::SetInt(prefkeys::Music, 1);
  musicIsOn = true;
}
void Configuration::SetMusicOff() {
  PlayerPrefs::SetInt(prefkeys::Music, 0);
  musicIsOn = false;
}
void Configuration::SetSoundOn() {
  PlayerPrefs::SetInt(prefkeys::Sound, 1);
  soundIsOn = true;
}
void Configuration::SetSoundOff() {
  PlayerPrefs::SetInt(prefkeys::Sound, 0);
  soundIsOn = false;
}

bool Configuration::IntroIsOn() { return PlayerPrefs::GetInt(prefkeys::Intro, 1) == 1; }
void Configuration::SetIntroOff() { PlayerPrefs::SetInt(prefkeys::Intro, 0); }
std::string Configuration::GetLanguageID() { return PlayerPrefs::GetString(prefkeys::LanguageID, ""); }
void Configuration::SetLanguageID(const std::string& id) { PlayerPrefs::SetString(prefkeys::LanguageID, id); }

int Configuration::GetDailyGiftNumber() { return PlayerPrefs::GetInt(prefkeys::DailyGiftNumber, -1); }
std::string Configuration::GetDailyGiftDate() { return StoredDateOrDayBefore(prefkeys::DailyGiftDate); }
// Number and date are written as a pair; before the first write they read as -1 and one day ago.
void Configuration::SetDailyGift(int number, const std::string& date) {
  PlayerPrefs::SetInt(prefkeys::DailyGiftNumber, number);
  PlayerPrefs::SetString(prefkeys::DailyGiftDate, date);
}
std::string Configuration::GetGiftTime(const std::string& key) { return StoredDateOrDayBefore(key); }
void Configuration::SetGiftTime(const std::string& key, const std::string& date) {
  PlayerPrefs::SetString(key, date);
}

std::string Configuration::GetDataVersion() {
  return PlayerPrefs::GetString(prefkeys::DataVersion, RemoteCfg::DataVersion_Local);
}
std::string Configuration::GetLanguageVersion() {
  return PlayerPrefs::GetString(prefkeys::LanguageVersion, RemoteCfg::LanguageVersion_Local);
}
void Configuration::SetLanguageVersion(const std::string& version) {
  PlayerPrefs::SetString(prefkeys::LanguageVersion, version);
}

bool Configuration::isTutorialAdOn() { return PlayerPrefs::GetInt(prefkeys::TutorialAd, 0) == 1; }
void Configuration::SetTutorialAdOn() { PlayerPrefs::SetInt(prefkeys::TutorialAd, 1); }

// The first condition that holds decides. With the tuning switch off, three unlocked songs are
// enough but two are not; next comes the tutorial flag, and last the current run's stars against
// the tuning threshold. Without a hook or a current run the answer is false.
bool Configuration::isAdAvailable() {
  if (RemoteCfg::GetBool(RemoteCfg::Key::Ad_Enable_TutorialAd)) return true;
  if (CoreData::SongUnlockCount() > 2) return true;
  if (isTutorialAdOn()) return true;
  if (currentRunStars)
    if (std::optional<int> stars = currentRunStars())
      return *stars >= RemoteCfg::GetInt(RemoteCfg::Key::Tutorial_AdsStar);
  return false;
}

void Configuration::ScheduleNotification() {
  // The stored flag limits the lookup to one pass; it is set even when no localize hook is
  // connected.
  if (PlayerPrefs::GetInt(prefkeys::SetupNotification, 0) != 0) return;
  // The texts a local notification would carry; no notification is scheduled.
  if (localize)
    for (const char* key : {"PUSH_1", "PUSH_2", "PUSH_3"}) (void)localize(key);
  PlayerPrefs::SetInt(prefkeys::SetupNotification, 1);
}

bool Configuration::IsFreeAddSongOn() { return PlayerPrefs::GetInt(prefkeys::FreeAddSong, 1) == 1; }
void Configuration::SetFreeAddSongOff() { PlayerPrefs::SetInt(prefkeys::FreeAddSong, 0); }

#include "data/Configuration.h"

#include "data/CoreData.h"
#include "data/DateTime.h"
#include "data/RemoteCfg.h"
#include "platform/Context.h"
#include "platform/Engine.h"
#include "platform/Input.h"
#include "platform/Prefs.h"
#include "platform/Singleton.h"

using engine::PlayerPrefs;

static engine::ResetHook reset{"Configuration", [] {
  Configuration::instance = nullptr;
  Configuration::onBackKey = nullptr;
  Configuration::setNextAdsTime = nullptr;
  Configuration::currentRunStars = nullptr;
  Configuration::localize = nullptr;
}};

namespace {
const std::string kMusic = "music";
const std::string kSound = "sound";
const std::string kLanguageID = "language_id";
const std::string kIntro = "intro";
const std::string kSetupNotification = "SetupNotification";
const std::string kDailyGiftNumber = "dailygift_number";
const std::string kDailyGiftDate = "dailygift_date";
const std::string kDataVersion = "data_version";
const std::string kLanguageVersion = "language_version";
const std::string kTutorialAd = "TutorialAd";
const std::string kIsDebug = "IsDebug";
const std::string kIsAutoPlay = "isAutoPlay";
const std::string kForceTheme = "ForceTheme";
const std::string kFreeAddSong = "FreeAddSong";

// A stored date-time text that does not parse reads as absent.
std::string StoredDateOrDayBefore(const std::string& key) {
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

void Configuration::Update() {
  if (instance != this || !engine::Input::GetBackKeyUp()) return;
  engine::Time::SetTimeScale(1);
  if (onBackKey) onBackKey();
}

void Configuration::InitSettings() {
  isDebug = PlayerPrefs::GetInt(kIsDebug, 0) == 1;
  isAutoPlay = PlayerPrefs::GetInt(kIsAutoPlay, 0) == 1;
  musicIsOn = PlayerPrefs::GetInt(kMusic, 1) == 1;
  soundIsOn = PlayerPrefs::GetInt(kSound, 1) == 1;
  forceTheme = PlayerPrefs::GetInt(kForceTheme, -1);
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
    if (CoreData::instance) CoreData::instance->SetDiamonds(init);
    else PlayerPrefs::SetInt("diamonds", init);
    CoreData::SetOpenBall(RemoteCfg::GetInt(RemoteCfg::Key::Default_BallID), -1, false);
  }
  if (isDebug) {
    if (CoreData::instance) CoreData::instance->SetDiamonds(2000);
    else PlayerPrefs::SetInt("diamonds", 2000);
  }
}

void Configuration::SetMusicOn() {
  PlayerPrefs::SetInt(kMusic, 1);
  musicIsOn = true;
}
void Configuration::SetMusicOff() {
  PlayerPrefs::SetInt(kMusic, 0);
  musicIsOn = false;
}
void Configuration::SetSoundOn() {
  PlayerPrefs::SetInt(kSound, 1);
  soundIsOn = true;
}
void Configuration::SetSoundOff() {
  PlayerPrefs::SetInt(kSound, 0);
  soundIsOn = false;
}

bool Configuration::IntroIsOn() { return PlayerPrefs::GetInt(kIntro, 1) == 1; }
void Configuration::SetIntroOff() { PlayerPrefs::SetInt(kIntro, 0); }
std::string Configuration::GetLanguageID() { return PlayerPrefs::GetString(kLanguageID, ""); }
void Configuration::SetLanguageID(const std::string& id) { PlayerPrefs::SetString(kLanguageID, id); }

int Configuration::GetDailyGiftNumber() { return PlayerPrefs::GetInt(kDailyGiftNumber, -1); }
std::string Configuration::GetDailyGiftDate() { return StoredDateOrDayBefore(kDailyGiftDate); }
void Configuration::SetDailyGift(int number, const std::string& date) {
  PlayerPrefs::SetInt(kDailyGiftNumber, number);
  PlayerPrefs::SetString(kDailyGiftDate, date);
}
std::string Configuration::GetGiftTime(const std::string& key) { return StoredDateOrDayBefore(key); }
void Configuration::SetGiftTime(const std::string& key, const std::string& date) {
  PlayerPrefs::SetString(key, date);
}

std::string Configuration::GetDataVersion() {
  return PlayerPrefs::GetString(kDataVersion, RemoteCfg::DataVersion_Local);
}
std::string Configuration::GetLanguageVersion() {
  return PlayerPrefs::GetString(kLanguageVersion, RemoteCfg::LanguageVersion_Local);
}
void Configuration::SetLanguageVersion(const std::string& version) {
  PlayerPrefs::SetString(kLanguageVersion, version);
}

bool Configuration::isTutorialAdOn() { return PlayerPrefs::GetInt(kTutorialAd, 0) == 1; }
void Configuration::SetTutorialAdOn() { PlayerPrefs::SetInt(kTutorialAd, 1); }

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
  if (PlayerPrefs::GetInt(kSetupNotification, 0) != 0) return;
  // The texts a local notification would carry; no notification is scheduled.
  if (localize)
    for (const char* key : {"PUSH_1", "PUSH_2", "PUSH_3"}) (void)localize(key);
  PlayerPrefs::SetInt(kSetupNotification, 1);
}

bool Configuration::IsFreeAddSongOn() { return PlayerPrefs::GetInt(kFreeAddSong, 1) == 1; }
void Configuration::SetFreeAddSongOff() { PlayerPrefs::SetInt(kFreeAddSong, 0); }

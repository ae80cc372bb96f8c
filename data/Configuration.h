// The player's settings (music, sound effects, language) and the app flags that steer
// the first launch, the tutorial, ad availability and the gift timers. A persistent
// singleton; most values live in the preference store.
//
// Parts above data/ (ads, the run controller, localization, the menus) are reached
// through the hooks at the end of the class; each says who sets it.
#pragma once
#include <functional>
#include <optional>
#include <string>

#include "platform/Object.h"
#include "platform/render/Gradient.h"

class Configuration : public engine::Component {
 public:
  static inline Configuration* instance = nullptr;

  int forceTheme = -1;   // theme forced for every song; -1 = none
  int totalThemes = 8;   // theme ids 0 to totalThemes - 1
  bool musicIsOn = true;
  bool vibrationIsOn = true;
  bool soundIsOn = true;
  bool gameloaded = false;
  bool showFacebookLogin = true;
  bool isTutorial = false;
  int diamondsVideoBonus = 0;
  // The shared easing curve: 0 to 1 with flat ends.
  engine::AnimationCurve defaultCurve{{{0, 0, 0, 0}, {1, 1, 0, 0}}};
  bool isDebug = false;
  bool isAutoPlay = false;

  // What a missing instance reads as (tests and tools run without one).
  static int ForceTheme() { return instance ? instance->forceTheme : -1; }
  static int TotalThemes() { return instance ? instance->totalThemes : 8; }

  void Awake() override;
  void OnDestroy() override;

  // (Re)loads the in-memory settings from the store and the tuning table.
  void InitSettings();
  // Called once by the loading screen when it hands over to the game.
  void GameLoaded(bool isFirstGame);

  bool MusicIsOn() const { return musicIsOn; }
  bool SoundIsOn() const { return soundIsOn; }
  void SetMusic(bool on) { on ? SetMusicOn() : SetMusicOff(); }
  void SetMusicOn();
  void SetMusicOff();
  void SetSound(bool on) { on ? SetSoundOn() : SetSoundOff(); }
  bool VibrationIsOn() const { return vibrationIsOn; }
  void SetVibration(bool on);
  void SetSoundOn();
  void SetSoundOff();

  static bool IntroIsOn();
  static void SetIntroOff();
  static std::string GetLanguageID();
  static void SetLanguageID(const std::string& id);

  static int GetDailyGiftNumber();
  // The stored date-time text, or the text of one day before now when it is absent,
  // empty or does not parse.
  static std::string GetDailyGiftDate();
  static void SetDailyGift(int number, const std::string& date);
  static std::string GetGiftTime(const std::string& key);
  static void SetGiftTime(const std::string& key, const std::string& date);

  static std::string GetDataVersion();
  static std::string GetLanguageVersion();
  static void SetLanguageVersion(const std::string& version);

  static bool isTutorialAdOn();
  static void SetTutorialAdOn();
  // Whether an end-of-run interstitial may be shown.
  static bool isAdAvailable();
  // Looks up the notification texts once and marks "SetupNotification"; schedules nothing.
  static void ScheduleNotification();

  // The one free song import.
  static bool IsFreeAddSongOn();
  static void SetFreeAddSongOff();

  // --- hooks to the parts above ---
  // AdsManager::SetNextAdsTime (ads).
  static inline std::function<void(int)> setNextAdsTime;
  // The stars of the current run when a run controller exists (core).
  static inline std::function<std::optional<int>()> currentRunStars;
  // LocalizationManager::GetLocalizedValue (frontend).
  static inline std::function<std::string(const std::string&)> localize;
};

// The settings tab (sound and music switches, the language row, the rate row, the version)
// and the language choice popup.
#pragma once
#include <string>

#include "frontend/PopupUI.h"
#include "platform/Event.h"
#include "platform/Object.h"

namespace engine {
class Image;
class Text;
}  // namespace engine
class LocalizedText;

class SettingList : public engine::Component {
 public:
  static inline SettingList* instance = nullptr;
  static constexpr const char* kVersion = "1.0.0";
  // A switch: enabled image when on; its child "Off" shows when off; its child "Text"
  // (a LocalizedText) reads "ON" or "OFF".
  engine::Image* sound = nullptr;
  engine::Image* music = nullptr;
  engine::Text* langText = nullptr;
  engine::Text* versionText = nullptr;
  engine::Image* vibration = nullptr;  // its switch
  engine::Event<>::Id handler = 0;

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

  void SoundToggle();
  void MusicToggle();
  // Button sound; the vibration on a fall is switched.
  void VibrationToggle();
  // langText: the chosen language's own name (the device's language when none is chosen).
  void LanguageHasChanged();
  void RateUs();
  void ShowLanguageSelection();
  // Button sound; the "Credit" popup.
  void ShowCredit();
  // Hides the settings and shows the home tab.
  void Close();
  // Draws a switch as on or off.
  static void DisplaySwitch(engine::Image* image, bool on);

 private:
  bool subscribed_ = false;
};

// One row per language of the table (children of langContainer named like the table's
// headers, each with a "LangText" text and a button); the chosen one is highlighted.
class LanguageSelection : public PopupUI {
 public:
  static inline LanguageSelection* instance = nullptr;
  engine::GameObject* langContainer = nullptr;
  engine::GameObject* langActive = nullptr;  // the highlight, moved under the chosen row
  int selectedId = -1;                        // index into the table's language list

  void Awake() override;
  void Start() override;
  void OnDestroy() override;
  // The player picked the language at index i of LocalizationManager::supportedList.
  void LanguageClick(int i);

 private:
  engine::GameObject* ItemAt(int i) const;
  void ActiveItem(engine::GameObject* item);
  static void DeactiveItem(engine::GameObject* item);
};

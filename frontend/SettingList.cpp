/*
 * Runs the settings tab and the language popup. The switches flip a value in Configuration and are
 * redrawn from what it then reports. Picking a language stores its id, reloads the dictionary and
 * moves the highlight; the tab redraws its own language row through a handler registered with
 * LocalizationManager. Both classes publish themselves as an instance in Awake, which also keeps a
 * second popup from opening.
 */
#include "frontend/SettingList.h"

#include <algorithm>
#include <cctype>

#include "audio/GroundMusic.h"
#include "audio/SoundManager.h"
#include "catalogue/RemoteFilesData.h"
#include "data/Configuration.h"
#include "frontend/HomeManager.h"
#include "frontend/HomePopups.h"
#include "frontend/LocalizationManager.h"
#include "frontend/LocalizedText.h"
#include "frontend/Util.h"
#include "platform/Context.h"
#include "platform/Engine.h"
#include "platform/ui/Button.h"
#include "platform/ui/Graphic.h"

static engine::ResetHook reset{"SettingList", [] {
  SettingList::instance = nullptr;
  LanguageSelection::instance = nullptr;
}};

namespace {

std::string Localized(const std::string& key) {
  return LocalizationManager::instance ? LocalizationManager::instance->GetLocalizedValue(key) : key;
}

std::string Upper(std::string s) {
  // std::toupper is undefined for negative values, so bytes above 0x7F pass through unsigned char
  // first.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

engine::Text* ChildText(engine::GameObject* g, const char* name) {
  engine::Transform* t = g ? g->transform().Find(name) : nullptr;
  return t ? t->gameObject()->GetComponent<engine::Text>() : nullptr;
}

}  // namespace

void SettingList::Awake() { instance = this; }

void SettingList::OnDestroy() {
  // The handler captures this, so it has to be removed before the tab is gone.
  if (subscribed_ && LocalizationManager::instance) LocalizationManager::instance->remove_OnLanguageChange(handler);
  subscribed_ = false;
  // An instance that has since taken over the pointer is left in place.
  if (instance == this) instance = nullptr;
}

void SettingList::Start() {
  Configuration* c = Configuration::instance;
  // Without a Configuration the switches are drawn as on.
  DisplaySwitch(sound, c ? c->SoundIsOn() : true);
  DisplaySwitch(music, c ? c->MusicIsOn() : true);
  DisplaySwitch(vibration, c ? c->VibrationIsOn() : true);
  if (LocalizationManager::instance) {
    handler = LocalizationManager::instance->add_OnLanguageChange([this] { LanguageHasChanged(); });
    subscribed_ = true;
  }
  // The handler covers later changes; this call fills the row the first time.
  LanguageHasChanged();
  if (versionText) versionText->text = std::string("V") + kVersion;
}

void SettingList::DisplaySwitch(engine::Image* image, bool on) {
  if (!image) return;
  image->SetEnabled(on);
  if (engine::Transform* off = image->transform().Find("Off")) off->gameObject()->SetActive(!on);
  if (engine::Transform* t = image->transform().Find("Text")) {
    const char* key = on ? "ON" : "OFF";
    if (auto* lt = t->gameObject()->GetComponent<LocalizedText>()) lt->key = key;
    // The text is set directly as well as the key, so the label is right at once.
    if (auto* text = t->gameObject()->GetComponent<engine::Text>()) text->text = Localized(key);
  }
}

void SettingList::SoundToggle() {
  SoundManager::PlayGameButton();
  Configuration* c = Configuration::instance;
  if (!c) return;
  c->SetSound(!c->SoundIsOn());
  DisplaySwitch(sound, c->SoundIsOn());
}

void SettingList::MusicToggle() {
  SoundManager::PlayGameButton();
  Configuration* c = Configuration::instance;
  if (!c) return;
  c->SetMusic(!c->MusicIsOn());
  // The background music follows the switch at once, but only where a home screen supplies it.
  if (GroundMusic* m = HomeManager::instance ? HomeManager::instance->groundMusic : nullptr) {
    if (c->MusicIsOn()) m->PlayMusic();
    else m->StopMusic(false);
  }
  DisplaySwitch(music, c->MusicIsOn());
}

void SettingList::VibrationToggle() {
  SoundManager::PlayGameButton();
  Configuration* c = Configuration::instance;
  if (!c) return;
  c->SetVibration(!c->VibrationIsOn());
  DisplaySwitch(vibration, c->VibrationIsOn());
}

void SettingList::LanguageHasChanged() {
  if (!langText) return;
  std::string id = Configuration::GetLanguageID();
  // The player's choice comes first, the device language second, the loaded language last.
  if (id.empty()) id = LocalizationManager::DeviceLanguage();
  // A device language the table lacks shows as the language the texts are in.
  LocalizationManager* m = LocalizationManager::instance;
  // If nothing is chosen, the device says "sv", the table lacks it and "en" is loaded, id becomes
  // "en" and the key looked up is "EN".
  if (m && !m->loadedLanguage.empty() &&
      std::find(m->supportedList.begin(), m->supportedList.end(), id) == m->supportedList.end())
    id = m->loadedLanguage;
  langText->text = Localized(Upper(id));
}

void SettingList::RateUs() { Util::RateUs(); }

void SettingList::ShowLanguageSelection() {
  SoundManager::PlayGameButton();
  if (!LanguageSelection::instance) Util::ShowPopUp("LanguageSelection");
}

void SettingList::ShowCredit() {
  SoundManager::PlayGameButton();
  if (!Credit::instance) Util::ShowPopUp("Credit");
}

void SettingList::Close() {
  if (HomeManager::instance) HomeManager::instance->ChangeContentTo(0);
  else gameObject()->SetActive(false);
}

void LanguageSelection::Awake() { instance = this; }

void LanguageSelection::OnDestroy() {
  if (instance == this) instance = nullptr;
}

engine::GameObject* LanguageSelection::ItemAt(int i) const {
  LocalizationManager* m = LocalizationManager::instance;
  // Valid rows run from 1 to size - 1. The -1 that selectedId holds before a selection is refused
  // here, so callers can pass it unchecked.
  if (!m || !langContainer || i < 1 || i >= static_cast<int>(m->supportedList.size())) return nullptr;
  engine::Transform* t = langContainer->transform().Find(m->supportedList[static_cast<std::size_t>(i)]);
  return t ? t->gameObject() : nullptr;
}

void LanguageSelection::Start() {
  LocalizationManager* m = LocalizationManager::instance;
  if (!m) return;
  std::string current = Configuration::GetLanguageID();
  if (current.empty()) current = LocalizationManager::DeviceLanguage();
  for (int i = 1; i < static_cast<int>(m->supportedList.size()); ++i) {
    engine::GameObject* item = ItemAt(i);
    if (!item) continue;
    // The index is captured by value, so each button keeps reporting its own row.
    if (auto* b = item->GetComponent<engine::Button>()) b->onClick.Add([this, i] { LanguageClick(i); });
    // Row names must equal the table's ids exactly; with no match nothing is highlighted and
    // selectedId stays -1.
    if (item->name == current) {
      ActiveItem(item);
      selectedId = i;
    } else {
      DeactiveItem(item);
    }
  }
}

void LanguageSelection::ActiveItem(engine::GameObject* item) {
  if (engine::Text* t = ChildText(item, "LangText")) t->color = engine::Color(1, 1, 1, 1);
  if (langActive) {
    // One highlight object serves the whole list: it is moved into the chosen row and put first
    // among its children, ahead of the row's text.
    langActive->transform().SetParent(&item->transform(), false);
    langActive->transform().SetAsFirstSibling();
    langActive->SetActive(true);
  }
}

void LanguageSelection::DeactiveItem(engine::GameObject* item) {
  if (engine::Text* t = ChildText(item, "LangText")) t->color = engine::Color(0.2f, 0.2f, 0.2f, 1);
}

void LanguageSelection::LanguageClick(int i) {
  SoundManager::PlayGameButton();
  LocalizationManager* m = LocalizationManager::instance;
  // Picking the current language again plays the sound but reloads nothing.
  if (!m || i == selectedId || i < 1 || i >= static_cast<int>(m->supportedList.size())) return;
  // A copy, so the id holds whatever GetDictionary does to supportedList.
  const std::string lang = m->supportedList[static_cast<std::size_t>(i)];
  Configuration::SetLanguageID(lang);
  m->GetDictionary(RemoteFilesData::GetLanguageData(), lang);
  // The old row is greyed while selectedId still points to it.
  if (engine::GameObject* old = ItemAt(selectedId)) DeactiveItem(old);
  if (engine::GameObject* now = ItemAt(i)) ActiveItem(now);
  selectedId = i;
}

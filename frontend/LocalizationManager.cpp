/*
 * Holds one language's texts and answers lookups from them. Awake claims the singleton, gives
 * Configuration and RemoteFilesData hooks through which they reach the manager, and loads the
 * first table. GetDictionary parses into a local table and replaces the members only on success,
 * then tells the subscribers.
 */
#include "frontend/LocalizationManager.h"

#include <utility>

#include "catalogue/RemoteFilesData.h"
#include "data/Configuration.h"
#include "frontend/LocalizationTable.h"
#include "platform/Context.h"
#include "platform/Singleton.h"

static engine::ResetHook reset{"LocalizationManager", [] { LocalizationManager::instance = nullptr; }};

void LocalizationManager::Awake() {
  if (!engine::KeepSingleton(instance, this)) return;
  Configuration::localize = [](const std::string& key) {
    return instance ? instance->GetLocalizedValue(key) : key;
  };
  RemoteFilesData::takeLanguageTable = [](const std::string& text) {
    return instance && instance->GetDictionary(text, "");
  };
  GetDictionary(RemoteFilesData::GetLanguageData(), "");
}

void LocalizationManager::OnDestroy() {
  // A duplicate being destroyed stops here, so the hooks of the manager in use stay connected.
  if (!engine::ReleaseSingleton(instance, this)) return;
  Configuration::localize = nullptr;
  RemoteFilesData::takeLanguageTable = nullptr;
}

bool LocalizationManager::GetDictionary(std::string_view csvText, const std::string& langID) {
  std::string language = langID;
  if (language.empty()) language = Configuration::GetLanguageID();
  if (language.empty()) {
    language = DeviceLanguage();
    // DeviceLanguage gives plain "Chinese" for a locale such as "zh" with no known region or
    // script; it is read as Simplified.
    if (language == "Chinese") language = "ChineseSimplified";
  }
  LocalizationTable table;
  if (!table.Read(csvText, language, defaultLanguage, defaultKey)) return false;
  requestedLanguage = language;
  loadedLanguage = std::move(table.loadedLanguage);
  localizedText = std::move(table.texts);
  supportedList = std::move(table.supported);
  keyOrder = std::move(table.keyOrder);
  // Raised last, because handlers such as LocalizedText::Refresh look up their texts at once and
  // need the new dictionary.
  if (OnLanguageChange.HasSubscribers()) OnLanguageChange.Invoke();
  return true;
}

std::string LocalizationManager::GetLocalizedValue(const std::string& key) const {
  if (!localizedText) return key;
  if (auto it = localizedText->find(key); it != localizedText->end()) return it->second;
  std::string shown = key;
  for (char& c : shown)
    if (c == '_') c = ' ';
  return shown;
}

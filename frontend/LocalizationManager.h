// Interface texts by key. The table ("localization.csv") has a "Key" column and one
// column per language; the manager loads one language into a key -> text dictionary,
// answers lookups and announces every (re)load.
//
// A persistent singleton: it builds the dictionary once when created, from the text
// RemoteFilesData::GetLanguageData() gives, and again on every language pick or table
// download.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "frontend/LocalizationTable.h"
#include "platform/Event.h"
#include "platform/Object.h"

class LocalizationManager : public engine::Component {
 public:
  static inline LocalizationManager* instance = nullptr;

  // Raised after every (re)load of the dictionary.
  engine::Event<> OnLanguageChange;
  // Key -> text of the current language; none before the first load.
  std::optional<std::unordered_map<std::string, std::string>> localizedText;
  // The non-empty header names in column order (normally "Key" first).
  std::vector<std::string> supportedList;
  std::string defaultLanguage = LocalizationTable::kFallbackLanguage;
  std::string defaultKey = LocalizationTable::kKeyHeader;
  // The language the last load asked for (after the stored and device fallbacks) and
  // the one whose column it used ("" when the table had neither it nor English).
  std::string requestedLanguage, loadedLanguage;
  // The dictionary's keys in table order (for listings; lookups use localizedText).
  std::vector<std::string> keyOrder;

  void Awake() override;
  void OnDestroy() override;

  // (Re)builds the dictionary from a table text for `langID` (empty: the stored language,
  // else the device's) with LocalizationTable::Read. False, with nothing changed, when the
  // text holds no cell at all.
  bool GetDictionary(std::string_view csvText, const std::string& langID);
  // The text of `key`; before any load the key itself; for a key the table lacks, the key
  // with "_" turned into spaces.
  std::string GetLocalizedValue(const std::string& key) const;

  engine::Event<>::Id add_OnLanguageChange(engine::Event<>::Handler h) { return OnLanguageChange.Add(std::move(h)); }
  void remove_OnLanguageChange(engine::Event<>::Id id) { OnLanguageChange.Remove(id); }

  // The device language as the platform names languages ("English", "Vietnamese",
  // "ChineseSimplified", ...; "Unknown" when it cannot tell). On desktop it comes from
  // the locale environment: LC_ALL, then LC_MESSAGES, then LANG.
  static std::string DeviceLanguage();
  // A locale text ("vi_VN.UTF-8", "zh_TW", "pt") as a platform language name.
  static std::string LanguageFromLocale(std::string_view locale);
};

// One language of a localization table: the parse behind LocalizationManager::GetDictionary,
// apart from the game's component so that tools read tables without the rest of the front end.
#pragma once
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct LocalizationTable {
  // The game's key header and the language read when the wanted one is missing.
  static constexpr const char* kKeyHeader = "Key";
  static constexpr const char* kFallbackLanguage = "English";

  // Key -> text of the loaded language ("\n" written as backslash-n in the table is a newline).
  std::unordered_map<std::string, std::string> texts;
  // The non-empty header names in column order (normally "Key" first).
  std::vector<std::string> supported;
  // The keys in table order.
  std::vector<std::string> keyOrder;
  // The column the texts came from: `language`, else `fallback`, else "" (no texts then).
  std::string loadedLanguage;

  // Reads `csvText` for `language`; the key column is the rightmost header named `keyHeader`.
  // False (and a warning) when the text holds no cell at all.
  bool Read(std::string_view csvText, const std::string& language, const std::string& fallback,
            const std::string& keyHeader);
};

#include "frontend/LocalizationManager.h"

#include <cctype>
#include <cstdlib>
#include <utility>

#include "catalogue/CSVReader.h"
#include "catalogue/RemoteFilesData.h"
#include "data/Configuration.h"
#include "platform/Context.h"
#include "platform/Log.h"
#include "platform/Singleton.h"

static engine::ResetHook reset{"LocalizationManager", [] { LocalizationManager::instance = nullptr; }};

namespace {

struct LanguageCode {
  const char* code;
  const char* name;
};
// ISO 639-1 (and a few older) codes -> the platform's language names.
constexpr LanguageCode kLanguages[] = {
    {"af", "Afrikaans"},  {"ar", "Arabic"},    {"eu", "Basque"},     {"be", "Belarusian"}, {"bg", "Bulgarian"},
    {"ca", "Catalan"},    {"cs", "Czech"},     {"da", "Danish"},     {"nl", "Dutch"},      {"en", "English"},
    {"et", "Estonian"},   {"fo", "Faroese"},   {"fi", "Finnish"},    {"fr", "French"},     {"de", "German"},
    {"el", "Greek"},      {"he", "Hebrew"},    {"iw", "Hebrew"},     {"hu", "Hungarian"},  {"is", "Icelandic"},
    {"id", "Indonesian"}, {"in", "Indonesian"}, {"it", "Italian"},   {"ja", "Japanese"},   {"ko", "Korean"},
    {"lv", "Latvian"},    {"lt", "Lithuanian"}, {"nb", "Norwegian"}, {"nn", "Norwegian"},  {"no", "Norwegian"},
    {"pl", "Polish"},     {"pt", "Portuguese"}, {"ro", "Romanian"},  {"ru", "Russian"},    {"sr", "SerboCroatian"},
    {"hr", "SerboCroatian"}, {"bs", "SerboCroatian"}, {"sk", "Slovak"}, {"sl", "Slovenian"}, {"es", "Spanish"},
    {"sv", "Swedish"},    {"th", "Thai"},      {"tr", "Turkish"},    {"uk", "Ukrainian"},  {"vi", "Vietnamese"},
    {"hi", "Hindi"},
};

std::string ReplaceNewlines(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == 'n') {
      out += '\n';
      ++i;
    } else {
      out += s[i];
    }
  }
  return out;
}

}  // namespace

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
  if (!engine::ReleaseSingleton(instance, this)) return;
  Configuration::localize = nullptr;
  RemoteFilesData::takeLanguageTable = nullptr;
}

bool LocalizationManager::GetDictionary(std::string_view csvText, const std::string& langID) {
  CsvGrid grid = CSVReader::SplitCsvGrid(csvText, true);
  bool any = false;
  for (const auto& column : grid)
    for (const auto& cell : column) any = any || cell.has_value();
  if (!any) {
    engine::LogWarning("localization: the table is empty");
    return false;
  }

  std::string language = langID;
  if (language.empty()) language = Configuration::GetLanguageID();
  if (language.empty()) {
    language = DeviceLanguage();
    if (language == "Chinese") language = "ChineseSimplified";
  }
  requestedLanguage = language;

  std::unordered_map<std::string, std::string> dict;
  std::vector<std::string> supported, order;
  std::size_t keyColumn = 0;
  for (std::size_t x = 0; x < grid.size(); ++x) {
    if (!grid[x][0]) continue;
    std::string_view head = CSVReader::Trim(*grid[x][0]);
    if (head.empty()) continue;
    supported.emplace_back(head);
    if (head == defaultKey) keyColumn = x;  // the rightmost wins
  }

  // The language's position among the header names is its column (a table is expected
  // to have no empty header cell before a language column).
  std::optional<std::size_t> langColumn;
  for (const std::string& want : {language, defaultLanguage}) {
    for (std::size_t i = 0; i < supported.size() && !langColumn; ++i)
      if (supported[i] == want) langColumn = i;
    if (langColumn) {
      loadedLanguage = want;
      break;
    }
  }
  if (!langColumn) {
    loadedLanguage.clear();
    engine::LogWarning("localization: the table has neither '" + language + "' nor '" + defaultLanguage + "'");
  }

  if (langColumn && *langColumn < grid.size()) {
    const auto& keys = grid[keyColumn];
    const auto& texts = grid[*langColumn];
    for (std::size_t y = 0; y < keys.size(); ++y) {
      if (!keys[y] || keys[y]->empty()) continue;
      std::string text = texts[y] ? ReplaceNewlines(*texts[y]) : std::string();
      if (dict.emplace(*keys[y], std::move(text)).second)
        order.push_back(*keys[y]);
      else
        engine::LogOnce("l10n-dup:" + *keys[y], "localization: the key '" + *keys[y] + "' repeats; the first row counts");
    }
  }
  localizedText = std::move(dict);
  supportedList = std::move(supported);
  keyOrder = std::move(order);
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

std::string LocalizationManager::DeviceLanguage() {
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"})
    if (const char* v = std::getenv(var); v && *v) return LanguageFromLocale(v);
  return "Unknown";
}

std::string LocalizationManager::LanguageFromLocale(std::string_view locale) {
  // language[_territory][.codeset][@modifier]
  std::size_t end = locale.find_first_of("_-.@");
  std::string lang(locale.substr(0, end));
  for (char& c : lang) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lang == "zh") {
    std::string rest(end == std::string_view::npos ? "" : locale.substr(end + 1));
    for (char& c : rest) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (rest.rfind("TW", 0) == 0 || rest.rfind("HK", 0) == 0 || rest.rfind("MO", 0) == 0 ||
        rest.rfind("HANT", 0) == 0)
      return "ChineseTraditional";
    if (rest.rfind("CN", 0) == 0 || rest.rfind("SG", 0) == 0 || rest.rfind("HANS", 0) == 0)
      return "ChineseSimplified";
    return "Chinese";
  }
  for (const auto& l : kLanguages)
    if (lang == l.code) return l.name;
  return "Unknown";
}

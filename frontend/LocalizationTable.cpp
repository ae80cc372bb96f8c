/*
 * Parses a CSV table into the texts of one language, and turns the system's locale into a language
 * name. Read gathers everything in local variables during a single pass and moves it into the
 * members only at the end, so a table without cells leaves the earlier contents in place.
 * DeviceLanguage picks an environment value and LanguageFromLocale reduces it to a name. Such a
 * name finds a column only if it equals the trimmed header cell exactly, case included.
 */
#include "frontend/LocalizationTable.h"

#include <cctype>
#include <cstdlib>
#include <optional>
#include <utility>

#include "catalogue/CSVReader.h"
#include "frontend/LocalizationManager.h"
#include "platform/Log.h"

namespace {

// One row of the lookup below. The code must be lower case, because the locale's language is
// lowered before the comparison; several codes may share a name, as "he" and "iw" do.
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

// Turns each backslash followed by n into one newline. Other escapes and a backslash at the very
// end stay as written, and a doubled backslash is no escape: two backslashes and an n give a
// backslash and a newline.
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

bool LocalizationTable::Read(std::string_view csvText, const std::string& language, const std::string& fallback,
                             const std::string& keyHeader) {
  // One pass over the lines: the header picks the columns, every line (the header too)
  // gives its key's text.
  bool any = false;
  std::unordered_map<std::string, std::string> dict;
  std::vector<std::string> heads, order;
  std::string loaded;
  // Without a header named keyHeader, the first column serves as the key column.
  std::size_t keyColumn = 0;
  std::optional<std::size_t> langColumn;
  CSVReader::ForEachLine(csvText, true, [&](std::size_t y, std::vector<std::string>& cells) {
    any = any || !cells.empty();
    if (y == 0) {
      // A language's texts are in the column under its name: an empty header cell before it
      // shifts nothing.
      std::vector<std::size_t> columns;
      // heads and columns grow together, so columns[i] is the real cell index of heads[i]. For the
      // header "Key,,English" they hold {Key, English} and {0, 2}, and English texts are read from
      // cell 2.
      for (std::size_t x = 0; x < cells.size(); ++x) {
        std::string_view head = CSVReader::Trim(cells[x]);
        if (head.empty()) continue;
        heads.emplace_back(head);
        columns.push_back(x);
        if (head == keyHeader) keyColumn = x;  // the rightmost wins
      }
      // The wanted language is searched through all the headers before the fallback gets a turn,
      // so column order doesn't matter between the two. If a language's name repeats, its leftmost
      // column is used.
      for (const std::string& want : {language, fallback}) {
        for (std::size_t i = 0; i < heads.size() && !langColumn; ++i)
          if (heads[i] == want) langColumn = columns[i];
        if (langColumn) {
          loaded = want;
          break;
        }
      }
    }
    // With no usable column every line is passed over, which leaves the dictionary empty while
    // Read still returns true. Lines with a missing or empty key are skipped.
    if (!langColumn || keyColumn >= cells.size() || cells[keyColumn].empty()) return;
    const std::string& key = cells[keyColumn];
    // A row too short to reach the language column still registers its key, with an empty text.
    std::string text = *langColumn < cells.size() ? ReplaceNewlines(cells[*langColumn]) : std::string();
    // emplace keeps an existing entry, and only a successful insertion reaches the order list, so
    // that list and the dictionary hold the same keys.
    if (dict.emplace(key, std::move(text)).second)
      order.push_back(key);
    else
      engine::LogOnce("l10n-dup:" + key, "localization: the key '" + key + "' repeats; the first row counts");
  });
  if (!any) {
    engine::LogWarning("localization: the table is empty");
    return false;
  }
  if (!langColumn)
    engine::LogWarning("localization: the table has neither '" + language + "' nor '" + fallback + "'");
  loadedLanguage = std::move(loaded);
  texts = std::move(dict);
  supported = std::move(heads);
  keyOrder = std::move(order);
  return true;
}

// The device language: static members of the manager, kept with the table so that tools
// reading one link no component.
std::string LocalizationManager::DeviceLanguage() {
  // An empty variable counts as unset. The first non-empty one decides, even if its language is
  // not recognised: LC_ALL=C with LANG=vi_VN gives "Unknown".
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"})
    if (const char* v = std::getenv(var); v && *v) return LanguageFromLocale(v);
  return "Unknown";
}

// Only the part before the first separator names the language: "pt_BR.UTF-8" is cut to "pt" and
// gives "Portuguese". Without a separator the whole text is used.
std::string LocalizationManager::LanguageFromLocale(std::string_view locale) {
  // language[_territory][.codeset][@modifier]
  std::size_t end = locale.find_first_of("_-.@");
  std::string lang(locale.substr(0, end));
  // The cast matters: tolower is undefined for negative char values.
  for (char& c : lang) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Chinese needs the territory or script as well. The tests compare prefixes, so a trailing
  // codeset is harmless: "zh_TW.UTF-8" leaves "TW.UTF-8" and gives "ChineseTraditional". A bare
  // "zh" or another territory gives plain "Chinese".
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

// localize FILE --lang LANG [--json]: the dictionary the game builds from a localization
// table for a language: {"language", "supported":[...], "texts":{key: text}}.
// "language" is the column the texts come from ("English" when LANG is not in the table,
// "" when neither is); keys are in table order. Without --lang the device language is
// used. Indented by default, one line with --json. Exit 1 when the file cannot be read
// or holds no table.
#include <cstdio>
#include <string>
#include <vector>

#include "frontend/LocalizationManager.h"
#include "platform/Json.h"
#include "platform/Paths.h"
#include "tools/ContentTool.h"

namespace {

int Localize(const std::vector<std::string>& argsIn) {
  std::vector<std::string> args = argsIn;
  const bool json = contenttool::TakeFlag(args, "--json");
  std::string lang = contenttool::TakeOption(args, "--lang");
  if (args.size() != 1 || args[0].rfind("--", 0) == 0) {
    std::fprintf(stderr, "usage: quorvan-content localize FILE --lang LANG [--json]\n");
    return 2;
  }
  std::string text;
  if (!contenttool::ReadInput("localize", args[0], text)) return 1;
  if (lang.empty()) {
    // As the game does with no stored language (the tool never reads the player's store).
    lang = LocalizationManager::DeviceLanguage();
    if (lang == "Chinese") lang = "ChineseSimplified";
  }
  LocalizationTable table;
  if (!table.Read(text, lang, LocalizationTable::kFallbackLanguage, LocalizationTable::kKeyHeader)) {
    std::fprintf(stderr, "quorvan-content localize: %s holds no table\n", args[0].c_str());
    return 1;
  }
  // Written as it goes, each text leaving the dictionary once it is out: a large table is
  // never held twice. The layout is the JSON dump's (two-space indents, or one line).
  auto quoted = [](const std::string& v) {
    return engine::Json(v).dump(-1, ' ', false, engine::Json::error_handler_t::replace);
  };
  const char* nl = json ? "" : "\n";
  const std::string in1 = json ? "" : "  ", in2 = json ? "" : "    ", colon = json ? ":" : ": ";
  std::string head = "{" + std::string(nl) + in1 + quoted("language") + colon + quoted(table.loadedLanguage) + "," + nl +
                     in1 + quoted("supported") + colon;
  if (table.supported.empty()) {
    head += "[]";
  } else {
    head += "[" + std::string(nl);
    for (std::size_t i = 0; i < table.supported.size(); ++i)
      head += in2 + quoted(table.supported[i]) + (i + 1 < table.supported.size() ? "," : "") + nl;
    head += in1 + "]";
  }
  head += "," + std::string(nl) + in1 + quoted("texts") + colon;
  std::fwrite(head.data(), 1, head.size(), stdout);
  if (table.keyOrder.empty()) {
    std::fputs("{}", stdout);
  } else {
    std::fputs("{", stdout);
    std::fputs(nl, stdout);
    for (std::size_t i = 0; i < table.keyOrder.size(); ++i) {
      std::string& key = table.keyOrder[i];
      auto node = table.texts.extract(key);
      std::string line = in2 + quoted(key) + colon + quoted(node ? node.mapped() : std::string()) +
                         (i + 1 < table.keyOrder.size() ? "," : "") + nl;
      std::fwrite(line.data(), 1, line.size(), stdout);
      std::string().swap(key);
    }
    std::fputs((in1 + "}").c_str(), stdout);
  }
  std::fputs((std::string(nl) + "}\n").c_str(), stdout);
  return 0;
}

}  // namespace

QV_CONTENT_COMMAND("localize", "localize FILE --lang LANG [--json]   the texts of one language of a localization table",
                   Localize);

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
  LocalizationManager manager;
  if (!manager.GetDictionary(text, lang)) {
    std::fprintf(stderr, "quorvan-content localize: %s holds no table\n", args[0].c_str());
    return 1;
  }
  engine::Json out = engine::Json::object();
  out["language"] = manager.loadedLanguage;
  out["supported"] = manager.supportedList;
  engine::Json texts = engine::Json::object();
  // The texts move from the dictionary into the listing: a large table is not held twice.
  for (std::string& key : manager.keyOrder) {
    auto node = manager.localizedText->extract(key);
    engine::AppendMember(texts, std::move(key), std::move(node.mapped()));
  }
  out["texts"] = std::move(texts);
  std::string s = out.dump(json ? -1 : 2, ' ', false, engine::Json::error_handler_t::replace) + "\n";
  std::fwrite(s.data(), 1, s.size(), stdout);
  return 0;
}

}  // namespace

QV_CONTENT_COMMAND("localize", "localize FILE --lang LANG [--json]   the texts of one language of a localization table",
                   Localize);

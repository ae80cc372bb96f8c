// Runs the game under a UI script and reads its answers, one JSON value a line.
#pragma once
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/Json.h"
#include "platform/Prefs.h"
#include "tests/support/Process.h"

namespace scripttest {

struct ScriptRun {
  testsupport::RunResult run;
  std::vector<engine::Json> answers;

  // The elements of a dump-ui answer with this text.
  static std::vector<engine::Json> WithText(const engine::Json& tree, const std::string& text) {
    std::vector<engine::Json> out;
    for (const engine::Json& e : tree.value("elements", engine::Json::array()))
      if (e.value("text", "") == text) out.push_back(e);
    return out;
  }
  bool Ok(std::size_t i) const { return i < answers.size() && answers[i].value("ok", false); }
  std::string Error(std::size_t i) const { return i < answers.size() ? answers[i].value("error", "") : ""; }
};

// The script goes in on standard input; stderr stays apart from the answers.
inline ScriptRun RunScript(const std::string& game, std::vector<std::string> args, const std::string& script,
                           testsupport::RunOptions options = {}) {
  args.insert(args.end(), {"--script", "-"});
  options.input = script;
  options.mergeStderr = false;
  ScriptRun r;
  r.run = testsupport::RunProgram(game, args, options);
  std::istringstream lines(r.run.out);
  for (std::string line; std::getline(lines, line);) {
    r.answers.push_back(engine::Json::parse(line, nullptr, false));
    EXPECT_FALSE(r.answers.back().is_discarded()) << "not JSON: " << line;
  }
  return r;
}

// The game in English, whatever the machine's locale.
inline testsupport::RunOptions English() {
  testsupport::RunOptions o;
  o.env = {"LANG=en_US.UTF-8", "LC_ALL=en_US.UTF-8"};
  return o;
}

// A value in the preference store `db` (a data folder's prefs.db), opened and closed again.
template <typename T>
T Pref(const std::string& db, const std::string& key, T def) {
  EXPECT_TRUE(engine::PlayerPrefs::Open(db));
  T v;
  if constexpr (std::is_same_v<T, int>) v = engine::PlayerPrefs::GetInt(key, def);
  else v = engine::PlayerPrefs::GetString(key, def);
  engine::PlayerPrefs::Close();
  return v;
}

// Records today's daily gift as claimed in the data folder, so that the home screen opens
// without the gift popup.
inline void ClaimTodaysGift(const std::filesystem::path& dataDir) {
  ASSERT_TRUE(engine::PlayerPrefs::Open(dataDir / "prefs.db"));
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &tm);
  engine::PlayerPrefs::SetInt("dailygift_number", 0);
  engine::PlayerPrefs::SetString("dailygift_date", text);
  engine::PlayerPrefs::Close();
}

}  // namespace scripttest

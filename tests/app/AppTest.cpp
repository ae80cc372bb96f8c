// Whole-program tests of the game binary's start-up, tuning values and report.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/Json.h"
#include "platform/Prefs.h"
#include "tests/support/Process.h"

using testsupport::RunProgram;
using testsupport::TempDir;

namespace {
const std::string kGame = std::string(QV_BIN_DIR) + "/quorvan";

engine::Json ReadJson(const std::string& path) {
  std::ifstream f(path);
  return engine::Json::parse(f, nullptr, false);
}
}  // namespace

TEST(AppTest, HeadlessRunStopsOnTimeStoresTuningValuesAndReports) {
  TempDir d("qv-app");
  auto r = RunProgram(kGame, {"--headless", "--seconds", "2", "--set", "BallSpeed=12", "--data-dir",
                       d.path(), "--report", d / "r.json"});
  ASSERT_EQ(r.status, 0) << r.out;
  engine::Json report = ReadJson(d / "r.json");
  ASSERT_TRUE(report.is_object()) << r.out;
  EXPECT_EQ(report.value("frames", -1), 120);
  EXPECT_NEAR(report.value("gameSeconds", -1.0), 2.0, 1e-6);
  EXPECT_GE(report.value("wallSeconds", -1.0), 0.0);
  ASSERT_TRUE(engine::PlayerPrefs::Open(d / "prefs.db"));
  EXPECT_FLOAT_EQ(engine::PlayerPrefs::GetFloat("rc_BallSpeed", -1), 12.0f);
  engine::PlayerPrefs::Close();

  // The stored value is the table's value on the next start, without --set.
  auto again = RunProgram(kGame, {"--headless", "--seconds", "0.5", "--data-dir", d.path(),
                           "--report", d / "r2.json", "--fps", "30"});
  ASSERT_EQ(again.status, 0) << again.out;
  engine::Json second = ReadJson(d / "r2.json");
  EXPECT_EQ(second.value("frames", -1), 15);
  EXPECT_NEAR(second.value("gameSeconds", -1.0), 0.5, 1e-6);
  ASSERT_TRUE(engine::PlayerPrefs::Open(d / "prefs.db"));
  EXPECT_FLOAT_EQ(engine::PlayerPrefs::GetFloat("rc_BallSpeed", -1), 12.0f);
  engine::PlayerPrefs::Close();
}

TEST(AppTest, ConfigFileValuesWinAndBadEntriesAreSkipped) {
  TempDir d("qv-app");
  {
    std::ofstream f(d / "cfg.json");
    f << R"({"BallSpeed": 9.5, "NoSuchKey": 3, "UpSpeedScore": "not a number"})";
  }
  auto r = RunProgram(kGame, {"--headless", "--seconds", "0.1", "--config", d / "cfg.json", "--data-dir",
                       d.path(), "--verbose"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Invalid key: NoSuchKey"), std::string::npos) << r.out;
  ASSERT_TRUE(engine::PlayerPrefs::Open(d / "prefs.db"));
  EXPECT_FLOAT_EQ(engine::PlayerPrefs::GetFloat("rc_BallSpeed", -1), 9.5f);
  engine::PlayerPrefs::Close();
}

TEST(AppTest, UnusableCommandLineExitsWithStatusTwo) {
  TempDir d("qv-app");
  {
    std::ofstream f(d / "list.json");
    f << "[1, 2, 3]";
  }
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  for (const Case& c : {Case{{"--config", d / "list.json"}, "JSON object"},
                        Case{{"--config", d / "missing.json"}, "missing.json"},
                        Case{{"--fps"}, "needs a value"},
                        Case{{"--wat"}, "unknown option"}}) {
    std::vector<std::string> args{"--headless", "--seconds", "0.1", "--data-dir", d.path()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto r = RunProgram(kGame, args);
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
  }
}

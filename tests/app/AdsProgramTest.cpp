// The advert hosts as the program runs them under UI scripts: a video row of the song list
// with videos that complete by themselves (--host auto) and with no advert host at all
// (--host none), the video's length, the run report's host counts, and a kill during a video.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/Prefs.h"
#include "tests/app/ScriptSupport.h"

using engine::Json;
using scripttest::ScriptRun;

namespace {

const std::string kGame = std::string(QV_BIN_DIR) + "/quorvan";
const std::string kUnavailable = "No video is available right now. Please try again later.";

class AdsProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The first launch goes into a run; later ones open the home screen.
    auto first = testsupport::RunProgram(kGame, Args({"--seconds", "4"}), scripttest::English());
    ASSERT_EQ(first.status, 0) << first.out;
    scripttest::ClaimTodaysGift(dir / "data");
  }
  std::vector<std::string> Args(std::vector<std::string> extra) const {
    std::vector<std::string> args{"--headless", "--seed", "3", "--data-dir", dir / "data", "--cache-dir", dir / "cache"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }
  // The script once the home screen is up (its first answer left out).
  ScriptRun Run(const std::string& script, std::vector<std::string> extra) {
    ScriptRun r = scripttest::RunScript(kGame, Args(extra), "expect-text Settings 20\n" + script, scripttest::English());
    EXPECT_TRUE(r.Ok(0)) << "no home screen: " << r.Error(0) << r.run.err;
    if (!r.answers.empty()) r.answers.erase(r.answers.begin());
    return r;
  }
  template <typename T>
  T Pref(const std::string& key, T def) {
    return scripttest::Pref<T>(dir / "data/prefs.db", key, def);
  }
  Json Report() const {
    std::ifstream f(dir / "report.json");
    return Json::parse(f, nullptr, false);
  }
  static bool Has(const Json& tree, const std::string& text) { return !ScriptRun::WithText(tree, text).empty(); }
  static int Count(const Json& report, const char* group, const char* name) {
    return report["host"][group].value(name, 0);
  }
  testsupport::TempDir dir{"qv-ads"};
};

TEST_F(AdsProgramTest, AVideoRowUnlocksOnlyWhenTheHostPlaysTheVideo) {
  struct Case {
    const char* host;
    const char* seconds;  // HostVideoSeconds
    bool unlocks;
  };
  const Case cases[] = {{"auto", "5", true}, {"auto", "1.5", true}, {"none", "5", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.host) + " " + c.seconds);
    ASSERT_TRUE(engine::PlayerPrefs::Open(dir / "data/prefs.db"));
    engine::PlayerPrefs::DeleteKey("copper_groove.mp3");
    engine::PlayerPrefs::Close();
    const double len = std::stod(c.seconds);
    // Part way through the video (or the wait for one) the home screen still shows.
    const std::string early = std::to_string(std::min(len, 3.0) - 0.5);
    auto r = Run("expect-text Copper Groove\ntap-text Copper Groove\nwait " + early + "\ndump-ui\n" +
                     (c.unlocks ? "expect-text \"Tap to play\" 20\n" : "expect-text \"" + kUnavailable + "\"\n") +
                     "dump-ui\n",
                 {"--host", c.host, "--set", std::string("HostVideoSeconds=") + c.seconds, "--report",
                  dir / "report.json"});
    ASSERT_EQ(r.answers.size(), 6u) << r.run.out << r.run.err;
    for (std::size_t i = 0; i < r.answers.size(); ++i) EXPECT_TRUE(r.Ok(i)) << i << ": " << r.Error(i);
    EXPECT_EQ(r.answers[3]["scene"], "Home2");
    EXPECT_FALSE(Has(r.answers[3], kUnavailable)) << "the message waits for the retry";
    EXPECT_EQ(r.answers[5]["scene"], c.unlocks ? "MainGame" : "Home2");
    EXPECT_EQ(Pref<std::string>("copper_groove.mp3", ""), c.unlocks ? "OPEN" : "");
    const Json report = Report();
    ASSERT_FALSE(report.is_discarded());
    EXPECT_EQ(Count(report, "calls", "createRewardVideo"), 1);
    EXPECT_EQ(Count(report, "calls", "showRewardVideo"), c.unlocks ? 1 : 0);
    EXPECT_EQ(Count(report, "callbacks", "receiveOnRewardClosed"), c.unlocks ? 1 : 0);
    // After a watched video the next one loads half a second later: that second answer
    // is counted when the run's scene took that long to come up (a slower machine).
    const int loaded = Count(report, "callbacks", "receiveOnRewardLoaded");
    if (c.unlocks) {
      EXPECT_GE(loaded, 1);
      EXPECT_LE(loaded, 2);
    } else {
      EXPECT_EQ(loaded, 0);
    }
  }
}

TEST_F(AdsProgramTest, AKillDuringAVideoGivesNothingAndLosesNothing) {
  ASSERT_TRUE(engine::PlayerPrefs::Open(dir / "data/prefs.db"));
  engine::PlayerPrefs::SetInt("diamonds", 37);
  engine::PlayerPrefs::Close();
  // The script stops mid-video and the program waits for more; then it is killed.
  std::string args;
  for (const std::string& a : Args({"--host", "auto", "--set", "HostVideoSeconds=30", "--script", "-"}))
    args += " " + testsupport::Quote(a);
  const std::string out = testsupport::Quote(dir / "answers.txt"), fifo = testsupport::Quote(dir / "script");
  const std::string line =
      "mkfifo " + fifo + "; LANG=en_US.UTF-8 " + testsupport::Quote(kGame) + args + " < " + fifo + " > " + out +
      " 2>/dev/null & pid=$!; exec 3> " + fifo + "; "
      "printf 'expect-text Settings 20\\nexpect-text Copper Groove\\ntap-text Copper Groove\\nwait 2\\n' >&3; "
      "for i in $(seq 1200); do [ \"$(wc -l < " + out + ")\" -ge 4 ] && break; sleep 0.1; done; "
      "kill -9 $pid; wait $pid; exec 3>&-; cat " + out;
  auto killed = testsupport::RunShell(line);
  EXPECT_EQ(std::count(killed.out.begin(), killed.out.end(), '\n'), 4) << killed.out << killed.err;
  EXPECT_EQ(killed.out.find("false"), std::string::npos) << killed.out;
  EXPECT_EQ(Pref<std::string>("copper_groove.mp3", ""), "");
  EXPECT_EQ(Pref<int>("diamonds", -1), 37);

  // The next start has nothing pending: no reward, the row still wants a video.
  auto again = Run("wait 8\ndump-ui\n", {"--host", "auto"});
  ASSERT_EQ(again.answers.size(), 2u) << again.run.out;
  EXPECT_EQ(again.answers[1]["scene"], "Home2");
  EXPECT_EQ(Pref<std::string>("copper_groove.mp3", ""), "");
  EXPECT_EQ(Pref<int>("diamonds", -1), 37);
}

TEST_F(AdsProgramTest, AnUnknownHostIsABadCommandLine) {
  auto r = testsupport::RunProgram(kGame, Args({"--host", "real", "--seconds", "1"}));
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.out.find("--host must be sim, none or auto"), std::string::npos) << r.out;
}

TEST_F(AdsProgramTest, AFallVibratesOnlyWithTheVibrationSwitchOn) {
  struct Case {
    int vibration;  // the settings' switch
    int calls;      // "Vibrate" calls to the host
  };
  for (const Case& c : {Case{1, 1}, Case{0, 0}}) {
    SCOPED_TRACE(c.vibration);
    ASSERT_TRUE(engine::PlayerPrefs::Open(dir / "data/prefs.db"));
    engine::PlayerPrefs::SetInt("vibration", c.vibration);
    engine::PlayerPrefs::Close();
    // Nobody steers: the ball falls within the run's first half minute.
    auto r = testsupport::RunProgram(kGame, Args({"--play", "morning_lanes.mp3", "--set", "Reborn_MaxReborn=0",
                                                  "--seconds", "40", "--report", dir / "report.json"}));
    ASSERT_EQ(r.status, 0) << r.out;
    const Json report = Report();
    ASSERT_EQ(report["status"], "DIE") << report.dump();
    EXPECT_EQ(Count(report, "calls", "Vibrate"), c.calls) << report["host"].dump();
  }
}

}  // namespace

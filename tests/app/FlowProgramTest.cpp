// The game's start-up and song loading as a program: the loading scene and the first
// launch, --play of songs that load from a mirror or not at all, and the loading screen and
// message popup drawn in a window.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/Json.h"
#include "platform/Prefs.h"
#include "tests/app/ScriptSupport.h"
#include "tests/support/HttpServer.h"
#include "tests/support/Process.h"
#include "tests/support/WindowSuite.h"
#include "tests/support/Xvfb.h"

using engine::Json;
using testsupport::TempDir;

namespace {

const std::string kMirror = std::string(QV_SOURCE_DIR) + "/mirror/musicgame/Oskevarn/";
// The texts the checks read are the English ones, whatever this machine's locale.
testsupport::RunOptions English() {
  testsupport::RunOptions o;
  o.env = {"LANG=en_US.UTF-8", "LC_ALL=en_US.UTF-8"};
  return o;
}

std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

struct GameRun {
  int status;
  std::string out;
  Json report;
};

GameRun RunGame(const TempDir& dir, std::vector<std::string> args, testsupport::RunOptions options = English()) {
  const std::string report = dir / "report.json";
  std::vector<std::string> all = {"--data-dir", dir / "data", "--cache-dir", dir / "cache", "--report", report};
  all.insert(all.end(), args.begin(), args.end());
  std::filesystem::remove(report);
  auto r = testsupport::RunProgram(std::string(QV_BIN_DIR) + "/quorvan", all, options);
  std::ifstream in(report);
  Json j = Json::parse(in, nullptr, false);
  return {r.status, r.out, j.is_object() ? j : Json::object()};
}

}  // namespace

TEST(FlowProgramTest, TheFirstLaunchGoesStraightIntoARunAndTheNextOneHome) {
  TempDir dir("qv-flow");
  GameRun first = RunGame(dir, {"--headless", "--seconds", "4"});
  ASSERT_EQ(first.status, 0) << first.out;
  EXPECT_EQ(first.report["scenes"], Json::parse(R"(["Loading", "MainGame"])"));
  EXPECT_EQ(first.report["song"], "morning_lanes.mp3") << "the current song of a new player";
  EXPECT_EQ(first.report["status"], "LIVE") << "the headless run gives the first tap";
  EXPECT_EQ(first.report["load"]["fileStatus"], "READY");

  GameRun second = RunGame(dir, {"--headless", "--seconds", "3"});
  ASSERT_EQ(second.status, 0) << second.out;
  // "Home2" while the Christmas event is on (the default), else "Home".
  EXPECT_EQ(second.report["scenes"], Json::parse(R"(["Loading", "Home2"])"));
  EXPECT_FALSE(second.report.contains("landings")) << "no run on a later launch";
  GameRun third = RunGame(dir, {"--headless", "--seconds", "3", "--set", "Enable_NoelEvent=0"});
  ASSERT_EQ(third.status, 0) << third.out;
  EXPECT_EQ(third.report["scenes"], Json::parse(R"(["Loading", "Home"])"));

  ASSERT_TRUE(engine::PlayerPrefs::Open(dir / "data/prefs.db"));
  EXPECT_EQ(engine::PlayerPrefs::GetInt("AppShowGameOpen", 0), 3);
  EXPECT_EQ(engine::PlayerPrefs::GetInt("ShowRateUsDialog", 0), 1);
  EXPECT_EQ(engine::PlayerPrefs::GetInt("intro", 1), 0);
  // The first-launch gifts: the starting diamonds (Diamond_Init) and the default ball.
  EXPECT_EQ(engine::PlayerPrefs::GetInt("diamonds", -1), 15);
  EXPECT_NE(engine::PlayerPrefs::GetString("balls", ""), "");
  engine::PlayerPrefs::Close();
}

TEST(FlowProgramTest, PlayOfASongNoMirrorHoldsFailsWithTheDownloadMessage) {
  testsupport::HttpServer empty(std::map<std::string, std::string>{});
  const std::string base = empty.Url("/musicgame/Oskevarn/");
  TempDir dir("qv-flow");
  GameRun run = RunGame(dir, {"--headless", "--play", "glass_harbor.mp3", "--seconds", "20", "--set",
                              "Songs_MIDI_Path={\"1\":\"" + base + "\"}"});
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_EQ(run.report["status"], "LOAD_FAILED");
  EXPECT_EQ(run.report["load"]["message"], "Download failed. Check your connection and try again.");
  EXPECT_FALSE(run.report["load"]["attempts"].empty());
  // The message shows on the home screen, where closing it leaves the player.
  EXPECT_EQ(run.report["scenes"], Json::parse(R"(["Home2"])"));
  EXPECT_LT(run.report["gameSeconds"].get<double>(), 15);
}

TEST(FlowProgramTest, PlayOfAnUnknownSongExitsWithStatusTwoAndChangesNothingStored) {
  TempDir dir("qv-flow");
  for (const char* song : {"no_such_song.mp3", "Songs/none.mp3"}) {
    SCOPED_TRACE(song);
    GameRun run = RunGame(dir, {"--headless", "--play", song, "--seconds", "5"});
    EXPECT_EQ(run.status, 2) << run.out;
    EXPECT_NE(run.out.find("--play"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("no such song"), std::string::npos) << run.out;
  }
  // Still the first launch, with the new player's current song.
  GameRun first = RunGame(dir, {"--headless", "--seconds", "3"});
  ASSERT_EQ(first.status, 0) << first.out;
  EXPECT_EQ(first.report["scenes"], Json::parse(R"(["Loading", "MainGame"])"));
  EXPECT_EQ(first.report["song"], "morning_lanes.mp3");
}

TEST(FlowProgramTest, PlayOfAMirrorSongDownloadsItIntoTheDataFolderAndPlaysIt) {
  const std::string song = "glass_harbor.mp3";
  const std::string mp3 = ReadAll(kMirror + song), mid = ReadAll(kMirror + "glass_harbor.mid");
  ASSERT_FALSE(mp3.empty());
  testsupport::HttpServer server(std::map<std::string, std::string>{
      {"/musicgame/Oskevarn/" + song, mp3}, {"/musicgame/Oskevarn/glass_harbor.mid", mid}});
  const std::string base = server.Url("/musicgame/Oskevarn/");
  TempDir dir("qv-flow");
  // Headless game time runs on while the download takes real time: a margin for a busy machine.
  GameRun run = RunGame(dir, {"--headless", "--autoplay", "--play", song, "--seconds", "30", "--set",
                          "Songs_MIDI_Path={\"1\":\"" + base + "\",\"2\":\"" + base + "\"}"});
  ASSERT_EQ(run.status, 0) << run.out;
  const Json& load = run.report["load"];
  EXPECT_EQ(load["attempts"], Json::array({base + song, base + "glass_harbor.mid"}));
  EXPECT_EQ(load["fileStatus"], "READY");
  EXPECT_EQ(load["message"], "");
  EXPECT_EQ(ReadAll(dir / ("data/songs/" + song)), mp3);
  EXPECT_EQ(ReadAll(dir / "data/songs/glass_harbor.mid"), mid);
  EXPECT_EQ(run.report["song"], song);
  EXPECT_EQ(run.report["status"], "LIVE");
  EXPECT_GT(run.report["notes"].get<int>(), 10) << "the downloaded note file";
  EXPECT_GT(run.report["landings"].size(), 5u);

  // The second start finds the files current and asks the mirror for nothing.
  GameRun again = RunGame(dir, {"--headless", "--play", song, "--seconds", "2"});
  ASSERT_EQ(again.status, 0) << again.out;
  EXPECT_TRUE(again.report["load"]["attempts"].empty());
}

// A run that ends (--seconds) while its song still downloads from a mirror that went quiet
// says so: the load status is in the report and the exit status is 1.
TEST(FlowProgramTest, ARunEndedWhileItsSongStillLoadsReportsTheLoad) {
  const std::string song = "glass_harbor.mp3";
  const std::string mp3 = ReadAll(kMirror + song);
  using Reply = testsupport::HttpServer::Reply;
  testsupport::HttpServer quiet(std::map<std::string, Reply>{
      {"/m/" + song, Reply{200, mp3.substr(0, 1000), 0, "", static_cast<long long>(mp3.size()), testsupport::HttpServer::After::Stall}}});
  TempDir dir("qv-flow-quiet");
  GameRun run = RunGame(dir, {"--headless", "--play", song, "--seconds", "40", "--set",
                              "Songs_MIDI_Path={\"1\":\"" + quiet.Url("/m/") + "\"}"});
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_NE(run.out.find("the run ended while its song was still loading"), std::string::npos) << run.out;
  EXPECT_EQ(run.report["status"], "LOADING");
  const Json& load = run.report["load"];
  EXPECT_EQ(load["song"], song);
  EXPECT_EQ(load["inProgress"], true);
  EXPECT_EQ(load["attempts"], Json::array({quiet.Url("/m/") + song}));
  EXPECT_FALSE(std::filesystem::exists(dir / ("data/songs/" + song)));
}

TEST(FlowProgramTest, ASongKilledInTheMiddleOfItsDownloadIsFetchedAgainOnTheNextStart) {
  const std::string song = "glass_harbor.mp3";
  const std::string mp3 = ReadAll(kMirror + song), mid = ReadAll(kMirror + "glass_harbor.mid");
  ASSERT_GT(mp3.size(), 400000u);
  using Reply = testsupport::HttpServer::Reply;
  TempDir dir("qv-flow-kill");
  const std::string data = dir / "data";
  auto mirrors = [](const std::string& base) { return "Songs_MIDI_Path={\"1\":\"" + base + "\"}"; };
  {
    // A slow mirror (4 KiB every 10 ms): the program is killed while the song arrives.
    testsupport::HttpServer slow(std::map<std::string, Reply>{{"/m/" + song, Reply{200, mp3, 10}}});
    const std::string game = std::string(QV_BIN_DIR) + "/quorvan";
    std::vector<std::string> args = {game, "--headless", "--data-dir", data, "--cache-dir", dir / "cache",
                                     "--play", song, "--seconds", "600", "--set", mirrors(slow.Url("/m/"))};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      execv(game.c_str(), argv.data());
      _exit(127);
    }
    // The transfer takes about 6 s; the kill comes after 2 s, in its middle.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the program ended before it was killed";
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
  }
  // What the kill left never reads as the song.
  EXPECT_NE(ReadAll(data + "/songs/" + song), mp3);
  EXPECT_LT(std::filesystem::exists(data + "/songs/" + song) ? std::filesystem::file_size(data + "/songs/" + song) : 0, mp3.size());

  // The next start downloads it again, whole, and plays it.
  testsupport::HttpServer fast(std::map<std::string, std::string>{{"/m/" + song, mp3}, {"/m/glass_harbor.mid", mid}});
  GameRun run = RunGame(dir, {"--headless", "--autoplay", "--play", song, "--seconds", "10", "--set", mirrors(fast.Url("/m/"))});
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.report["load"]["fileStatus"], "READY");
  EXPECT_FALSE(run.report["load"]["attempts"].empty()) << "the song was fetched again";
  EXPECT_EQ(ReadAll(data + "/songs/" + song), mp3);
  EXPECT_EQ(run.report["status"], "LIVE");
  EXPECT_GT(run.report["landings"].size(), 3u);
}

// The window of the game, drawn under Xvfb and captured by the game itself.
class FlowWindowTest : public testsupport::WindowSuite<> {
 protected:
  static void SetUpTestSuite() { StartDisplay(); }
  static void TearDownTestSuite() {
    delete display_;
    display_ = nullptr;
  }
  testsupport::Shot Shoot(const TempDir& dir, const std::string& name, std::vector<std::string> args) {
    const char* keep = std::getenv("QV_KEEP_SHOTS");
    const std::string path = keep ? std::string(keep) + "/" + name : dir / name;
    // No advert host: its banner would take the bottom of the screen the checks look at.
    args.insert(args.end(), {"--size", "720x1280", "--host", "none", "--screenshot", path});
    testsupport::RunOptions env = English();
    for (const std::string& v : DisplayEnv()) env.env.push_back(v);
    GameRun run = RunGame(dir, args, env);
    EXPECT_TRUE(run.status == 0 || run.status == 1) << run.out;
    return testsupport::Shot::Load(path);
  }
};

bool White(const unsigned char* p) { return p[0] > 220 && p[1] > 220 && p[2] > 220; }
bool Green(const unsigned char* p) { return p[1] > 170 && p[0] < 120 && p[2] < 180; }

TEST_F(FlowWindowTest, TheLoadingScreenShowsTheNameAndItsProgress) {
  TempDir dir("qv-flow");
  testsupport::Shot s = Shoot(dir, "loading.png", {"--at", "0.6", "--seconds", "0.8"});
  ASSERT_EQ(s.w, 720);
  EXPECT_GT(s.Count(60, 420, 660, 580, White), 3000) << "no title";
  EXPECT_GT(s.Count(100, 788, 620, 812, Green), 1500) << "no progress";
  EXPECT_LT(s.Count(420, 788, 620, 812, Green), 200) << "the bar is full before its time";
}

TEST_F(FlowWindowTest, AFailedLoadShowsTheMessagePopup) {
  testsupport::HttpServer empty(std::map<std::string, std::string>{});
  TempDir dir("qv-flow");
  testsupport::Shot s = Shoot(dir, "message.png",
                              {"--play", "glass_harbor.mp3", "--at", "2.5", "--seconds", "2.7", "--set",
                               "Songs_MIDI_Path={\"1\":\"" + empty.Url("/musicgame/Oskevarn/") + "\"}"});
  ASSERT_EQ(s.w, 720);
  EXPECT_GT(s.Count(130, 760, 590, 870, Green), 15000) << "no close button";
  EXPECT_GT(s.Count(80, 420, 640, 700, White), 1500) << "no message text";
}

// Texts of the loading screen's step line and of any caption over it, frame after frame.
std::vector<std::string> LoadingTexts(const scripttest::ScriptRun& r, std::vector<Json>* stepRects = nullptr) {
  std::vector<std::string> out;
  for (const Json& a : r.answers)
    for (const Json& e : a.value("elements", Json::array())) {
      const std::string path = e.value("path", "");
      if (path == "Canvas/Step" && stepRects) stepRects->push_back(e["rect"]);
      if (path == "Canvas/Step" || path == "SceneFader/Canvas/Caption") out.push_back(e.value("text", ""));
    }
  return out;
}

// One calm loading screen: its line says what it does (never "ready" while the bar runs),
// and on the first launch it stays until the run is up, with no black "Loading..." after it.
TEST(FlowProgramTest, TheLoadingScreenSaysWhatItDoesUntilTheNextSceneIsUp) {
  TempDir dir("qv-flow");
  std::string script;
  for (int i = 0; i < 40; ++i) script += "dump-ui\nwait 0.1\n";
  const std::vector<std::string> args{"--headless", "--data-dir", dir / "data", "--cache-dir", dir / "cache"};
  scripttest::ScriptRun first = scripttest::RunScript(std::string(QV_BIN_DIR) + "/quorvan", args, script, English());
  ASSERT_EQ(first.answers.size(), 80u) << first.run.out << first.run.err;
  const std::vector<std::string> shown = LoadingTexts(first);
  ASSERT_FALSE(shown.empty());
  for (const std::string& t : shown) {
    EXPECT_NE(t, "Ready to play");
    EXPECT_NE(t, "Loading...") << "a bare loading caption";
    EXPECT_TRUE(t == "Getting the songs ready" || t == "Starting your first song") << t;
  }
  EXPECT_EQ(shown.back(), "Starting your first song");
  bool reachedRun = false;
  for (const Json& a : first.answers) reachedRun |= a.value("scene", "") == "MainGame";
  EXPECT_TRUE(reachedRun);

  scripttest::ClaimTodaysGift(dir / "data");
  scripttest::ScriptRun second = scripttest::RunScript(std::string(QV_BIN_DIR) + "/quorvan", args, script, English());
  const std::vector<std::string> later = LoadingTexts(second);
  ASSERT_FALSE(later.empty());
  EXPECT_EQ(later.back(), "Opening your songs");
}

// The banner's strip does not move the loading screen: what it shows stays where it was
// drawn in the first frame when the banner comes.
TEST_F(FlowWindowTest, TheBannerDoesNotMoveTheLoadingScreen) {
  TempDir dir("qv-flow");
  testsupport::RunOptions env = English();
  for (const std::string& v : DisplayEnv()) env.env.push_back(v);
  scripttest::ScriptRun r = scripttest::RunScript(
      std::string(QV_BIN_DIR) + "/quorvan",
      {"--data-dir", dir / "data", "--cache-dir", dir / "cache", "--size", "720x1280", "--host", "sim"},
      "wait 0.1\ndump-ui\nwait 0.8\ndump-ui\nquit\n", env);
  ASSERT_EQ(r.answers.size(), 5u) << r.run.out << r.run.err;
  bool banner = false;
  for (const Json& e : r.answers[3].value("elements", Json::array())) banner |= e.value("path", "") == "HostOverlay/Banner";
  ASSERT_TRUE(banner) << "no banner came while the loading screen showed";
  std::vector<Json> rects;
  LoadingTexts(r, &rects);
  ASSERT_EQ(rects.size(), 2u);
  EXPECT_EQ(rects[0], rects[1]) << "the loading screen jumped when the banner came";
}

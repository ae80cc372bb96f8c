// Whole-program tests of the game's hold on its data folder: one game per folder, stop
// signals that end as a quit does, a report that never overwrites the game's files and
// a full disk that keeps the progress.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/Json.h"
#include "platform/Prefs.h"
#include "tests/support/PrivateMounts.h"
#include "tests/support/Process.h"
#include "tests/app/BackgroundGame.h"

namespace fs = std::filesystem;
using apptest::AppearsWithin;
using apptest::Game;
using testsupport::RunProgram;
using testsupport::TempDir;

namespace {
using apptest::kGame;

std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

int MovedAside(const std::string& dir) {
  int n = 0;
  for (auto& e : fs::directory_iterator(dir)) n += e.path().filename().string().find(".corrupt-") != std::string::npos;
  return n;
}
}  // namespace

TEST(DataFolderTest, ASecondGameOnTheSameFolderIsRefused) {
  TempDir d("qv-lock");
  const std::string data = d / "data";
  // A whole day of game time: the game outlives the test, which stops it.
  Game first({"--headless", "--seconds", "86400", "--data-dir", data}, d / "first.log");
  ASSERT_GT(first.pid(), 0);
  ASSERT_TRUE(AppearsWithin(data + "/prefs.db-wal", 60)) << ReadAll(d / "first.log");
  const auto store = ReadAll(data + "/prefs.db");
  auto second = RunProgram(kGame, {"--headless", "--cache-dir", d / "cache", "--seconds", "1", "--data-dir", data + "/", "--report", d / "r.json"});
  EXPECT_EQ(second.status, 2) << second.out;
  EXPECT_NE(second.out.find("already running with the data folder " + data), std::string::npos) << second.out;
  EXPECT_FALSE(fs::exists(d / "r.json"));
  EXPECT_EQ(ReadAll(data + "/prefs.db"), store);
  // Another folder is another game.
  auto other = RunProgram(kGame, {"--headless", "--cache-dir", d / "cache", "--seconds", "0.2", "--data-dir", d / "other"});
  EXPECT_EQ(other.status, 0) << other.out;
  kill(first.pid(), SIGTERM);
  EXPECT_EQ(first.Wait(), 0);
}

// Every launch that started is counted ("AppShowGameOpen"): none overwrote another's.
TEST(DataFolderTest, ParallelStartsCountEveryLaunchThatRan) {
  TempDir d("qv-lock-many");
  const std::string data = d / "data";
  std::vector<std::unique_ptr<Game>> games;
  for (int i = 0; i < 8; ++i)
    games.push_back(std::make_unique<Game>(std::vector<std::string>{"--headless", "--seconds", "1", "--data-dir", data},
                                           d / ("g" + std::to_string(i) + ".log"),
                                           // eight sanitized starts at once would load the machine
                                           std::string(QV_RELEASE_BIN_DIR) + "/quorvan"));
  int ran = 0;
  for (int i = 0; i < 8; ++i) {
    const int status = games[i]->Wait();
    const std::string log = ReadAll(d / ("g" + std::to_string(i) + ".log"));
    ASSERT_TRUE(status == 0 || status == 2) << status << "\n" << log;
    if (status == 2) {
      EXPECT_NE(log.find("already running"), std::string::npos) << log;
    }
    ran += status == 0;
  }
  EXPECT_GE(ran, 1);
  EXPECT_EQ(MovedAside(data), 0);
  ASSERT_TRUE(engine::PlayerPrefs::Open(data + "/prefs.db"));
  EXPECT_EQ(engine::PlayerPrefs::GetInt("AppShowGameOpen"), ran);
  engine::PlayerPrefs::Close();
}

TEST(DataFolderTest, StopSignalsEndTheGameAsAQuitDoes) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    TempDir d("qv-signal");
    const std::string data = d / "data";
    Game game({"--headless", "--seconds", "86400", "--data-dir", data, "--set", "BallSpeed=12", "--report",
               d / "r.json"},
              d / "log");
    ASSERT_GT(game.pid(), 0);
    ASSERT_TRUE(AppearsWithin(data + "/prefs.db-wal", 60)) << ReadAll(d / "log");
    ASSERT_EQ(kill(game.pid(), sig), 0);
    ASSERT_EQ(game.Wait(), 0) << ReadAll(d / "log");
    auto report = engine::Json::parse(ReadAll(d / "r.json"), nullptr, false);
    ASSERT_TRUE(report.is_object()) << "no report";
    EXPECT_EQ(report.value("stopSignal", 0), sig);
    // A closed store has folded its journal back into the file.
    EXPECT_FALSE(fs::exists(data + "/prefs.db-wal"));
    ASSERT_TRUE(engine::PlayerPrefs::Open(data + "/prefs.db"));
    EXPECT_FLOAT_EQ(engine::PlayerPrefs::GetFloat("rc_BallSpeed"), 12.0f);
    engine::PlayerPrefs::Close();
  }
}

// A stop signal ends every wait as a quit does, report included: a script waiting for its
// next line (in poll), a script FIFO waiting for its writer (in open).
TEST(DataFolderTest, EveryWaitEndsOnAStopSignalAsAQuit) {
  struct Case {
    const char* wait;
    int sig;
    bool writer;  // the FIFO has a writer that sent one line and went quiet
  };
  for (const Case& c : {Case{"poll", SIGINT, true}, Case{"poll", SIGTERM, true}, Case{"poll", SIGHUP, true},
                        Case{"open", SIGTERM, false}, Case{"open", SIGINT, false}}) {
    SCOPED_TRACE(std::string(c.wait) + " " + strsignal(c.sig));
    TempDir d("qv-wait");
    const std::string data = d / "data", fifo = d / "script";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    Game game({"--headless", "--data-dir", data, "--cache-dir", d / "cache", "--script", fifo, "--report", d / "r.json"},
              d / "log");
    ASSERT_GT(game.pid(), 0);
    int w = -1;
    if (c.writer) {
      w = open(fifo.c_str(), O_RDWR);  // read-write: never waits for the game
      ASSERT_GE(w, 0);
      const std::string line = "wait 0.1\n";
      ASSERT_EQ(write(w, line.data(), line.size()), static_cast<ssize_t>(line.size()));
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (ReadAll(d / "log").find("{\"ok\":true}") == std::string::npos && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      ASSERT_NE(ReadAll(d / "log").find("{\"ok\":true}"), std::string::npos) << ReadAll(d / "log");
    } else {
      ASSERT_TRUE(AppearsWithin(data + "/prefs.db-wal", 60)) << ReadAll(d / "log");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_EQ(kill(game.pid(), c.sig), 0);
    EXPECT_EQ(game.Wait(30), 0) << ReadAll(d / "log");
    if (w >= 0) close(w);
    auto report = engine::Json::parse(ReadAll(d / "r.json"), nullptr, false);
    ASSERT_TRUE(report.is_object()) << "no report\n" << ReadAll(d / "log");
    EXPECT_EQ(report.value("stopSignal", 0), c.sig);
  }
}

// Input that is no text (a NUL byte: /dev/zero as the script or as standard input) ends the
// script with its reason at once instead of spinning.
TEST(DataFolderTest, AScriptThatIsNoTextEndsWithItsReason) {
  TempDir d("qv-zero");
  const std::string args = "--headless --data-dir " + testsupport::Quote(d / "data") + " --cache-dir " +
                           testsupport::Quote(d / "cache") + " --script ";
  for (const std::string& how : {args + "/dev/zero", args + "- < /dev/zero"}) {
    SCOPED_TRACE(how);
    testsupport::RunOptions quick;
    quick.timeoutSeconds = 60;
    auto r = RunProgram("/bin/sh", {"-c", testsupport::Quote(kGame) + " " + how}, quick);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 3) << r.out.substr(0, 2000);
    EXPECT_NE(r.out.find("the script is not text (it holds a NUL byte)"), std::string::npos) << r.out.substr(0, 2000);
  }
}

// One rule for every file written on the user's word: never in the data or cache folders,
// by name, by link or by a file that appears there later; a FIFO or a device is refused
// with its reason instead of blocking or losing the report.
TEST(DataFolderTest, TheReportNeverOverwritesTheGamesFiles) {
  TempDir d("qv-report");
  const std::string data = d / "data", cache = d / "cache";
  // An untimed run ends with its run, so the song has been copied into the folder by then.
  ASSERT_EQ(RunProgram(kGame, {"--headless", "--cache-dir", cache, "--data-dir", data, "--play", "morning_lanes.mp3"}).status, 0);
  fs::create_directories(data + "/sub");
  std::ofstream(data + "/sub/keep.txt") << "kept";
  std::ofstream(cache + "/cached.bin") << "cached";
  fs::create_symlink(data + "/prefs.db", d / "link.json");
  fs::create_hard_link(data + "/prefs.db", d / "hard.json");
  fs::create_directory_symlink(data, d / "folder-link");
  ASSERT_EQ(mkfifo((d / "fifo.json").c_str(), 0644), 0);
  struct Case {
    std::string report;
    std::string guarded;  // the file that must stay as it is ("" when there is none)
  };
  const Case refused[] = {
      {data + "/prefs.db", data + "/prefs.db"},
      {data + "/./sub/../prefs.db", data + "/prefs.db"},
      {d / "link.json", data + "/prefs.db"},
      {d / "hard.json", data + "/prefs.db"},
      {d / "folder-link/prefs.db", data + "/prefs.db"},
      {d / "folder-link/new.json", ""},
      {data + "/songs/morning_lanes.mp3", data + "/songs/morning_lanes.mp3"},
      {data + "/songs/later.mp3", ""},
      {data + "/sub/keep.txt", data + "/sub/keep.txt"},
      {data + "/prefs.db-wal", ""},
      {data + "/window.json", ""},
      {data + "/songlocal.csv", ""},
      {data + "/new-report.json", ""},
      {cache + "/cached.bin", cache + "/cached.bin"},
      {cache + "/new.json", ""},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.report);
    const std::string before = c.guarded.empty() ? "" : ReadAll(c.guarded);
    auto r = RunProgram(kGame, {"--headless", "--cache-dir", cache, "--seconds", "0.2", "--data-dir", data, "--report", c.report});
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_NE(r.out.find("would overwrite a file of the data folder"), std::string::npos) << r.out;
    if (!c.guarded.empty()) EXPECT_EQ(ReadAll(c.guarded), before);
    else EXPECT_FALSE(fs::exists(c.report));
  }
  // Not a regular file: the run ends, and says why the report is missing.
  struct Failing {
    std::string report;
    const char* says;
  };
  for (const Failing& c : {Failing{d / "fifo.json", "not a regular file"}, Failing{"/dev/full", "not a regular file"},
                           Failing{d / "no/such/folder/r.json", "No such file or directory"},
                           Failing{d.path(), "Is a directory"}}) {
    SCOPED_TRACE(c.report);
    testsupport::RunOptions quick;
    quick.timeoutSeconds = 60;
    auto r = RunProgram(kGame, {"--headless", "--cache-dir", cache, "--seconds", "0.2", "--data-dir", data, "--report", c.report}, quick);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("the report was not written: cannot write " + c.report + ": " + c.says), std::string::npos) << r.out;
  }
  for (const std::string& ok : {d / "outside.json", d / "outside.json"}) {
    SCOPED_TRACE(ok);
    auto r = RunProgram(kGame, {"--headless", "--cache-dir", cache, "--seconds", "0.2", "--data-dir", data, "--report", ok});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(engine::Json::parse(ReadAll(ok), nullptr, false).is_object());
  }
  EXPECT_EQ(MovedAside(data), 0);
  ASSERT_TRUE(engine::PlayerPrefs::Open(data + "/prefs.db"));
  EXPECT_TRUE(engine::PlayerPrefs::HasKey("rc_BallSpeed"));
  engine::PlayerPrefs::Close();
}

// The report's name turns into the store's (a hard link) while the game runs: the check on
// the opened file catches it, and the store stays a store.
TEST(DataFolderTest, AReportTurnedIntoTheStoreDuringTheRunIsRefusedWhenWritten) {
  TempDir d("qv-report-late");
  const std::string data = d / "data";
  Game game({"--headless", "--seconds", "86400", "--data-dir", data, "--cache-dir", d / "cache", "--set",
             "BallSpeed=12", "--report", d / "late.json"},
            d / "log");
  ASSERT_GT(game.pid(), 0);
  ASSERT_TRUE(AppearsWithin(data + "/prefs.db-wal", 60)) << ReadAll(d / "log");
  fs::create_hard_link(data + "/prefs.db", d / "late.json");
  ASSERT_EQ(kill(game.pid(), SIGTERM), 0);
  EXPECT_EQ(game.Wait(), 1);
  EXPECT_NE(ReadAll(d / "log").find("it is a file of the game's own"), std::string::npos) << ReadAll(d / "log");
  EXPECT_EQ(MovedAside(data), 0);
  ASSERT_TRUE(engine::PlayerPrefs::Open(data + "/prefs.db"));
  EXPECT_FLOAT_EQ(engine::PlayerPrefs::GetFloat("rc_BallSpeed"), 12.0f);
  engine::PlayerPrefs::Close();
}

// The game on a full disk: it plays on its saved values, says once that progress
// cannot be saved, and neither resets nor moves the store.
TEST(DataFolderTest, AFullDiskKeepsTheProgressAndSaysSoOnce) {
  TempDir d("qv-full");
  const std::string stage = d / "stage", disk = d / "disk";
  // A save that has played the current song (cached, so the home screen copies nothing).
  ASSERT_EQ(RunProgram(kGame, {"--headless", "--seconds", "0.5", "--data-dir", stage, "--play", "morning_lanes.mp3"}).status, 0);
  ASSERT_TRUE(engine::PlayerPrefs::Open(stage + "/prefs.db"));
  engine::PlayerPrefs::SetInt("diamonds", 321);
  engine::PlayerPrefs::Close();
  fs::create_directories(disk);
  std::string why;
  auto found = testsupport::InPrivateMounts(
      [&] {
        std::uintmax_t bytes = 64 * 1024;
        for (auto& e : fs::recursive_directory_iterator(stage))
          if (e.is_regular_file()) bytes += e.file_size();
        std::string err = testsupport::MountTmpfs(disk, std::to_string(bytes / 1024 + 64) + "k");
        std::error_code ec;
        if (err.empty()) fs::copy(stage, disk, fs::copy_options::recursive, ec);
        return ec ? ec.message() : err;
      },
      [&] {
        testsupport::Findings f;
        {
          std::ofstream filler(disk + "/filler", std::ios::binary);
          const std::string block(1024, 'f');
          while (filler.write(block.data(), block.size()) && filler.flush()) {
          }
        }
        testsupport::RunOptions run;
        const std::string notice = "Your progress cannot be saved right now. Play goes on.";
        // It stays on the home screen; later frames do not bring it back.
        run.input = "expect-text \"" + notice + "\" 30\nwait 0.5\ndump-ui\nwait 3\nquit\n";
        auto r = RunProgram(kGame, {"--headless", "--data-dir", disk, "--verbose", "--script", "-"}, run);
        f.Expect(r.status == 0, "status " + std::to_string(r.status) + "\n" + r.out);
        f.Expect(r.out.find("\"scene\":\"Home") != std::string::npos && r.out.find(notice + "\"") != std::string::npos,
                 "the notice is not on the home screen:\n" + r.out);
        const auto at = r.out.find("message: " + notice);
        f.Expect(at != std::string::npos && r.out.find("message: " + notice, at + 1) == std::string::npos,
                 "the notice is not shown exactly once:\n" + r.out);
        f.Expect(r.out.find("moved it to") == std::string::npos, "the message claims a move");
        f.Expect(MovedAside(disk) == 0, "the store was moved aside");
        fs::remove(disk + "/filler");
        engine::PlayerPrefs::Open(disk + "/prefs.db");
        f.Expect(engine::PlayerPrefs::GetInt("diamonds") == 321, "the diamonds are lost");
        engine::PlayerPrefs::Close();
        return f.text();
      },
      why);
  if (!found) {
    GTEST_SKIP() << why;
  }
  EXPECT_EQ(*found, "");
}

// A user without $HOME and without an entry in the password database: the game never
// falls back to a shared folder; it asks for --data-dir, and runs with one.
TEST(DataFolderTest, WithoutAnyHomeTheGameAsksForADataFolder) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to run the game as a user without a home";
  constexpr uid_t kNobody = 54321;  // no entry in the password database
  ASSERT_EQ(getpwuid(kNobody), nullptr);
  TempDir d("qv-nohome");
  fs::permissions(d.path(), fs::perms::all);
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* says;
  };
  const std::string data = d / "data";
  const Case cases[] = {
      {{"--headless", "--seconds", "0.2"}, 2, "no home folder is known"},
      {{"--headless", "--seconds", "0.2", "--data-dir", data}, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.size());
    const std::string log = d / "log";
    const pid_t pid = fork();
    if (pid == 0) {
      int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      dup2(fd, 1);
      dup2(fd, 2);
      for (const char* v : {"HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) unsetenv(v);
      if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(99);
      if (access(kGame.c_str(), X_OK) != 0) _exit(97);  // a folder on the way is closed to others
      std::vector<std::string> store = {kGame};
      store.insert(store.end(), c.args.begin(), c.args.end());
      std::vector<char*> argv;
      for (auto& a : store) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(kGame.c_str(), argv.data());
      _exit(98);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    ASSERT_TRUE(WIFEXITED(st));
    if (WEXITSTATUS(st) == 97) GTEST_SKIP() << kGame << " cannot be run by a user without rights to its folders";
    EXPECT_EQ(WEXITSTATUS(st), c.status) << ReadAll(log);
    EXPECT_NE(ReadAll(log).find(c.says), std::string::npos) << ReadAll(log);
  }
  EXPECT_TRUE(fs::exists(data + "/prefs.db"));
  EXPECT_FALSE(fs::exists("/tmp/.local/share/quorvan/prefs.db"));
}

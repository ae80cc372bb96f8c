// The game's window on a display of its own under Xvfb, with no window manager and with a
// small one that draws frames (jwm): F11 fills the display and gives the window back, the
// remembered place and size are the normal window's only (whatever state the game quits
// in), a start does not move the window by its frame, and a place off the display is
// brought back into view. Keys come through X as a player's do (xdotool).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/Json.h"
#include "platform/render/Window.h"
#include "tests/support/WindowSuite.h"

using engine::Json;
using engine::WindowPlacement;
using testsupport::Shot;
using testsupport::TempDir;

namespace {

// As in the other window tests: the release game, whose exit the leak check leaves alone.
const std::string kGame = std::string(QV_RELEASE_BIN_DIR) + "/quorvan";

// The game under a script fed line by line: each command is answered before the next goes.
class Game {
 public:
  Game(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 2);
      for (const std::string& e : env) putenv(strdup(e.c_str()));
      std::vector<char*> argv{const_cast<char*>(kGame.c_str())};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(const_cast<char*>("--script"));
      argv.push_back(const_cast<char*>("-"));
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    to_ = in[1];
    from_ = out[0];
  }
  ~Game() {
    if (to_ >= 0) close(to_);
    if (from_ >= 0) close(from_);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  // The answer to `command` (null when none came within a minute).
  Json Ask(const std::string& command) {
    const std::string line = command + "\n";
    if (to_ < 0 || write(to_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return nullptr;
    std::string got;
    for (;;) {
      if (auto nl = buffer_.find('\n'); nl != std::string::npos) {
        got = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return Json::parse(got, nullptr, false);
      }
      pollfd p{from_, POLLIN, 0};
      if (poll(&p, 1, 60000) <= 0) return nullptr;
      char chunk[4096];
      const ssize_t n = read(from_, chunk, sizeof chunk);
      if (n <= 0) return nullptr;
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }
  // The exit status once the game has ended by itself.
  int Wait() {
    close(to_);
    to_ = -1;
    int st = 0;
    const pid_t p = pid_;
    pid_ = -1;
    if (waitpid(p, &st, 0) != p) return -1;
    return WIFEXITED(st) ? WEXITSTATUS(st) : 128;
  }

 private:
  pid_t pid_ = -1;
  int to_ = -1, from_ = -1;
  std::string buffer_;
};

class FullScreenWindowTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (access("/usr/bin/Xvfb", X_OK) != 0 || access("/usr/bin/xdotool", X_OK) != 0)
      GTEST_SKIP() << "needs Xvfb and xdotool";
    if (GetParam() && access("/usr/bin/jwm", X_OK) != 0) GTEST_SKIP() << "needs jwm";
    display_ = std::make_unique<testsupport::Display>(false, "1280x1024");
    ASSERT_FALSE(display_->offscreen());
    env_ = display_->Vars();
    if (GetParam()) {
      std::ofstream(dir / "jwm.xml") << "<?xml version=\"1.0\"?><JWM></JWM>\n";
      wm_ = testsupport::SpawnQuiet({"/usr/bin/env", env_[1], "/usr/bin/jwm", "-f", dir / "jwm.xml"});
      ASSERT_GT(wm_, 0);
      bool up = false;
      for (int i = 0; i < 100 && !up; ++i) {
        up = X("get_desktop").status == 0;  // answered once the manager runs
        if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      ASSERT_TRUE(up) << "the window manager did not start";
    }
  }
  void TearDown() override {
    if (wm_ > 0) {
      kill(wm_, SIGTERM);
      waitpid(wm_, nullptr, 0);
    }
  }
  testsupport::RunResult X(const std::string& args) {
    return testsupport::RunShell("env " + env_[1] + " xdotool " + args);
  }
  // The game window's size as X has it.
  std::pair<int, int> XSize() {
    const std::string id = X("search --name '^Quorvan$'").out;
    std::istringstream lines(X("getwindowgeometry --shell " + id.substr(0, id.find('\n'))).out);
    int w = 0, h = 0;
    for (std::string l; std::getline(lines, l);) {
      if (l.rfind("WIDTH=", 0) == 0) w = std::stoi(l.substr(6));
      if (l.rfind("HEIGHT=", 0) == 0) h = std::stoi(l.substr(7));
    }
    return {w, h};
  }
  void F11() {
    const std::string id = X("search --name '^Quorvan$'").out;
    ASSERT_FALSE(id.empty()) << "no game window";
    ASSERT_EQ(X("key --window " + id.substr(0, id.find('\n')) + " F11").status, 0);
  }
  std::unique_ptr<Game> Start() {
    return std::make_unique<Game>(std::vector<std::string>{"--data-dir", dir / "data", "--cache-dir", dir / "cache"},
                                  std::vector<std::string>{env_[0], env_[1], "LANG=en_US.UTF-8"});
  }
  // A screenshot's size.
  std::pair<int, int> Shoot(Game& g, const std::string& name) {
    EXPECT_TRUE(g.Ask("screenshot " + (dir / name)).value("ok", false)) << name;
    Shot s = Shot::Load(dir / name);
    return {s.w, s.h};
  }
  WindowPlacement Saved() {
    WindowPlacement p;
    EXPECT_TRUE(engine::Window::ReadPlacement(dir / "data/window.json", p));
    return p;
  }

  TempDir dir{"qv-fullscreen"};
  std::unique_ptr<testsupport::Display> display_;
  std::vector<std::string> env_;
  pid_t wm_ = 0;
};

TEST_P(FullScreenWindowTest, F11FillsTheDisplayAndTheNormalWindowIsWhatIsRemembered) {
  // A place remembered half off the display.
  std::filesystem::create_directories(dir / "data");
  ASSERT_TRUE(engine::Window::WritePlacement(dir / "data/window.json", {1000, 600, 500, 800}));

  auto game = Start();
  ASSERT_TRUE(game->Ask("wait 2").value("ok", false)) << "the game did not start";
  const std::pair<int, int> normal = Shoot(*game, "normal.png");
  EXPECT_EQ(normal, (std::pair<int, int>{500, 800}));
  EXPECT_EQ(XSize(), normal);
  F11();
  ASSERT_TRUE(game->Ask("wait 1").value("ok", false));
  EXPECT_EQ(Shoot(*game, "full.png"), (std::pair<int, int>{1280, 1024}));
  EXPECT_EQ(XSize(), (std::pair<int, int>{1280, 1024})) << "the window itself fills the display";
  // Quit in full screen: the normal window is remembered, inside the display.
  EXPECT_TRUE(game->Ask("quit").value("ok", false));
  EXPECT_EQ(game->Wait(), 0);
  const WindowPlacement first = Saved();
  EXPECT_EQ(first.width, 500);
  EXPECT_EQ(first.height, 800);
  EXPECT_LE(first.x + first.width, 1280);
  EXPECT_LE(first.y + first.height, 1024);
  EXPECT_GE(first.x, 0);
  EXPECT_GE(first.y, 0);

  // The next starts open where the last one was, frame or not; F11 twice gives the window back.
  for (int start = 0; start < 2; ++start) {
    SCOPED_TRACE(start);
    game = Start();
    ASSERT_TRUE(game->Ask("wait 2").value("ok", false));
    EXPECT_EQ(XSize(), normal);
    F11();
    ASSERT_TRUE(game->Ask("wait 1").value("ok", false));
    EXPECT_EQ(XSize(), (std::pair<int, int>{1280, 1024}));
    F11();
    ASSERT_TRUE(game->Ask("wait 1").value("ok", false));
    EXPECT_EQ(Shoot(*game, "back.png"), normal);
    EXPECT_EQ(XSize(), normal);
    EXPECT_TRUE(game->Ask("quit").value("ok", false));
    EXPECT_EQ(game->Wait(), 0);
    EXPECT_EQ(Saved(), first) << "the window moved between starts";
  }
}

INSTANTIATE_TEST_SUITE_P(WindowManager, FullScreenWindowTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Jwm" : "None"; });

}  // namespace

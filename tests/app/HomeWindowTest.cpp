// The home screen drawn in a real window under Xvfb: the song rows, the settings switches and
// the exit popup over its dimmed screen, where the UI tree says they are.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/Sdl.h"
#include "tests/app/ScriptSupport.h"
#include "tests/support/WindowSuite.h"

using scripttest::RunScript;
using scripttest::ScriptRun;
using testsupport::Shot;
using testsupport::TempDir;

namespace {

const std::string kGame = std::string(QV_BIN_DIR) + "/quorvan";

class HomeWindowTest : public testsupport::WindowSuite<> {
 protected:
  static void SetUpTestSuite() { StartDisplay(); }

  static engine::Json RectOf(const engine::Json& tree, const std::string& path) {
    for (const engine::Json& e : tree["elements"])
      if (e["path"] == path) return e["rect"];
    return engine::Json();
  }
  // Share of pixels in a canvas rect (720-wide window) that pass `test`.
  template <typename F>
  static double Share(const Shot& s, const engine::Json& rect, F test) {
    if (!rect.is_array()) return -1;
    const int x0 = rect[0].get<int>(), y0 = rect[1].get<int>();
    const int x1 = x0 + rect[2].get<int>(), y1 = y0 + rect[3].get<int>();
    return s.Count(x0, y0, x1, y1, test) / std::max(1.0, double(x1 - x0) * (y1 - y0));
  }
  static double MeanLum(const Shot& s, int x0, int y0, int x1, int y1) {
    double sum = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) sum += s.Lum(x, y);
    return sum / (double(x1 - x0) * (y1 - y0));
  }
  TempDir dir{"qv-home-window"};
};

bool Green(const unsigned char* p) { return p[1] > 180 && p[0] < 110 && p[2] > 100 && p[2] < 190; }
bool Gold(const unsigned char* p) { return p[0] > 200 && p[1] > 150 && p[2] < 110; }
bool Pink(const unsigned char* p) { return p[0] > 200 && p[1] < 120 && p[2] > 100; }
bool Blue(const unsigned char* p) { return p[2] > 170 && p[2] > p[0] + 60; }
bool Dark(const unsigned char* p) { return p[0] + p[1] + p[2] < 150; }

}  // namespace

TEST_F(HomeWindowTest, RowsSwitchesAndTheExitPopupAreDrawnWhereTheTreeSaysTheyAre) {
  const std::vector<std::string> data{"--data-dir", dir / "data", "--cache-dir", dir / "cache"};
  std::vector<std::string> first{"--headless", "--seconds", "4"};
  first.insert(first.end(), data.begin(), data.end());
  ASSERT_EQ(testsupport::RunProgram(kGame, first).status, 0);
  scripttest::ClaimTodaysGift(dir / "data");

  testsupport::RunOptions options;
  options.env = DisplayEnv();
  options.env.push_back("LANG=en_US.UTF-8");
  // The game's own screens, with no advert drawn over them.
  std::vector<std::string> args = data;
  args.insert(args.end(), {"--host", "none"});
  ScriptRun r = RunScript(kGame, args,
                          "expect-text Settings 30\n"
                          "wait 1\n"
                          "dump-ui\n"
                          "screenshot " + (dir / "home.png") + "\n"
                          "tap-text Settings\n"
                          "wait 1\n"
                          "dump-ui\n"
                          "screenshot " + (dir / "settings.png") + "\n"
                          "tap-text Home\n"
                          "wait 1\n"
                          "key back\n"
                          "wait 1\n"
                          "dump-ui\n"
                          "screenshot " + (dir / "exit.png") + "\n"
                          "quit\n",
                          options);
  ASSERT_EQ(r.answers.size(), 15u) << r.run.out << r.run.err;
  for (std::size_t i = 0; i < r.answers.size(); ++i) EXPECT_TRUE(r.answers[i].value("ok", false)) << i;

  Shot home = Shot::Load(dir / "home.png");
  ASSERT_EQ(home.w, 720);
  // The current song's gold title and the first row's green play tag.
  const std::string row = "Canvas/HomeContainer/ScrollView/Content/SongItemOpen/";
  EXPECT_GT(Share(home, RectOf(r.answers[2], "Canvas/HomeContainer/Header/SongName"), Gold), 0.08);
  EXPECT_GT(Share(home, RectOf(r.answers[2], row + "Play"), Green), 0.5);
  // The LOCK rows' gold price tags.
  EXPECT_GT(Share(home, RectOf(r.answers[2], "Canvas/HomeContainer/ScrollView/Content/SongItemLock/Price"), Gold), 0.5);
  // Their diamond is drawn as a blue gem, not a dark shape.
  EXPECT_GT(Share(home, RectOf(r.answers[2], "Canvas/HomeContainer/ScrollView/Content/SongItemLock/Price/Icon"), Blue), 0.25);
  EXPECT_LT(Share(home, RectOf(r.answers[2], "Canvas/HomeContainer/ScrollView/Content/SongItemLock/Price/Icon"), Dark), 0.15);

  Shot settings = Shot::Load(dir / "settings.png");
  ASSERT_EQ(settings.w, 720);
  const engine::Json sw = RectOf(r.answers[6], "Canvas/Settings/ScrollView/Viewport/Content/Sound/Switch/Track");
  ASSERT_TRUE(sw.is_array()) << r.answers[6].dump();
  EXPECT_GT(Share(settings, sw, Green), 0.6) << "the sound switch is on";

  Shot exit = Shot::Load(dir / "exit.png");
  ASSERT_EQ(exit.w, 720);
  const engine::Json yes = RectOf(r.answers[12], "Canvas/ExitPopUp/Window/Card/Yes");
  ASSERT_TRUE(yes.is_array()) << r.answers[12].dump();
  EXPECT_GT(Share(exit, yes, Pink), 0.5);
  // Outside its window the screen is dimmed: the bottom tab bar and the header lose light.
  EXPECT_LT(MeanLum(exit, 40, 1180, 680, 1260), MeanLum(home, 40, 1180, 680, 1260) * 0.6);
  EXPECT_LT(MeanLum(exit, 40, 130, 680, 280), MeanLum(home, 40, 130, 680, 280) * 0.6);
}

// A popup's card hides the screen under it: the empty part of the More settings card, over
// the settings tab's Credits button and version text, is one flat colour.
TEST_F(HomeWindowTest, PopupCardsAreOpaque) {
  const std::vector<std::string> data{"--data-dir", dir / "data", "--cache-dir", dir / "cache"};
  std::vector<std::string> first{"--headless", "--seconds", "4"};
  first.insert(first.end(), data.begin(), data.end());
  ASSERT_EQ(testsupport::RunProgram(kGame, first).status, 0);
  scripttest::ClaimTodaysGift(dir / "data");
  testsupport::RunOptions options;
  options.env = DisplayEnv();
  options.env.push_back("LANG=en_US.UTF-8");
  std::vector<std::string> args = data;
  args.insert(args.end(), {"--host", "none"});
  ScriptRun r = RunScript(kGame, args,
                          "expect-text Settings 30\n"
                          "tap-text Settings\n"
                          "wait 1\n"
                          "tap-text Open\n"
                          "wait 1\n"
                          "dump-ui\n"
                          "screenshot " + (dir / "more.png") + "\n"
                          "quit\n",
                          options);
  ASSERT_EQ(r.answers.size(), 8u) << r.run.out << r.run.err;
  const engine::Json card = RectOf(r.answers[5], "Canvas/PlayerSettings/Window/Card");
  const engine::Json controls = RectOf(r.answers[5], "Canvas/PlayerSettings/Window/Card/Controls");
  const engine::Json close = RectOf(r.answers[5], "Canvas/PlayerSettings/Window/Card/Close");
  ASSERT_TRUE(card.is_array() && controls.is_array() && close.is_array()) << r.answers[5].dump();
  Shot more = Shot::Load(dir / "more.png");
  ASSERT_EQ(more.w, 720);
  // Between the last line of the controls and the Close button the card holds nothing.
  const engine::Json text = [&] {
    for (const engine::Json& e : r.answers[5]["elements"])
      if (e["path"] == "Canvas/PlayerSettings/Window/Card/Controls") return e["textRect"];
    return engine::Json();
  }();
  ASSERT_TRUE(text.is_array());
  const int x0 = card[0].get<int>() + 30, x1 = card[0].get<int>() + card[2].get<int>() - 30;
  const int y0 = text[1].get<int>() + text[3].get<int>() + 20, y1 = close[1].get<int>() - 10;
  ASSERT_GT(y1 - y0, 40) << "no empty band in the card";
  const unsigned char* ref = more.at(x0, y0);
  const int off = more.Count(x0, y0, x1, y1, [&](const unsigned char* p) {
    return std::abs(p[0] - ref[0]) > 1 || std::abs(p[1] - ref[1]) > 1 || std::abs(p[2] - ref[2]) > 1;
  });
  EXPECT_EQ(off, 0) << "the screen under the card shows through it";
}

// In a landscape window the menu's backdrop reaches the window's edges, and a popup's dimming
// covers the whole window, not only the 9:16 column.
TEST_F(HomeWindowTest, LandscapeMenusAndTheirDimmingSpanTheWindow) {
  const std::vector<std::string> data{"--data-dir", dir / "data", "--cache-dir", dir / "cache"};
  std::vector<std::string> first{"--headless", "--seconds", "4"};
  first.insert(first.end(), data.begin(), data.end());
  ASSERT_EQ(testsupport::RunProgram(kGame, first).status, 0);
  scripttest::ClaimTodaysGift(dir / "data");
  testsupport::RunOptions options;
  options.env = DisplayEnv();
  options.env.push_back("LANG=en_US.UTF-8");
  std::vector<std::string> args = data;
  args.insert(args.end(), {"--host", "none", "--size", "1280x720"});
  ScriptRun r = RunScript(kGame, args,
                          "expect-text Settings 30\n"
                          "wait 1\n"
                          "screenshot " + (dir / "home.png") + "\n"
                          "tap-text Settings\n"
                          "wait 1\n"
                          "tap-text Open\n"
                          "wait 1\n"
                          "screenshot " + (dir / "more.png") + "\n"
                          "quit\n",
                          options);
  ASSERT_EQ(r.answers.size(), 9u) << r.run.out << r.run.err;
  Shot home = Shot::Load(dir / "home.png"), more = Shot::Load(dir / "more.png");
  ASSERT_EQ(home.w, 1280);
  ASSERT_EQ(more.w, 1280);
  // The column is 405 px wide in the middle (x 437-842); the band near the top is backdrop.
  const double side = MeanLum(home, 40, 90, 400, 110), column = MeanLum(home, 438, 90, 443, 110);
  EXPECT_GT(side, column * 0.85) << "dark bars beside the menu: side " << side << ", column " << column;
  const double sideR = MeanLum(home, 880, 90, 1240, 110);
  EXPECT_GT(sideR, column * 0.85) << "dark bar right of the menu";
  EXPECT_LT(MeanLum(more, 40, 90, 400, 110), side * 0.7) << "the popup's dimming stops at the column";
  EXPECT_LT(MeanLum(more, 880, 90, 1240, 110), sideR * 0.7);
}

// Share on the end screen: the picture goes into the player's pictures folder (the XDG
// one), the text onto the clipboard, and the message says where the picture went.
TEST_F(HomeWindowTest, ShareSavesThePictureCopiesTheTextAndSaysWhere) {
  const std::string pictures = dir / "My Pictures";
  std::filesystem::create_directories(dir / "config");
  {
    std::ofstream dirs(dir / "config/user-dirs.dirs");
    dirs << "# written by the test\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_PICTURES_DIR=\"" << pictures << "\"\n";
  }
  testsupport::RunOptions options;
  options.env = DisplayEnv();
  options.env.push_back("LANG=en_US.UTF-8");
  options.env.push_back("XDG_CONFIG_HOME=" + (dir / "config"));
  // The first launch plays a run; steered off the road the ball falls before any revive.
  ScriptRun r;
  std::thread game([&] {
    r = RunScript(kGame, {"--data-dir", dir / "data", "--cache-dir", dir / "cache", "--host", "none"},
                  "expect-text \"Tap to play\" 30\n"
                  "tap 360 640\n"
                  "drag 360 900 710 900 0.3\n"
                  "expect-text \"\xE2\x86\xBB  Replay\" 60\n"
                  "wait 3\n"
                  "tap-text Share\n"
                  "wait 1\n"
                  "dump-ui\n"
                  "wait 6\n"
                  "quit\n",
                  options);
  });
  // While the game still runs, the display's clipboard holds the text.
  std::string clipboard;
  for (int i = 0; i < 900 && clipboard.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::error_code ec;
    if (!std::filesystem::exists(pictures, ec) || std::filesystem::is_empty(pictures, ec)) continue;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    for (const std::string& v : DisplayEnv())
      if (v.rfind("DISPLAY=", 0) == 0) setenv("DISPLAY", v.c_str() + 8, 1);
    std::string why;
    if (!engine::sdl::Load(why) || engine::sdl::api.InitSubSystem(SDL_INIT_VIDEO) != 0) break;
    if (char* text = engine::sdl::api.GetClipboardText()) {
      clipboard = text;
      engine::sdl::api.free(text);
    }
    engine::sdl::api.QuitSubSystem(SDL_INIT_VIDEO);
    break;
  }
  game.join();
  ASSERT_EQ(r.answers.size(), 10u) << r.run.out << r.run.err;
  for (std::size_t i = 0; i < 9; ++i) ASSERT_TRUE(r.Ok(i)) << i << ": " << r.Error(i);
  EXPECT_NE(clipboard.find("What an awesome trending music game!"), std::string::npos) << clipboard;
  std::vector<std::string> saved;
  for (const auto& e : std::filesystem::directory_iterator(pictures)) saved.push_back(e.path().string());
  ASSERT_EQ(saved.size(), 1u) << "one picture in the pictures folder";
  EXPECT_EQ(std::filesystem::path(saved[0]).extension(), ".png");
  EXPECT_EQ(Shot::Load(saved[0]).w, 720) << "not a picture of the screen";
  // The message names the file.
  bool said = false;
  for (const engine::Json& e : r.answers[7]["elements"])
    said |= e.value("text", "") == "Picture saved to " + saved[0] + "\nThe text is on the clipboard.";
  EXPECT_TRUE(said) << r.answers[7].dump();
}

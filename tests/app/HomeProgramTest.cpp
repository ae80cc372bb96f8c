// The home screen as a program under UI scripts, on a data folder that has had its first
// launch: the song list and its rows, starting and unlocking songs, the settings that
// persist, the language choice, and the back key on the home screen's popups.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>

#include "catalogue/CSVReader.h"
#include "platform/Prefs.h"
#include "tests/app/ScriptSupport.h"

using engine::Json;
using scripttest::RunScript;
using scripttest::ScriptRun;
using testsupport::TempDir;

namespace {

const std::string kGame = std::string(QV_BIN_DIR) + "/quorvan";

std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Texts of the elements whose path ends with `suffix`, top to bottom.
std::vector<std::string> TextsAt(const Json& tree, const std::string& suffix) {
  std::vector<std::string> out;
  for (const Json& e : tree.value("elements", Json::array())) {
    const std::string path = e.value("path", "");
    if (path.size() >= suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0)
      out.push_back(e.value("text", ""));
  }
  return out;
}

bool HasText(const Json& tree, const std::string& text) { return !ScriptRun::WithText(tree, text).empty(); }

Json RectOf(const Json& tree, const std::string& path) {
  for (const Json& e : tree.value("elements", Json::array()))
    if (e.value("path", "") == path) return e["rect"];
  return Json();
}

// The card of the lowest song row on screen.
Json LastRowRect(const Json& tree) {
  Json best;
  for (const Json& e : tree.value("elements", Json::array())) {
    const std::string path = e.value("path", "");
    const std::string parent = "Canvas/HomeContainer/ScrollView/Content/";
    if (path.rfind(parent, 0) != 0 || path.size() < 5 || path.compare(path.size() - 5, 5, "/Card") != 0) continue;
    if (best.is_null() || e["rect"][1].get<double>() > best[1].get<double>()) best = e["rect"];
  }
  return best;
}

class HomeProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The first launch goes into a run; every later one opens the home screen.
    auto first = testsupport::RunProgram(kGame, Args({"--seconds", "4"}), English());
    ASSERT_EQ(first.status, 0) << first.out;
    scripttest::ClaimTodaysGift(dir / "data");
  }
  std::vector<std::string> Args(std::vector<std::string> extra) const {
    std::vector<std::string> args{"--headless", "--seed", "3", "--data-dir", dir / "data", "--cache-dir", dir / "cache"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }
  static testsupport::RunOptions English() {
    testsupport::RunOptions o;
    o.env = {"LANG=en_US.UTF-8", "LC_ALL=en_US.UTF-8"};
    return o;
  }
  // The script runs once the home screen is up (its first two answers are left out).
  ScriptRun Run(const std::string& script, std::vector<std::string> extra = {}, const std::string& home = "Settings") {
    ScriptRun r = RunScript(kGame, Args(extra), "expect-text " + home + " 20\nwait 0.5\n" + script, English());
    EXPECT_TRUE(r.Ok(0)) << "no home screen: " << r.Error(0) << r.run.err;
    r.answers.erase(r.answers.begin(), r.answers.begin() + std::min<std::size_t>(2, r.answers.size()));
    return r;
  }
  void SetDiamonds(int n) {
    ASSERT_TRUE(engine::PlayerPrefs::Open(dir / "data/prefs.db"));
    engine::PlayerPrefs::SetInt("diamonds", n);
    engine::PlayerPrefs::Close();
  }
  template <typename T>
  T Pref(const std::string& key, T def) {
    EXPECT_TRUE(engine::PlayerPrefs::Open(dir / "data/prefs.db"));
    T v;
    if constexpr (std::is_same_v<T, int>) v = engine::PlayerPrefs::GetInt(key, def);
    else v = engine::PlayerPrefs::GetString(key, def);
    engine::PlayerPrefs::Close();
    return v;
  }
  TempDir dir{"qv-home"};
};

// The catalogue's listed songs (every type but HIDE), in order.
std::vector<std::string> ListedNames() {
  SongMap songs = CSVReader::GetConfig(ReadAll(std::string(QV_SOURCE_DIR) + "/assets/Resources/Sound/songconfig_midi.csv"));
  std::vector<std::string> names;
  for (const auto& [path, item] : songs)
    if (item->type != "HIDE") names.push_back(item->name);
  return names;
}

}  // namespace

// How far the list is scrolled: the first row's top in sight, from its index and height.
double ScrolledBy(const Json& tree, const std::vector<std::string>& names) {
  for (const Json& e : tree.value("elements", Json::array())) {
    const std::string path = e.value("path", "");
    if (path.size() < 5 || path.compare(path.size() - 5, 5, "/Name") != 0) continue;
    auto it = std::find(names.begin(), names.end(), e.value("text", ""));
    if (it == names.end()) return -1;
    const double firstRowNameY = 328;  // the top row's title when the list is at the top
    return static_cast<double>(it - names.begin()) * 101 + firstRowNameY - e["rect"][1].get<double>();
  }
  return -1;
}

TEST_F(HomeProgramTest, TheSecondLaunchListsEveryCatalogueSongAndTheListScrolls) {
  auto r = Run(
      "dump-ui\n"
      "drag 360 900 360 500 1\n"   // slowly, 400 units up
      "wait 1.5\n"
      "dump-ui\n"
      "drag 360 900 360 700 0.05\n"  // a quick flick
      "wait 1.5\n"
      "dump-ui\n");
  ASSERT_EQ(r.answers.size(), 7u) << r.run.out << r.run.err;
  EXPECT_EQ(r.run.status, 0) << r.run.err;
  EXPECT_EQ(r.answers[0]["scene"], "Home2");
  // The top of the list: the first songs in catalogue order, the current song's OPEN row
  // with no best score yet, the diamond balance of a new player.
  const std::vector<std::string> names = ListedNames();
  std::vector<std::string> top = TextsAt(r.answers[0], "/Name");
  ASSERT_GE(top.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 5),
            std::vector<std::string>(top.begin(), top.begin() + 5));
  EXPECT_EQ(TextsAt(r.answers[0], "SongItemOpen/BestScore")[0], "--");
  EXPECT_EQ(TextsAt(r.answers[0], "Diamonds/Count"), std::vector<std::string>{"15"});
  EXPECT_EQ(TextsAt(r.answers[0], "Header/SongName"), std::vector<std::string>{names[0]});
  EXPECT_DOUBLE_EQ(ScrolledBy(r.answers[0], names), 0);
  // The list follows the drag and its momentum carries it on after the release.
  const double afterDrag = ScrolledBy(r.answers[3], names);
  EXPECT_GT(afterDrag, 420) << r.answers[3].dump();
  // The flick ends at the list's end: the last row rests whole at the bottom of the list,
  // above the upload buttons, with no empty screen below it.
  std::vector<std::string> end = TextsAt(r.answers[6], "/Name");
  ASSERT_FALSE(end.empty());
  EXPECT_EQ(end.back(), names.back());
  const Json upload = RectOf(r.answers[6], "Canvas/HomeContainer/UploadButton");
  const Json lastRow = LastRowRect(r.answers[6]);
  ASSERT_TRUE(upload.is_array() && lastRow.is_array()) << r.answers[6].dump();
  const double rowBottom = lastRow[1].get<double>() + lastRow[3].get<double>();
  EXPECT_LE(rowBottom, upload[1].get<double>()) << "the upload buttons cover the last row";
  EXPECT_GT(rowBottom, upload[1].get<double>() - 60) << "the list rests past its end";
  std::set<std::string> seen;
  for (std::size_t i : {0u, 3u, 6u})
    for (const std::string& n : TextsAt(r.answers[i], "/Name")) seen.insert(n);
  EXPECT_EQ(seen, std::set<std::string>(names.begin(), names.end())) << "every listed song once in sight";
  // The up button shows once the list is scrolled down, clear of every price tag.
  EXPECT_FALSE(HasText(r.answers[0], "Top"));
  EXPECT_TRUE(HasText(r.answers[6], "Top"));
  const Json up = RectOf(r.answers[6], "Canvas/HomeContainer/UpSlot/UpButton");
  ASSERT_TRUE(up.is_array());
  for (const Json& e : r.answers[6]["elements"]) {
    const std::string path = e.value("path", "");
    if (path.find("/Price") == std::string::npos && path.find("/Video") == std::string::npos) continue;
    const Json& b = e["rect"];
    const bool apart = up[0].get<double>() >= b[0].get<double>() + b[2].get<double>() ||
                       b[0].get<double>() >= up[0].get<double>() + up[2].get<double>() ||
                       up[1].get<double>() >= b[1].get<double>() + b[3].get<double>() ||
                       b[1].get<double>() >= up[1].get<double>() + up[3].get<double>();
    EXPECT_TRUE(apart) << "the up button overlaps " << path;
  }
}

// The up button rises into its slot from below as the list scrolls past the first rows.
TEST_F(HomeProgramTest, TheUpButtonRisesIntoPlace) {
  // Slowly enough that the list passes the threshold only at the drag's end.
  auto r = Run("drag 360 1000 360 590 0.4\ndump-ui\nwait 1\ndump-ui\n");
  ASSERT_EQ(r.answers.size(), 4u) << r.run.out << r.run.err;
  const Json early = RectOf(r.answers[1], "Canvas/HomeContainer/UpSlot/UpButton");
  const Json rest = RectOf(r.answers[3], "Canvas/HomeContainer/UpSlot/UpButton");
  ASSERT_TRUE(early.is_array() && rest.is_array()) << r.answers[1].dump();
  EXPECT_GT(early[1].get<double>(), rest[1].get<double>() + 5) << "it was not below its place while rising";
  // At rest it is in the row of the upload buttons.
  const Json upload = RectOf(r.answers[3], "Canvas/HomeContainer/UploadButton");
  ASSERT_TRUE(upload.is_array());
  EXPECT_NEAR(rest[1].get<double>(), upload[1].get<double>(), 1);
}

TEST_F(HomeProgramTest, TheUpButtonTakesTheListBackToTheTop) {
  auto r = Run("drag 360 1000 360 300 0.2\nwait 1.5\ntap-text Top\nwait 1\ndump-ui\n");
  ASSERT_EQ(r.answers.size(), 5u) << r.run.out << r.run.err;
  EXPECT_TRUE(r.Ok(2)) << r.Error(2);
  EXPECT_DOUBLE_EQ(ScrolledBy(r.answers[4], ListedNames()), 0);
  EXPECT_FALSE(HasText(r.answers[4], "Top"));
}

TEST_F(HomeProgramTest, TappingAnOpenRowStartsThatSongAndGoingHomeShowsItAtTheTop) {
  auto r = Run(
      "expect-text Paper Kites\n"
      "tap-text Paper Kites\n"
      "expect-text Tap to play 20\n"
      "dump-ui\n"
      "key back\n"
      "expect-text Settings 20\n"
      "wait 1\n"
      "dump-ui\n");
  ASSERT_EQ(r.answers.size(), 8u) << r.run.out << r.run.err;
  EXPECT_TRUE(r.Ok(2)) << r.Error(2);
  EXPECT_EQ(r.answers[3]["scene"], "MainGame");
  EXPECT_EQ(r.answers[7]["scene"], "Home2");
  // Back home, the song just played is the current one and its row is the first in sight.
  EXPECT_EQ(TextsAt(r.answers[7], "Header/SongName"), std::vector<std::string>{"Paper Kites"});
  std::vector<std::string> rows = TextsAt(r.answers[7], "/Name");
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0], "Paper Kites") << r.answers[7].dump();
}

TEST_F(HomeProgramTest, ALockRowUnlocksWithEnoughDiamondsAndOtherwiseSaysWhy) {
  const std::vector<std::string> names = ListedNames();
  SongMap songs = CSVReader::GetConfig(ReadAll(std::string(QV_SOURCE_DIR) + "/assets/Resources/Sound/songconfig_midi.csv"));
  // The dearer of the LOCK songs in sight: Glass Harbor at 60.
  ItemPtr lock = songs.Find("glass_harbor.mp3");
  ASSERT_TRUE(lock && lock->type == "LOCK");
  const int price = lock->diamonds;

  // Too few (more than a third short): the message, and nothing taken or unlocked.
  SetDiamonds(price / 4);
  auto poor = Run("expect-text " + lock->name + "\ntap-text " + lock->name + "\nexpect-text Not enough diamonds!\n"
                  "key back\nwait 1\ndump-ui\n");
  ASSERT_EQ(poor.answers.size(), 6u) << poor.run.out << poor.run.err;
  EXPECT_TRUE(poor.Ok(2)) << poor.Error(2);
  EXPECT_FALSE(HasText(poor.answers[5], "Not enough diamonds!")) << "the back key closes the message";
  EXPECT_EQ(poor.answers[5]["scene"], "Home2");
  EXPECT_EQ(Pref<int>("diamonds", -1), price / 4);
  EXPECT_EQ(Pref<std::string>(lock->path, ""), "");

  // Enough: the price is taken, the song is open for good and starts.
  SetDiamonds(price + 7);
  auto rich = Run("expect-text " + lock->name + "\ntap-text " + lock->name + "\nexpect-text Tap to play 20\ndump-ui\n");
  ASSERT_EQ(rich.answers.size(), 4u) << rich.run.out << rich.run.err;
  EXPECT_EQ(rich.answers[3]["scene"], "MainGame");
  EXPECT_EQ(Pref<int>("diamonds", -1), 7);
  EXPECT_EQ(Pref<std::string>(lock->path, ""), "OPEN");

  // The next visit shows it as an OPEN row.
  auto after = Run("wait 0\ndump-ui\n");
  ASSERT_EQ(after.answers.size(), 2u);
  bool open = false;
  for (const Json& e : ScriptRun::WithText(after.answers[1], lock->name))
    open = open || e["path"].get<std::string>().find("SongItemOpen") != std::string::npos;
  EXPECT_TRUE(open) << after.answers[1].dump();
}

TEST_F(HomeProgramTest, AVideoRowAsksForAVideoThatNoAdvertHostCanShow) {
  auto r = Run("expect-text Copper Groove\ntap-text Copper Groove\n"
               "expect-text No video is available right now. Please try again later.\nwait 1\ndump-ui\n",
               {"--host", "none"});
  ASSERT_EQ(r.answers.size(), 5u) << r.run.out << r.run.err;
  EXPECT_TRUE(r.Ok(2)) << r.Error(2);
  EXPECT_EQ(r.answers[4]["scene"], "Home2") << "no song starts";
  EXPECT_EQ(Pref<std::string>("copper_groove.mp3", ""), "");
}

TEST_F(HomeProgramTest, TheVideoUploadButtonAsksForAVideoBeforeAnyFileSelector) {
  auto r = Run("tap-text Add with a video\n"
               "expect-text No video is available right now. Please try again later.\nwait 1\ndump-ui\n",
               {"--host", "none"});
  ASSERT_EQ(r.answers.size(), 4u) << r.run.out << r.run.err;
  EXPECT_TRUE(r.Ok(0)) << r.Error(0);
  EXPECT_TRUE(r.Ok(1)) << r.Error(1);
  for (const Json& e : r.answers[3]["elements"])
    EXPECT_EQ(e["path"].get<std::string>().find("FileSelector"), std::string::npos) << e.dump();
}

TEST_F(HomeProgramTest, SoundMusicAndVibrationSwitchesPersistAcrossARestart) {
  auto r = Run(
      "tap-text Settings\n"
      "wait 1\n"
      "dump-ui\n"
      "tap 594 320\n"   // the sound switch
      "tap 594 421\n"   // the music switch
      "tap 594 522\n"   // the vibration switch
      "wait 0.5\n"
      "dump-ui\n");
  ASSERT_EQ(r.answers.size(), 8u) << r.run.out << r.run.err;
  EXPECT_EQ(TextsAt(r.answers[2], "Switch/Track/Text"), (std::vector<std::string>{"On", "On", "On"}));
  EXPECT_EQ(TextsAt(r.answers[7], "Switch/Track/Text"), (std::vector<std::string>{"Off", "Off", "Off"}));
  EXPECT_EQ(Pref<int>("sound", -1), 0);
  EXPECT_EQ(Pref<int>("music", -1), 0);
  EXPECT_EQ(Pref<int>("vibration", -1), 0);

  auto again = Run("tap-text Settings\nwait 1\ndump-ui\ntap 594 320\nwait 0.5\ndump-ui\n");
  ASSERT_EQ(again.answers.size(), 6u) << again.run.out << again.run.err;
  EXPECT_EQ(TextsAt(again.answers[2], "Switch/Track/Text"), (std::vector<std::string>{"Off", "Off", "Off"}));
  EXPECT_EQ(TextsAt(again.answers[5], "Switch/Track/Text"), (std::vector<std::string>{"On", "Off", "Off"}));
  EXPECT_EQ(Pref<int>("sound", -1), 1);
}

TEST_F(HomeProgramTest, PickingALanguageChangesEveryTextAtOnceAndIsKept) {
  auto r = Run(
      "tap-text Settings\n"
      "wait 1\n"
      "tap-text English\n"
      "wait 1\n"
      "dump-ui\n"
      "tap-text Tiếng Việt\n"
      "wait 0.3\n"
      "dump-ui\n"
      "key back\n"
      "wait 1\n"
      "dump-ui\n");
  ASSERT_EQ(r.answers.size(), 11u) << r.run.out << r.run.err;
  EXPECT_TRUE(r.Ok(2)) << r.Error(2) << " the language row shows the language in use";
  // Every language of the table by its own name.
  for (const char* name : {"English", "Tiếng Việt", "Español", "Français", "Deutsch", "Português", "Русский", "简体中文"})
    EXPECT_TRUE(HasText(r.answers[4], name)) << name;
  // The texts behind the popup change with the pick, the popup still open.
  EXPECT_TRUE(HasText(r.answers[7], "Cài đặt")) << r.answers[7].dump();
  EXPECT_TRUE(HasText(r.answers[7], "Trang chủ"));
  EXPECT_TRUE(HasText(r.answers[7], "Âm thanh"));
  EXPECT_FALSE(HasText(r.answers[7], "Settings"));
  // The back key closes the language choice; the language row names the new language.
  EXPECT_FALSE(HasText(r.answers[10], "Español"));
  EXPECT_TRUE(HasText(r.answers[10], "Tiếng Việt"));
  EXPECT_EQ(Pref<std::string>("language_id", ""), "Vietnamese");

  // The next launch opens in it.
  auto again = Run("dump-ui\n", {}, "Cài đặt");
  ASSERT_EQ(again.answers.size(), 1u);
  EXPECT_TRUE(HasText(again.answers[0], "Trang chủ"));
}

TEST_F(HomeProgramTest, TheBackKeyOpensTheExitPopupClosesItAndItsConfirmQuits) {
  auto r = Run(
      "key back\n"
      "wait 1\n"
      "dump-ui\n"
      "key back\n"
      "wait 1\n"
      "dump-ui\n"
      "key back\n"
      "wait 1\n"
      "tap-text Yes\n"
      "wait 1\n"
      "dump-ui\n");
  ASSERT_EQ(r.answers.size(), 9u) << r.run.out << r.run.err;
  EXPECT_TRUE(HasText(r.answers[2], "Leave the game?"));
  EXPECT_FALSE(HasText(r.answers[5], "Leave the game?"));
  EXPECT_EQ(r.answers[5]["scene"], "Home2");
  // The confirm ends the program: its tap is answered as done, and no command after it runs.
  EXPECT_TRUE(r.Ok(8)) << r.Error(8);
  EXPECT_EQ(r.run.status, 0) << r.run.out;
  EXPECT_FALSE(r.run.timedOut);
}

TEST_F(HomeProgramTest, TheBackKeyLeavesTheSettingsTabForTheHomeTab) {
  auto r = Run("tap-text Settings\nwait 1\nkey back\nwait 1\ndump-ui\n");
  ASSERT_EQ(r.answers.size(), 5u) << r.run.out << r.run.err;
  EXPECT_FALSE(HasText(r.answers[4], "Sound"));
  EXPECT_FALSE(HasText(r.answers[4], "Leave the game?"));
  EXPECT_TRUE(HasText(r.answers[4], "Morning Lanes"));
}

TEST_F(HomeProgramTest, TheCreditsOpenFromTheSettingsAndTheBackKeyClosesThemFirst) {
  auto r = Run("tap-text Settings\nwait 1\ntap-text Credits\nwait 1\ndump-ui\nkey back\nwait 1\ndump-ui\n");
  ASSERT_EQ(r.answers.size(), 8u) << r.run.out << r.run.err;
  EXPECT_TRUE(r.Ok(2)) << r.Error(2);
  bool fonts = false;
  for (const Json& e : r.answers[4]["elements"])
    fonts = fonts || e["text"].get<std::string>().find("Fonts: DejaVu") != std::string::npos;
  EXPECT_TRUE(fonts) << r.answers[4].dump();
  // The back key closes the credits and leaves the settings tab open.
  for (const Json& e : r.answers[7]["elements"])
    EXPECT_EQ(e["text"].get<std::string>().find("Fonts: DejaVu"), std::string::npos) << e.dump();
  EXPECT_TRUE(HasText(r.answers[7], "Sound"));
}

TEST_F(HomeProgramTest, TheRatingRequestOpensOnHomeTheBackKeyClosesItAndLaterPostponesIt) {
  ASSERT_TRUE(engine::PlayerPrefs::Open(dir / "data/prefs.db"));
  engine::PlayerPrefs::SetInt("PlayCount", 5);
  engine::PlayerPrefs::SetInt("bestscoreneon_skyline.mp3", 201);
  engine::PlayerPrefs::Close();
  const std::string ask = "Enjoying the game? Rate us!";
  auto r = Run("expect-text " + ask + "\nkey back\nwait 1\ndump-ui\n");
  ASSERT_EQ(r.answers.size(), 4u) << r.run.out << r.run.err;
  EXPECT_TRUE(r.Ok(0)) << r.Error(0);
  EXPECT_FALSE(HasText(r.answers[3], ask));
  EXPECT_FALSE(HasText(r.answers[3], "Leave the game?")) << "one press closes one window";
  EXPECT_EQ(Pref<int>("RateLater", 0), 0) << "closing is no answer";

  auto later = Run("expect-text " + ask + "\ntap-text Later\nwait 1\ndump-ui\n");
  ASSERT_EQ(later.answers.size(), 4u);
  EXPECT_FALSE(HasText(later.answers[3], ask));
  EXPECT_EQ(Pref<int>("RateLater", -1), 1);
  // Once postponed it waits for a best score 100 higher.
  auto not_again = Run("wait 1\ndump-ui\n");
  ASSERT_EQ(not_again.answers.size(), 2u);
  EXPECT_FALSE(HasText(not_again.answers[1], ask));
}

TEST_F(HomeProgramTest, BackFromAPushedSongsFreeTryTheListOffersToUnlockIt) {
  ASSERT_TRUE(engine::PlayerPrefs::Open(dir / "data/prefs.db"));
  engine::PlayerPrefs::SetString("pulse_runner.mp3", "PUSH");
  engine::PlayerPrefs::Close();
  // A run of the song that the back key leaves at once, then the list.
  const std::string freeTry =
      "expect-text Pulse Runner\ntap-text Pulse Runner\nexpect-text Tap to play 20\nkey back\nexpect-text Settings 20\n";
  auto r = Run(freeTry + "wait 1\ndump-ui\ntap-text Cancel\nwait 1\ndump-ui\n");
  ASSERT_EQ(r.answers.size(), 10u) << r.run.out << r.run.err;
  EXPECT_TRUE(r.Ok(2)) << r.Error(2);
  // The offer names the song (its colour markup is not part of the shown text).
  EXPECT_EQ(TextsAt(r.answers[6], "UnlockPushSong/Window/Card/Title"),
            std::vector<std::string>{"Unlock Pulse Runner forever?"}) << r.answers[6].dump();
  EXPECT_TRUE(r.Ok(7)) << r.Error(7);
  EXPECT_TRUE(TextsAt(r.answers[9], "UnlockPushSong/Window/Card/Title").empty()) << "cancelled";
  EXPECT_EQ(Pref<std::string>("pulse_runner.mp3", ""), "PUSH") << "still to unlock";
}

TEST_F(HomeProgramTest, TheDailyGiftOpensOnHomeAndItsClaimPaysOnceAcrossARestart) {
  ASSERT_TRUE(engine::PlayerPrefs::Open(dir / "data/prefs.db"));
  engine::PlayerPrefs::DeleteKey("dailygift_number");
  engine::PlayerPrefs::DeleteKey("dailygift_date");
  engine::PlayerPrefs::Close();
  const int before = Pref<int>("diamonds", 0);
  auto r = Run("tap-text Claim\nwait 1\ndump-ui\n", {}, "Claim");
  ASSERT_EQ(r.answers.size(), 3u) << r.run.out << r.run.err;
  EXPECT_TRUE(r.Ok(0)) << r.Error(0);
  EXPECT_FALSE(HasText(r.answers[2], "Claim")) << "the popup went with the claim";
  EXPECT_EQ(Pref<int>("diamonds", 0), before + 20);
  EXPECT_EQ(Pref<int>("dailygift_number", -1), 0);
  // Started again the same day: no popup, nothing more.
  auto again = Run("wait 1\ndump-ui\n");
  ASSERT_EQ(again.answers.size(), 2u) << again.run.out;
  EXPECT_FALSE(HasText(again.answers[1], "Claim"));
  EXPECT_EQ(Pref<int>("diamonds", 0), before + 20);
}

TEST_F(HomeProgramTest, TheBallListBuysABallWithDiamondsAndKeepsItSelected) {
  SetDiamonds(70);
  // The tab bar's balls button, then a diamond ball (id 1, top row, second column) and its price.
  auto r = Run("tap-text Balls\nwait 1\ntap 210 350\nwait 0.3\ntap-text 50\nwait 1.5\n");
  ASSERT_EQ(r.answers.size(), 6u) << r.run.out << r.run.err;
  for (std::size_t i = 0; i < r.answers.size(); ++i) EXPECT_TRUE(r.Ok(i)) << i << ": " << r.Error(i);
  EXPECT_EQ(Pref<int>("diamonds", 0), 20);
  EXPECT_NE(Pref<std::string>("balls", "").find(",1,"), std::string::npos);
  EXPECT_EQ(Pref<int>("selected_ball", -1), 1) << "bought and selected";
}

namespace {
// Which of the popups that open by themselves at a start the screen shows.
std::vector<std::string> AutoPopupsShown(const Json& tree) {
  const std::pair<const char*, const char*> kinds[] = {
      {"DailyGift/", "daily gift"}, {"RateUs/", "rating"}, {"HostOverlay/Interstitial/", "other games"}};
  std::vector<std::string> shown;
  for (const auto& [marker, name] : kinds)
    for (const Json& e : tree.value("elements", Json::array()))
      if (e.value("path", "").find(marker) != std::string::npos) {
        shown.push_back(name);
        break;
      }
  return shown;
}
}  // namespace

// A later launch that has a gift, a rating request and our other games to show: one at a
// time, in that order, each back key closing one.
TEST_F(HomeProgramTest, ALaunchShowsThePopupsThatOpenByThemselvesOneAtATimeInPriorityOrder) {
  ASSERT_TRUE(engine::PlayerPrefs::Open(dir / "data/prefs.db"));
  engine::PlayerPrefs::SetInt("PlayCount", 5);
  engine::PlayerPrefs::SetInt("bestscoreneon_skyline.mp3", 201);
  engine::PlayerPrefs::SetString("dailygift_date", "");  // today's gift waits
  engine::PlayerPrefs::SetInt("AppShowGameOpen", 1);     // this launch is an even one
  engine::PlayerPrefs::Close();
  const std::string step = "key back\nwait 1\ndump-ui\n";
  auto r = Run("wait 1\ndump-ui\n" + step + step + step, {"--host", "sim"});
  ASSERT_EQ(r.answers.size(), 11u) << r.run.err;
  using V = std::vector<std::string>;
  EXPECT_EQ(AutoPopupsShown(r.answers[1]), V{"daily gift"});
  EXPECT_EQ(AutoPopupsShown(r.answers[4]), V{"rating"});
  EXPECT_EQ(AutoPopupsShown(r.answers[7]), V{"other games"});
  EXPECT_EQ(AutoPopupsShown(r.answers[10]), V{});
  EXPECT_FALSE(HasText(r.answers[10], "Leave the game?")) << "three presses closed three windows";
}

// The home video-diamond button rests in the slot beside the upload buttons and, once the
// list is scrolled past 250, moves down with it, out of the slot the up button rises into.
TEST_F(HomeProgramTest, TheVideoDiamondButtonMovesAsTheListScrolls) {
  auto r = Run("dump-ui\ndrag 360 1000 360 760 1.5\nwait 1.5\ndump-ui\n", {"--set", "Enable_VideoDiamondAtHome=1"});
  ASSERT_EQ(r.answers.size(), 4u) << r.run.out << r.run.err;
  const std::string vdPath = "Canvas/HomeContainer/UpSlot/VideoDiamondHolder/VideoDiamond";
  const Json upload = RectOf(r.answers[0], "Canvas/HomeContainer/UploadButton");
  const Json atTop = RectOf(r.answers[0], vdPath);
  ASSERT_TRUE(upload.is_array() && atTop.is_array()) << r.answers[0].dump();
  EXPECT_NEAR(atTop[1].get<double>() + atTop[3].get<double>() / 2, upload[1].get<double>() + upload[3].get<double>() / 2, 4);
  const double scrolled = ScrolledBy(r.answers[3], ListedNames());
  ASSERT_GT(scrolled, 255) << "the drag should take the list past 250";
  ASSERT_LT(scrolled, 345) << "and not so far that the button leaves its slot";
  const Json moved = RectOf(r.answers[3], vdPath);
  ASSERT_TRUE(moved.is_array()) << r.answers[3].dump();
  EXPECT_NEAR(moved[1].get<double>() - atTop[1].get<double>(), scrolled - 250, 3);
}

// The import flow on the home screen under UI scripts, on a temporary storage root: the
// upload button opens the file selector, which browses folders, lists the MP3 files not yet
// imported, and imports the chosen one (its analysis under way in the popup) before the song
// starts; an imported song's row opens its details, which remove it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "catalogue/Base64.h"
#include "platform/Prefs.h"
#include "tests/app/ImportSupport.h"
#include "tests/app/ScriptSupport.h"

namespace fs = std::filesystem;
using engine::Json;
using scripttest::English;
using scripttest::RunScript;
using scripttest::ScriptRun;
using importtest::LocalRows;
using importtest::ReadAll;
using testsupport::TempDir;

namespace {

const std::string kGame = std::string(QV_BIN_DIR) + "/quorvan";

std::vector<std::string> Texts(const Json& tree, const std::string& pathPart) {
  std::vector<std::string> out;
  for (const Json& e : tree.value("elements", Json::array()))
    if (e.value("path", "").find(pathPart) != std::string::npos && !e.value("text", "").empty())
      out.push_back(e.value("text", ""));
  return out;
}

class ImportScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root);
    // The first launch goes into a run; every later one opens the home screen.
    auto first = testsupport::RunProgram(kGame, Args({"--seconds", "3"}), English());
    ASSERT_EQ(first.status, 0) << first.out;
    scripttest::ClaimTodaysGift(data);
  }
  std::vector<std::string> Args(std::vector<std::string> extra) const {
    std::vector<std::string> args{"--headless",  "--seed", "3", "--data-dir", data, "--cache-dir",
                                  dir / "cache", "--set",  "StorageRoots=" + roots};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }
  // From the home screen; the popup slides in before its rows are tapped.
  ScriptRun Run(const std::string& script) {
    ScriptRun r = RunScript(kGame, Args({}), "expect-text Settings 20\nwait 0.5\n" + script, English());
    EXPECT_TRUE(r.Ok(0)) << "no home screen: " << r.Error(0) << r.run.err;
    r.answers.erase(r.answers.begin(), r.answers.begin() + std::min<std::size_t>(2, r.answers.size()));
    return r;
  }
  static std::string Mp3(const std::string& path, double seconds) {
    return importtest::Mp3(path, audiotest::Drums(120, seconds, 0.5));
  }
  // Every answer ok, and as many as the script's commands.
  static void AllOk(const ScriptRun& r, std::size_t commands) {
    ASSERT_EQ(r.answers.size(), commands) << r.run.err;
    for (std::size_t i = 0; i < r.answers.size(); ++i) EXPECT_TRUE(r.Ok(i)) << i << ": " << r.Error(i);
  }
  void SetDiamonds(int n) {
    ASSERT_TRUE(engine::PlayerPrefs::Open(data + "/prefs.db"));
    engine::PlayerPrefs::SetInt("diamonds", n);
    engine::PlayerPrefs::Close();
  }
  // The texts of the visible elements that start with `prefix`.
  static std::vector<std::string> Starting(const Json& tree, const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& t : Texts(tree, "")) if (t.rfind(prefix, 0) == 0) out.push_back(t);
    return out;
  }
  int PrefInt(const std::string& key, int def) {
    EXPECT_TRUE(engine::PlayerPrefs::Open(data + "/prefs.db"));
    const int v = engine::PlayerPrefs::GetInt(key, def);
    engine::PlayerPrefs::Close();
    return v;
  }
  std::string PrefString(const std::string& key) {
    EXPECT_TRUE(engine::PlayerPrefs::Open(data + "/prefs.db"));
    const std::string v = engine::PlayerPrefs::GetString(key, "");
    engine::PlayerPrefs::Close();
    return v;
  }

  TempDir dir{"qv-import-ui"};
  std::string data = dir / "data";
  std::string root = dir / "Music";
  std::string roots = root;
};

TEST_F(ImportScriptTest, BrowsesAFolderImportsTheChosenFileAndPlaysIt) {
  const std::string albums = root + "/Albums";
  const std::string chosen = Mp3(albums + "/Track-01_final,mix.mp3", 20);
  Mp3(albums + "/LOUD.MP3", 8);
  std::ofstream(albums + "/notes.mp3.txt") << "not a song";
  ScriptRun r = Run(
      "tap-text Add your song\n"  // 0
      "expect-text Albums\n"      // 1: a single root opens at once
      "wait 1\n"                  // 2
      "tap-text Albums\n"         // 3
      "expect-text Track-01_final,mix.mp3\n"
      "dump-ui\n"  // 5
      "wait 0.5\n"
      "tap-text Track-01_final,mix.mp3\n"  // 7
      "wait 0.5\n"
      "tap-text Yes\n"                  // 9
      "expect-text \"Song added!\" 300\n"  // 10
      "wait 3\n"
      "dump-ui\n");  // 12
  AllOk(r, 13);
  if (HasFatalFailure()) return;
  const std::vector<std::string> rows = Texts(r.answers[5], "FileSelector");
  EXPECT_NE(std::find(rows.begin(), rows.end(), "LOUD.MP3"), rows.end());  // names as they are
  for (const std::string& t : rows) EXPECT_EQ(t.find("notes"), std::string::npos) << t;
  EXPECT_EQ(r.answers[12].value("scene", ""), "MainGame");

  ASSERT_EQ(LocalRows(data).size(), 1u);
  EXPECT_NE(ReadAll(data + "/songlocal.csv").find(Quorvan::Utils::Base64Encode(chosen)), std::string::npos);
  EXPECT_EQ(PrefString("CurrentFolder"), albums);
  EXPECT_EQ(PrefInt("FreeAddSong", 1), 0);  // the one free import is used

  // The folder is remembered and the imported file no longer offered; the next import
  // costs the diamond price.
  SetDiamonds(70);
  ScriptRun again = Run("tap-text Add your song\nexpect-text LOUD.MP3\ndump-ui\nwait 1\ntap-text LOUD.MP3\nwait 0.5\n"
                        "tap-text Yes\nexpect-text \"Song added!\" 300\n");
  AllOk(again, 8);
  if (HasFatalFailure()) return;
  for (const std::string& t : Texts(again.answers[2], "FileSelector")) EXPECT_EQ(t.find("Track-01"), std::string::npos);
  EXPECT_EQ(LocalRows(data).size(), 2u);
  EXPECT_EQ(PrefInt("diamonds", 0), 20);
}

TEST_F(ImportScriptTest, AFileThatDoesNotDecodeIsRefusedInThePopup) {
  std::ofstream(root + "/broken.mp3") << "this is not audio";
  ScriptRun r = Run(
      "tap-text Add your song\nexpect-text broken.mp3\nwait 1\ntap-text broken.mp3\nwait 0.5\ntap-text Yes\n"
      "expect-text OK 300\ndump-ui\nwait 0.5\ntap-text OK\nwait 0.5\ndump-ui\n");
  AllOk(r, 12);
  if (HasFatalFailure()) return;
  // The player reads what it means; the reason is in the log.
  const std::string refusal = "This file is not a song we can play";
  EXPECT_EQ(Starting(r.answers[7], refusal), std::vector<std::string>{refusal}) << r.answers[7].dump();
  EXPECT_NE(r.run.err.find("not a playable MP3"), std::string::npos) << r.run.err;
  EXPECT_TRUE(Starting(r.answers[11], refusal).empty());  // OK closed the panel
  EXPECT_EQ(r.answers[11].value("scene", ""), "Home2");
  EXPECT_EQ(LocalRows(data).size(), 0u);
  EXPECT_EQ(PrefInt("FreeAddSong", 1), 1);  // nothing charged
}

TEST_F(ImportScriptTest, SeveralRootsAreListedByNameAndUnreadableOnesLeftOut) {
  fs::create_directories(dir / "Card");
  roots = root + "|" + (dir / "gone") + "|" + (dir / "Card");
  ScriptRun r = Run("tap-text Add your song\nexpect-text Music\ndump-ui\nwait 1\ntap-text Card\nwait 0.5\n"
                    "tap-text Up a folder\nexpect-text Card\n");
  AllOk(r, 8);
  if (HasFatalFailure()) return;
  const std::vector<std::string> rows = Texts(r.answers[2], "FileSelector/Window/Card/ScrollView");
  EXPECT_EQ(rows, (std::vector<std::string>{"Music", "Card"})) << "named by their folders, the gone one left out";
  EXPECT_EQ(PrefString("CurrentFolder"), "");  // up from a root is back at the roots
}

TEST_F(ImportScriptTest, AnImportedSongWhoseFileIsGoneSaysSoAndIsRemovedInItsDetails) {
  const std::string mp3 = Mp3(root + "/Gone_song.mp3", 10);
  ASSERT_EQ(testsupport::RunProgram(kGame, Args({"--import", mp3, "--seconds", "1"}), English()).status, 0);
  ASSERT_EQ(LocalRows(data).size(), 1u);
  fs::remove(mp3);
  ScriptRun r = Run(
      "drag 360 1000 360 200 0.3\nwait 1\ntap-text Gone song\nwait 1\ndump-ui\n"
      "key back\nwait 1\ntap-text Details\nexpect-text Remove\nwait 0.5\ntap-text Remove\nwait 1\ndump-ui\n");
  AllOk(r, 13);
  if (HasFatalFailure()) return;
  const std::vector<std::string> said = Starting(r.answers[4], "The song's file is missing:");
  ASSERT_EQ(said.size(), 1u);
  EXPECT_NE(said[0].find(mp3), std::string::npos) << said[0];
  EXPECT_EQ(r.answers[4].value("scene", ""), "Home2");  // nothing started
  EXPECT_EQ(r.answers[12].value("scene", ""), "Home2");
  for (const Json& e : ScriptRun::WithText(r.answers[12], "Gone song")) ADD_FAILURE() << e.dump();
  EXPECT_EQ(LocalRows(data).size(), 0u);
}

}  // namespace

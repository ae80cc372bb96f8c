// The player's own MP3 files imported from the command line: --import analyses the file,
// keeps its record in songlocal.csv and its notes in the data folder, and plays it; --play of
// a file not yet imported does the same. Bad files are refused with a message and add nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "catalogue/Base64.h"
#include "platform/Json.h"
#include "tests/app/ImportSupport.h"
#include "tests/support/Process.h"

namespace fs = std::filesystem;
using engine::Json;
using importtest::ImportedNoteFiles;
using importtest::LocalRows;
using importtest::ReadAll;
using testsupport::TempDir;

namespace {

const std::string kGame = std::string(QV_BIN_DIR) + "/quorvan";

class ImportProgramTest : public ::testing::Test {
 protected:
  std::string Mp3(const std::string& name, const std::vector<float>& stereo) {
    return importtest::Mp3(music + "/" + name + ".mp3", stereo);
  }
  testsupport::RunResult Game(std::vector<std::string> extra) {
    std::vector<std::string> args{"--headless", "--seed", "3", "--data-dir", data, "--cache-dir", dir / "cache",
                                  "--report", dir / "report.json"};
    args.insert(args.end(), extra.begin(), extra.end());
    testsupport::RunOptions o;
    o.mergeStderr = false;
    return testsupport::RunProgram(kGame, args, o);
  }
  Json Report() { return Json::parse(ReadAll(dir / "report.json"), nullptr, false); }

  TempDir dir{"qv-import"};
  std::string music = [this] {
    fs::create_directories(dir / "Music");
    return dir / "Music";
  }();
  std::string data = dir / "data";
};

TEST_F(ImportProgramTest, ImportAnalysesSavesAndPlaysTheSong) {
  const std::string mp3 = Mp3("Track-01_final,mix", audiotest::Drums(120, 30.0, 0.5));
  auto r = Game({"--import", mp3, "--autoplay", "--seconds", "8"});
  ASSERT_EQ(r.status, 0) << r.err;
  const Json report = Report();
  ASSERT_FALSE(report.is_discarded());
  EXPECT_EQ(report["load"].value("message", "?"), "");
  EXPECT_NE(std::find(report["scenes"].begin(), report["scenes"].end(), Json("MainGame")), report["scenes"].end());

  const std::vector<std::string> rows = LocalRows(data);
  ASSERT_EQ(rows.size(), 1u);
  // path, name (both Base64), tempo, first beat, diamonds, type, version
  EXPECT_EQ(rows[0].substr(0, rows[0].find(',')), Quorvan::Utils::Base64Encode(mp3));
  EXPECT_NE(rows[0].find("," + Quorvan::Utils::Base64Encode("Track 01 final mix") + ","), std::string::npos);
  const double bpm = std::stod(rows[0].substr(rows[0].find(',', rows[0].find(',') + 1) + 1));
  EXPECT_NEAR(bpm, 120, 5);
  EXPECT_NE(rows[0].find(",0,OPEN,0"), std::string::npos) << rows[0];
  EXPECT_EQ(ImportedNoteFiles(data).size(), 1u);

  // Played again it is the same song: no second row.
  r = Game({"--play", mp3, "--autoplay", "--seconds", "3"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(LocalRows(data).size(), 1u);
}

TEST_F(ImportProgramTest, PlayOfAFileNotYetImportedImportsItFirst) {
  const std::string mp3 = Mp3("groove", audiotest::Drums(100, 20.0, 0.2));
  auto r = Game({"--play", mp3, "--autoplay", "--seconds", "4"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(LocalRows(data).size(), 1u);
  EXPECT_EQ(ImportedNoteFiles(data).size(), 1u);
}

TEST_F(ImportProgramTest, BadFilesAreRefusedAndAddNothing) {
  // A first good import: what the refusals must not lose.
  const std::string good = Mp3("good", audiotest::Drums(120, 20.0, 0.5));
  ASSERT_EQ(Game({"--import", good, "--seconds", "1"}).status, 0);
  const std::string before = ReadAll(data + "/songlocal.csv");

  const std::string junk = music + "/junk.mp3";
  std::ofstream(junk) << "this is not audio\n";
  struct Case {
    std::string file, message;
  };
  const Case cases[] = {
      {Mp3("two_seconds", audiotest::Drums(120, 2.0, 0.1)), "too short"},
      {junk, "not a playable MP3"},
      {Mp3("silence", std::vector<float>(2 * 10 * audiotest::kDrumRate, 0.0f)), "no beat found"},
      {music + "/missing.mp3", "no such file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    auto r = Game({"--import", c.file, "--seconds", "2"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(Report()["status"], "LOAD_FAILED");
    EXPECT_EQ(ReadAll(data + "/songlocal.csv"), before);
    EXPECT_EQ(ImportedNoteFiles(data).size(), 1u);
  }
}

TEST_F(ImportProgramTest, SilenceWithNotesBesideItImportsOnThoseNotes) {
  const std::string mp3 = Mp3("quiet", std::vector<float>(2 * 12 * audiotest::kDrumRate, 0.0f));
  fs::copy_file(std::string(QV_SOURCE_DIR) + "/mirror/musicgame/Oskevarn/copper_groove.mid", music + "/quiet.mid");
  auto r = Game({"--import", mp3, "--seconds", "2"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(LocalRows(data).size(), 1u);
  EXPECT_TRUE(ImportedNoteFiles(data).empty());  // the notes beside it are the song's
}

}  // namespace

// The catalogue, localize and create-catalogue commands of quorvan-content, and every
// reading command given what is no readable regular file, run as the built binary.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "catalogue/CSVReader.h"
#include "catalogue/DataSongCreator.h"
#include "platform/Engine.h"
#include "platform/Json.h"
#include "platform/Paths.h"
#include "platform/Random.h"
#include "tests/support/Process.h"

namespace fs = std::filesystem;

namespace {

using testsupport::RunResult;

// `out` holds stdout only: warnings go to stderr.
RunResult Tool(const std::vector<std::string>& args) { return testsupport::RunContentTool(args); }

// Gives each test its own folder under the system's temporary one. Tests put their inputs there
// with Write and pass the returned path to the tool.
class ToolCommands : public ::testing::Test {
 protected:
  fs::path dir;
  void SetUp() override {
    // The process id and test name keep tests running in parallel out of each other's folders.
    dir = fs::temp_directory_path() / ("qv-tool-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A folder left by a run that died before TearDown, under a reused process id, would otherwise
    // add stray files.
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  // `name` may contain subfolders, which are created as needed. The stream is a temporary, closed
  // at the end of its statement, so the whole text is on disk before a child process opens the
  // file.
  std::string Write(const std::string& name, const std::string& text) {
    fs::path p = dir / name;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
    return p.string();
  }
};

TEST_F(ToolCommands, CatalogueOfACsvFile) {
  // Four rows give two songs: the second b.mp3 row is dropped in favour of the first, and the path
  // that climbs out with ".." is refused. The columns stand in another order than create-catalogue
  // writes them, so they must be found by header.
  std::string csv = Write("cat.csv",
                          "Name,Path,BMP,Theme,Type\r\n"
                          "\"Hey, \"\"You\"\"\",b.mp3,0,2,LOCK\r\n"
                          "Ay,a.mp3,90.5,,OPEN\r\n"
                          "Dup,b.mp3,80,,OPEN\r\n"
                          "Evil,../x.mp3,80,,OPEN\r\n");
  RunResult r = Tool({"catalogue", csv, "--json"});
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << "one line";
  engine::Json j = engine::Json::parse(r.out);
  ASSERT_EQ(j["songs"].size(), 2u);
  // The doubled quotes become single ones and the quoted comma stays in the name. A BMP of 0 turns
  // into 100, and columns the file lacks get 0.
  EXPECT_EQ(j["songs"][0], engine::Json::parse(R"({"path":"b.mp3","name":"Hey, \"You\"","bmp":100,"startTime":0,)"
                                                R"("diamonds":0,"type":"LOCK","version":0,"theme":2})"));
  EXPECT_EQ(j["songs"][1]["path"], "a.mp3");
  EXPECT_EQ(j["songs"][1]["bmp"], 90.5);
  RunResult pretty = Tool({"catalogue", csv});
  ASSERT_EQ(pretty.status, 0);
  // Indentation is the only difference allowed between the two forms.
  EXPECT_EQ(engine::Json::parse(pretty.out), j);
}

TEST_F(ToolCommands, CatalogueOfAJsonList) {
  // z.mp3 comes first on purpose: the list keeps the file's order and is not sorted by path.
  std::string ok = Write("list.json", R"({"songs":[{"path":"z.mp3","name":"Zed"},{"path":"a.mp3","bmp":120}]})");
  RunResult r = Tool({"catalogue", ok, "--json"});
  ASSERT_EQ(r.status, 0);
  engine::Json j = engine::Json::parse(r.out);
  ASSERT_EQ(j["songs"].size(), 2u);
  EXPECT_EQ(j["songs"][0]["path"], "z.mp3");
  EXPECT_EQ(j["songs"][0]["bmp"], 100);
  EXPECT_EQ(j["songs"][0]["theme"], -1);
  EXPECT_EQ(j["songs"][1]["bmp"], 120);
  // A repeated path fails the whole JSON list, whereas in CSV the repeat is just dropped.
  EXPECT_EQ(Tool({"catalogue", Write("dup.json", R"({"songs":[{"path":"a.mp3"},{"path":"a.mp3"}]})")}).status, 1);
  EXPECT_EQ(Tool({"catalogue", Write("bad.json", "{songs")}).status, 1);
  EXPECT_EQ(Tool({"catalogue", Write("empty.json", "")}).status, 1);
  // An object without "songs" is a valid empty list, unlike the empty file above, which is not
  // JSON at all.
  RunResult none = Tool({"catalogue", Write("none.json", "{}"), "--json"});
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.out, "{\"songs\":[]}\n");
}

TEST_F(ToolCommands, CatalogueErrors) {
  EXPECT_EQ(Tool({"catalogue", (dir / "missing.csv").string()}).status, 1);
  EXPECT_EQ(Tool({"catalogue"}).status, 2);
  // An empty CSV is an empty catalogue and succeeds, though an empty .json file fails.
  RunResult empty = Tool({"catalogue", Write("empty.csv", ""), "--json"});
  EXPECT_EQ(empty.status, 0);
  EXPECT_EQ(empty.out, "{\"songs\":[]}\n");
}

TEST_F(ToolCommands, LocalizeOneLanguage) {
  // The file holds a backslash followed by the letter n, not a line feed; localize has to turn the
  // pair into a real line break.
  std::string table = Write("l.csv",
                            "Key,English,Vietnamese\n"
                            "HELLO,Hello,Xin chào\n"
                            "LINES,One\\nTwo,Một\\nHai\n"
                            "COMMA,\"a, b\",\"c, d\"\n");
  RunResult r = Tool({"localize", table, "--lang", "Vietnamese", "--json"});
  ASSERT_EQ(r.status, 0);
  engine::Json j = engine::Json::parse(r.out);
  EXPECT_EQ(j["language"], "Vietnamese");
  EXPECT_EQ(j["supported"], engine::Json::parse(R"(["Key","English","Vietnamese"])"));
  // Comparing the dumped text checks the order of the entries as well as their values. The header
  // row counts as an entry too, hence "Key":"Vietnamese". The \n seen here is the line feed
  // escaped again by the dump.
  EXPECT_EQ(j["texts"].dump(), R"({"Key":"Vietnamese","HELLO":"Xin chào","LINES":"Một\nHai","COMMA":"c, d"})");
  // A language the table lacks falls back to English.
  engine::Json german = engine::Json::parse(Tool({"localize", table, "--lang", "German"}).out);
  EXPECT_EQ(german["language"], "English");
  std::vector<std::string> members;
  for (const auto& [name, value] : german.items()) members.push_back(name);
  EXPECT_EQ(members, (std::vector<std::string>{"language", "supported", "texts"}));
  EXPECT_EQ(german["texts"]["COMMA"], "a, b");
  // With neither the language asked for nor English in the table, there is nothing to fall back
  // to, so no texts come out.
  engine::Json none = engine::Json::parse(Tool({"localize", Write("f.csv", "Key,French\nA,B\n"), "--lang", "X"}).out);
  EXPECT_EQ(none["language"], "");
  EXPECT_TRUE(none["texts"].empty());
  EXPECT_EQ(Tool({"localize", Write("e.csv", ""), "--lang", "English"}).status, 1);
  EXPECT_EQ(Tool({"localize", (dir / "missing.csv").string(), "--lang", "English"}).status, 1);
}

// Splits at line feeds and drops them: "a\nb\n" gives "a" and "b". `pos` ends just past the last
// feed, so it equals the size only when no unfinished line follows. A mismatch marks the test
// failed but still returns the lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  for (std::size_t nl; (nl = text.find('\n', pos)) != std::string::npos; pos = nl + 1)
    out.push_back(text.substr(pos, nl - pos));
  EXPECT_EQ(pos, text.size()) << "every line ends with a line feed";
  return out;
}

TEST_F(ToolCommands, CreateCatalogueOfFortySongs) {
  fs::path music = dir / "music";
  for (int i = 0; i < 40; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "track%02d.mp3", i);
    Write("music/" + std::string(name), "x");
  }
  // These three must not be listed: the extension match is case-sensitive, only the end of the
  // name counts, and subfolders are not searched. That leaves 40 songs and a header, 41 lines.
  Write("music/Upper.MP3", "x");
  Write("music/notes.mp3.txt", "x");
  Write("music/sub/inner.mp3", "x");
  RunResult r = Tool({"create-catalogue", music.string(), "--seed", "5"});
  ASSERT_EQ(r.status, 0);
  std::vector<std::string> lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 41u);
  EXPECT_EQ(lines[0], "Path,Name,BMP,Diamonds,Type,Theme");
  // The first 35 songs in name order are open and cost nothing. The two-digit numbers make name
  // order the same as number order.
  for (int i = 0; i < 35; ++i) {
    char expect[64];
    std::snprintf(expect, sizeof expect, "track%02d.mp3,track%02d,100,0,OPEN,-1", i, i);
    EXPECT_EQ(lines[i + 1], expect);
  }
  // The last five songs get a drawn price and type, so only their form can be checked. The \1
  // demands the same number in the name as in the path.
  const std::regex rest(R"(track(3[5-9])\.mp3,track\1,100,([0-9]+),(VIDEO|LOCK),-1)");
  for (int i = 35; i < 40; ++i) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[i + 1], m, rest)) << lines[i + 1];
    int price = std::stoi(m[2]);
    // Prices run from 10 to 39, both ends included.
    EXPECT_GE(price, 10);
    EXPECT_LE(price, 39);
  }
  EXPECT_EQ(Tool({"create-catalogue", music.string(), "--seed", "5"}).out, r.out) << "a seed fixes the draws";

  // --out writes the file, and the game reads every row of it.
  std::string out = (dir / "songconfig_midi.txt").string();
  // No seed is given here, so the draws may differ and only the number of rows read back is
  // compared.
  ASSERT_EQ(Tool({"create-catalogue", music.string(), "--out", out}).status, 0);
  std::string text;
  ASSERT_TRUE(engine::ReadFile(out, text));
  EXPECT_EQ(CSVReader::GetConfig(text).size(), 40u);
}

TEST_F(ToolCommands, CreateCatalogueQuotesNamesThatWouldSplitARow) {
  fs::path music = dir / "odd";
  // An unquoted comma would split the row, and bare quotes would confuse the reader. Only the .mp3
  // ending is cut to make the name; dashes and underscores stay.
  Write("odd/Track-01_final,mix.mp3", "x");
  Write("odd/say \"hi\".mp3", "x");
  RunResult r = Tool({"create-catalogue", music.string()});
  ASSERT_EQ(r.status, 0);
  SongMap songs = CSVReader::GetConfig(r.out);
  ASSERT_EQ(songs.size(), 2u);
  // Looking the song up by its raw file name shows that the quoting is undone in the path as well
  // as in the name.
  EXPECT_EQ(songs.Find("Track-01_final,mix.mp3")->name, "Track-01_final,mix");
  EXPECT_EQ(songs.Find("say \"hi\".mp3")->name, "say \"hi\"");
  EXPECT_EQ(Tool({"create-catalogue", (dir / "nowhere").string()}).status, 1);
  // Writing this file is just a way to create a folder with no songs in it; the result is the
  // header alone.
  Write("none/.keep", "");
  RunResult empty = Tool({"create-catalogue", (dir / "none").string()});
  EXPECT_EQ(empty.out, "Path,Name,BMP,Diamonds,Type,Theme\n");
}

TEST_F(ToolCommands, DataSongCreatorComponentWritesOnce) {
  // This test runs the component inside the test process, where the world and the data folder are
  // shared state. Both are set before use and reset at the end, so later tests do not inherit a
  // folder that TearDown deletes.
  engine::World::Reset();
  engine::Paths::SetDataDir((dir / "data").string());
  Write("in/a.mp3", "x");
  auto* creator = (new engine::GameObject("DataSongCreator"))->AddComponent<DataSongCreator>();
  // A folder of blanks counts as none: the frame still clears the request but writes no file.
  creator->FolderFile = "  ";
  creator->CreateDataFile = true;
  engine::World::Frame(1.0 / 60);
  EXPECT_FALSE(creator->CreateDataFile);
  EXPECT_FALSE(fs::exists(dir / "data" / "songconfig_midi.txt")) << "no folder given";
  creator->FolderFile = (dir / "in").string();
  // The previous frame cleared the flag, so a new write has to be asked for again.
  creator->CreateDataFile = true;
  engine::World::Frame(1.0 / 60);
  std::string text;
  ASSERT_TRUE(engine::ReadFile((dir / "data" / "songconfig_midi.txt").string(), text));
  EXPECT_EQ(text, "Path,Name,BMP,Diamonds,Type,Theme\na.mp3,a,100,0,OPEN,-1\n");
  engine::World::Reset();
  engine::Paths::SetDataDir("");
}

// Every command that reads a file, given a folder, a FIFO with no writer and a missing
// file: exit 1, the reason on stderr, nothing on stdout and no output file.
TEST_F(ToolCommands, EveryReaderRefusesWhatIsNoRegularFile) {
  const std::string folder = (dir / "folder.mp3").string();
  fs::create_directories(folder);
  // Opening a FIFO for reading normally blocks until a writer appears, so a command that opened it
  // that way would hang instead of failing.
  const std::string fifo = (dir / "fifo.mp3").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string missing = (dir / "missing.mp3").string();
  const std::string out = (dir / "out.bin").string();

  struct Input {
    std::string path, reason;
  } inputs[] = {{folder, "is a folder"}, {fifo, "not a regular file"}, {missing, ""}};
  // "@" marks where the input path goes. Seven command lines with three inputs each make 21 runs.
  const std::vector<std::vector<std::string>> commands = {
      {"probe", "@"},          {"probe", "@", "--json"}, {"notes", "@"},   {"decrypt", "@", out},
      {"encrypt", "@", out},   {"catalogue", "@"},       {"localize", "@", "--lang", "English"},
  };
  for (const auto& command : commands)
    for (const Input& in : inputs) {
      // The replacement is done in a copy, so the "@" is still there for the next input.
      std::vector<std::string> args = command;
      for (auto& a : args)
        if (a == "@") a = in.path;
      RunResult r = Tool(args);
      const std::string what = command[0] + " " + in.path;
      EXPECT_EQ(r.status, 1) << what << "\n" << r.err;
      EXPECT_NE(r.err.find(in.reason), std::string::npos) << what << "\n" << r.err;
      EXPECT_NE(r.err.find(in.path), std::string::npos) << what << "\n" << r.err;
      EXPECT_TRUE(r.out.empty()) << what << "\n" << r.out;
      // All runs share one output path and nothing deletes it in between, so a file created by one
      // run also fails the checks after it.
      EXPECT_FALSE(fs::exists(out)) << what;
    }
}

TEST_F(ToolCommands, CreateCatalogueSkipsLineEndNamesAndLinksLeavingTheFolder) {
  const fs::path songs = dir / "songs", outside = dir / "outside";
  Write("songs/good.mp3", "x");
  // A line end inside a name would break its row in two, so such files are left out with a warning
  // rather than quoted.
  Write("songs/two\nlines.mp3", "x");
  Write("songs/carriage\rreturn.mp3", "x");
  Write("outside/secret.mp3", "x");
  // The link sits in the folder but its target does not, so it is skipped and the warning names
  // it.
  fs::create_symlink(outside / "secret.mp3", songs / "leak.mp3");
  fs::create_symlink("good.mp3", songs / "alias.mp3");  // a link inside the folder stays

  RunResult r = Tool({"create-catalogue", songs.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("line end"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("leak.mp3"), std::string::npos) << r.err;
  // These are pieces of the refused names from after the line end, so a row broken in two would be
  // noticed as well.
  EXPECT_EQ(r.out.find("lines"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("return"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("leak"), std::string::npos) << r.out;

  // What it wrote reads back as exactly the two songs left.
  const std::string csv = Write("cat.csv", r.out);
  RunResult back = Tool({"catalogue", csv, "--json"});
  ASSERT_EQ(back.status, 0) << back.err;
  engine::Json j = engine::Json::parse(back.out);
  std::vector<std::string> paths;
  for (const auto& s : j["songs"]) paths.push_back(s["path"].get<std::string>());
  // The inner link is listed under its own name, not its target's, and sorts before good.mp3.
  EXPECT_EQ(paths, (std::vector<std::string>{"alias.mp3", "good.mp3"}));
}

}  // namespace

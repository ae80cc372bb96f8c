// quorvan-content's commands given what is not a readable regular file, and the
// catalogue builder given names and links it must leave out.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Json.h"
#include "tests/support/Process.h"

namespace fs = std::filesystem;

namespace {

using testsupport::RunResult;

class HostileInput : public ::testing::Test {
 protected:
  fs::path dir;
  void SetUp() override {
    dir = fs::temp_directory_path() / ("qv-hostile-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string Write(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
    return p.string();
  }
  // A blocked read would hang the command: the limit only catches that (no speed check).
  RunResult Tool(const std::vector<std::string>& args) {
    testsupport::RunOptions options;
    options.mergeStderr = false;
    options.timeoutSeconds = 120;
    return testsupport::RunProgram(std::string(QV_BIN_DIR) + "/quorvan-content", args, options);
  }
};

// Every command that reads a file, given a folder, a FIFO with no writer and a missing
// file: exit 1, the reason on stderr, nothing on stdout and no output file.
TEST_F(HostileInput, EveryReaderRefusesWhatIsNoRegularFile) {
  const std::string folder = (dir / "folder.mp3").string();
  fs::create_directories(folder);
  const std::string fifo = (dir / "fifo.mp3").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string missing = (dir / "missing.mp3").string();
  const std::string out = (dir / "out.bin").string();

  struct Input {
    std::string path, reason;
  } inputs[] = {{folder, "is a folder"}, {fifo, "not a regular file"}, {missing, ""}};
  const std::vector<std::vector<std::string>> commands = {
      {"probe", "@"},          {"probe", "@", "--json"}, {"notes", "@"},   {"decrypt", "@", out},
      {"encrypt", "@", out},   {"catalogue", "@"},       {"localize", "@", "--lang", "English"},
  };
  for (const auto& command : commands)
    for (const Input& in : inputs) {
      std::vector<std::string> args = command;
      for (auto& a : args)
        if (a == "@") a = in.path;
      RunResult r = Tool(args);
      const std::string what = command[0] + " " + in.path;
      EXPECT_EQ(r.status, 1) << what << "\n" << r.err;
      EXPECT_NE(r.err.find(in.reason), std::string::npos) << what << "\n" << r.err;
      EXPECT_NE(r.err.find(in.path), std::string::npos) << what << "\n" << r.err;
      EXPECT_TRUE(r.out.empty()) << what << "\n" << r.out;
      EXPECT_FALSE(fs::exists(out)) << what;
    }
}

TEST_F(HostileInput, CreateCatalogueSkipsLineEndNamesAndLinksLeavingTheFolder) {
  const fs::path songs = dir / "songs", outside = dir / "outside";
  fs::create_directories(songs);
  fs::create_directories(outside);
  Write(songs / "good.mp3", "x");
  Write(songs / "two\nlines.mp3", "x");
  Write(songs / "carriage\rreturn.mp3", "x");
  Write(outside / "secret.mp3", "x");
  fs::create_symlink(outside / "secret.mp3", songs / "leak.mp3");
  fs::create_symlink("good.mp3", songs / "alias.mp3");  // a link inside the folder stays

  RunResult r = Tool({"create-catalogue", songs.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("line end"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("leak.mp3"), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("lines"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("return"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("leak"), std::string::npos) << r.out;

  // What it wrote reads back as exactly the two songs left.
  const std::string csv = Write(dir / "cat.csv", r.out);
  RunResult back = Tool({"catalogue", csv, "--json"});
  ASSERT_EQ(back.status, 0) << back.err;
  engine::Json j = engine::Json::parse(back.out);
  std::vector<std::string> paths;
  for (const auto& s : j["songs"]) paths.push_back(s["path"].get<std::string>());
  EXPECT_EQ(paths, (std::vector<std::string>{"alias.mp3", "good.mp3"}));
}

}  // namespace

/*
 * Checks which folders are offered as storage roots, first from the StorageRoots setting and then
 * from the user's music folder and home. The setting is pushed into the process-wide options, and
 * the fixture puts the old list back after each test. Folders are made in a temporary directory.
 */
#include "platform/Storage.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/Options.h"
#include "tests/support/Process.h"

namespace fs = std::filesystem;
using engine::Options;
using engine::Storage;

namespace {

class StorageTest : public ::testing::Test {
 protected:
  void TearDown() override { Options::Get().sets = saved_; }
  void SetRoots(const std::string& v) { Options::Get().sets.emplace_back("StorageRoots", v); }
  testsupport::TempDir dir{"qv-storage"};
  // Copied while the fixture is built, before a test can add a setting, so TearDown restores the
  // true earlier state.
  std::vector<std::pair<std::string, std::string>> saved_ = Options::Get().sets;
};

TEST_F(StorageTest, TheSettingKeepsOnlyReadableFoldersOnceEach) {
  fs::create_directories(dir / "a");
  fs::create_directories(dir / "b");
  std::ofstream(dir / "file.mp3") << "x";
  // Of six entries two remain: the missing folder, the empty entry, the file and the second "a"
  // go, and "b/" loses its slash.
  SetRoots(dir / "a" + "|" + dir / "missing" + "||" + dir / "file.mp3" + "|" + dir / "b/" + "|" + dir / "a");
  EXPECT_EQ(Storage::ExternalStorageRoots(), dir / "a" + "|" + dir / "b");
  EXPECT_EQ(Storage::Roots().size(), 2u);
}

TEST_F(StorageTest, AFolderThatCannotBeListedIsNoRoot) {
  if (geteuid() == 0) GTEST_SKIP() << "root lists every folder";
  fs::create_directories(dir / "locked");
  chmod((dir / "locked").c_str(), 0);
  SetRoots(dir / "locked");
  EXPECT_EQ(Storage::ExternalStorageRoots(), "");
  chmod((dir / "locked").c_str(), 0755);
}

TEST_F(StorageTest, WithoutTheSettingTheMusicFolderComesBeforeHome) {
  fs::create_directories(dir / "home/Tunes");
  fs::create_directories(dir / "cfg");
  std::ofstream(dir / "cfg/user-dirs.dirs") << "# comment\nXDG_MUSIC_DIR=\"$HOME/Tunes\"\n";
  const char* oldHome = std::getenv("HOME");
  const std::string home = oldHome ? oldHome : "";
  setenv("HOME", (dir / "home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (dir / "cfg").c_str(), 1);
  // A value in the environment could hide the one in user-dirs.dirs.
  unsetenv("XDG_MUSIC_DIR");
  EXPECT_EQ(Storage::MusicDir(), dir / "home/Tunes");
  const std::vector<std::string> roots = Storage::Roots();
  // Further roots may follow; just the first two are fixed.
  ASSERT_GE(roots.size(), 2u);
  EXPECT_EQ(roots[0], dir / "home/Tunes");
  EXPECT_EQ(roots[1], dir / "home");
  setenv("HOME", home.c_str(), 1);
  unsetenv("XDG_CONFIG_HOME");
}

}  // namespace

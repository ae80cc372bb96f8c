#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/Prefs.h"

namespace fs = std::filesystem;
using engine::PlayerPrefs;

class PrefsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("qv-prefs-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    db = (dir / "prefs.db").string();
    ASSERT_TRUE(PlayerPrefs::Open(db));
  }
  void TearDown() override {
    PlayerPrefs::Close();
    fs::remove_all(dir);
  }
  fs::path dir;
  std::string db;
};

TEST_F(PrefsTest, ValuesKeepTheirKindAndOtherKindsReadAsDefault) {
  PlayerPrefs::SetInt("i", 42);
  PlayerPrefs::SetFloat("f", 1.5f);
  PlayerPrefs::SetString("s", "text, with 'quotes' and ünïcode");
  EXPECT_EQ(PlayerPrefs::GetInt("i"), 42);
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("f"), 1.5f);
  EXPECT_EQ(PlayerPrefs::GetString("s"), "text, with 'quotes' and ünïcode");
  EXPECT_EQ(PlayerPrefs::GetFloat("i", -1.0f), -1.0f);
  EXPECT_EQ(PlayerPrefs::GetString("i", "none"), "none");
  EXPECT_EQ(PlayerPrefs::GetInt("f", 7), 7);
  EXPECT_EQ(PlayerPrefs::GetInt("missing", 9), 9);
  PlayerPrefs::SetString("i", "now text");  // a key may change kind
  EXPECT_EQ(PlayerPrefs::GetInt("i", 3), 3);
  EXPECT_EQ(PlayerPrefs::GetString("i"), "now text");
}

TEST_F(PrefsTest, ValuesSurviveReopeningAndDeletesToo) {
  PlayerPrefs::SetInt("bestscore/song.mp3", 1234);
  PlayerPrefs::SetString("key'); DROP TABLE prefs; --", "v");
  PlayerPrefs::SetFloat("gone", 2.0f);
  PlayerPrefs::DeleteKey("gone");
  PlayerPrefs::Open(db);
  EXPECT_EQ(PlayerPrefs::GetInt("bestscore/song.mp3"), 1234);
  EXPECT_EQ(PlayerPrefs::GetString("key'); DROP TABLE prefs; --"), "v");
  EXPECT_FALSE(PlayerPrefs::HasKey("gone"));
  PlayerPrefs::DeleteAll();
  PlayerPrefs::Open(db);
  EXPECT_FALSE(PlayerPrefs::HasKey("bestscore/song.mp3"));
}

TEST_F(PrefsTest, CorruptStoreIsMovedAsideAndStartsEmpty) {
  PlayerPrefs::SetInt("x", 1);
  PlayerPrefs::Close();
  for (auto ext : {"", "-wal", "-shm"}) fs::remove(db + ext);
  {
    std::ofstream f(db, std::ios::binary);
    f << std::string(4096, '\x5a');
  }
  ASSERT_TRUE(PlayerPrefs::Open(db));
  EXPECT_FALSE(PlayerPrefs::HasKey("x"));
  PlayerPrefs::SetInt("y", 2);
  int aside = 0;
  for (auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().rfind("prefs.db.corrupt-", 0) == 0) {
      ++aside;
      EXPECT_EQ(fs::file_size(e.path()), 4096u) << "the damaged file is kept, not deleted";
    }
  EXPECT_EQ(aside, 1);
  PlayerPrefs::Open(db);
  EXPECT_EQ(PlayerPrefs::GetInt("y"), 2);
}

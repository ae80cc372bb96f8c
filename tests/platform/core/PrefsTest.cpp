#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/Prefs.h"
#include "tests/support/EngineTest.h"

namespace fs = std::filesystem;
using engine::PlayerPrefs;

class PrefsTest : public testsupport::EngineTest {
 protected:
  PrefsTest() : EngineTest("qv-prefs") {}
  void SetUp() override {
    EngineTest::SetUp();
    db = dir / "prefs.db";
    ASSERT_TRUE(OpenPrefs());
  }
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
  for (auto& e : fs::directory_iterator(dir.path()))
    if (e.path().filename().string().rfind("prefs.db.corrupt-", 0) == 0) {
      ++aside;
      EXPECT_EQ(fs::file_size(e.path()), 4096u) << "the damaged file is kept, not deleted";
    }
  EXPECT_EQ(aside, 1);
  PlayerPrefs::Open(db);
  EXPECT_EQ(PlayerPrefs::GetInt("y"), 2);
}

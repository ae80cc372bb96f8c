#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/Prefs.h"
#include "tests/support/EngineTest.h"

namespace fs = std::filesystem;
using engine::PlayerPrefs;

// Gives each test an open store, with db naming its file so that a test can reopen it, damage it
// or query it.
class PrefsTest : public testsupport::EngineTest {
 protected:
  PrefsTest() : EngineTest("qv-prefs") {}
  void SetUp() override {
    EngineTest::SetUp();
    db = dir / "prefs.db";
    ASSERT_TRUE(OpenPrefs());
  }
  // Runs `sql` on the file through a connection of its own; the first column of the
  // last row, or "" when no row came.
  std::string OnDisk(const std::string& sql) const {
    sqlite3* c = nullptr;
    std::string out;
    // Opened without the create flag, so asking about a missing file returns "" and does not leave
    // a new database behind.
    if (sqlite3_open_v2(db.c_str(), &c, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
      sqlite3_stmt* st = nullptr;
      if (sqlite3_prepare_v2(c, sql.c_str(), -1, &st, nullptr) == SQLITE_OK)
        while (sqlite3_step(st) == SQLITE_ROW)
          out = sqlite3_column_text(st, 0) ? reinterpret_cast<const char*>(sqlite3_column_text(st, 0)) : "";
      // The statement has to be finalized before the connection closes, or sqlite3_close refuses.
      // Finalizing a null statement does nothing, which covers SQL that failed to prepare.
      sqlite3_finalize(st);
    }
    sqlite3_close(c);
    return out;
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
  // No conversion takes place: the integer 42 read as a float gives the default -1, not 42.0.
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
  // The quote in the key would end a text literal if the key were pasted into the SQL, so it has
  // to be treated as plain data.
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

TEST_F(PrefsTest, ABatchStoresItsValuesTogetherAtTheOutermostEnd) {
  PlayerPrefs::SetInt("before", 1);
  {
    PlayerPrefs::Batch outer;
    PlayerPrefs::SetInt("a", 2);
    {
      PlayerPrefs::Batch inner;
      PlayerPrefs::SetString("b", "x");
      PlayerPrefs::DeleteKey("before");
    }
    EXPECT_EQ(PlayerPrefs::GetInt("a"), 2) << "read back from memory";
    EXPECT_EQ(PlayerPrefs::GetString("b"), "x");
    EXPECT_FALSE(PlayerPrefs::HasKey("before"));
    // The three changes are the new "a", the new "b" and the delete of "before".
    EXPECT_EQ(PlayerPrefs::pendingCount(), 3) << "the inner end stores nothing";
    // Another connection sees only committed data, so the file still holds the single row written
    // ahead of the batch.
    EXPECT_EQ(OnDisk("SELECT count(*) FROM prefs"), "1");
    EXPECT_EQ(OnDisk("SELECT key FROM prefs"), "before");
  }
  EXPECT_EQ(PlayerPrefs::pendingCount(), 0);
  EXPECT_EQ(OnDisk("SELECT group_concat(key) FROM (SELECT key FROM prefs ORDER BY key)"), "a,b");
  PlayerPrefs::Open(db);
  EXPECT_EQ(PlayerPrefs::GetInt("a"), 2);
  EXPECT_EQ(PlayerPrefs::GetString("b"), "x");
  EXPECT_FALSE(PlayerPrefs::HasKey("before"));
}

// A value equal to the stored one is not written: a change made to the file behind the
// store's back stays. Any other value, a change of kind and a delete are written.
TEST_F(PrefsTest, AValueTheStoreAlreadyHoldsIsNotWrittenAgain) {
  PlayerPrefs::SetInt("n", 5);
  PlayerPrefs::SetString("s", "t");
  // Changes the file without the store noticing: it still remembers 5 and "t", while the disk now
  // holds 99 and "u".
  OnDisk("UPDATE prefs SET ival=99 WHERE key='n'");
  OnDisk("UPDATE prefs SET sval='u' WHERE key='s'");
  PlayerPrefs::SetInt("n", 5);
  PlayerPrefs::SetString("s", "t");
  // Deleting a key that does not exist leaves nothing to write either.
  PlayerPrefs::DeleteKey("never-set");
  EXPECT_EQ(PlayerPrefs::pendingCount(), 0);
  EXPECT_EQ(OnDisk("SELECT ival FROM prefs WHERE key='n'"), "99");
  EXPECT_EQ(OnDisk("SELECT sval FROM prefs WHERE key='s'"), "u");
  // 6 differs from the remembered 5, so it is written and replaces the 99 on disk.
  PlayerPrefs::SetInt("n", 6);
  EXPECT_EQ(OnDisk("SELECT ival FROM prefs WHERE key='n'"), "6");
  PlayerPrefs::SetFloat("s", 5.0f);
  EXPECT_EQ(OnDisk("SELECT kind FROM prefs WHERE key='s'"), "1") << "the same number as another kind";
  PlayerPrefs::DeleteKey("n");
  EXPECT_EQ(OnDisk("SELECT count(*) FROM prefs WHERE key='n'"), "0");
  // After a delete of everything, setting a value it held before writes it again.
  PlayerPrefs::SetInt("k", 1);
  // The remembered values must be forgotten along with the rows. Otherwise the next SetInt would
  // find 1 equal to the old 1, skip the write and leave the key out of the file.
  PlayerPrefs::DeleteAll();
  PlayerPrefs::SetInt("k", 1);
  EXPECT_EQ(OnDisk("SELECT ival FROM prefs WHERE key='k'"), "1");
}

TEST_F(PrefsTest, ANewStoreIsAWriteAheadLogDatabase) {
  PlayerPrefs::SetInt("x", 1);
  EXPECT_EQ(OnDisk("PRAGMA journal_mode"), "wal");
  EXPECT_EQ(OnDisk("PRAGMA quick_check"), "ok");
}

TEST_F(PrefsTest, CorruptStoreIsMovedAsideAndStartsEmpty) {
  PlayerPrefs::SetInt("x", 1);
  PlayerPrefs::Close();
  // The side files go too, so that no journal is left from which "x" could be recovered.
  for (auto ext : {"", "-wal", "-shm"}) fs::remove(db + ext);
  {
    std::ofstream f(db, std::ios::binary);
    // These bytes do not begin with the SQLite file header, so the file is not accepted as a
    // database.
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

// What a file in the store's place does at Open: only a file SQLite finds damaged is
// moved aside (once per start); anything else is left where it is.
TEST_F(PrefsTest, OnlyADamagedFileIsMovedAside) {
  PlayerPrefs::Close();
  struct Case {
    const char* name;
    std::function<void(const std::string&)> make;
    // Whether the file is expected to be renamed to a ".corrupt-" name.
    bool moved;
    // Whether Open ends with a store it can write to, which includes a new one made after a
    // damaged file was moved.
    bool opens;
  };
  // Writes 400 values of 200 characters, about 80,000 bytes, so the database spans many pages. It
  // is closed before it is cut so that the data is in the main file; halving the size then removes
  // pages that the header still counts.
  auto cutOff = [](const std::string& path) {
    ASSERT_TRUE(PlayerPrefs::Open(path));
    for (int i = 0; i < 400; ++i) PlayerPrefs::SetString("k" + std::to_string(i), std::string(200, 'x'));
    PlayerPrefs::Close();
    fs::resize_file(path, fs::file_size(path) / 2);
  };
  const Case cases[] = {
      {"random bytes", [](const std::string& p) { std::ofstream(p, std::ios::binary) << std::string(4096, 'Z'); },
       true, true},
      {"pages cut off", cutOff, true, true},
      {"an empty file", [](const std::string& p) { std::ofstream{p}; }, false, true},
      {"a folder in its place", [](const std::string& p) { fs::create_directories(p); }, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts a new run for each case; without it the second damaged file would be left in place,
    // as only one move per start is allowed.
    engine::Context::Reset();
    testsupport::TempDir d("qv-prefs-damage");
    const std::string path = d / "prefs.db";
    c.make(path);
    EXPECT_EQ(PlayerPrefs::Open(path), c.opens);
    EXPECT_EQ(!PlayerPrefs::movedAsideTo().empty(), c.moved);
    if (c.moved) {
      EXPECT_TRUE(fs::exists(PlayerPrefs::movedAsideTo()));
    }
    PlayerPrefs::SetInt("after", 5);
    // Reads back even with a folder in the store's place, because the value is kept in memory
    // while saving fails.
    EXPECT_EQ(PlayerPrefs::GetInt("after"), 5);
    EXPECT_EQ(PlayerPrefs::savingFailed(), !c.opens);
    PlayerPrefs::Close();
    int aside = 0;
    for (auto& e : fs::directory_iterator(d.path())) aside += e.path().filename().string().rfind("prefs.db.corrupt-", 0) == 0;
    EXPECT_EQ(aside, c.moved ? 1 : 0);
  }
}

TEST_F(PrefsTest, ADamagedStoreIsMovedAsideAtMostOncePerStart) {
  PlayerPrefs::Close();
  for (int i = 0; i < 3; ++i) {
    PlayerPrefs::Close();
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // Open looks at it.
    std::ofstream(db, std::ios::binary) << std::string(4096, 'Z');
    PlayerPrefs::Open(db);
    PlayerPrefs::SetInt("x", i);
  }
  PlayerPrefs::Close();
  int aside = 0;
  for (auto& e : fs::directory_iterator(dir.path())) aside += e.path().filename().string().rfind("prefs.db.corrupt-", 0) == 0;
  // Only the first round moves its file. The later rounds run in the same start, so their damaged
  // file stays where it is.
  EXPECT_EQ(aside, 1);
  // The size also shows that setting "x" did not write into the damaged file.
  EXPECT_EQ(fs::file_size(db), 4096u) << "the second damaged file is left as it is";
}

// A lock held elsewhere for longer than the wait: the store is read from the file alone,
// without the values its journal holds. Such a part is played on but never written back, so
// the newer values on disk survive.
TEST_F(PrefsTest, AStoreReadWithoutItsJournalIsNeverWrittenBack) {
  PlayerPrefs::SetInt("diamonds", 37);
  PlayerPrefs::SetInt("plays", 3);
  PlayerPrefs::Close();
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &other), SQLITE_OK);
  for (const char* sql : {"PRAGMA wal_autocheckpoint=0", "PRAGMA locking_mode=EXCLUSIVE", "BEGIN EXCLUSIVE",
                          "UPDATE prefs SET ival=500 WHERE key='diamonds'", "UPDATE prefs SET ival=12 WHERE key='plays'",
                          "COMMIT"})
    ASSERT_EQ(sqlite3_exec(other, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
  ASSERT_GT(fs::file_size(db + "-wal"), 0u);
  EXPECT_FALSE(PlayerPrefs::Open(db));  // the lock outlasts the wait
  EXPECT_TRUE(PlayerPrefs::savingFailed());
  PlayerPrefs::SetInt("diamonds", PlayerPrefs::GetInt("diamonds") + 10);
  PlayerPrefs::SetInt("plays", PlayerPrefs::GetInt("plays") + 1);
  PlayerPrefs::Close();
  sqlite3_close(other);  // the lock goes; its journal is merged
  ASSERT_TRUE(PlayerPrefs::Open(db));
  EXPECT_EQ(PlayerPrefs::GetInt("diamonds"), 500);
  EXPECT_EQ(PlayerPrefs::GetInt("plays"), 12);
}

// Something other than a file where the store or a side file should be: the open returns
// at once (it never blocks on a FIFO), values are kept in memory and nothing is replaced.
TEST_F(PrefsTest, AFifoOrFolderInPlaceOfTheStoreIsNeverOpened) {
  PlayerPrefs::Close();
  for (const char* side : {"", "-wal", "-shm"}) {
    SCOPED_TRACE(std::string("prefs.db") + side);
    engine::Context::Reset();
    testsupport::TempDir d("qv-prefs-fifo");
    const std::string path = d / "prefs.db";
    if (*side) {
      ASSERT_TRUE(PlayerPrefs::Open(path));
      PlayerPrefs::SetInt("kept", 7);
      PlayerPrefs::Close();
    }
    ASSERT_EQ(mkfifo((path + side).c_str(), 0644), 0);
    EXPECT_FALSE(PlayerPrefs::Open(path));
    PlayerPrefs::SetInt("after", 5);
    EXPECT_EQ(PlayerPrefs::GetInt("after"), 5);
    EXPECT_TRUE(PlayerPrefs::savingFailed());
    PlayerPrefs::Close();
    EXPECT_TRUE(fs::is_fifo(path + side));
  }
}

// A start on a read-only store leaves a read-only shared-memory file behind; once the
// store is writable again the side file is mended and values are stored again.
TEST_F(PrefsTest, ASideFileLeftReadOnlyIsMendedOnceTheStoreIsWritable) {
  PlayerPrefs::Close();
  testsupport::TempDir d("qv-prefs-shm");
  fs::permissions(d.path(), fs::perms::all);
  const std::string path = d / "prefs.db";
  // As another user than root, whom permissions do not stop.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (getuid() == 0 && (setgid(54321) != 0 || setuid(54321) != 0)) _exit(99);
    if (!PlayerPrefs::Open(path)) _exit(10);
    PlayerPrefs::SetInt("a", 1);
    PlayerPrefs::Close();
    chmod(path.c_str(), 0444);
    PlayerPrefs::Open(path);  // read-only: the side files it makes are read-only too
    PlayerPrefs::Close();
    chmod(path.c_str(), 0644);
    if (!fs::exists(path + "-shm")) _exit(11);
    chmod((path + "-shm").c_str(), 0444);  // as the read-only start left it
    if (!PlayerPrefs::Open(path)) _exit(12);
    PlayerPrefs::SetInt("b", 2);
    const bool failed = PlayerPrefs::savingFailed();
    PlayerPrefs::Close();
    if (failed) _exit(13);
    if (!PlayerPrefs::Open(path) || PlayerPrefs::GetInt("b") != 2 || PlayerPrefs::GetInt("a") != 1) _exit(14);
    PlayerPrefs::Close();
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The preference store on a full disk, in a read-only folder and locked by another
// process: the player's progress is read, kept and stored once the disk allows it.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "platform/Prefs.h"
#include "tests/support/EngineTest.h"
#include "tests/support/PrivateMounts.h"

namespace fs = std::filesystem;
using engine::PlayerPrefs;
using testsupport::Findings;

namespace {

// Leaves the store open, so a caller that needs the values in the main file has to close it
// afterwards.
void WriteSave(const std::string& path) {
  PlayerPrefs::Open(path);
  PlayerPrefs::SetInt("diamonds", 6);
  PlayerPrefs::SetInt("PlayCount", 8);
  PlayerPrefs::SetString("current_song", "a.mp3");
}

// Every file of `dir` with its bytes.
std::map<std::string, std::string> Snapshot(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (auto& e : fs::directory_iterator(dir)) {
    std::ifstream f(e.path(), std::ios::binary);
    files[e.path().filename().string()] = std::string(std::istreambuf_iterator<char>(f), {});
  }
  return files;
}

// Each comparison adds 0 or 1, so the result is the number of entries whose name contains
// ".corrupt-".
int MovedAside(const std::string& dir) {
  int n = 0;
  for (auto& e : fs::directory_iterator(dir)) n += e.path().filename().string().find(".corrupt-") != std::string::npos;
  return n;
}

// Problems go into Findings and not into EXPECT macros, because a check hands its result back to
// Run as text. The default -1 tells a missing value from any count the tests store.
void ExpectProgress(Findings& f, int diamonds, const char* when) {
  f.Expect(PlayerPrefs::GetInt("diamonds", -1) == diamonds,
           std::string(when) + ": diamonds " + std::to_string(PlayerPrefs::GetInt("diamonds", -1)) + ", not " +
               std::to_string(diamonds));
  f.Expect(PlayerPrefs::GetString("current_song") == "a.mp3", std::string(when) + ": the current song is lost");
}

class PrefsDiskTest : public testsupport::EngineTest {
 protected:
  PrefsDiskTest() : EngineTest("qv-prefs-disk") {}
  // Runs `check` in a private mount namespace after `setup`; skips when mounts are refused.
  void Run(const std::function<std::string()>& setup, const std::function<std::string()>& check) {
    PlayerPrefs::Close();
    std::string why;
    auto found = testsupport::InPrivateMounts(setup, check, why);
    if (!found) {
      // The skip returns from this function only; a test that calls Run in a loop goes on with its
      // next round.
      GTEST_SKIP() << why;
    }
    // The check returns the text of its findings, so an empty text means that every expectation
    // held.
    EXPECT_EQ(*found, "");
  }
};

TEST_F(PrefsDiskTest, AFullDiskKeepsTheValuesAndStoresThemOnceThereIsRoom) {
  for (bool withSave : {true, false}) {
    SCOPED_TRACE(withSave ? "a healthy save" : "a first start");
    testsupport::TempDir d("qv-prefs-full");
    // The save is prepared in a folder of its own, because mounting the small file system over the
    // disk folder hides whatever was in it before.
    const std::string stage = d / "stage", disk = d / "disk";
    fs::create_directories(stage);
    fs::create_directories(disk);
    if (withSave) WriteSave(stage + "/prefs.db");
    // Only prefs.db is copied later, so the store must be closed first: the last close moves the
    // contents of the -wal file into the database.
    PlayerPrefs::Close();
    const std::string path = disk + "/prefs.db";
    Run(
        [&] {
          // The 64k limit lets the filler use up all the room quickly.
          std::string err = testsupport::MountTmpfs(disk, "64k");
          std::error_code ec;
          if (err.empty() && withSave) fs::copy_file(stage + "/prefs.db", path, ec);
          // A non-empty text reports that the mount or the copy failed.
          return ec ? ec.message() : err;
        },
        [&] {
          Findings f;
          {
            std::ofstream filler(disk + "/filler", std::ios::binary);
            const std::string block(1024, 'f');
            // Each block is flushed so that a full disk shows up at that block and not later, when
            // the stream's buffer is written. The loop ends at the first failure.
            while (filler.write(block.data(), block.size()) && filler.flush()) {
            }
          }
          PlayerPrefs::Open(path);
          if (withSave) ExpectProgress(f, 6, "read on a full disk");
          // Sets 301 values in a row while nothing can be stored. The last one, 300, is the one
          // that must reach the disk later.
          for (int i = 0; i <= 300; ++i) {
            PlayerPrefs::SetInt("diamonds", i);
            PlayerPrefs::SetString("current_song", "a.mp3");
            f.Expect(PlayerPrefs::GetInt("diamonds") == i, "a value set is not read back");
          }
          f.Expect(PlayerPrefs::savingFailed(), "the failure to store is not reported");
          f.Expect(PlayerPrefs::pendingCount() > 0, "nothing is waiting to be stored");
          f.Expect(MovedAside(disk) == 0, "the store was moved aside");
          // Four leaves room for the filler, the database and its -wal and -shm files; one more
          // would mean that failed attempts leave files behind.
          f.Expect(Snapshot(disk).size() <= 4, "files pile up on the full disk");
          fs::remove(disk + "/filler");
          // Waits a little longer than the retry interval, so that Save is not held back by the
          // last failed attempt.
          std::this_thread::sleep_for(std::chrono::duration<double>(PlayerPrefs::kRetrySeconds + 0.2));
          PlayerPrefs::Save();
          f.Expect(PlayerPrefs::pendingCount() == 0, "the values are not stored once there is room");
          // Closing and opening again makes the next checks read from the disk and not from values
          // kept in memory.
          PlayerPrefs::Close();
          f.Expect(PlayerPrefs::Open(path), "the store does not open once there is room");
          ExpectProgress(f, 300, "after the disk had room again");
          // In the round without a save, PlayCount was never set, so there is nothing to look for.
          if (withSave) f.Expect(PlayerPrefs::GetInt("PlayCount") == 8, "the play count is lost");
          PlayerPrefs::Close();
          return f.text();
        });
  }
}

TEST_F(PrefsDiskTest, AReadOnlyFolderIsReadAndLeftAsItIs) {
  struct Case {
    const char* name;
    // Fills the folder while it is still writable; the read-only mount comes afterwards.
    std::function<void(const std::string&)> make;
    // Says whether the earlier progress must be readable. It is false for the damaged store, whose
    // bytes hold no values.
    bool hasSave;
  };
  const Case cases[] = {
      {"closed cleanly", [](const std::string& p) { WriteSave(p), PlayerPrefs::Close(); }, true},
      {"left by a killed game, journal beside it",
       [](const std::string& p) {
         const pid_t pid = fork();
         if (pid == 0) {
           WriteSave(p);
           _exit(0);  // no close: the values are in the -wal file only
         }
         // The child must be gone before the snapshot is taken, or the files could still change.
         waitpid(pid, nullptr, 0);
       },
       true},
      {"no store yet", [](const std::string&) {}, false},
      {"a damaged store that cannot be moved",
       [](const std::string& p) { std::ofstream(p, std::ios::binary) << std::string(4096, 'Z'); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir d("qv-prefs-ro");
    const std::string folder = d / "data", path = folder + "/prefs.db";
    fs::create_directories(folder);
    c.make(path);
    // Compares names and bytes of all files, so a moved store, a new side file or a changed
    // journal would each show up as a difference.
    const auto before = Snapshot(folder);
    Run([&] { return testsupport::MountReadOnly(folder); },
        [&] {
          Findings f;
          // Open returns false for a store that can be read but not written, so false does not
          // mean that the values are missing.
          f.Expect(!PlayerPrefs::Open(path), "a read-only store is said to be writable");
          if (c.hasSave) ExpectProgress(f, 6, "read from a read-only folder");
          PlayerPrefs::SetInt("diamonds", 7);
          f.Expect(PlayerPrefs::GetInt("diamonds") == 7, "a value set is not read back");
          f.Expect(PlayerPrefs::savingFailed(), "the failure to store is not reported");
          // Holds for the damaged file too: the folder is read-only, so it cannot be renamed, and
          // no move may be reported.
          f.Expect(PlayerPrefs::movedAsideTo().empty(), "a healthy store was taken for damaged");
          PlayerPrefs::Close();
          return f.text();
        });
    EXPECT_EQ(Snapshot(folder), before) << "the folder's files changed";
  }
}

// Another process holds the store's write lock (or, in exclusive locking mode, every
// lock) for `hold` seconds; meanwhile this one opens it and sets a value.
TEST_F(PrefsDiskTest, AStoreLockedByAnotherProcessIsWaitedForAndNeverReset) {
  struct Case {
    const char* name;
    const char* lockSql;
    double hold;
    // True when the lock ends within the busy timeout, so the write waits and then succeeds; false
    // when the write has to stay pending.
    bool storedAtOnce;
  };
  const Case cases[] = {
      {"a short write lock", "BEGIN IMMEDIATE", 1.5, true},
      {"a write lock held longer than the wait", "BEGIN IMMEDIATE", PlayerPrefs::kBusyTimeoutMs / 1000.0 + 3, false},
      {"an exclusive lock at start", "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE", 2.5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir d("qv-prefs-lock");
    const std::string path = d / "prefs.db";
    WriteSave(path);
    // Closed before the fork because an SQLite connection must not be carried into a child
    // process.
    PlayerPrefs::Close();
    // The child reports through this pipe once it has tried to lock, so the parent opens the store
    // only while the lock is held.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    if (holder == 0) {
      sqlite3* db = nullptr;
      sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
      // The row is inserted inside the open transaction and becomes visible only at the COMMIT
      // after the hold. Finding it at the end shows that this process did not replace the file.
      const std::string sql = std::string(c.lockSql) + "; INSERT OR REPLACE INTO prefs(key, kind, ival) VALUES('other', 0, 1)";
      const bool locked = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
      (void)!write(ready[1], locked ? "L" : "E", 1);
      std::this_thread::sleep_for(std::chrono::duration<double>(c.hold));
      sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
      sqlite3_close(db);
      _exit(0);
    }
    // With the parent's write end closed, the read below returns 0 if the child dies early and
    // does not block forever.
    close(ready[1]);
    char got = 0;
    ASSERT_EQ(read(ready[0], &got, 1), 1);
    close(ready[0]);
    ASSERT_EQ(got, 'L') << "the other process could not lock the store";

    PlayerPrefs::Open(path);
    EXPECT_EQ(PlayerPrefs::GetInt("diamonds", -1), 6);
    PlayerPrefs::SetInt("diamonds", 7);
    EXPECT_EQ(PlayerPrefs::GetInt("diamonds"), 7);
    // With the 1.5 second lock, SetInt waits and nothing is left pending. With the lock that lasts
    // 3 seconds beyond the timeout, the value stays in memory and the failure is reported.
    EXPECT_EQ(PlayerPrefs::pendingCount() == 0, c.storedAtOnce);
    EXPECT_EQ(PlayerPrefs::savingFailed(), !c.storedAtOnce);
    // Once the holder has exited, its transaction is committed and the lock is free, so the Save
    // below has nothing to wait for.
    waitpid(holder, nullptr, 0);
    std::this_thread::sleep_for(std::chrono::duration<double>(PlayerPrefs::kRetrySeconds + 0.2));
    PlayerPrefs::Save();
    EXPECT_EQ(PlayerPrefs::pendingCount(), 0);
    PlayerPrefs::Close();
    EXPECT_EQ(MovedAside(d.path()), 0);
    ASSERT_TRUE(PlayerPrefs::Open(path));
    EXPECT_EQ(PlayerPrefs::GetInt("diamonds"), 7);
    EXPECT_EQ(PlayerPrefs::GetInt("other"), 1) << "the other process's value is lost";
    EXPECT_EQ(PlayerPrefs::GetInt("PlayCount"), 8);
  }
}

}  // namespace

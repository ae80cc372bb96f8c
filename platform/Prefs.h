// The preference store: int, float and text values under text keys, in SQLite in the
// persistent data folder ("prefs.db"). Every write is committed at once (WAL), so a
// crash or a kill loses nothing that was set; the writes within a Batch are committed
// together at its end, and a value the store already holds is not written again. A read names its kind and a default, and
// gets the default when the key is absent or holds another kind. Reads are served from
// memory, so a store that cannot be written keeps every value read or set.
//
// Failures:
// - Only a file that SQLite reports as not a database or corrupt is moved aside (renamed
//   with a time stamp, at most once per start) and the store starts empty.
// - A store locked by another process is waited for (kBusyTimeoutMs).
// - A full disk, a read-only folder or a lock held too long keep the values in memory;
//   writes are retried at most every kRetrySeconds, and savingFailed() turns true.
// - A store that exists but could not be read at all is never written this start, so
//   defaults never overwrite the player's progress.
#pragma once
#include <string>

namespace engine {

class PlayerPrefs {
 public:
  static constexpr int kBusyTimeoutMs = 5000;
  static constexpr double kRetrySeconds = 2.0;

  // Opens (or reopens) the store at `path`; by default DataDir()/prefs.db on first use.
  // False when values cannot be kept on disk (they are still kept in memory).
  static bool Open(const std::string& path);
  // Stores what is still pending (one last try), then closes.
  static void Close();
  static std::string path();

  static void SetInt(const std::string& key, int value);
  static int GetInt(const std::string& key, int defaultValue = 0);
  static void SetFloat(const std::string& key, float value);
  static float GetFloat(const std::string& key, float defaultValue = 0.0f);
  static void SetString(const std::string& key, const std::string& value);
  static std::string GetString(const std::string& key, const std::string& defaultValue = "");
  static bool HasKey(const std::string& key);
  static void DeleteKey(const std::string& key);
  static void DeleteAll();
  // Tries again to store pending values (no more often than kRetrySeconds).
  static void Save();

  // While one lives, values set are kept in memory (and read back from there); the
  // outermost one's end stores them in one commit.
  class Batch {
   public:
    Batch();
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;
  };

  // True once, since the store was opened, a value could not be stored on disk.
  static bool savingFailed();
  // Values set or deleted that are not on disk yet.
  static int pendingCount();
  // The rename of a damaged store done at this start ("" when none).
  static std::string movedAsideTo();
};

}  // namespace engine

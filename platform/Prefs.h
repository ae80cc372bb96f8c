// The preference store: int, float and text values under text keys, in SQLite in the
// persistent data folder ("prefs.db"). Every write is committed at once (WAL), so a
// crash or a kill loses nothing that was set. A read names its kind and a default, and
// gets the default when the key is absent or holds another kind. Save() is a barrier
// that does nothing more. A corrupt database is moved aside (renamed with a time stamp)
// and the store starts empty.
#pragma once
#include <string>

namespace engine {

class PlayerPrefs {
 public:
  // Opens (or reopens) the store at `path`; by default DataDir()/prefs.db on first use.
  static bool Open(const std::string& path);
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
  static void Save() {}
};

}  // namespace engine

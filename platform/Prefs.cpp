#include "platform/Prefs.h"

#include <sqlite3.h>

#include <ctime>
#include <filesystem>
#include <unordered_map>
#include <variant>

#include "platform/Context.h"
#include "platform/Log.h"
#include "platform/Paths.h"

namespace engine {
namespace {

enum Kind { kInt = 0, kFloat = 1, kText = 2 };
using Value = std::variant<int, float, std::string>;

struct Store {
  sqlite3* db = nullptr;
  sqlite3_stmt* put = nullptr;
  sqlite3_stmt* del = nullptr;
  std::string path;
  // Reads are served from memory; the database is the durable copy.
  std::unordered_map<std::string, Value> cache;

  ~Store() { Close(); }
  void Close() {
    if (put) sqlite3_finalize(put);
    if (del) sqlite3_finalize(del);
    if (db) sqlite3_close(db);
    put = del = nullptr;
    db = nullptr;
    cache.clear();
  }
};

Store& S() {
  static Store s;
  return s;
}

bool Exec(sqlite3* db, const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    LogWarning(std::string("preferences: ") + (err ? err : "error") + " in " + sql);
    sqlite3_free(err);
    return false;
  }
  return true;
}

// Opens the database and loads every value; false when the file is not a usable store.
bool TryOpen(Store& s, const std::string& path) {
  if (sqlite3_open_v2(path.c_str(), &s.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
    return false;
  sqlite3_busy_timeout(s.db, 2000);
  if (!Exec(s.db, "PRAGMA journal_mode=WAL") || !Exec(s.db, "PRAGMA synchronous=NORMAL") ||
      !Exec(s.db, "CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY, kind INTEGER NOT NULL, "
                  "ival INTEGER, fval REAL, sval TEXT)"))
    return false;
  sqlite3_stmt* check = nullptr;
  bool ok = sqlite3_prepare_v2(s.db, "PRAGMA quick_check", -1, &check, nullptr) == SQLITE_OK &&
            sqlite3_step(check) == SQLITE_ROW &&
            std::string(reinterpret_cast<const char*>(sqlite3_column_text(check, 0))) == "ok";
  sqlite3_finalize(check);
  if (!ok) return false;
  sqlite3_stmt* all = nullptr;
  if (sqlite3_prepare_v2(s.db, "SELECT key, kind, ival, fval, sval FROM prefs", -1, &all, nullptr) != SQLITE_OK)
    return false;
  int rc;
  while ((rc = sqlite3_step(all)) == SQLITE_ROW) {
    std::string key(reinterpret_cast<const char*>(sqlite3_column_text(all, 0)),
                    sqlite3_column_bytes(all, 0));
    switch (sqlite3_column_int(all, 1)) {
      case kInt: s.cache[key] = static_cast<int>(sqlite3_column_int64(all, 2)); break;
      case kFloat: s.cache[key] = static_cast<float>(sqlite3_column_double(all, 3)); break;
      default: {
        const unsigned char* t = sqlite3_column_text(all, 4);
        s.cache[key] = std::string(t ? reinterpret_cast<const char*>(t) : "", sqlite3_column_bytes(all, 4));
      }
    }
  }
  sqlite3_finalize(all);
  if (rc != SQLITE_DONE) return false;
  return sqlite3_prepare_v2(s.db,
                            "INSERT INTO prefs(key, kind, ival, fval, sval) VALUES(?1, ?2, ?3, ?4, ?5) "
                            "ON CONFLICT(key) DO UPDATE SET kind=?2, ival=?3, fval=?4, sval=?5",
                            -1, &s.put, nullptr) == SQLITE_OK &&
         sqlite3_prepare_v2(s.db, "DELETE FROM prefs WHERE key=?1", -1, &s.del, nullptr) == SQLITE_OK;
}

void MoveAside(const std::string& path) {
  char stamp[32];
  std::time_t now = std::time(nullptr);
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", std::localtime(&now));
  std::string target = path + ".corrupt-" + stamp;
  std::error_code ec;
  for (int i = 1; std::filesystem::exists(target, ec); ++i)
    target = path + ".corrupt-" + stamp + "-" + std::to_string(i);
  std::filesystem::rename(path, target, ec);
  for (const char* ext : {"-wal", "-shm"}) std::filesystem::rename(path + ext, target + ext, ec);
  LogError("preferences: the store " + path + " could not be read; moved it to " + target +
           " and started from defaults");
}

Store& Ready() {
  Store& s = S();
  if (!s.db) PlayerPrefs::Open(Paths::DataDir() + "/prefs.db");
  return s;
}

void Write(const std::string& key, const Value& v) {
  Store& s = Ready();
  s.cache[key] = v;
  if (!s.put) return;
  sqlite3_reset(s.put);
  sqlite3_clear_bindings(s.put);
  sqlite3_bind_text(s.put, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
  if (auto* i = std::get_if<int>(&v)) {
    sqlite3_bind_int(s.put, 2, kInt);
    sqlite3_bind_int64(s.put, 3, *i);
  } else if (auto* f = std::get_if<float>(&v)) {
    sqlite3_bind_int(s.put, 2, kFloat);
    sqlite3_bind_double(s.put, 4, *f);
  } else {
    const std::string& t = std::get<std::string>(v);
    sqlite3_bind_int(s.put, 2, kText);
    sqlite3_bind_text(s.put, 5, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
  }
  if (sqlite3_step(s.put) != SQLITE_DONE)
    LogError("preferences: could not store '" + key + "': " + sqlite3_errmsg(s.db));
  sqlite3_reset(s.put);
}

}  // namespace

bool PlayerPrefs::Open(const std::string& path) {
  Store& s = S();
  s.Close();
  s.path = path;
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  if (TryOpen(s, path)) return true;
  s.Close();
  if (std::filesystem::exists(path, ec)) MoveAside(path);
  if (TryOpen(s, path)) return true;
  s.Close();
  LogError("preferences: cannot open " + path + "; values will not be kept");
  return false;
}

void PlayerPrefs::Close() { S().Close(); }
// After the world (whose OnDestroy may still save): tests open a private store again.
static ResetHook prefsReset{"PlayerPrefs", [] { PlayerPrefs::Close(); }, ResetStage::Engine};
std::string PlayerPrefs::path() { return S().path; }

void PlayerPrefs::SetInt(const std::string& key, int value) { Write(key, value); }
void PlayerPrefs::SetFloat(const std::string& key, float value) { Write(key, value); }
void PlayerPrefs::SetString(const std::string& key, const std::string& value) { Write(key, value); }

int PlayerPrefs::GetInt(const std::string& key, int def) {
  auto& c = Ready().cache;
  auto it = c.find(key);
  if (it == c.end()) return def;
  auto* v = std::get_if<int>(&it->second);
  return v ? *v : def;
}
float PlayerPrefs::GetFloat(const std::string& key, float def) {
  auto& c = Ready().cache;
  auto it = c.find(key);
  if (it == c.end()) return def;
  auto* v = std::get_if<float>(&it->second);
  return v ? *v : def;
}
std::string PlayerPrefs::GetString(const std::string& key, const std::string& def) {
  auto& c = Ready().cache;
  auto it = c.find(key);
  if (it == c.end()) return def;
  auto* v = std::get_if<std::string>(&it->second);
  return v ? *v : def;
}
bool PlayerPrefs::HasKey(const std::string& key) { return Ready().cache.count(key) > 0; }

void PlayerPrefs::DeleteKey(const std::string& key) {
  Store& s = Ready();
  s.cache.erase(key);
  if (!s.del) return;
  sqlite3_reset(s.del);
  sqlite3_bind_text(s.del, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
  sqlite3_step(s.del);
  sqlite3_reset(s.del);
}

void PlayerPrefs::DeleteAll() {
  Store& s = Ready();
  s.cache.clear();
  if (s.db) Exec(s.db, "DELETE FROM prefs");
}

}  // namespace engine

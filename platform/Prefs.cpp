#include "platform/Prefs.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <ctime>
#include <filesystem>
#include <optional>
#include <unordered_map>
#include <variant>

#include "platform/Application.h"
#include "platform/Context.h"
#include "platform/Log.h"
#include "platform/Paths.h"

namespace engine {
namespace {

enum Kind { kInt = 0, kFloat = 1, kText = 2 };
using Value = std::variant<int, float, std::string>;
using Clock = std::chrono::steady_clock;

// Between retries a lock held by another process is waited for only this long, so a
// store that stays locked does not stall every frame that sets a value.
constexpr int kRetryBusyMs = 100;

struct Store {
  sqlite3* db = nullptr;
  sqlite3_stmt* put = nullptr;
  sqlite3_stmt* del = nullptr;
  std::string path;
  bool opened = false;    // Open() ran since the last Close()
  bool writable = false;  // `db` is open for writing with its statements ready
  // Values may go to disk: they were read from it, or there was nothing on disk to lose.
  bool mayWrite = false;
  bool failed = false;    // a value could not be stored since Open()
  bool failing = false;   // the last attempt failed
  Clock::time_point lastTry{};
  // Reads are served from memory; the database is the durable copy.
  std::unordered_map<std::string, Value> cache;
  // Not on disk yet: a value, or nullopt for a deleted key; clearAll deletes every row first.
  std::unordered_map<std::string, std::optional<Value>> pending;
  bool clearAll = false;
  int batches = 0;  // open PlayerPrefs::Batch scopes: writes wait for the outermost one's end
  int busyMs = PlayerPrefs::kBusyTimeoutMs;  // how long a lock held elsewhere is waited for

  void CloseDb() {
    if (put) sqlite3_finalize(put);
    if (del) sqlite3_finalize(del);
    if (db) sqlite3_close(db);
    put = del = nullptr;
    db = nullptr;
    writable = false;
  }
};

Store& S() {
  static Store s;
  return s;
}
// A damaged store is moved aside at most once per start.
std::string g_movedAside;
bool g_moveTried = false;

int Code(sqlite3* db, int rc) { return (db ? sqlite3_extended_errcode(db) : rc) & 0xff; }
bool IsDamage(int code) { return code == SQLITE_CORRUPT || code == SQLITE_NOTADB; }

int Exec(sqlite3* db, const char* sql) {
  int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  return rc == SQLITE_OK ? SQLITE_OK : Code(db, rc);
}

int Step(sqlite3_stmt* st) {
  int rc = sqlite3_step(st);
  sqlite3_reset(st);
  return rc == SQLITE_DONE ? SQLITE_OK : Code(sqlite3_db_handle(st), rc);
}

// Waits for a lock held by another process in 10 ms steps, up to the store's busyMs; a
// stop signal ends the wait at once.
int BusyWait(void* store, int count) {
  constexpr int kStepMs = 10;
  if (Application::stopSignal() || count * kStepMs >= static_cast<Store*>(store)->busyMs) return 0;
  std::this_thread::sleep_for(std::chrono::milliseconds(kStepMs));
  return 1;
}

void SetBusyWait(Store& s, int ms) {
  s.busyMs = ms;
  sqlite3_busy_handler(s.db, &BusyWait, &s);
}

// Why the file at `path` cannot be opened as a store or side file without blocking ("" when
// it is a regular file or absent): opened without blocking, so a FIFO never holds the start.
std::string NotRegular(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return errno == ENOENT ? "" : errno == EACCES ? "" : std::strerror(errno);
  struct stat st {};
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  ::close(fd);
  return regular ? "" : "not a regular file";
}

bool NonEmpty(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && st.st_size > 0;
}

// A side file (journal, shared memory) left read-only by a start when the store itself was
// read-only keeps every later start from saving: it is made writable again when the store
// is. "" when nothing needed mending or it was mended, else why it could not be.
std::string MendSideFiles(const std::string& path) {
  if (::access(path.c_str(), W_OK) != 0) return "";
  std::string why;
  for (const char* ext : {"-wal", "-shm"}) {
    const std::string side = path + ext;
    struct stat st {};
    if (::stat(side.c_str(), &st) != 0 || ::access(side.c_str(), R_OK | W_OK) == 0) continue;
    if (::chmod(side.c_str(), (st.st_mode & 07777) | S_IRUSR | S_IWUSR) == 0 &&
        ::access(side.c_str(), R_OK | W_OK) == 0) {
      LogInfo("preferences: made " + side + " writable again");
      continue;
    }
    why = "its side file " + side + " cannot be written and could not be mended (" + std::strerror(errno) +
          "); remove it or give it back to this user";
  }
  return why;
}

enum class Mode { ReadWrite, ReadOnly, Immutable };

// Opens the database; with `load` it also reads every value into the cache. Returns the
// SQLite result code of the first failing step (SQLITE_OK when usable).
int TryOpen(Store& s, const std::string& path, Mode mode, bool load) {
  int flags = mode == Mode::ReadWrite ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY;
  std::string name = path;
  if (mode == Mode::Immutable) {
    // A read-only folder where the shared-memory file cannot be made: read the file as it is.
    flags |= SQLITE_OPEN_URI;
    name = "file:";
    for (char c : path) {
      if (c == '%' || c == '#' || c == '?') {
        static const char* hex = "0123456789abcdef";
        name += '%';
        name += hex[(c >> 4) & 15];
        name += hex[c & 15];
      } else {
        name += c;
      }
    }
    name += "?immutable=1";
  }
  int rc = sqlite3_open_v2(name.c_str(), &s.db, flags, nullptr);
  if (rc != SQLITE_OK) return Code(s.db, rc);
  SetBusyWait(s, PlayerPrefs::kBusyTimeoutMs);
  if (mode == Mode::ReadWrite) {
    if (sqlite3_db_readonly(s.db, "main") == 1) return SQLITE_READONLY;
    // A new, empty file holds nothing to lose: it is set up without waiting for the disk
    // (a crash meanwhile leaves a damaged empty store, moved aside at the next start).
    sqlite3_stmt* pages = nullptr;
    bool empty = sqlite3_prepare_v2(s.db, "PRAGMA page_count", -1, &pages, nullptr) == SQLITE_OK &&
                 sqlite3_step(pages) == SQLITE_ROW && sqlite3_column_int(pages, 0) == 0;
    sqlite3_finalize(pages);
    if ((empty && (rc = Exec(s.db, "PRAGMA synchronous=OFF"))) || (rc = Exec(s.db, "PRAGMA journal_mode=WAL")) ||
        (rc = Exec(s.db, "CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY, kind INTEGER NOT NULL, "
                         "ival INTEGER, fval REAL, sval TEXT)")) ||
        (rc = Exec(s.db, "PRAGMA synchronous=NORMAL")))
      return rc;
  }
  if (load) {
    sqlite3_stmt* check = nullptr;
    rc = sqlite3_prepare_v2(s.db, "PRAGMA quick_check", -1, &check, nullptr);
    if (rc != SQLITE_OK) return Code(s.db, rc);
    rc = sqlite3_step(check);
    bool ok = rc == SQLITE_ROW && std::string(reinterpret_cast<const char*>(sqlite3_column_text(check, 0))) == "ok";
    sqlite3_finalize(check);
    if (rc != SQLITE_ROW) return Code(s.db, rc);
    if (!ok) return SQLITE_CORRUPT;
    sqlite3_stmt* all = nullptr;
    rc = sqlite3_prepare_v2(s.db, "SELECT key, kind, ival, fval, sval FROM prefs", -1, &all, nullptr);
    if (rc != SQLITE_OK) {
      // An empty file (never written) has no table yet: nothing to read.
      sqlite3_stmt* table = nullptr;
      bool none = sqlite3_prepare_v2(s.db, "SELECT 1 FROM sqlite_master WHERE name='prefs'", -1, &table, nullptr) ==
                      SQLITE_OK &&
                  sqlite3_step(table) == SQLITE_DONE;
      sqlite3_finalize(table);
      if (mode != Mode::ReadWrite && none) return SQLITE_OK;
      return Code(s.db, rc);
    }
    std::unordered_map<std::string, Value> read;
    while ((rc = sqlite3_step(all)) == SQLITE_ROW) {
      std::string key(reinterpret_cast<const char*>(sqlite3_column_text(all, 0)), sqlite3_column_bytes(all, 0));
      switch (sqlite3_column_int(all, 1)) {
        case kInt: read[key] = static_cast<int>(sqlite3_column_int64(all, 2)); break;
        case kFloat: read[key] = static_cast<float>(sqlite3_column_double(all, 3)); break;
        default: {
          const unsigned char* t = sqlite3_column_text(all, 4);
          read[key] = std::string(t ? reinterpret_cast<const char*>(t) : "", sqlite3_column_bytes(all, 4));
        }
      }
    }
    sqlite3_finalize(all);
    if (rc != SQLITE_DONE) return Code(s.db, rc);
    s.cache = std::move(read);
  }
  if (mode != Mode::ReadWrite) return SQLITE_OK;
  if (sqlite3_prepare_v2(s.db,
                         "INSERT INTO prefs(key, kind, ival, fval, sval) VALUES(?1, ?2, ?3, ?4, ?5) "
                         "ON CONFLICT(key) DO UPDATE SET kind=?2, ival=?3, fval=?4, sval=?5",
                         -1, &s.put, nullptr) != SQLITE_OK ||
      sqlite3_prepare_v2(s.db, "DELETE FROM prefs WHERE key=?1", -1, &s.del, nullptr) != SQLITE_OK)
    return Code(s.db, SQLITE_ERROR);
  s.writable = true;
  return SQLITE_OK;
}

// Renames the damaged store (and its journal files) aside; the new name, or "" when the
// rename failed.
std::string MoveAside(const std::string& path) {
  char stamp[32];
  std::time_t now = std::time(nullptr);
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", std::localtime(&now));
  std::string target = path + ".corrupt-" + stamp;
  std::error_code ec;
  for (int i = 1; std::filesystem::exists(target, ec); ++i)
    target = path + ".corrupt-" + stamp + "-" + std::to_string(i);
  std::filesystem::rename(path, target, ec);
  if (ec) {
    LogError("preferences: the store " + path + " is damaged and could not be moved aside (" + ec.message() +
             "); its values are not used and it is left as it is");
    return {};
  }
  for (const char* ext : {"-wal", "-shm"}) {
    std::error_code ignored;
    if (std::filesystem::exists(path + ext, ignored)) std::filesystem::rename(path + ext, target + ext, ignored);
  }
  LogError("preferences: the store " + path + " is damaged; moved it to " + target + " and started from defaults");
  return target;
}

void Bind(sqlite3_stmt* put, const std::string& key, const Value& v) {
  sqlite3_reset(put);
  sqlite3_clear_bindings(put);
  sqlite3_bind_text(put, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
  if (auto* i = std::get_if<int>(&v)) {
    sqlite3_bind_int(put, 2, kInt);
    sqlite3_bind_int64(put, 3, *i);
  } else if (auto* f = std::get_if<float>(&v)) {
    sqlite3_bind_int(put, 2, kFloat);
    sqlite3_bind_double(put, 4, *f);
  } else {
    const std::string& t = std::get<std::string>(v);
    sqlite3_bind_int(put, 2, kText);
    sqlite3_bind_text(put, 5, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
  }
}

int WritePending(Store& s) {
  int rc = Exec(s.db, "BEGIN IMMEDIATE");
  if (rc) return rc;
  if (s.clearAll) rc = Exec(s.db, "DELETE FROM prefs");
  for (auto it = s.pending.begin(); !rc && it != s.pending.end(); ++it) {
    if (it->second) {
      Bind(s.put, it->first, *it->second);
      rc = Step(s.put);
    } else {
      sqlite3_reset(s.del);
      sqlite3_bind_text(s.del, 1, it->first.data(), static_cast<int>(it->first.size()), SQLITE_TRANSIENT);
      rc = Step(s.del);
    }
  }
  if (!rc) rc = Exec(s.db, "COMMIT");
  if (rc && !sqlite3_get_autocommit(s.db)) Exec(s.db, "ROLLBACK");
  return rc;
}

// Stores the pending values. A failed attempt is repeated no sooner than kRetrySeconds
// later unless `force`.
bool Flush(Store& s, bool force) {
  if (s.pending.empty() && !s.clearAll) return true;
  if (!s.mayWrite) return false;
  const auto now = Clock::now();
  if (s.failing && !force && now - s.lastTry < std::chrono::duration<double>(PlayerPrefs::kRetrySeconds))
    return false;
  s.lastTry = now;
  int rc = SQLITE_OK;
  if (!s.writable) {
    s.CloseDb();
    rc = TryOpen(s, s.path, Mode::ReadWrite, false);
  }
  if (!rc) {
    SetBusyWait(s, s.failing && !force ? kRetryBusyMs : PlayerPrefs::kBusyTimeoutMs);
    rc = WritePending(s);
  }
  if (rc) {
    if (!s.failing)
      LogError("preferences: cannot store values in " + s.path + " (" + sqlite3_errstr(rc) +
               "); they are kept in memory and stored once that works again");
    s.failing = s.failed = true;
    return false;
  }
  if (s.failing) LogInfo("preferences: the values kept in memory are stored again");
  s.failing = false;
  s.pending.clear();
  s.clearAll = false;
  return true;
}

Store& Ready() {
  Store& s = S();
  if (!s.opened) PlayerPrefs::Open(Paths::DataDir() + "/prefs.db");
  return s;
}

void Set(const std::string& key, std::optional<Value> v) {
  Store& s = Ready();
  // What the disk already holds is not written again.
  if (!s.clearAll && !s.pending.count(key)) {
    auto it = s.cache.find(key);
    if (v ? it != s.cache.end() && it->second == *v : it == s.cache.end()) return;
  }
  if (v)
    s.cache[key] = *v;
  else
    s.cache.erase(key);
  s.pending[key] = std::move(v);
  if (!s.batches) Flush(s, false);
}

template <typename T>
T Get(const std::string& key, const T& def) {
  auto& c = Ready().cache;
  auto it = c.find(key);
  if (it == c.end()) return def;
  auto* v = std::get_if<T>(&it->second);
  return v ? *v : def;
}

}  // namespace

bool PlayerPrefs::Open(const std::string& path) {
  Close();
  Store& s = S();
  s.opened = true;
  s.path = path;
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  // Something other than a file in the store's place (a FIFO, a device) is never opened:
  // SQLite's open would block on it, or write into it.
  for (const std::string& file : {path, path + "-wal", path + "-shm"})
    if (std::string why = NotRegular(file); !why.empty()) {
      s.failed = s.failing = true;
      s.lastTry = Clock::now();
      LogError("preferences: cannot open " + path + " (" + file + ": " + why +
               "); it is left untouched and values are kept in memory");
      return false;
    }
  if (std::string why = MendSideFiles(path); !why.empty()) LogError("preferences: " + path + ": " + why);
  const bool existed = std::filesystem::exists(path, ec);
  int rc = TryOpen(s, path, Mode::ReadWrite, true);
  if (rc && IsDamage(rc) && existed && !g_moveTried) {
    s.CloseDb();
    s.cache.clear();
    g_moveTried = true;
    g_movedAside = MoveAside(path);
    if (!g_movedAside.empty()) rc = TryOpen(s, path, Mode::ReadWrite, true);
  }
  if (!rc) {
    s.mayWrite = true;
    return true;
  }
  const std::string why = sqlite3_errstr(rc);
  s.CloseDb();
  s.cache.clear();
  // Not damaged (or damaged and kept): read what can be read, and keep playing on it.
  bool read = false, whole = false;
  if (!IsDamage(rc))
    for (Mode m : {Mode::ReadOnly, Mode::Immutable}) {
      if (m == Mode::ReadOnly && rc == SQLITE_BUSY) continue;  // it would wait as long again
      read = TryOpen(s, path, m, true) == SQLITE_OK;
      // The file alone, without its journal, misses the values committed since the last
      // merge: such a read is never written back.
      whole = read && (m == Mode::ReadOnly || !NonEmpty(path + "-wal"));
      if (read) break;
      s.CloseDb();
      s.cache.clear();
    }
  s.mayWrite = whole || (!read && !std::filesystem::exists(path, ec));
  s.failed = s.failing = true;
  s.lastTry = Clock::now();
  LogError("preferences: cannot open " + path + " for writing (" + why + "); " +
           (whole  ? "its values are read and changes are kept in memory until it can be written"
            : read ? "only part of it could be read (its journal was not), so it is not written this start and "
                     "changes are kept in memory"
            : s.mayWrite ? "values are kept in memory until it can be written"
                         : "it could not be read, so it is left untouched and values are kept in memory"));
  return false;
}

void PlayerPrefs::Close() {
  Store& s = S();
  if (s.opened) Flush(s, true);
  if (!s.pending.empty() || s.clearAll)
    LogError("preferences: " + std::to_string(s.pending.size()) + " value(s) could not be stored in " + s.path);
  s.CloseDb();
  s.cache.clear();
  s.pending.clear();
  s.clearAll = false;
  s.opened = s.mayWrite = s.failed = s.failing = false;
}

// After the world (whose OnDestroy may still save): tests open a private store again.
static ResetHook prefsReset{"PlayerPrefs",
                            [] {
                              PlayerPrefs::Close();
                              g_movedAside.clear();
                              g_moveTried = false;
                            },
                            ResetStage::Engine};
std::string PlayerPrefs::path() { return S().path; }

void PlayerPrefs::SetInt(const std::string& key, int value) { Set(key, Value(value)); }
void PlayerPrefs::SetFloat(const std::string& key, float value) { Set(key, Value(value)); }
void PlayerPrefs::SetString(const std::string& key, const std::string& value) { Set(key, Value(value)); }
int PlayerPrefs::GetInt(const std::string& key, int def) { return Get<int>(key, def); }
float PlayerPrefs::GetFloat(const std::string& key, float def) { return Get<float>(key, def); }
std::string PlayerPrefs::GetString(const std::string& key, const std::string& def) {
  return Get<std::string>(key, def);
}
bool PlayerPrefs::HasKey(const std::string& key) { return Ready().cache.count(key) > 0; }
void PlayerPrefs::DeleteKey(const std::string& key) { Set(key, std::nullopt); }

void PlayerPrefs::DeleteAll() {
  Store& s = Ready();
  s.cache.clear();
  s.pending.clear();
  s.clearAll = true;
  if (!s.batches) Flush(s, false);
}

PlayerPrefs::Batch::Batch() { ++S().batches; }
PlayerPrefs::Batch::~Batch() {
  Store& s = S();
  if (--s.batches == 0 && s.opened) Flush(s, false);
}

void PlayerPrefs::Save() {
  if (S().opened) Flush(S(), false);
}
bool PlayerPrefs::savingFailed() { return S().failed; }
int PlayerPrefs::pendingCount() { return static_cast<int>(S().pending.size()) + (S().clearAll ? 1 : 0); }
std::string PlayerPrefs::movedAsideTo() { return g_movedAside; }

}  // namespace engine

/*
 * Works out where the game's folders are and reads and writes files. Folders given through the
 * setters win over the XDG variables and the home folder, so the setters belong before the first
 * lookup and before LockDataDir, which keeps its first lock. The data, cache and pictures lookups
 * also try to create the folder they return, and give an empty string when none is known.
 * WriteFileAtomic replaces a file through a temporary one. WriteUserFile writes to a path picked
 * by the user and first refuses anything that belongs to the data or cache folder, comparing
 * device and inode numbers rather than path text.
 */
#include "platform/Paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <pwd.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "platform/Text.h"

namespace fs = std::filesystem;

namespace engine {
namespace {
// Folders set by the caller, absolute once set; empty means the default lookup applies.
std::string g_dataDir, g_cacheDir;

std::string Strip(std::string s) { return text::TrimTrailing(std::move(s), '/'); }

// $HOME when it is an absolute path, else the user's entry in the password database.
std::string HomeDir() {
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') return home;
  // getpwuid_r puts the strings that pw points to into this buffer, so the result is copied into a
  // std::string before the buffer goes. It can also return 0 with found null, when the user has no
  // entry.
  std::vector<char> buf(16384);
  passwd pw{}, *found = nullptr;
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir &&
      found->pw_dir[0] == '/')
    return found->pw_dir;
  return {};
}

// With var set to /x the result is /x/quorvan. With it unset, empty or relative, home /home/u and
// fallback .cache give /home/u/.cache/quorvan. Without a home folder the result is empty.
std::string XdgDir(const char* var, const char* fallback) {
  const char* v = std::getenv(var);
  if (v && *v && v[0] == '/') return std::string(v) + "/quorvan";
  const std::string home = HomeDir();
  return home.empty() ? std::string() : Strip(home) + "/" + fallback + "/quorvan";
}

// A failed creation is not reported here: the path comes back all the same, and the caller notices
// when it opens something in it.
std::string Ensure(const std::string& dir) {
  std::error_code ec;
  if (!dir.empty()) fs::create_directories(dir, ec);
  return dir;
}

// Descriptor that holds the data folder lock, -1 while there is none. The lock lasts as long as
// this stays open.
int g_lockFd = -1;

std::string ExeDir() {
  char buf[4096];
  // readlink writes no terminating zero, so one byte is kept free for it.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  buf[n] = 0;
  return fs::path(buf).parent_path().string();
}

}  // namespace

// Made absolute at once, so a later change of the working directory does not move the folder. An
// empty dir goes back to the default.
void Paths::SetDataDir(const std::string& dir) { g_dataDir = dir.empty() ? "" : Strip(fs::absolute(dir).string()); }
void Paths::SetCacheDir(const std::string& dir) { g_cacheDir = dir.empty() ? "" : Strip(fs::absolute(dir).string()); }

std::string Paths::DataDir() {
  return Ensure(g_dataDir.empty() ? XdgDir("XDG_DATA_HOME", ".local/share") : g_dataDir);
}
std::string Paths::CacheDir() {
  if (!g_cacheDir.empty()) return Ensure(g_cacheDir);
  std::string dir = XdgDir("XDG_CACHE_HOME", ".cache");
  // No home folder: the cache goes inside a data folder given on the command line.
  if (dir.empty() && !g_dataDir.empty()) dir = g_dataDir + "/cache";
  return Ensure(dir);
}

std::string Paths::PicturesDir() {
  const std::string home = Strip(HomeDir());
  if (home.empty()) return {};
  std::string dir = home + "/Pictures";
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is ignored in favour of ~/.config. If the file cannot be read, dir
  // stays ~/Pictures.
  const std::string dirs = (config && config[0] == '/' ? std::string(config) : home + "/.config") + "/user-dirs.dirs";
  std::string text;
  if (ReadFile(dirs, text)) {
    // Lines like XDG_PICTURES_DIR="$HOME/Pictures" (shell syntax, $HOME the only variable).
    std::size_t at = 0;
    while (at < text.size()) {
      std::size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(at, end - at);
      // On a last line without a newline, end is the text size, so at goes one past it and the
      // loop stops.
      at = end + 1;
      const std::string key = "XDG_PICTURES_DIR=\"";
      // The length test keeps the opening quote from passing as the closing one when the line ends
      // right after it.
      if (line.rfind(key, 0) != 0 || line.size() <= key.size() || line.back() != '"') continue;
      // The key is 18 characters long. XDG_PICTURES_DIR="$HOME/Pictures" has 33, so 14 are taken,
      // $HOME/Pictures, and the next line swaps the first 5 for the home folder.
      std::string value = line.substr(key.size(), line.size() - key.size() - 1);
      if (value.rfind("$HOME", 0) == 0) value = home + value.substr(5);
      // An entry that names the home folder itself is passed over, so pictures are not dropped
      // straight into it. If several lines qualify, the last one wins.
      if (!value.empty() && value[0] == '/' && Strip(value) != home) dir = Strip(value);
    }
  }
  return Ensure(dir);
}

std::string Paths::AssetsDir() {
  // Worked out once, on the first call; a later change of QV_ASSETS_DIR has no effect.
  static const std::string dir = [] {
    if (const char* v = std::getenv("QV_ASSETS_DIR"); v && *v) return Strip(v);
    std::error_code ec;
    std::string exe = ExeDir();
    // Tried in order, relative to the program's folder. For /opt/q/bin the last one is
    // /opt/q/share/quorvan/assets. A candidate counts only if it holds a Resources folder.
    for (const char* rel : {"/../../assets", "/../assets", "/../share/quorvan/assets"}) {
      fs::path p = fs::path(exe + rel);
      // canonical removes the ".." parts, so MirrorDir gets the real parent folder when it takes
      // the parent path.
      if (!exe.empty() && fs::is_directory(p / "Resources", ec)) return fs::canonical(p, ec).string();
    }
    // Last resort, the source folder fixed at build time, returned without a check that it exists.
    return std::string(QV_SOURCE_DIR) + "/assets";
  }();
  return dir;
}

// Next to the assets by default: /opt/q/assets gives /opt/q/mirror. Unlike the assets override,
// the variable is read again on each call.
std::string Paths::MirrorDir() {
  if (const char* v = std::getenv("QV_MIRROR_DIR"); v && *v) return Strip(v);
  return fs::path(AssetsDir()).parent_path().string() + "/mirror";
}

bool Paths::LockDataDir(std::string& error) {
  const std::string dir = DataDir();
  if (dir.empty()) {
    error = "no home folder is known for this user; name the data folder with --data-dir";
    return false;
  }
  // flock ties a lock to one opening of the folder, so locking again through a new descriptor
  // would clash with our own lock and report a running game.
  if (g_lockFd >= 0) return true;
  // The folder itself is locked, so a read-only or full disk still works.
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot open the data folder " + dir + ": " + std::strerror(errno);
    return false;
  }
  // LOCK_NB makes a second instance fail at once instead of waiting for the first to quit.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Saved first, since close may change errno.
    const int e = errno;
    ::close(fd);
    error = e == EWOULDBLOCK ? "the game is already running with the data folder " + dir
                             : "cannot lock the data folder " + dir + ": " + std::strerror(e);
    return false;
  }
  // Left open on purpose, as closing it would drop the lock. O_CLOEXEC keeps programs started from
  // here from inheriting it and holding the lock after the game has gone.
  g_lockFd = fd;
  return true;
}

bool Paths::IsDataFile(const std::string& path) {
  std::error_code ec;
  // weakly_canonical resolves links in the part of a path that exists and accepts a missing tail,
  // so files not yet written can be judged too.
  const fs::path data = fs::weakly_canonical(DataDir(), ec);
  if (ec || data.empty()) return false;
  const fs::path p = fs::weakly_canonical(fs::absolute(path, ec), ec);
  if (ec) return false;
  const fs::path rel = p.lexically_relative(data);
  // With data folder /d/q, /d/q/a.txt becomes "a.txt" and passes, /d/x becomes "../x" and is
  // refused, and the folder itself is ".".
  if (rel.empty() || rel == "." || *rel.begin() == "..") return false;
  if (p.parent_path() == data)
    for (const char* own : {"prefs.db", "prefs.db-wal", "prefs.db-shm", "prefs.db-journal", "window.json"})
      if (p.filename() == own) return true;
  // Apart from the names above, which count before they are created, a path inside the data folder
  // must exist.
  return fs::exists(p, ec);
}

namespace {
// Tells whether two paths lead to the same file or folder, whatever links or spellings they use.
// Inode numbers repeat across devices, so both parts are needed.
struct FileId {
  dev_t dev;
  ino_t ino;
  bool operator==(const FileId& o) const { return dev == o.dev && ino == o.ino; }
};

std::optional<FileId> IdOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileId{st.st_dev, st.st_ino};
}

// The game's folders that exist: the data folder and the cache.
std::vector<FileId> GameFolders() {
  std::vector<FileId> out;
  for (const std::string& dir : {Paths::DataDir(), Paths::CacheDir()})
    if (!dir.empty())
      if (auto id = IdOf(dir)) out.push_back(*id);
  return out;
}

// True when the folder open as `dirFd` is one of `folders` or lies inside one: its parents
// are walked up by "..", by identity.
bool InsideFolders(int dirFd, const std::vector<FileId>& folders) {
  // The walk closes each descriptor as it climbs, so it starts from a duplicate and the caller's
  // dirFd stays open.
  int fd = ::fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
  for (int depth = 0; fd >= 0 && depth < 4096; ++depth) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) break;
    const FileId id{st.st_dev, st.st_ino};
    for (const FileId& f : folders)
      if (f == id) {
        ::close(fd);
        return true;
      }
    int up = ::openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat ust {};
    // At the root, ".." leads back to the same folder, which ends the climb.
    const bool root = up < 0 || (::fstat(up, &ust) == 0 && ust.st_dev == st.st_dev && ust.st_ino == st.st_ino);
    ::close(fd);
    fd = root ? -1 : up;
    if (root && up >= 0) ::close(up);
  }
  // Still open only when fstat failed or the depth limit was reached.
  if (fd >= 0) ::close(fd);
  return false;
}

// True when a file of the game's folders (at any depth) is the file `id`.
bool IsGameFile(const FileId& id) {
  // Finds a hard link that lies outside the folders but shares its inode with a file inside. This
  // goes through both trees entry by entry, so its cost grows with the cache.
  for (const std::string& dir : {Paths::DataDir(), Paths::CacheDir()}) {
    if (dir.empty()) continue;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
      struct stat st {};
      // lstat looks at a link itself, so a symbolic link in the cache does not turn its outside
      // target into a game file.
      if (::lstat(it->path().c_str(), &st) == 0 && st.st_dev == id.dev && st.st_ino == id.ino) return true;
    }
  }
  return false;
}

// The clash of an open file: a file of the game's folders, or in one.
std::string ClashOf(int fd, int dirFd) {
  // The folder test comes first because it only climbs a few parents, while IsGameFile may walk
  // everything. An empty result means no clash.
  if (dirFd >= 0 && InsideFolders(dirFd, GameFolders())) return "it lies in the game's data or cache folder";
  struct stat st {};
  if (::fstat(fd, &st) == 0 && IsGameFile({st.st_dev, st.st_ino})) return "it is a file of the game's own";
  return "";
}

std::string Folder(const std::string& path) {
  const std::string parent = fs::path(path).parent_path().string();
  return parent.empty() ? "." : parent;
}
}  // namespace

std::string Paths::GameFolderClash(const std::string& path) {
  int dir = ::open(Folder(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Opening follows symbolic links, so a link elsewhere that points at a game file is judged by
  // its target. O_NONBLOCK keeps a FIFO from stalling the call.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  std::string why;
  if (fd >= 0) why = ClashOf(fd, dir);
  else if (dir >= 0 && InsideFolders(dir, GameFolders())) why = "it lies in the game's data or cache folder";
  if (fd >= 0) ::close(fd);
  if (dir >= 0) ::close(dir);
  return why;
}

std::string Paths::FileUrl(const std::string& dir) {
  std::string d = dir;
  if (d.empty() || d.back() != '/') d += '/';
  return "file://" + d;
}

bool ReadFile(const std::string& path, std::string& out) { return ReadFile(path, out, nullptr); }

namespace {
template <typename Buffer>
bool ReadRegularFile(const std::string& path, Buffer& out, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  // Non-blocking open: opening a FIFO for reading waits for a writer otherwise.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return fail(std::strerror(errno));
  struct stat st {};
  // The type is checked on the open descriptor, so the file checked is the file read even if the
  // path changes meanwhile.
  if (::fstat(fd, &st) != 0) {
    const std::string why = std::strerror(errno);
    ::close(fd);
    return fail(why);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return fail(S_ISDIR(st.st_mode) ? "is a folder, not a file" : "not a regular file");
  }
  // Collected apart from out, so the caller's buffer is untouched when a read fails midway.
  Buffer data;
  // The size is a hint (files under /proc say 0); the read goes on to the end.
  if (st.st_size > 0) data.reserve(static_cast<std::size_t>(st.st_size));
  char buf[1 << 16];  // NOLINT: a plain read buffer
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const std::string why = std::strerror(errno);
      ::close(fd);
      return fail(why);
    }
    if (n == 0) break;
    data.insert(data.end(), buf, buf + n);
  }
  ::close(fd);
  out = std::move(data);
  return true;
}
}  // namespace

bool ReadFile(const std::string& path, std::string& out, std::string* error) {
  return ReadRegularFile(path, out, error);
}

bool ReadFile(const std::string& path, std::vector<std::uint8_t>& out, std::string* error) {
  return ReadRegularFile(path, out, error);
}

// Writes and flushes a sibling file, then renames it over path, so a reader finds the old content
// or the new, not a mixture. Writers of the same path must not overlap, since they would share the
// .part file.
bool WriteFileAtomic(const std::string& path, const void* data, std::size_t size, std::string* error) {
  // A fixed temporary name per target: a write cut off by a crash is overwritten by the
  // next one instead of piling up.
  const std::string tmp = path + ".part";
  auto fail = [&](const std::string& why) {
    if (error) *error = "cannot write " + path + ": " + why;
    ::unlink(tmp.c_str());
    return false;
  };
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  // Does not go through fail, which would unlink a .part file this call never opened.
  if (fd < 0) {
    if (error) *error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  const char* p = static_cast<const char*>(data);
  for (std::size_t left = size; left > 0;) {
    // write may take less than asked: if 60 of 100 bytes go out, p moves on by 60 and the loop
    // sends the other 40.
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const std::string why = std::strerror(errno);
      ::close(fd);
      return fail(why);
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  // Has to come before the rename; otherwise a crash could leave the final name on content that
  // never reached the disk.
  if (::fsync(fd) != 0) {
    const std::string why = std::strerror(errno);
    ::close(fd);
    return fail(why);
  }
  if (::close(fd) != 0) return fail(std::strerror(errno));
  if (::rename(tmp.c_str(), path.c_str()) != 0) return fail(std::strerror(errno));
  // The rename itself survives a crash once the folder is flushed.
  const std::string folder = fs::path(path).parent_path().string();
  int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The new file is already in place, so trouble with flushing the folder does not turn the result
  // into a failure.
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

bool WriteFileAtomic(const std::string& path, const std::string& data, std::string* error) {
  return WriteFileAtomic(path, data.data(), data.size(), error);
}

// Writes into the named file itself, so unlike WriteFileAtomic a failure partway can leave an
// existing file cut short.
bool WriteUserFile(const std::string& path, const std::string& data, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = "cannot write " + path + ": " + why;
    return false;
  };
  if (path.empty()) return fail("no file name");
  // Created here, or there before: only a file this call made is removed on failure.
  bool created = true;
  // O_EXCL makes the open fail if the name exists, which is how created is known for certain.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
  if (fd < 0 && errno == EEXIST) {
    created = false;
    // No O_TRUNC here: the old content must survive until the checks below have accepted the file.
    fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  }
  // ENXIO is what a non-blocking open for writing gives on a FIFO that nobody reads.
  if (fd < 0) return fail(errno == ENXIO ? "not a regular file" : std::strerror(errno));
  struct stat st {};
  auto drop = [&](const std::string& why) {
    if (created) {
      struct stat now {};
      // Only while the name still is the file made here.
      if (::stat(path.c_str(), &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino)
        ::unlink(path.c_str());
    }
    ::close(fd);
    return fail(why);
  };
  if (::fstat(fd, &st) != 0) return drop(std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return drop(S_ISDIR(st.st_mode) ? "is a folder" : "not a regular file");
  int dir = ::open(Folder(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Needs the open descriptor, since the identity of the file actually opened is compared, and
  // must come before ftruncate.
  const std::string clash = ClashOf(fd, dir);
  if (dir >= 0) ::close(dir);
  if (!clash.empty()) return drop(clash + "; give a path outside the data and cache folders");
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // First change to an existing file's content, made only after the type and clash checks have
  // passed.
  if (::ftruncate(fd, 0) != 0) return drop(std::strerror(errno));
  const char* p = data.data();
  for (std::size_t left = data.size(); left > 0;) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    // A write that returns 0 sets no errno, so it gets a text of its own.
    if (n <= 0) return drop(n < 0 ? std::strerror(errno) : "nothing written");
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  // EINVAL means this kind of file cannot be flushed, which does not make the write a failure.
  if (::fsync(fd) != 0 && errno != EINVAL) return drop(std::strerror(errno));
  // Linux releases the descriptor even when close reports an error, so drop, which would close it
  // a second time, is not used here.
  if (::close(fd) != 0) {
    fd = -1;
    const std::string why = std::strerror(errno);
    if (created) ::unlink(path.c_str());
    return fail(why);
  }
  return true;
}

// True for a regular file or a link to one; a folder, a missing path or a failed lookup gives
// false.
bool FileExists(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

}  // namespace engine

// The app's folders: persistent data ($XDG_DATA_HOME/quorvan), temporary cache
// ($XDG_CACHE_HOME/quorvan), the shipped assets and the embedded mirror.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace engine {

class Paths {
 public:
  // Overrides (from --data-dir / --cache-dir); an empty text restores the default.
  static void SetDataDir(const std::string& dir);
  static void SetCacheDir(const std::string& dir);
  // The folders, created when missing. No trailing slash. Without $HOME the home folder
  // comes from the password database; with no home folder at all the data folder is ""
  // unless given, and the cache is then a "cache" folder inside a given data folder.
  static std::string DataDir();
  static std::string CacheDir();
  // The player's pictures folder: XDG_PICTURES_DIR of $XDG_CONFIG_HOME/user-dirs.dirs (or
  // ~/.config), else ~/Pictures; created when missing. "" without a home folder.
  static std::string PicturesDir();
  // What ships with the app: $QV_ASSETS_DIR, else <exe>/../../assets, else the source tree's.
  static std::string AssetsDir();
  // The embedded default mirror: $QV_MIRROR_DIR, else beside the assets.
  static std::string MirrorDir();
  // Takes an exclusive lock on the data folder, held until the process ends; false with
  // `error` set when another process holds it (or the folder cannot be opened).
  static bool LockDataDir(std::string& error);
  // True when `path` lies in the data folder and names one of the game's files there:
  // the preference store and its journals, or any file already present.
  static bool IsDataFile(const std::string& path);
  // Why `path` may not be written on the user's word ("" when it may): it is, or would be,
  // inside the data or cache folder, or a file of theirs under another name (a hard or
  // symbolic link). Compared by device and inode, not by name.
  static std::string GameFolderClash(const std::string& path);
  // "file://" URL of a local folder, with a trailing slash.
  static std::string FileUrl(const std::string& dir);
};

// Whole-file helpers; false / nullopt-like empty results on failure.
// ReadFile reads regular files only: a folder, a FIFO or a device is refused at once (it
// never blocks), with the reason in `error` ("is a folder", "not a regular file", ...).
bool ReadFile(const std::string& path, std::string& out);
bool ReadFile(const std::string& path, std::string& out, std::string* error);
bool ReadFile(const std::string& path, std::vector<std::uint8_t>& out, std::string* error = nullptr);
// Writes through a temporary file beside it (path + ".part"), flushed to the disk and
// renamed over `path`, so a crash never leaves half a file under the name.
bool WriteFileAtomic(const std::string& path, const std::string& data, std::string* error = nullptr);
bool WriteFileAtomic(const std::string& path, const void* data, std::size_t size, std::string* error = nullptr);
bool FileExists(const std::string& path);
// Writes a file the user named (a report, a UI dump, a screenshot): a regular file only,
// opened without blocking (a FIFO or a device is refused), never one of the data or cache
// folders (checked on the opened file, so a link or a file created since an earlier check
// is caught too). A write or flush that fails is an error with its reason in `error`; a
// file this call created is removed again when it fails.
bool WriteUserFile(const std::string& path, const std::string& data, std::string* error = nullptr);

}  // namespace engine

// Song records and the enumerations that travel with them.
//
// Below data/ and catalogue/: the progress store (data/) reads song records and the
// catalogue maps without linking the catalogue.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

// Catalogue status of a song; `Item::type` and the stored per-song state hold its name.
enum class SONGTYPE : std::int32_t { VIDEO = 0, OPEN = 1, LOCK = 2, PUSH = 3, HIDE = 4 };

// How a continue after a failed run was paid.
enum class SONG_PLAY_COST : std::int32_t { None = 0, Diamonds = 1, RewardVideo = 2, Live = 3, Free = 4 };

// Song event status (declared for the song events; nothing depends on it).
enum class SONG_STATUS : std::int32_t {
  song_fail = 0,
  song_start = 1,
  song_end = 2,
  song_retry = 3,
  song_revival = 4,
  song_result = 5,
};

// State of the current song's files.
enum class FILE_DATA_STATUS : std::int32_t { NONE = 0, NEED_UPDATE = 1, ERROR = 2, READY = 3 };

inline const char* ToString(SONGTYPE t) {
  switch (t) {
    case SONGTYPE::VIDEO: return "VIDEO";
    case SONGTYPE::OPEN: return "OPEN";
    case SONGTYPE::LOCK: return "LOCK";
    case SONGTYPE::PUSH: return "PUSH";
    case SONGTYPE::HIDE: return "HIDE";
  }
  return "";
}

// Exact, case-sensitive name lookup; nothing for a text that names no value.
inline std::optional<SONGTYPE> SongTypeFromName(std::string_view name) {
  for (SONGTYPE t : {SONGTYPE::VIDEO, SONGTYPE::OPEN, SONGTYPE::LOCK, SONGTYPE::PUSH, SONGTYPE::HIDE})
    if (name == ToString(t)) return t;
  return std::nullopt;
}

inline const char* ToString(FILE_DATA_STATUS s) {
  switch (s) {
    case FILE_DATA_STATUS::NONE: return "NONE";
    case FILE_DATA_STATUS::NEED_UPDATE: return "NEED_UPDATE";
    case FILE_DATA_STATUS::ERROR: return "ERROR";
    case FILE_DATA_STATUS::READY: return "READY";
  }
  return "";
}

// One song. `path` is the song's identity everywhere: for catalogue songs the MP3 file
// name (also its remote and cache file name), for imported songs the absolute path of
// the MP3 on the device.
struct Item {
  std::string path;
  std::string name;
  float bmp = 100;       // beats per minute; the beat interval is 60 / bmp
  float startTime = 0;   // seconds before the first beat
  std::int32_t diamonds = 0;  // price of a LOCK song
  std::string type = "OPEN";  // a SONGTYPE name
  std::int32_t version = 0;   // version of the remote files ("MP3 version")
  std::int32_t theme = -1;    // theme to select with the song; -1 = none

  Item() = default;
  Item(std::string path_, std::string name_, float bmp_, float startTime_, std::int32_t diamonds_,
       std::string type_, std::int32_t version_)
      : path(std::move(path_)),
        name(std::move(name_)),
        bmp(bmp_),
        startTime(startTime_),
        diamonds(diamonds_),
        type(std::move(type_)),
        version(version_) {}

  void UpdateBPM(float bmp_, float startTime_) {
    bmp = bmp_;
    startTime = startTime_;
  }
  bool operator==(const Item&) const = default;
};

using ItemPtr = std::shared_ptr<Item>;

// A catalogue map: song path -> record, enumerated in insertion order (the order of the
// source rows; the song list shows songs in this order). Records are shared: the song
// list, the current-song slot and the road hold the same objects.
class SongMap {
 public:
  using Entry = std::pair<std::string, ItemPtr>;
  using const_iterator = std::vector<Entry>::const_iterator;

  // Adds at the end; false (and no change) when `key` is already present.
  bool Add(const std::string& key, ItemPtr item) {
    auto [it, inserted] = index_.try_emplace(key, entries_.size());
    if (!inserted) return false;
    entries_.emplace_back(key, std::move(item));
    return true;
  }
  bool Contains(const std::string& key) const { return index_.count(key) != 0; }
  // The record under `key`, or null.
  ItemPtr Find(const std::string& key) const {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : entries_[it->second].second;
  }
  // Removes `key`, keeping the order of the others; false when absent.
  bool Remove(const std::string& key) {
    auto it = index_.find(key);
    if (it == index_.end()) return false;
    std::size_t pos = it->second;
    index_.erase(it);
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(pos));
    for (std::size_t i = pos; i < entries_.size(); ++i) index_[entries_[i].first] = i;
    return true;
  }
  void clear() {
    entries_.clear();
    index_.clear();
  }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const Entry& at(std::size_t i) const { return entries_.at(i); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }
  std::vector<std::string> Keys() const {
    std::vector<std::string> keys;
    keys.reserve(entries_.size());
    for (const auto& e : entries_) keys.push_back(e.first);
    return keys;
  }

 private:
  std::vector<Entry> entries_;
  std::unordered_map<std::string, std::size_t> index_;
};

// A song path from a catalogue becomes a local file name and is appended to mirror
// URLs, so it must be a plain file name: not absolute, no "..", no separators, no NUL.
// (Imported songs keep their absolute device paths and are not checked.)
inline bool IsSafeCataloguePath(std::string_view path) {
  if (path.find("..") != std::string_view::npos) return false;
  if (path.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos) return false;
  // A drive-letter prefix ("C:") is absolute on Windows hosts.
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')))
    return false;
  return true;
}

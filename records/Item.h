// Song records and the enumerations that travel with them.
//
// Below data/ and catalogue/: the progress store (data/) reads song records and the
// catalogue maps without linking the catalogue.
#pragma once
#include <algorithm>
#include <cstdint>
#include <functional>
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
//
// Built to hold large catalogues cheaply: a key equal to its record's path is not stored a
// second time (the record's path is the key, so a record's path must not change while a
// map holds it), and the index is an open-addressed table of entry positions, 4 bytes a
// slot. Enumeration yields (key, record) pairs of references.
class SongMap {
  struct Stored {
    ItemPtr item;
    std::unique_ptr<const std::string> ownKey;  // only when the key is not the record's path
  };

 public:
  using Entry = std::pair<const std::string&, const ItemPtr&>;

  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = Entry;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = Entry;

    const_iterator() = default;
    Entry operator*() const { return SongMap::View(*it_); }
    const_iterator& operator++() {
      ++it_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator old = *this;
      ++it_;
      return old;
    }
    difference_type operator-(const const_iterator& o) const { return it_ - o.it_; }
    bool operator==(const const_iterator& o) const { return it_ == o.it_; }

   private:
    friend class SongMap;
    explicit const_iterator(std::vector<Stored>::const_iterator it) : it_(it) {}
    std::vector<Stored>::const_iterator it_;
  };

  SongMap() = default;
  SongMap(const SongMap& o) : slots_(o.slots_) {
    entries_.reserve(o.entries_.size());
    for (const Stored& e : o.entries_)
      entries_.push_back({e.item, e.ownKey ? std::make_unique<const std::string>(*e.ownKey) : nullptr});
  }
  SongMap& operator=(const SongMap& o) {
    if (this != &o) *this = SongMap(o);
    return *this;
  }
  SongMap(SongMap&&) noexcept = default;
  SongMap& operator=(SongMap&&) noexcept = default;

  // Adds at the end; false (and no change) when `key` is already present.
  bool Add(const std::string& key, ItemPtr item) {
    if (Slot(key) != kNone) return false;
    if ((entries_.size() + 1) * 4 > slots_.size() * 3) Rehash(std::max<std::size_t>(16, slots_.size() * 2));
    std::unique_ptr<const std::string> own;
    if (!item || item->path != key) own = std::make_unique<const std::string>(key);
    entries_.push_back({std::move(item), std::move(own)});
    Place(entries_.size() - 1);
    return true;
  }
  bool Contains(const std::string& key) const { return Slot(key) != kNone; }
  // The record under `key`, or null.
  ItemPtr Find(const std::string& key) const {
    std::size_t s = Slot(key);
    return s == kNone ? nullptr : entries_[slots_[s] - 1].item;
  }
  // Removes `key`, keeping the order of the others; false when absent.
  bool Remove(const std::string& key) {
    std::size_t s = Slot(key);
    if (s == kNone) return false;
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(slots_[s] - 1));
    Rehash(slots_.size());
    return true;
  }
  void clear() {
    entries_.clear();
    slots_.clear();
  }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  Entry at(std::size_t i) const { return View(entries_.at(i)); }
  const_iterator begin() const { return const_iterator(entries_.begin()); }
  const_iterator end() const { return const_iterator(entries_.end()); }
  std::vector<std::string> Keys() const {
    std::vector<std::string> keys;
    keys.reserve(entries_.size());
    for (const Stored& e : entries_) keys.push_back(KeyOf(e));
    return keys;
  }

 private:

  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  static const std::string& KeyOf(const Stored& e) { return e.ownKey ? *e.ownKey : e.item->path; }
  static Entry View(const Stored& e) { return Entry(KeyOf(e), e.item); }
  static std::size_t Hash(const std::string& key) { return std::hash<std::string_view>()(key); }

  // The slot holding `key`, or kNone.
  std::size_t Slot(const std::string& key) const {
    if (slots_.empty()) return kNone;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t s = Hash(key) & mask;; s = (s + 1) & mask) {
      if (slots_[s] == 0) return kNone;
      if (KeyOf(entries_[slots_[s] - 1]) == key) return s;
    }
  }
  // Puts entry `i` into the first free slot of its probe run (the table has room).
  void Place(std::size_t i) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t s = Hash(KeyOf(entries_[i])) & mask;
    while (slots_[s] != 0) s = (s + 1) & mask;
    slots_[s] = static_cast<std::uint32_t>(i + 1);
  }
  void Rehash(std::size_t slots) {
    slots_.assign(slots, 0);
    for (std::size_t i = 0; i < entries_.size(); ++i) Place(i);
  }

  std::vector<Stored> entries_;
  std::vector<std::uint32_t> slots_;  // entry position + 1; 0 = free; a power of two long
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

/*
 * Gathers the folders offered as storage roots, searching the file system anew on each call. The
 * candidates come either from the "StorageRoots" option or from the music folder, the home folder
 * and the media mount points. A single loop in Roots then drops the unreadable ones and the
 * repeats, so the helpers before it may return folders that do not exist. Repeats are found by
 * comparing text, so the music, home and option paths lose their trailing slashes first.
 */
#include "platform/Storage.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/Options.h"

namespace engine {

namespace fs = std::filesystem;

namespace {

// Opening the iterator is the real test: a folder can exist and still refuse to be listed, which
// sets `ec`.
bool Readable(const std::string& dir) {
  std::error_code ec;
  if (dir.empty() || !fs::is_directory(dir, ec)) return false;
  fs::directory_iterator it(dir, ec);
  return !ec;
}

std::string Home() {
  const char* h = std::getenv("HOME");
  return h && *h ? std::string(h) : std::string();
}

std::string Strip(std::string p) {
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

std::vector<std::string> SubFolders(const std::string& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  // increment(ec) ends the walk on an error where ++ would throw. The separate `e` below keeps one
  // bad entry from ending it.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code e;
    if (it->is_directory(e)) out.push_back(it->path().string());
  }
  // Directory order is unspecified; sorting keeps the order of the roots the same from call to
  // call.
  std::sort(out.begin(), out.end());
  return out;
}

// Mounted media: /media/USER/DISK, or /media/DISK where a folder holds no further folders.
void Media(const std::string& base, std::vector<std::string>& out) {
  for (const std::string& p : SubFolders(base)) {
    std::vector<std::string> inner = SubFolders(p);
    // A folder that cannot be listed also comes back empty and is pushed; Readable drops it later.
    if (inner.empty()) out.push_back(p);
    else out.insert(out.end(), inner.begin(), inner.end());
  }
}

// `set` tells an option given as empty text, which yields no roots, from one not given, which
// starts the search. Of several entries the last wins.
std::string SettingRoots(bool& set) {
  set = false;
  std::string value;
  for (const auto& [k, v] : Options::Get().sets)
    if (k == "StorageRoots") {
      set = true;
      value = v;
    }
  return value;
}

}  // namespace

std::string Storage::MusicDir() {
  if (const char* v = std::getenv("XDG_MUSIC_DIR"); v && *v) return Strip(v);
  const std::string home = Home();
  const char* cfg = std::getenv("XDG_CONFIG_HOME");
  const std::string dirs = (cfg && *cfg ? std::string(cfg) : home + "/.config") + "/user-dirs.dirs";
  std::ifstream f(dirs);
  for (std::string line; std::getline(f, line);) {
    const std::string key = "XDG_MUSIC_DIR=";
    if (line.rfind(key, 0) != 0) continue;
    std::string v = line.substr(key.size());
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    // Only a leading $HOME is expanded: "$HOME/Tunes" becomes the home path plus "/Tunes". A value
    // that is still not absolute is passed over, and the next lines are tried.
    if (v.rfind("$HOME", 0) == 0) v = home + v.substr(5);
    if (!v.empty() && v.front() == '/') return Strip(v);
  }
  return home.empty() ? std::string() : home + "/Music";
}

std::vector<std::string> Storage::Roots() {
  std::vector<std::string> candidates;
  bool set = false;
  const std::string setting = SettingRoots(set);
  if (set) {
    std::size_t start = 0;
    // For "/a||/b" the bars fall at 2 and 3: "/a" is taken, the empty piece between them is
    // skipped, then "/b" is taken up to the end at 6, and start becomes 7, which ends the loop.
    while (start <= setting.size()) {
      std::size_t bar = setting.find('|', start);
      if (bar == std::string::npos) bar = setting.size();
      if (bar > start) candidates.push_back(Strip(setting.substr(start, bar - start)));
      start = bar + 1;
    }
  } else {
    candidates.push_back(MusicDir());
    candidates.push_back(Strip(Home()));
    Media("/media", candidates);
    Media("/run/media", candidates);
  }
  std::vector<std::string> roots;
  for (const std::string& c : candidates)
    if (Readable(c) && std::find(roots.begin(), roots.end(), c) == roots.end()) roots.push_back(c);
  return roots;
}

std::string Storage::ExternalStorageRoots() {
  std::string text;
  for (const std::string& r : Roots()) text += (text.empty() ? "" : "|") + r;
  return text;
}

}  // namespace engine

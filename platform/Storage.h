// The device's storage roots, where the player keeps their own music: the XDG music folder,
// the home folder and every mounted removable medium (/media/USER/X, /run/media/USER/X),
// each that exists and can be read, in that order, without repeats.
#pragma once
#include <string>
#include <vector>

namespace engine {

class Storage {
 public:
  // The roots joined by "|" ("" when there are none). The app setting "StorageRoots"
  // (--set StorageRoots=/a|/b) replaces the search, keeping only the readable folders.
  static std::string ExternalStorageRoots();
  static std::vector<std::string> Roots();
  // The music folder: $XDG_MUSIC_DIR, else XDG_MUSIC_DIR of ~/.config/user-dirs.dirs, else ~/Music.
  static std::string MusicDir();
};

}  // namespace engine

// The catalogue's shared state: the song list, the local (imported) song list and the
// catalogue-ready event. RemoteFilesData derives from it, so `RemoteFilesData::songList`
// and `RemoteFilesData::instance->songList` name the same map.
//
// Here, below data/, because the progress store reads the catalogue and subscribes to the
// event.
#pragma once
#include <string>

#include "platform/Context.h"
#include "platform/Event.h"
#include "records/Item.h"

struct SongStore {
  // Path -> record, in catalogue order (the order of the catalogue's rows).
  static inline SongMap songList;
  // Imported songs, absolute device path -> record, newest first.
  static inline SongMap localSongList;
  // Raised when the catalogue is ready (the remote configuration raises it after it has
  // chosen the catalogue source).
  static inline engine::Event<> onSongListLoaded;

  static bool IsLocalSong(const std::string& path) { return localSongList.Contains(path); }
  // Raises onSongListLoaded when it has subscribers.
  static void TriggerEvent() {
    if (onSongListLoaded.HasSubscribers()) onSongListLoaded.Invoke();
  }
};

inline engine::ResetHook songStoreReset{"SongStore", [] {
  SongStore::songList.clear();
  SongStore::localSongList.clear();
  SongStore::onSongListLoaded.Clear();
}};

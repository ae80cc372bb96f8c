/*
 * The two popups here work through the live SongList. The unlock offer reads the static songid as
 * it starts, and both of its buttons clear that id and close it; accepting also requests a video
 * whose reward opens the song's row at price 0. The permission popup passes its confirmation on to
 * the list's file selector.
 */
#include "frontend/SongPopups.h"

#include "audio/SoundManager.h"
#include "frontend/LocalizationManager.h"
#include "frontend/RewardedVideo.h"
#include "frontend/SongList.h"
#include "platform/Context.h"
#include "platform/ui/Graphic.h"
#include "records/SongStore.h"

static engine::ResetHook reset{"SongPopups", [] {
  UnlockPushSong::instance = nullptr;
  UnlockPushSong::songid.clear();
  PermissionNeeded::instance = nullptr;
}};

void UnlockPushSong::Awake() { instance = this; }

void UnlockPushSong::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void UnlockPushSong::Start() {
  if (!title) return;
  std::string text = LocalizationManager::instance ? LocalizationManager::instance->GetLocalizedValue("PERRMANENTLY_UNLOCK")
                                                   : std::string("{0}");
  ItemPtr song = SongStore::songList.Find(songid);
  const std::string name = "<color='#00E031'>" + (song ? song->name : songid) + "</color>";
  // Only the first {0} is filled in; a text without one shows no song name.
  if (auto at = text.find("{0}"); at != std::string::npos) text.replace(at, 3, name);
  title->text = text;
}

void UnlockPushSong::Unlock_Click() {
  SoundManager::PlayGameButton();
  const std::string path = songid;
  // The callback keeps its own copy of the path because songid is cleared just below, and it looks
  // the row up only when it runs, since rows can be rebuilt meanwhile.
  RewardedVideo::Request(VIDEOREWARD::UNLOCKSONG, [path] {
    if (SongList::instance)
      if (SongItem* row = SongList::instance->Row(path)) SongList::instance->OpenSong(row, 0);
  });
  songid.clear();
  SoundManager::PlayGameButton();
  HidePopup();
}

void UnlockPushSong::Cancel() {
  songid.clear();
  SoundManager::PlayGameButton();
  HidePopup();
}

void PermissionNeeded::Awake() { instance = this; }

void PermissionNeeded::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void PermissionNeeded::Confirm() {
  if (SongList::instance) SongList::instance->PrepareShowFileSelector(0);
}

// The song list's side of the player's own songs: the upload entry, the rows of imported
// songs and their details popup.
#include <algorithm>
#include <filesystem>

#include "audio/SoundManager.h"
#include "catalogue/RemoteFilesData.h"
#include "data/Configuration.h"
#include "data/CoreData.h"
#include "data/RemoteCfg.h"
#include "frontend/FileSelector.h"
#include "frontend/HomeManager.h"
#include "frontend/RewardedVideo.h"
#include "frontend/SongList.h"
#include "frontend/Util.h"
#include "platform/Context.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Prefs.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"

using engine::PlayerPrefs;

static engine::ResetHook reset{"SongDetails", [] { SongDetails::instance = nullptr; }};

bool SongList::Configuration_FreeImport() { return Configuration::IsFreeAddSongOn(); }

// Type 2 pays with a video, type 1 goes straight on, and any other type pays in diamonds. The type
// and a zeroed uploadDiamonds are stored before anything else, so a price from an earlier press
// can't carry over into this one.
void SongList::UploadButton_Click(int type) {
  buttonType = type;
  uploadDiamonds = 0;
  SoundManager::PlayGameButton();
  if (type == 2) {
    RewardedVideo::Request(VIDEOREWARD::UPLOADSONG, [] {
      // The video answers later, when the list may be gone, so the callback looks the instance up
      // again instead of capturing this.
      if (SongList::instance) SongList::instance->AskConfirmPermission(0.3f);
    });
    return;
  }
  if (type != 1) {
    const int price = RemoteCfg::GetInt(RemoteCfg::Key::Price_Upload_Song);
    const int diamonds = CoreData::instance ? CoreData::instance->GetDiamonds() : 0;
    if (diamonds < price) {
      // The video tops the balance up to the price; the import takes that balance once
      // the song is in (and nothing when the selector is closed without one).
      Util::ShowNeedMore(price, static_cast<int>(VIDEOREWARD::UPLOADSONG), 0, [price] {
        SongList* list = SongList::instance;
        if (!list) return;
        list->buttonType = 3;
        // Caps the charge at what the player owns: with a price of 100 and a balance of 80 after
        // the video, 80 is recorded; with a balance of 130, 100.
        list->uploadDiamonds = std::min(price, CoreData::instance ? CoreData::instance->GetDiamonds() : 0);
        list->AskConfirmPermission(0.3f);
      });
      return;
    }
    uploadDiamonds = price;
  }
  AskConfirmPermission(0);
}

// Rebuilds the imported songs' rows from scratch. positionY is not reset here: the rows continue
// below whatever it already counts, and it ends past the last one.
void SongList::BuildLocalRows() {
  for (auto& [path, row] : localItems) engine::Destroy(row);
  localItems.clear();
  if (localItem.empty()) return;
  for (const auto& [path, record] : RemoteFilesData::localSongList) {
    engine::GameObject* row =
        engine::Resources::Instantiate(localItem, container ? &container->transform() : &transform());
    if (!row) {
      engine::LogError("song list: no row template " + localItem);
      return;
    }
    if (SongItem* item = row->GetComponent<SongItem>()) item->SetSong(SONGTYPE::OPEN, *record);
    row->SetActive(true);
    // Rows stack downwards: with itemHeight 100 and positionY 250 on entry, the first two rows sit
    // at startY - 250 and startY - 350.
    if (auto* rt = row->GetComponent<engine::RectTransform>()) rt->SetAnchoredPosition({0, startY - positionY});
    localItems[path] = row;
    positionY += itemHeight;
  }
}

void SongItem::ShowDetails_Click() {
  SoundManager::PlayGameButton();
  ItemPtr record = RemoteFilesData::localSongList.Find(songID);
  // A song no longer among the imported ones opens no popup; the click only makes its sound.
  if (!record) return;
  if (engine::GameObject* g = Util::ShowPopUp("SongDetails"))
    if (auto* details = g->GetComponent<SongDetails>()) details->SetSong(*record);
}

void SongDetails::Awake() { instance = this; }

void SongDetails::OnDestroy() {
  // A newer popup may have taken over instance by now, and its pointer must survive this one's
  // end.
  if (instance == this) instance = nullptr;
}

void SongDetails::SetSong(const Item& s) {
  song = s;
  if (title) title->text = s.name;
}

// The store drops the song first, so that what the list and the header read from it afterwards no
// longer includes it. The saved score and stars are keyed by the song's path and go even when
// there is no store.
void SongDetails::Remove() {
  if (RemoteFilesData::instance) RemoteFilesData::instance->RemoveSongLocal(song.path);
  PlayerPrefs::DeleteKey("bestscore" + song.path);
  PlayerPrefs::DeleteKey("beststars" + song.path);
  if (SongList::instance) SongList::instance->BuidListNew();
  // The header may have shown it as the current song.
  if (HomeManager::instance) HomeManager::instance->ShowHome();
  Close();
}

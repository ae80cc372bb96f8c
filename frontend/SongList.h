// The home screen's scrolling song list: one row per catalogue song in catalogue order,
// its look and its tap by the song's effective type (OPEN plays, LOCK costs diamonds,
// VIDEO asks for a rewarded video, PUSH is a promoted song tried once for free).
//
// Rows come from the templates named in openedItem, videoItem, lockedItem and pushItem
// (registered with engine::Resources); each holds a SongItem. Row i sits at anchored
// height startY - 101 * i in `container`, which is 450 taller than its rows.
#pragma once
#include <map>
#include <unordered_map>
#include <string>
#include <vector>

#include "platform/Event.h"
#include "platform/Math.h"
#include "frontend/PopupUI.h"
#include "platform/Object.h"
#include "records/Item.h"

namespace engine {
class GameObject;
class RectTransform;
class ScrollRect;
class Text;
}  // namespace engine

class SongItem;

class SongList : public engine::Component {
 public:
  static inline SongList* instance = nullptr;
  static constexpr float itemHeight = 101;  // row pitch
  static constexpr float kEndRoom = 16;     // below the last row: the list rests with it in sight
  static constexpr float kUpRise = 100;     // the up button rises into place from this far below
  static constexpr float kVideoDiamondRest = 300;  // the home video-diamond button's rest: local height -300
  static constexpr const char* STORAGE_PERMISSION = "android.permission.READ_EXTERNAL_STORAGE";

  engine::RectTransform* container = nullptr;  // the scrolled content
  engine::ScrollRect* scroll = nullptr;        // the scroll view "ScrollView"
  std::string openedItem, videoItem, lockedItem, pushItem;  // row templates
  std::string localItem;  // row template of imported songs (with a details button); none: no rows
  engine::GameObject* upButton = nullptr;
  std::map<std::string, engine::GameObject*> items;  // song path -> row, for the songs near the viewport
  std::map<std::string, engine::GameObject*> localItems;  // imported songs' rows, after the catalogue's
  int buttonType = 1;  // the upload button used: 1 the free import, 2 a rewarded video, 3 diamonds
  // Diamonds an import by diamonds (buttonType 3) takes once the song is in: the price, or
  // after a "need more" video the balance the video topped up. Nothing is taken before.
  int uploadDiamonds = 0;
  float positionY = 0;
  float startY = 0;
  float viewHeight = 0;  // the viewport's height, for the scroll range

  void Awake() override;
  void Start() override;
  void OnDestroy() override;
  void LateUpdate() override;

  // Builds or refreshes every row; the container fits them with kEndRoom below.
  void BuidListNew();
  void ReloadSongs() { BuidListNew(); }
  // Unlocks the row's song (taking `price` diamonds when above 0), puts an OPEN row in its
  // place and starts the song.
  void OpenSong(SongItem* source, int price);
  // Starts a run of `path` unless a scene change is already under way (two taps in one
  // frame start one song). True when this call started it.
  bool StartSong(const std::string& path);
  // The container scrolled so the row of `path` is at the top (within the list's range).
  void ShowSong(const std::string& path);
  void ScrollToTop();
  // After every rebuild and scroll: the up button rises into sight once the list is
  // scrolled down.
  void ScrollChange();
  // The upload entry (LocalSongs.cpp): checks the price, then opens the file selector.
  void UploadButton_Click(int type);
  // The free import while it is unused, else the diamond price.
  void UploadClick() { UploadButton_Click(Configuration_FreeImport() ? 1 : 3); }
  // The row of `path` (made now when the song is away from the viewport), or null.
  SongItem* Row(const std::string& path);
  // The anchored height that puts the row of `path` (a catalogue or an imported song) at the
  // top (clamped to the list).
  float OffsetOf(const std::string& path) const;
  // Opens the file selector after `waitTime` seconds when the storage permission is granted
  // (or the platform never asks); otherwise first explains why with "PermissionNeeded".
  void AskConfirmPermission(float waitTime);
  void PrepareShowFileSelector(float waitTime);
  // The file selector popup while one is open.
  engine::GameObject* fileSelector() const;

 private:
  static bool Configuration_FreeImport();
  // Rows of the imported songs below the catalogue's; positionY grows past them.
  void BuildLocalRows();
  engine::Task ScrollToAnchoredPosition(float delay, float y);
  float MaxOffset() const;
  engine::Task ShowFileSelector(float waitTime);
  void ClosePermissionNeeded();
  // Only songs near the viewport (a viewport's height either side) have rows: rows that
  // leave it are kept aside and given to the songs that come in, so a list of any length
  // costs a screenful of rows to build and to run.
  void ShowRowsNearView(bool all);
  struct Entry {
    ItemPtr record;
    SONGTYPE type;
  };
  std::vector<Entry> entries_;  // catalogue songs top to bottom
  std::unordered_map<std::string, std::size_t> entryIndex_;  // song path -> entry
  std::vector<engine::GameObject*> order_;  // the row of each entry, or null
  std::map<int, std::vector<engine::GameObject*>> spare_;  // unused rows by SONGTYPE
  engine::GameObject* Bind(std::size_t i);  // entry i's row, made or reused
  void Unbind(std::size_t i);
  void Place(std::size_t i);  // shows entry i's song on its row, at its height
  void Spare(engine::GameObject* row);
  std::size_t shownFrom_ = 0, shownTo_ = 0;  // active rows: [shownFrom_, shownTo_)
  float shownAt_ = -1;
  engine::ObjectHandle fileSelector_;
  engine::TaskHandle selectorTask_;
  engine::TaskHandle scrollTask_;
  engine::Event<engine::Vector2>::Id scrollId_ = 0;
  bool promotedThisBuild_ = false;
};

class SongItem : public engine::Component {
 public:
  std::string songID;  // the song's path
  engine::Text* nameText = nullptr;
  engine::Text* bestScoreText = nullptr;
  engine::Text* priceText = nullptr;
  engine::GameObject* star1 = nullptr;
  engine::GameObject* star2 = nullptr;
  engine::GameObject* star3 = nullptr;
  engine::GameObject* tryButton = nullptr;    // PUSH rows before the free try
  engine::GameObject* videoButton = nullptr;  // PUSH rows after it
  engine::GameObject* currentMark = nullptr;  // shown on the current song's row
  // The row's disk; it spins while its song plays. Its parent holds the preview buttons
  // "Play" and "Pause".
  engine::GameObject* diskAnim = nullptr;
  static inline engine::GameObject* diskAnimPlaying = nullptr;  // the spinning disk, if any
  SONGTYPE type = SONGTYPE::OPEN;
  int price = 0;

  void SetSong(SONGTYPE t, const Item& song);
  // The best score, stars and current-song mark from the progress store.
  void Refresh();
  // The row's main button.
  void ItemClick();
  // The disk's Play/Pause button: previews the song, or stops the preview.
  void ItemPlaySong();
  void Update() override;
  void OnDestroy() override;

  // An imported song's row: its details popup (LocalSongs.cpp).
  void ShowDetails_Click();

 private:
  // Shows "Pause" (playing) or "Play" on the disk's parent.
  void ShowPreviewButton(bool playing);
  void RefreshDisk();
  std::string shownName_;  // the name nameText was fitted to
};

// The details of an imported song, with its removal.
class SongDetails : public PopupUI {
 public:
  static inline SongDetails* instance = nullptr;
  engine::Text* title = nullptr;
  Item song;
  void Awake() override;
  void OnDestroy() override;
  void SetSong(const Item& s);
  // Out of the local song list (and its note file and best score), the list rebuilt.
  void Remove();
};

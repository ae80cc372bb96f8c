/*
 * Shows the song catalogue as a scrolling list while keeping rows only for the songs near the
 * viewport. A build turns the store's records into entries_, in display order, with entryIndex_
 * mapping a path to its place; order_ and items hold the rows bound at the moment. As the
 * container moves, LateUpdate returns distant rows to spare_, pooled by song type, and binds
 * others. SongItem draws one song and handles its clicks, calling back into SongList to unlock or
 * start it. A row may show another song later, so delayed callbacks carry the path and look the
 * row up again.
 */
#include "frontend/SongList.h"

#include <algorithm>
#include <cmath>

#include "audio/GroundMusic.h"
#include "audio/SoundManager.h"
#include "data/CoreData.h"
#include "data/DateTime.h"
#include "data/RemoteCfg.h"
#include "frontend/HomeManager.h"
#include "frontend/LocalizationManager.h"
#include "frontend/RewardedVideo.h"
#include "frontend/SceneFader.h"
#include "frontend/SongPopups.h"
#include "frontend/Util.h"
#include "platform/Context.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/Permissions.h"
#include "platform/Prefs.h"
#include "platform/ui/Tween.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/RichText.h"
#include "platform/ui/ScrollRect.h"
#include "records/SongStore.h"

using engine::PlayerPrefs;

static engine::ResetHook reset{"SongList", [] {
  SongList::instance = nullptr;
  SongItem::diskAnimPlaying = nullptr;
}};

namespace {

constexpr const char* kFirstOpenTime = "first_open_time";
constexpr const char* kNeverAskAgain = "permission_neverAskAgain";

int Diamonds() {
  return CoreData::instance ? CoreData::instance->GetDiamonds() : PlayerPrefs::GetInt(prefkeys::Diamonds, 0);
}

// A promotion of a hidden song is due once PushNewSongDate days have passed since the
// stored time; the first build only starts the wait.
bool PromotionAllowed() {
  const std::string stored = PlayerPrefs::GetString(kFirstOpenTime, "");
  const std::time_t now = DateTime::Now();
  std::optional<std::time_t> since = DateTime::Parse(stored);
  // No stored time, or one that does not parse, starts the wait from now.
  if (!since) {
    PlayerPrefs::SetString(kFirstOpenTime, DateTime::Format(now));
    return false;
  }
  const double days = RemoteCfg::GetFloat(RemoteCfg::Key::PushNewSongDate);
  // With a setting of 2 days the stored time must lie more than 172800 seconds back.
  return static_cast<double>(*since) < static_cast<double>(now) - days * 24 * 3600;
}

// An imported song whose file is gone: the message names it and nothing starts.
bool LocalFileMissing(const std::string& path) {
  // Only imported songs are checked on disk; a catalogue song passes without a test.
  if (!SongStore::IsLocalSong(path) || engine::FileExists(path)) return false;
  const std::string text = LocalizationManager::instance
                               ? LocalizationManager::instance->GetLocalizedValue("MISSING_SONG_FILE")
                               : std::string("MISSING_SONG_FILE");
  Util::ShowMessage(text + "\n<color='#00E031'>" + path + "</color>", 0);
  return true;
}

// `name` on one line of `label`: shrunk down to three quarters of the font size when that
// makes it fit the label's width, else cut at a character and ended with "…" at that size.
// Song names are shown as they are, never as markup.
void SetOneLine(engine::Text& label, const std::string& name) {
  label.richText = false;
  label.horizontalOverflow = engine::WrapMode::Overflow;
  label.bestFit = true;
  label.resizeTextMinSize = label.fontSize * 3 / 4;
  label.text = name;
  auto* rt = label.gameObject()->GetComponent<engine::RectTransform>();
  // When both anchors are at one point sizeDelta is the size itself; with stretched anchors it is
  // only a difference from the parent, so the computed size is used.
  const float width = !rt ? 0 : rt->anchorMin == rt->anchorMax ? rt->sizeDelta.x : rt->size().x;
  if (width <= 0) return;
  // Measured at the smallest size the label may shrink to.
  const int fontSize = label.fontSize;
  label.fontSize = label.resizeTextMinSize;
  // Puts the full font size back on every way out, early returns included; bestFit then does the
  // shrinking from there.
  struct Restore {
    engine::Text& t;
    int size;
    ~Restore() { t.fontSize = size; }
  } restore{label, fontSize};
  // A long name is measured by a prefix first (as many characters as glyphs a fifth of the
  // font size wide would fill): when it overflows, the cut lies within it and the rest of
  // the name is never laid out.
  std::u32string chars = engine::DecodeUtf8(name);
  // At a width of 300 and a font size of 20 a glyph counts as 4 wide, so the prefix is 75 + 2 = 77
  // characters.
  const std::size_t bound = static_cast<std::size_t>(width / (0.2f * static_cast<float>(label.fontSize))) + 2;
  float full = 0;
  if (bound < chars.size()) {
    label.text = engine::EncodeUtf8(std::u32string_view(chars).substr(0, bound));
    full = label.preferredWidth();
    if (full > width) chars.resize(bound);
    else label.text = name;
  }
  // Runs when the whole name is in the label. If the prefix already overflowed, `full` keeps the
  // prefix's width, which matches the shortened `chars`.
  if (label.text == name) full = label.preferredWidth();
  if (full <= width) return;
  // Tries the first n characters with the ellipsis included in the width. It leaves its candidate
  // in the label, so the final text has to be written again at the end.
  auto fits = [&](std::size_t n) {
    label.text = engine::EncodeUtf8(std::u32string_view(chars).substr(0, n)) + "\u2026";
    return label.preferredWidth() <= width;
  };
  // The longest prefix that fits lies in [lo, hi): bracket it around the share of the
  // width the label has, then halve (short prefixes only, so long names stay cheap).
  const std::size_t n = chars.size();
  // For 40 characters measuring 400 in a label 300 wide the guess is 30. It stays below n because
  // at least one character has to give way to the ellipsis.
  std::size_t guess = std::min(n - 1, static_cast<std::size_t>(static_cast<float>(n) * width / full));
  std::size_t lo = 0, hi = n;
  if (fits(guess)) {
    lo = guess;
    // Steps double until a prefix fails: from 30 it tries 32, then 36. If 32 fits and 36 does not,
    // the answer lies in [32, 36).
    for (std::size_t step = 2; lo + step < n; step *= 2) {
      if (!fits(lo + step)) {
        hi = lo + step;
        break;
      }
      lo += step;
    }
  } else {
    hi = guess;
    // The same search downwards: each failure lowers hi. If no tried prefix fits, lo stays 0 and
    // the halving covers what is left.
    for (std::size_t step = 2; step < hi; step *= 2) {
      if (fits(hi - step)) {
        lo = hi - step;
        break;
      }
      hi -= step;
    }
  }
  // lo is a prefix that fits, or 0; hi is one that does not, or the whole name. When they are
  // neighbours lo is the longest fit, and at 0 the label shows the ellipsis alone.
  while (hi - lo > 1) {
    const std::size_t mid = (lo + hi) / 2;
    if (fits(mid)) lo = mid;
    else hi = mid;
  }
  std::u32string kept = chars.substr(0, lo);
  while (!kept.empty() && kept.back() == U' ') kept.pop_back();
  label.text = engine::EncodeUtf8(kept) + "\u2026";
}

}  // namespace

void SongList::Awake() { instance = this; }

void SongList::OnDestroy() {
  // The listener captures `this`, so it must not outlive the list.
  if (scroll && scrollId_) scroll->onValueChanged.Remove(scrollId_);
  if (instance == this) instance = nullptr;
}

void SongList::Start() {
  if (scroll) scrollId_ = scroll->onValueChanged.Add([this](engine::Vector2) { ScrollChange(); });
  BuidListNew();
  // Back from a run: the song just played is at the top.
  if (ItemPtr song = CoreData::instance ? CoreData::instance->GetCurrentSong() : nullptr) ShowSong(song->path);
}

// Rebuilds the entries from the store, then matches the existing rows to them. Entries must be
// complete before rows are placed, because a row's position and type come from its index in
// entries_.
void SongList::BuidListNew() {
  ScrollToTop();
  positionY = 0;
  promotedThisBuild_ = false;
  const bool promotionAllowed = PromotionAllowed();
  std::string promoted, tried;
  std::map<std::string, engine::GameObject*> previous;
  // The old rows are set aside so that items ends up holding only rows bound to an entry of the
  // new list.
  previous.swap(items);
  entries_.clear();
  entryIndex_.clear();
  entries_.reserve(SongStore::songList.size());

  for (const auto& [path, record] : SongStore::songList) {
    SONGTYPE t = CoreData::GetSongType(path, record->type);
    if (t == SONGTYPE::HIDE) {
      // At most one hidden song is promoted per build; the others are left out of the list.
      if (!promotionAllowed || promotedThisBuild_) continue;
      promotedThisBuild_ = true;
      t = SONGTYPE::PUSH;
      PlayerPrefs::SetString(path, "PUSH");
      // Restarts the wait, so the next hidden song is due only after another full period.
      PlayerPrefs::SetString(kFirstOpenTime, DateTime::Format(DateTime::Now()));
      promoted = path;
    }
    // The size before push_back is the index this entry is about to get.
    entryIndex_.emplace(path, entries_.size());
    entries_.push_back({record, t});
    positionY += itemHeight;
    // Back from the free try of a pushed song: the unlock offer, with its row at the top.
    if (!UnlockPushSong::songid.empty() && UnlockPushSong::songid == path) {
      if (!UnlockPushSong::instance) Util::ShowPopUp("UnlockPushSong");
      tried = path;
    }
  }
  // Rows stay with their song where it is still listed as the same kind; the others are
  // kept for reuse.
  order_.assign(entries_.size(), nullptr);
  for (auto& [path, row] : previous) {
    auto it = entryIndex_.find(path);
    SongItem* item = row->GetComponent<SongItem>();
    // The type must match as well as the path, since each type has its own row template: a song
    // that went from VIDEO to OPEN needs a different row.
    if (it != entryIndex_.end() && item && item->type == entries_[it->second].type) {
      order_[it->second] = row;
      items[path] = row;
      Place(it->second);
    } else {
      Spare(row);
    }
  }
  BuildLocalRows();
  if (container) container->sizeDelta.y = positionY + kEndRoom;
  // Forced, because the container may stand where it stood at the last pass while the entries
  // behind the rows have changed.
  ShowRowsNearView(true);
  ScrollChange();
  if (!tried.empty()) ShowSong(tried);
  // The newly pushed song is brought into sight once the list has its height.
  if (!promoted.empty()) {
    StopTask(scrollTask_);
    scrollTask_ = StartTask(ScrollToAnchoredPosition(0.7f, OffsetOf(promoted)));
  }
}

// Runs every frame but returns at once while the container has not moved.
void SongList::LateUpdate() { ShowRowsNearView(false); }

// order_[i] must already hold the row. The song is filled in and the position set before the row
// is activated, so a reused row does not show its former song.
void SongList::Place(std::size_t i) {
  engine::GameObject* row = order_[i];
  if (SongItem* item = row->GetComponent<SongItem>()) item->SetSong(entries_[i].type, *entries_[i].record);
  if (auto* rt = row->GetComponent<engine::RectTransform>())
    rt->SetAnchoredPosition({0, startY - itemHeight * static_cast<float>(i)});
  row->SetActive(true);
}

void SongList::Spare(engine::GameObject* row) {
  row->SetActive(false);
  SongItem* item = row->GetComponent<SongItem>();
  // The pool is chosen by the row's own type, not the entry's, so a row goes back among rows of
  // its template even when its song is about to change type.
  spare_[static_cast<int>(item ? item->type : SONGTYPE::OPEN)].push_back(row);
}

// Gives entry i a row: the one it has, else a spare of its type, else a new instance of that
// type's template. Without a template it returns null and leaves the entry unbound, so a later
// pass tries again.
engine::GameObject* SongList::Bind(std::size_t i) {
  if (order_[i]) return order_[i];
  const SONGTYPE t = entries_[i].type;
  engine::GameObject* row = nullptr;
  std::vector<engine::GameObject*>& pool = spare_[static_cast<int>(t)];
  if (!pool.empty()) {
    row = pool.back();
    pool.pop_back();
  } else {
    const std::string& name = t == SONGTYPE::PUSH   ? pushItem
                              : t == SONGTYPE::OPEN  ? openedItem
                              : t == SONGTYPE::VIDEO ? videoItem
                                                     : lockedItem;
    row = engine::Resources::Instantiate(name, container ? &container->transform() : &transform());
    if (!row) {
      engine::LogError("song list: no row template " + name);
      return nullptr;
    }
  }
  // order_ and items change together here and in Unbind; Place reads order_[i], so it comes after.
  order_[i] = row;
  items[entries_[i].record->path] = row;
  Place(i);
  return row;
}

void SongList::Unbind(std::size_t i) {
  engine::GameObject* row = order_[i];
  if (!row) return;
  order_[i] = nullptr;
  items.erase(entries_[i].record->path);
  Spare(row);
}

void SongList::ShowRowsNearView(bool all) {
  const float y = container ? container->anchoredPosition().y : 0;
  if (!all && y == shownAt_) return;
  shownAt_ = y;
  // Rows are kept for one viewport height above and below the visible part, and for at least 400
  // units.
  const float margin = std::max(viewHeight, 400.0f);
  // Row i spans offsets [top + 101 i, top + 101 (i + 1)) below the content's top edge.
  const float top = -startY - itemHeight / 2;
  auto rowAt = [&](float offset) {
    const float i = std::floor((offset - top) / itemHeight);
    // Clamped while still a float, since converting a negative float to an unsigned index is
    // undefined.
    return static_cast<std::size_t>(std::clamp(i, 0.0f, static_cast<float>(order_.size())));
  };
  const std::size_t from = rowAt(y - margin);
  // With top 0, a view of 800 and y at 2000 the offsets run from 1200 to 3600: rows 11 to 35 are
  // kept, and end is 36.
  const std::size_t end = std::min(std::max(from, rowAt(y + viewHeight + margin) + 1), order_.size());
  // Only the rows near the viewport exist as rows: the others go back to the spare rows,
  // so a catalogue of any length costs a screenful of rows.
  std::vector<std::size_t> away;
  // Indices are collected first because Unbind erases from items, which must not happen while the
  // loop walks it.
  for (const auto& [path, row] : items)
    if (auto it = entryIndex_.find(path); it != entryIndex_.end() && (it->second < from || it->second >= end))
      away.push_back(it->second);
  // Unbinding comes before binding so that rows leaving the range can serve the songs entering it.
  for (std::size_t i : away) Unbind(i);
  for (std::size_t i = from; i < end; ++i) Bind(i);
  shownFrom_ = from;
  shownTo_ = end;
}

SongItem* SongList::Row(const std::string& path) {
  auto it = items.find(path);
  if (it != items.end()) return it->second->GetComponent<SongItem>();
  // A song away from the viewport gets its row now (it goes back once the list scrolls).
  auto at = entryIndex_.find(path);
  engine::GameObject* row = at == entryIndex_.end() ? nullptr : Bind(at->second);
  return row ? row->GetComponent<SongItem>() : nullptr;
}

float SongList::MaxOffset() const {
  const float height = container ? container->sizeDelta.y : positionY + kEndRoom;
  // Content 3000 high in a view of 800 scrolls to 2200 at most; content shorter than the view does
  // not scroll.
  return std::max(0.0f, height - viewHeight);
}

// Computed from the index for catalogue songs, so the song needs no row: index 5 at a height of
// 101 gives 505, limited to the scroll range. An unknown path gives 0.
float SongList::OffsetOf(const std::string& path) const {
  if (auto it = entryIndex_.find(path); it != entryIndex_.end())
    return std::clamp(itemHeight * static_cast<float>(it->second), 0.0f, MaxOffset());
  // An imported song: its row, under the catalogue's.
  auto local = localItems.find(path);
  auto* rt = local == localItems.end() ? nullptr : local->second->GetComponent<engine::RectTransform>();
  if (!rt) return 0;
  return std::clamp(startY - rt->anchoredPosition().y, 0.0f, MaxOffset());
}

void SongList::ShowSong(const std::string& path) {
  if (!container || (!entryIndex_.count(path) && !localItems.count(path))) return;
  // Ends any running movement, which would otherwise carry the list away from the new position.
  if (scroll) scroll->StopMovement();
  container->SetAnchoredPosition({container->anchoredPosition().x, OffsetOf(path)});
  ScrollChange();
}

void SongList::ScrollToTop() {
  // A delayed scroll to a promoted song may still be pending and would pull the list away from the
  // top later.
  StopTask(scrollTask_);
  if (scroll) scroll->StopMovement();
  if (container) container->SetAnchoredPosition({container->anchoredPosition().x, 0});
  ScrollChange();
}

engine::Task SongList::ScrollToAnchoredPosition(float delay, float y) {
  if (scroll) scroll->StopMovement();
  if (delay > 0) co_await engine::WaitSeconds{delay};
  if (!container) co_return;
  // Read after the delay, so the glide starts from wherever the player has scrolled to in the
  // meantime.
  const engine::Vector2 from = container->anchoredPosition();
  constexpr float kTime = 0.3f;
  for (float t = 0; t < kTime; t += engine::Time::deltaTime()) {
    container->SetAnchoredPosition({from.x, from.y + (y - from.y) * (t / kTime)});
    co_await engine::NextFrame{};
  }
  // The loop ends without drawing t = kTime, so the exact target is set here.
  container->SetAnchoredPosition({from.x, y});
  ScrollChange();
}

void SongList::ScrollChange() {
  if (!container) return;
  const float y = container->anchoredPosition().y;
  // The home video-diamond button rests at local height -300 and, once the list is
  // scrolled past 250, follows it down (-50 - y), in front of what it passes.
  if (engine::GameObject* vd = HomeManager::instance ? HomeManager::instance->videoDiamondButton : nullptr) {
    // At y = 250 the formula gives -50 - 250 = -300, the resting height, so the button starts to
    // follow without a jump.
    if (y > 250) {
      vd->transform().SetAsLastSibling();
      vd->transform().localPosition.y = -50 - y;
    } else {
      vd->transform().localPosition.y = -kVideoDiamondRest;
    }
  }
  if (!upButton) return;
  if (y > 350) {
    // Rises into its place from below.
    if (!upButton->activeSelf()) {
      engine::Tween::Stop(upButton);
      upButton->transform().localPosition.y = -kUpRise;
      upButton->SetActive(true);
      engine::Tween::MoveLocalY(upButton, 0, 0.3f, engine::Ease::OutExpo);
    }
  } else if (upButton->activeSelf()) {
    // The rise may still be running; it is stopped and the height reset before the button is
    // hidden.
    engine::Tween::Stop(upButton);
    upButton->transform().localPosition.y = 0;
    upButton->SetActive(false);
  }
}

// Returns false, with nothing started, while a scene change is in progress.
bool SongList::StartSong(const std::string& path) {
  if (SceneFader::instance && SceneFader::instance->isAnimated) return false;
  Util::GoToGamePlay(path);
  if (GroundMusic* m = HomeManager::instance ? HomeManager::instance->groundMusic : nullptr) m->StopMusic(false);
  return true;
}

void SongList::OpenSong(SongItem* source, int price) {
  if (!source) return;
  // Checked before the unlock is recorded: StartSong would refuse during a scene change, after the
  // price had been passed on.
  if (SceneFader::instance && SceneFader::instance->isAnimated) return;
  // A copy is needed, because the row behind `source` goes back to the spares below and may then
  // be given another song.
  const std::string path = source->songID;
  if (CoreData::instance) CoreData::instance->SetOpenSong(path, price, true);
  else PlayerPrefs::SetString(path, "OPEN");
  // The row becomes an OPEN row in the same place.
  if (auto it = entryIndex_.find(path); it != entryIndex_.end()) {
    // Bind returns an existing row unchanged, so the old one must be released first and the type
    // set before binding.
    Unbind(it->second);
    entries_[it->second].type = SONGTYPE::OPEN;
    Bind(it->second);
  }
  StartSong(path);
}

void SongList::AskConfirmPermission(float waitTime) {
  // Goes straight to the selector when the platform does not ask or the permission is already
  // granted; otherwise the explaining popup comes first, and only one of it.
  if (!engine::Permissions::AsksPlayer() || engine::Permissions::IsGranted(STORAGE_PERMISSION)) {
    PrepareShowFileSelector(waitTime);
    return;
  }
  if (!PermissionNeeded::instance) Util::ShowPopUp("PermissionNeeded");
}

void SongList::PrepareShowFileSelector(float waitTime) {
  StopTask(selectorTask_);
  selectorTask_ = StartTask(ShowFileSelector(waitTime));
}

engine::GameObject* SongList::fileSelector() const {
  return engine::Resolve(fileSelector_);
}

void SongList::ClosePermissionNeeded() {
  if (PermissionNeeded::instance && PermissionNeeded::instance->isOpen()) PermissionNeeded::instance->HidePopup();
}

engine::Task SongList::ShowFileSelector(float waitTime) {
  if (fileSelector()) co_return;
  // The template starts inactive: the selector shows only once the permission is settled.
  engine::GameObject* opened = Util::ShowPopUp("FileSelector");
  if (!opened) {
    engine::LogError("song list: no file selector");
    co_return;
  }
  // Kept as a handle, not a pointer: the selector can be destroyed during the wait, and resolving
  // it again afterwards shows that.
  fileSelector_ = opened->handle();
  opened->SetActive(false);
  if (waitTime > 0) co_await engine::WaitSeconds{waitTime};
  if (!fileSelector()) co_return;
  if (!engine::Permissions::AsksPlayer()) {
    fileSelector()->SetActive(true);
    co_return;
  }
  if (engine::Permissions::IsGranted(STORAGE_PERMISSION)) {
    fileSelector()->SetActive(true);
    ClosePermissionNeeded();
    co_return;
  }
  const engine::ObjectHandle selectorHandle = fileSelector_;
  // The answer may arrive when this list is gone, so the callback captures the selector's handle
  // and not `this`.
  engine::Permissions::Request({STORAGE_PERMISSION}, [selectorHandle](const std::vector<engine::PermissionResult>& results) {
    if (results.empty()) return;
    const engine::PermissionResult& r = results.front();
    if (r.neverAskAgain && !r.granted) {
      // The first lasting refusal is only noted in the prefs; from the next one on the app
      // settings open, since asking again would show nothing.
      if (PlayerPrefs::GetInt(kNeverAskAgain, 0) == 1) engine::Permissions::OpenAppSettings();
      else PlayerPrefs::SetInt(kNeverAskAgain, 1);
    }
    if (engine::GameObject* selector = engine::Resolve(selectorHandle)) {
      // A refused selector is destroyed, because the inactive object would make the next
      // ShowFileSelector return at its first check.
      if (r.granted) selector->SetActive(true);
      else engine::Destroy(selector);
    }
    if (SongList::instance) SongList::instance->ClosePermissionNeeded();
  });
}

void SongItem::SetSong(SONGTYPE t, const Item& song) {
  type = t;
  songID = song.path;
  // Fitting a name measures the text many times, so it is skipped for an unchanged name.
  // shownName_ keeps the full name, as the label may hold a cut one.
  if (nameText && (song.name != shownName_ || nameText->text.empty())) {
    SetOneLine(*nameText, song.name);
    shownName_ = song.name;
  }
  if (t == SONGTYPE::LOCK) {
    price = song.diamonds;
    if (priceText) priceText->text = std::to_string(price);
  }
  Refresh();
}

void SongItem::Refresh() {
  const int best = CoreData::GetBestScore(songID);
  if (type == SONGTYPE::OPEN) {
    const int stars = CoreData::GetBestStars(songID);
    engine::GameObject* marks[] = {star1, star2, star3};
    // Two stars switch on the first two marks and switch the third off, which also clears what a
    // reused row showed before.
    for (int i = 0; i < 3; ++i)
      if (marks[i]) marks[i]->SetActive(stars >= i + 1);
    if (bestScoreText) bestScoreText->text = best < 1 ? "--" : std::to_string(best);
  }
  // Until there is a score the row offers the free try; after that the video.
  if (type == SONGTYPE::PUSH) {
    if (tryButton) tryButton->SetActive(best < 1);
    if (videoButton) videoButton->SetActive(best >= 1);
  }
  if (currentMark) {
    ItemPtr current = CoreData::instance ? CoreData::instance->GetCurrentSong() : nullptr;
    currentMark->SetActive(current && current->path == songID);
  }
  RefreshDisk();
}

// The current song's disk spins with the background music unless another row previews.
void SongItem::RefreshDisk() {
  // A preview that is already running keeps its claim: the current song's row takes the disk only
  // when no disk is spinning.
  if (!diskAnim || diskAnimPlaying) return;
  ItemPtr current = CoreData::instance ? CoreData::instance->GetCurrentSong() : nullptr;
  if (!current || current->path != songID) return;
  engine::LogInfo("Song Open Path :" + songID);
  diskAnimPlaying = diskAnim;
  ShowPreviewButton(true);
}

// Shows either "Pause" or "Play", both found by name beside the disk. Whether "Play" is active is
// also what ItemPlaySong reads to decide between starting and stopping.
void SongItem::ShowPreviewButton(bool playing) {
  engine::Transform* parent = diskAnim ? diskAnim->transform().parent() : nullptr;
  if (!parent) return;
  if (engine::Transform* pause = parent->Find("Pause")) pause->gameObject()->SetActive(playing);
  if (engine::Transform* play = parent->Find("Play")) play->gameObject()->SetActive(!playing);
}

void SongItem::ItemPlaySong() {
  GroundMusic* music = HomeManager::instance ? HomeManager::instance->groundMusic : nullptr;
  if (music && music->loadingImg) music->loadingImg->SetActive(false);
  engine::Transform* parent = diskAnim ? diskAnim->transform().parent() : nullptr;
  engine::Transform* play = parent ? parent->Find("Play") : nullptr;
  if (play && play->gameObject()->activeSelf()) {
    engine::LogInfo("Play Online " + songID);
    if (music) music->PlayMusicOnline(songID);
    // The other row must be switched back before diskAnimPlaying is overwritten, since that
    // pointer is the only way to find it.
    if (diskAnimPlaying && diskAnimPlaying != diskAnim)
      if (SongItem* other = diskAnimPlaying->GetComponentInParent<SongItem>())
        other->ShowPreviewButton(false);
    diskAnimPlaying = diskAnim;
    ShowPreviewButton(true);
  } else {
    if (music) music->StopMusic(false);
    // Gives up the claim only if it is this row's, so another row's disk keeps it.
    if (diskAnimPlaying == diskAnim) diskAnimPlaying = nullptr;
    ShowPreviewButton(false);
  }
}

void SongItem::Update() {
  if (diskAnim && diskAnimPlaying == diskAnim)
    diskAnim->transform().Rotate({0, 0, -120 * engine::Time::deltaTime()});
}

void SongItem::OnDestroy() {
  // The pointer is shared by all rows and must not outlive the disk it names.
  if (diskAnim && diskAnimPlaying == diskAnim) diskAnimPlaying = nullptr;
}

void SongItem::ItemClick() {
  SongList* list = SongList::instance;
  if (!list || (SceneFader::instance && SceneFader::instance->isAnimated)) return;
  const std::string path = songID;
  // By the time the reward arrives this row may show another song or be gone, so the path is
  // captured by value and Row finds or binds the right row.
  auto unlockByVideo = [path] {
    RewardedVideo::Request(VIDEOREWARD::UNLOCKSONG, [path] {
      if (SongList::instance)
        if (SongItem* row = SongList::instance->Row(path)) SongList::instance->OpenSong(row, 0);
    });
  };
  switch (type) {
    case SONGTYPE::VIDEO:
      SoundManager::PlayGameButton();
      unlockByVideo();
      return;
    case SONGTYPE::PUSH:
      SoundManager::PlayGameButton();
      if (CoreData::GetBestScore(path) == 0) {
        engine::LogInfo("Push Song :" + path);
        // Remembered so that the next build of the list offers the unlock for this song and
        // scrolls to it.
        UnlockPushSong::songid = path;
        list->StartSong(path);
      } else {
        unlockByVideo();
      }
      return;
    case SONGTYPE::OPEN:
      SoundManager::PlayGameButton();
      if (!LocalFileMissing(path)) list->StartSong(path);
      return;
    default:
      // With 200 diamonds and a price of 300 the popup appears, and its callback opens the song at
      // price 0; with 300 or more the song opens at its full price.
      if (Diamonds() < price) {
        SoundManager::PlayGameButton();
        Util::ShowNeedMore(price, static_cast<int>(VIDEOREWARD::UNLOCKSONG), 0, [path] {
          if (SongList::instance)
            if (SongItem* row = SongList::instance->Row(path)) SongList::instance->OpenSong(row, 0);
        });
      } else {
        SoundManager::PlayGameButton();
        list->OpenSong(this, price);
      }
  }
}

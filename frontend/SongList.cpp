#include "frontend/SongList.h"

#include <algorithm>

#include "audio/GroundMusic.h"
#include "audio/SoundManager.h"
#include "data/CoreData.h"
#include "data/DateTime.h"
#include "data/RemoteCfg.h"
#include "frontend/HomeManager.h"
#include "frontend/LocalizationManager.h"
#include "frontend/RewardedVideo.h"
#include "frontend/SceneFader.h"
#include "frontend/Util.h"
#include "platform/Context.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/Prefs.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/ScrollRect.h"
#include "records/SongStore.h"

using engine::PlayerPrefs;

static engine::ResetHook reset{"SongList", [] {
  SongList::instance = nullptr;
  SongItem::diskAnimPlaying = nullptr;
}};

namespace {

constexpr const char* kFirstOpenTime = "first_open_time";

int Diamonds() {
  return CoreData::instance ? CoreData::instance->GetDiamonds() : PlayerPrefs::GetInt(prefkeys::Diamonds, 0);
}

// A promotion of a hidden song is due once PushNewSongDate days have passed since the
// stored time; the first build only starts the wait.
bool PromotionAllowed() {
  const std::string stored = PlayerPrefs::GetString(kFirstOpenTime, "");
  const std::time_t now = DateTime::Now();
  std::optional<std::time_t> since = DateTime::Parse(stored);
  if (!since) {
    PlayerPrefs::SetString(kFirstOpenTime, DateTime::Format(now));
    return false;
  }
  const double days = RemoteCfg::GetFloat(RemoteCfg::Key::PushNewSongDate);
  return static_cast<double>(*since) < static_cast<double>(now) - days * 24 * 3600;
}

// An imported song whose file is gone: the message names it and nothing starts.
bool LocalFileMissing(const std::string& path) {
  if (!SongStore::IsLocalSong(path) || engine::FileExists(path)) return false;
  const std::string text = LocalizationManager::instance
                               ? LocalizationManager::instance->GetLocalizedValue("MISSING_SONG_FILE")
                               : std::string("MISSING_SONG_FILE");
  Util::ShowMessage(text + "\n<color='#00E031'>" + path + "</color>", 0);
  return true;
}

}  // namespace

void SongList::Awake() { instance = this; }

void SongList::OnDestroy() {
  if (scroll && scrollId_) scroll->onValueChanged.Remove(scrollId_);
  if (instance == this) instance = nullptr;
}

void SongList::Start() {
  if (scroll) scrollId_ = scroll->onValueChanged.Add([this](engine::Vector2) { ScrollChange(); });
  BuidListNew();
  // Back from a run: the song just played is at the top.
  if (ItemPtr song = CoreData::instance ? CoreData::instance->GetCurrentSong() : nullptr) ShowSong(song->path);
}

void SongList::BuidListNew() {
  ScrollToTop();
  positionY = 0;
  promotedThisBuild_ = false;
  const bool promotionAllowed = PromotionAllowed();
  std::string promoted;
  std::map<std::string, engine::GameObject*> previous;
  previous.swap(items);

  for (const auto& [path, record] : SongStore::songList) {
    SONGTYPE t = CoreData::GetSongType(path, record->type);
    if (t == SONGTYPE::HIDE) {
      if (!promotionAllowed || promotedThisBuild_) continue;
      promotedThisBuild_ = true;
      t = SONGTYPE::PUSH;
      PlayerPrefs::SetString(path, "PUSH");
      PlayerPrefs::SetString(kFirstOpenTime, DateTime::Format(DateTime::Now()));
      promoted = path;
    }
    engine::GameObject* row = nullptr;
    if (auto it = previous.find(path); it != previous.end()) {
      SongItem* old = it->second->GetComponent<SongItem>();
      if (old && old->type == t) row = it->second;
      else engine::Destroy(it->second);
      previous.erase(it);
    }
    if (!row) {
      const std::string& name = t == SONGTYPE::PUSH   ? pushItem
                                : t == SONGTYPE::OPEN  ? openedItem
                                : t == SONGTYPE::VIDEO ? videoItem
                                                       : lockedItem;
      row = engine::Resources::Instantiate(name, container ? &container->transform() : &transform());
      if (!row) {
        engine::LogError("song list: no row template " + name);
        continue;
      }
    }
    if (SongItem* item = row->GetComponent<SongItem>()) item->SetSong(t, *record);
    row->SetActive(true);
    if (auto* rt = row->GetComponent<engine::RectTransform>()) rt->SetAnchoredPosition({0, startY - positionY});
    items[path] = row;
    positionY += itemHeight;
  }
  // Rows of songs no longer in the catalogue go.
  for (auto& [path, row] : previous) engine::Destroy(row);
  BuildLocalRows();
  if (container) container->sizeDelta.y = positionY + 450;
  ScrollChange();
  // The newly pushed song is brought into sight once the list has its height.
  if (!promoted.empty()) {
    StopTask(scrollTask_);
    scrollTask_ = StartTask(ScrollToAnchoredPosition(0.7f, OffsetOf(promoted)));
  }
}

SongItem* SongList::Row(const std::string& path) const {
  auto it = items.find(path);
  return it == items.end() ? nullptr : it->second->GetComponent<SongItem>();
}

float SongList::MaxOffset() const {
  const float height = container ? container->sizeDelta.y : positionY + 450;
  return std::max(0.0f, height - viewHeight);
}

float SongList::OffsetOf(const std::string& path) const {
  auto it = items.find(path);
  if (it == items.end()) return 0;
  auto* rt = it->second->GetComponent<engine::RectTransform>();
  const float rowTop = rt ? startY - rt->anchoredPosition().y : 0;
  return std::clamp(rowTop, 0.0f, MaxOffset());
}

void SongList::ShowSong(const std::string& path) {
  if (!container || !items.count(path)) return;
  if (scroll) scroll->StopMovement();
  container->SetAnchoredPosition({container->anchoredPosition().x, OffsetOf(path)});
  ScrollChange();
}

void SongList::ScrollToTop() {
  StopTask(scrollTask_);
  if (scroll) scroll->StopMovement();
  if (container) container->SetAnchoredPosition({container->anchoredPosition().x, 0});
  ScrollChange();
}

engine::Task SongList::ScrollToAnchoredPosition(float delay, float y) {
  if (scroll) scroll->StopMovement();
  if (delay > 0) co_await engine::WaitSeconds{delay};
  if (!container) co_return;
  const engine::Vector2 from = container->anchoredPosition();
  constexpr float kTime = 0.3f;
  for (float t = 0; t < kTime; t += engine::Time::deltaTime()) {
    container->SetAnchoredPosition({from.x, from.y + (y - from.y) * (t / kTime)});
    co_await engine::NextFrame{};
  }
  container->SetAnchoredPosition({from.x, y});
  ScrollChange();
}

void SongList::ScrollChange() {
  if (!upButton || !container) return;
  upButton->SetActive(container->anchoredPosition().y > 350);
}

bool SongList::StartSong(const std::string& path) {
  if (SceneFader::instance && SceneFader::instance->isAnimated) return false;
  Util::GoToGamePlay(path);
  if (GroundMusic* m = HomeManager::instance ? HomeManager::instance->groundMusic : nullptr) m->StopMusic(false);
  return true;
}

void SongList::OpenSong(SongItem* source, int price) {
  if (!source) return;
  if (SceneFader::instance && SceneFader::instance->isAnimated) return;
  const std::string path = source->songID;
  if (CoreData::instance) CoreData::instance->SetOpenSong(path, price, true);
  else PlayerPrefs::SetString(path, "OPEN");
  ItemPtr record = SongStore::songList.Find(path);
  engine::GameObject* old = source->gameObject();
  if (engine::GameObject* row = record ? engine::Resources::Instantiate(openedItem, old->transform().parent()) : nullptr) {
    if (SongItem* item = row->GetComponent<SongItem>()) item->SetSong(SONGTYPE::OPEN, *record);
    row->SetActive(true);
    auto* to = row->GetComponent<engine::RectTransform>();
    auto* from = old->GetComponent<engine::RectTransform>();
    if (to && from) to->SetAnchoredPosition(from->anchoredPosition());
    items[path] = row;
    engine::Destroy(old);
  }
  StartSong(path);
}

void SongItem::SetSong(SONGTYPE t, const Item& song) {
  type = t;
  songID = song.path;
  if (nameText) nameText->text = song.name;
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
    for (int i = 0; i < 3; ++i)
      if (marks[i]) marks[i]->SetActive(stars >= i + 1);
    if (bestScoreText) bestScoreText->text = best < 1 ? "--" : std::to_string(best);
  }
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
  if (!diskAnim || diskAnimPlaying) return;
  ItemPtr current = CoreData::instance ? CoreData::instance->GetCurrentSong() : nullptr;
  if (!current || current->path != songID) return;
  engine::LogInfo("Song Open Path :" + songID);
  diskAnimPlaying = diskAnim;
  ShowPreviewButton(true);
}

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
    if (diskAnimPlaying && diskAnimPlaying != diskAnim)
      if (SongItem* other = diskAnimPlaying->GetComponentInParent<SongItem>())
        other->ShowPreviewButton(false);
    diskAnimPlaying = diskAnim;
    ShowPreviewButton(true);
  } else {
    if (music) music->StopMusic(false);
    if (diskAnimPlaying == diskAnim) diskAnimPlaying = nullptr;
    ShowPreviewButton(false);
  }
}

void SongItem::Update() {
  if (diskAnim && diskAnimPlaying == diskAnim)
    diskAnim->transform().Rotate({0, 0, -120 * engine::Time::deltaTime()});
}

void SongItem::OnDestroy() {
  if (diskAnim && diskAnimPlaying == diskAnim) diskAnimPlaying = nullptr;
}

void SongItem::ItemClick() {
  SongList* list = SongList::instance;
  if (!list || (SceneFader::instance && SceneFader::instance->isAnimated)) return;
  const std::string path = songID;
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
      if (Diamonds() < price) {
        SoundManager::PlayGameButton();
        Util::ShowNeedMore(price, static_cast<int>(VIDEOREWARD::UNLOCKSONG), 0);
      } else {
        SoundManager::PlayGameButton();
        list->OpenSong(this, price);
      }
  }
}

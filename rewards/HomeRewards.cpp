/*
 * Runs the home scene's reward panels: a daily-gift streak, a list of unlocks paid for by videos,
 * a diamond video whose bonus climbs, and the ball collection. DailyGift, FreeVideo and BallList
 * publish themselves in a static instance from Awake to OnDestroy, which is how late callbacks
 * find them. Video answers come back through homerewards::RequestVideo, so the unlock callbacks
 * carry ids by value, look the panel up again and write to CoreData directly when it has gone or
 * moved on. Streak and gift times live in Configuration, open balls, songs and themes in CoreData,
 * and the panels redraw from those.
 */
#include "rewards/HomeRewards.h"

#include <algorithm>
#include <cstdio>

#include "audio/GroundMusic.h"
#include "audio/SoundManager.h"
#include "core/GameController.h"
#include "core/TopBar.h"
#include "data/Configuration.h"
#include "data/CoreData.h"
#include "data/DateTime.h"
#include "data/RemoteCfg.h"
#include "frontend/HomeManager.h"
#include "frontend/SongList.h"
#include "frontend/Util.h"
#include "platform/Context.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Random.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"
#include "records/SongStore.h"
#include "rewards/UiKit.h"

namespace {

// These statics point at scene objects they do not own, so the hook empties them all together. A
// new static pointer or callback in this code belongs here too.
engine::ResetHook reset{"HomeRewards", [] {
  DailyGift::instance = nullptr;
  FreeVideo::instance = nullptr;
  BallList::instance = nullptr;
  VideoDiamondBtn::all.clear();
  TopBar::showFreeVideoPopup = nullptr;
}};

// Swaps the first occurrence only and returns the text unchanged when there is none. Callers use
// it to put a real amount in place of the "10" written in the localised diamond text, so a
// translation without "10" keeps its wording.
std::string ReplaceFirst(std::string s, const std::string& what, const std::string& with) {
  if (auto at = s.find(what); at != std::string::npos) s.replace(at, what.size(), with);
  return s;
}

std::string TwoDigits(long long v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%02lld", v);
  return buf;
}

void SetActive(engine::GameObject* g, bool on) {
  if (g) g->SetActive(on);
}

// Accepts a null object and returns null for a missing path. With SetActive also ignoring null,
// the panels can chain the two and tolerate prefabs that lack a part.
engine::GameObject* Child(engine::GameObject* g, const char* path) {
  if (!g) return nullptr;
  engine::Transform* t = g->transform().Find(path);
  return t ? t->gameObject() : nullptr;
}

// The local midnight that starts the day of `t`.
std::time_t Midnight(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
  // Minus one makes mktime work out whether daylight saving applies at that midnight, instead of
  // reusing the flag localtime_r set for the time of day in t.
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

}  // namespace

// --- shared helpers ---

void homerewards::RequestVideo(VIDEOREWARD reason, std::function<void()> onRewarded) {
  // The flag sits behind a shared_ptr because std::function may be copied: every copy of the
  // callback then sees the same flag, and a second answer cannot pay twice.
  auto fired = std::make_shared<bool>(false);
  RewardedVideo::Request(reason, [fired, onRewarded = std::move(onRewarded)] {
    // Tested and set before onRewarded runs, so even an answer arriving from inside the reward
    // itself is turned away.
    if (*fired) {
      engine::LogWarning("rewarded video answered twice: reward already given");
      return;
    }
    *fired = true;
    if (onRewarded) onRewarded();
  });
}

void homerewards::PlaySong(const std::string& song) {
  Util::GoToGamePlay(song);
  if (HomeManager::instance && HomeManager::instance->groundMusic) HomeManager::instance->groundMusic->StopMusic(false);
}

// Goes through the top bar when one exists and straight to CoreData otherwise, so a reward is
// credited even if its answer arrives in a scene without the bar.
void homerewards::GiveDiamonds(int amount, Income_Type reason) {
  if (TopBar::instance)
    TopBar::instance->UpdateDiamond(amount, reason);
  else
    CoreData::UpdateDiamond(amount, reason);
}

// --- daily gift ---

int DailyGift::GetActiveDay() { return GetActiveDay(DateTime::Now()); }

// Returns the day index 0 to 4 that can be claimed now, or -1 for none. Days are counted from the
// midnight that began the last claim's day: a claim on Monday at 22:00 read on Tuesday at 09:00 is
// 33 hours on, 33 / 24 = 1, the next day of the streak. The same Monday at 23:00 gives 23 / 24 =
// 0, so nothing. This is no pure query: restarting a streak writes to Configuration.
int DailyGift::GetActiveDay(std::time_t now) {
  // A date that does not parse counts as a claim 24 hours ago, which lands in the one-day branch,
  // so a first run needs no special case.
  const std::time_t last = DateTime::Parse(Configuration::GetDailyGiftDate()).value_or(now - 24 * 3600);
  if (last > now) return -1;  // the clock went back
  const long long days = static_cast<long long>(std::difftime(now, Midnight(last))) / (24 * 3600);
  if (days == 1) {
    // The clamp serves the restart marker written below: -2 + 1 = -1 becomes day 0. After day 4
    // the sum is 5, which fails the test and falls through to a fresh streak.
    const int n = std::max(Configuration::GetDailyGiftNumber() + 1, 0);
    if (n < 5) return n;
  } else if (days <= 0) {
    return -1;
  }
  // A missed day or a finished streak: day 0 is claimable today (and tomorrow, unclaimed).
  Configuration::SetDailyGift(-2, DateTime::Format(now - 24 * 3600));
  return 0;
}

// Subtracts each clock field from its largest value, so no borrowing is needed: 21:30:15 gives "02
// : 29 : 44". The result reaches zero at 23:59:59, one second before midnight.
std::string DailyGift::TimeToMidnight(std::time_t now) {
  std::tm tm{};
  localtime_r(&now, &tm);
  return TwoDigits(23 - tm.tm_hour) + " : " + TwoDigits(59 - tm.tm_min) + " : " + TwoDigits(59 - tm.tm_sec);
}

void DailyGift::Awake() { instance = this; }

void DailyGift::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void DailyGift::Start() { Refresh(); }

void DailyGift::Refresh() {
  for (int d = 0; d < static_cast<int>(days.size()); ++d) {
    // The keys for the days must stay consecutive in RemoteCfg::Key, since the day index is added
    // to the first one. "B" means a ball, "S" a song, and other text is shown as the diamond
    // amount.
    const std::string gift = RemoteCfg::GetString(static_cast<RemoteCfg::Key>(
        static_cast<int>(RemoteCfg::Key::DailyGift_Day1) + d));
    engine::GameObject* day = days[d] ? days[d]->gameObject() : nullptr;
    SetActive(Child(day, "Item/Ball"), gift == "B");
    SetActive(Child(day, "Item/Song"), gift == "S");
    SetActive(Child(day, "Item/Diamond"), gift != "B" && gift != "S");
    if (engine::GameObject* t = Child(day, "Item/Diamond/Text"))
      if (auto* label = t->GetComponent<engine::Text>()) label->text = gift;
  }
  activedDay = GetActiveDay();
  // On day 0 the stored number may still belong to a finished streak, so -1 keeps every day
  // unmarked. Otherwise it is the last day claimed: with 2 stored, days 0 to 2 get the received
  // sprite and day 3 is active.
  const int n = activedDay == 0 ? -1 : Configuration::GetDailyGiftNumber();
  SetActive(claimBtn, activedDay >= 0);
  if (diamonEffect) {
    // The upper bound protects the days[activedDay] lookups below when the prefab has fewer day
    // images than the streak has days.
    diamonEffect->SetActive(activedDay >= 0 && activedDay < static_cast<int>(days.size()));
    if (diamonEffect->activeSelf() && days[activedDay]) {
      auto* fx = diamonEffect->GetComponent<engine::RectTransform>();
      auto* at = days[activedDay]->gameObject()->GetComponent<engine::RectTransform>();
      if (fx && at) fx->SetAnchoredPosition(at->anchoredPosition());
    }
  }
  for (int d = 0; d <= n && d < static_cast<int>(days.size()); ++d)
    if (days[d] && receivedSprite) days[d]->sprite = receivedSprite;
  SetActive(countDownText ? countDownText->gameObject() : nullptr, activedDay < 0);
}

void DailyGift::Update() {
  if (activedDay < 0 && countDownText) countDownText->text = TimeToMidnight(DateTime::Now());
}

void DailyGift::Claim() {
  // Kept in a local because activedDay is cleared before the gift is handed out, yet the day is
  // still needed for the gift's key and for the saved streak.
  const int d = activedDay;
  if (d < 0 || d >= 5) return;
  activedDay = -1;  // one claim per opening, however fast the taps
  if (d < static_cast<int>(days.size()) && days[d] && receivedSprite) days[d]->sprite = receivedSprite;
  const std::string gift =
      RemoteCfg::GetString(static_cast<RemoteCfg::Key>(static_cast<int>(RemoteCfg::Key::DailyGift_Day1) + d));
  if (gift == "B") {
    const int count = CoreData::instance ? static_cast<int>(CoreData::instance->ballGradient.size()) : 0;
    std::vector<int> locked;
    for (int id = 1; id < count; ++id)
      if (!CoreData::IsOpenBall(id)) locked.push_back(id);
    // With every ball open, or no CoreData to ask, the gift turns into a ball's price in diamonds.
    // The song branch does the same with the upload price when no song comes back.
    if (locked.empty()) {
      homerewards::GiveDiamonds(RemoteCfg::GetInt(RemoteCfg::Key::Price_Ball), Income_Type::DAILY_GIFT);
    } else {
      const int id = locked[static_cast<std::size_t>(engine::Random::Range(0, static_cast<int>(locked.size())))];
      CoreData::SetOpenBall(id, -1, true);
      engine::LogInfo("daily gift: ball " + std::to_string(id));
    }
  } else if (gift == "S") {
    ItemPtr song = CoreData::instance ? CoreData::instance->GetRandomSong() : nullptr;
    if (song) {
      CoreData::instance->SetOpenSong(song->path, -1, true);
      engine::LogInfo("daily gift: song " + song->path);
      if (SongList::instance) SongList::instance->BuidListNew();
    } else {
      homerewards::GiveDiamonds(RemoteCfg::GetInt(RemoteCfg::Key::Price_Upload_Song), Income_Type::DAILY_GIFT);
    }
  } else {
    int amount = 0;
    // stoi throws both for text that is no number and for a value too large for int. Either way
    // amount stays 0, no diamonds are paid, and the day is still recorded as claimed.
    try {
      amount = std::stoi(gift);
    } catch (...) {
      engine::LogWarning("daily gift of day " + std::to_string(d + 1) + " is no number: '" + gift + "'");
    }
    if (amount > 0) homerewards::GiveDiamonds(amount, Income_Type::DAILY_GIFT);
  }
  // Records the day and the moment that GetActiveDay counts from next time. Without it the same
  // day would be claimable again on the next opening.
  Configuration::SetDailyGift(d, DateTime::Format(DateTime::Now()));
  SoundManager::PlayGameButton();
  engine::Destroy(gameObject());
}

// --- free-video list ---

void FreeVideo::ShowPopUp() {
  // A panel already on screen blocks a second one. The interstitial below also depends on the
  // popup having really opened.
  if (instance) return;
  SoundManager::PlayGameButton();
  if (!Util::ShowPopUp("FreeVideo")) return;
  if (GameController::showInterstitial) GameController::showInterstitial();
}

// Seconds left until the timed gift is free again, zero or negative once it is due. An unreadable
// time counts as a gift taken 24 hours ago.
long long FreeVideo::GiftRemaining(std::time_t now) {
  const std::time_t stored = DateTime::Parse(Configuration::GetGiftTime(kGiftKey)).value_or(now - 24 * 3600);
  // A stored time in the future means the clock was moved back. Restarting the wait from now caps
  // it at kGiftSeconds; otherwise the countdown would run for as long as the clock was moved.
  if (stored > now) {
    Configuration::SetGiftTime(kGiftKey, DateTime::Format(now));
    return kGiftSeconds;
  }
  return kGiftSeconds - static_cast<long long>(std::difftime(now, stored));
}

// Relies on currentIndex, which Button_Click sets to the tapped row. Row returns null for an index
// outside the list, so a stale one does nothing.
void FreeVideo::CompletedVideoAds() {
  if (!instance) return;
  if (FreeVideoItem* row = instance->Row(instance->currentIndex)) row->Completed();
}

void FreeVideo::Awake() { instance = this; }

void FreeVideo::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void FreeVideo::Start() { Build(); }

FreeVideoItem* FreeVideo::Row(int index) const {
  return index >= 0 && index < static_cast<int>(buttonList.size()) ? buttonList[static_cast<std::size_t>(index)]
                                                                    : nullptr;
}

// Rebuilds the list from current unlock state. positionY is the height used so far below the gift
// row: with rows of 100 and the gift at -50, the diamond button sits at -150 and the first unlock
// at -250, or at -150 when the diamond button is hidden.
void FreeVideo::Build() {
  const float row = SongList::itemHeight;
  auto place = [](engine::GameObject* g, float y) {
    if (auto* rt = g ? g->GetComponent<engine::RectTransform>() : nullptr) rt->SetAnchoredPosition({0, y});
  };
  float giftY = 0;
  if (gift)
    if (auto* rt = gift->GetComponent<engine::RectTransform>()) giftY = rt->anchoredPosition().y;
  place(buttonVideoDiamond, giftY - row);
  positionY = 0;
  const bool atHome = RemoteCfg::GetBool(RemoteCfg::Key::Enable_VideoDiamondAtHome);
  SetActive(buttonVideoDiamond, !atHome);
  if (!atHome) positionY += row;
  for (FreeVideoItem* item : buttonList)
    if (item) engine::Destroy(item->gameObject());
  buttonList.clear();
  auto add = [&](FREEVIDEO_TYPE kind, const std::string& song, int id) {
    engine::GameObject* copy =
        button.empty() || !container ? nullptr : engine::Resources::Instantiate(button, &container->transform());
    auto* item = copy ? copy->GetComponent<FreeVideoItem>() : nullptr;
    if (!item) return;
    place(copy, giftY - row - positionY);
    // The size before push_back is the slot this row is about to take, so Row(index) finds the
    // same item later. A row that could not be created takes neither an index nor any height.
    item->SetValues(kind, song, id, static_cast<int>(buttonList.size()));
    buttonList.push_back(item);
    positionY += row;
  };
  for (int id : BallList::videoItems)
    if (!CoreData::IsOpenBall(id)) add(FREEVIDEO_TYPE::BALL, "", id);
  for (const auto& [path, song] : SongStore::songList)
    if (CoreData::GetSongType(path, song->type) == SONGTYPE::VIDEO) add(FREEVIDEO_TYPE::SONG, path, 0);
  // The content's height; its anchors span no height of the parent.
  if (container) container->sizeDelta.y = positionY + 240;
}

// --- free-video rows ---

void FreeVideoItem::Start() {
  if (type != FREEVIDEO_TYPE::HOURLY) return;
  if (title) title->text = ReplaceFirst(uikit::L("X_DIAMONDS"), "10", std::to_string(FreeVideo::kGiftDiamonds));
  // The original colour must be saved before the Update call below, which may overwrite it with
  // the inactive one. freeText is likewise read by that call.
  if (giftImg) giftColor = giftImg->color;
  freeText = uikit::L("FREE");
  Update();
}

// Minutes are not split into hours: 3725 seconds gives "62 : 05".
std::string FreeVideoItem::GiftText(long long remaining, const std::string& freeText) {
  if (remaining <= 0) return freeText;
  return TwoDigits(remaining / 60) + " : " + TwoDigits(remaining % 60);
}

void FreeVideoItem::Update() {
  if (type != FREEVIDEO_TYPE::HOURLY) return;
  const long long remaining = FreeVideo::GiftRemaining(DateTime::Now());
  if (text) text->text = GiftText(remaining, freeText);
  if (giftImg) giftImg->color = remaining <= 0 ? giftColor : giftColorInactive;
}

// Turns a copied row into a ball, theme or song offer. The visible play mark is also state:
// Button_Click takes it to mean the video is still owed, and Completed hides it.
void FreeVideoItem::SetValues(FREEVIDEO_TYPE kind, const std::string& song, int id, int row) {
  type = kind;
  idString = song;
  idInt = id;
  index = row;
  FreeVideo* list = FreeVideo::instance;
  if (bg && list) {
    auto sprite = kind == FREEVIDEO_TYPE::SONG ? list->musicSprite : list->ballSprite;
    if (sprite) bg->sprite = sprite;
  }
  if (text) text->text = uikit::L("WATCH_A_VIDEO");
  SetActive(playMark, true);
  SetActive(ballPreview ? ballPreview->gameObject() : nullptr, kind == FREEVIDEO_TYPE::BALL);
  if (kind == FREEVIDEO_TYPE::BALL) {
    if (title) title->text = uikit::BallName(id);
    if (ballPreview) {
      ballPreview->sprite = engine::Sprite::Get(uikit::BallIcon(id));
      ballPreview->color = engine::Color(1, 1, 1, 1);
    }
  } else if (kind == FREEVIDEO_TYPE::THEME) {
    if (title) title->text = uikit::L("THEME2_NAME") + " " + uikit::L("THEME");
  } else if (kind == FREEVIDEO_TYPE::SONG) {
    ItemPtr record = SongStore::songList.Find(song);
    if (title) title->text = record ? record->name : song;
  }
}

void FreeVideoItem::Button_Click() {
  if (FreeVideo::instance) FreeVideo::instance->currentIndex = index;
  SoundManager::PlayGameButton();
  // One button serves two stages: with the mark showing, a tap asks for the video, and once it is
  // hidden a tap uses the unlocked item.
  const bool needsVideo = playMark && playMark->activeSelf();
  switch (type) {
    case FREEVIDEO_TYPE::HOURLY: {
      const std::time_t now = DateTime::Now();
      if (FreeVideo::GiftRemaining(now) < 0) {
        Configuration::SetGiftTime(FreeVideo::kGiftKey, DateTime::Format(now));
        homerewards::GiveDiamonds(FreeVideo::kGiftDiamonds, Income_Type::HOURLY_GIFT);
        Update();
      }
      return;
    }
    case FREEVIDEO_TYPE::SONG:
      if (needsVideo) {
        RequestUnlock(VIDEOREWARD::UNLOCKSONG);
        return;
      }
      homerewards::PlaySong(idString);
      return;
    case FREEVIDEO_TYPE::BALL:
    case FREEVIDEO_TYPE::THEME:
      if (needsVideo) {
        RequestUnlock(type == FREEVIDEO_TYPE::BALL ? VIDEOREWARD::UNLOCKBALL : VIDEOREWARD::UNLOCKTHEME);
        return;
      }
      if (type == FREEVIDEO_TYPE::BALL)
        CoreData::SetSelectedBall(idInt);
      else if (CoreData::instance)
        CoreData::instance->SetSelectedTheme(idInt);
      homerewards::PlaySong("");
      return;
  }
}

// Captures values rather than this, because the row may be destroyed before the video answers. The
// index alone is not enough either: Build can put another item in that slot, so type, song and id
// must all match.
void FreeVideoItem::RequestUnlock(VIDEOREWARD reason) {
  homerewards::RequestVideo(reason, [kind = type, song = idString, id = idInt, row = index] {
    FreeVideoItem* item = FreeVideo::instance ? FreeVideo::instance->Row(row) : nullptr;
    if (item && item->type == kind && item->idString == song && item->idInt == id) {
      item->Completed();
      return;
    }
    // The list closed before the answer came: the unlock still holds, nothing starts.
    Unlock(kind, song, id);
  });
}

// Saves the unlock without touching any row, so it also works with the list closed. A ball is
// selected as well as opened, while a theme is only opened.
void FreeVideoItem::Unlock(FREEVIDEO_TYPE kind, const std::string& song, int id) {
  switch (kind) {
    case FREEVIDEO_TYPE::SONG:
      if (CoreData::instance) CoreData::instance->SetOpenSong(song, 0, true);
      if (SongList::instance) SongList::instance->BuidListNew();
      return;
    case FREEVIDEO_TYPE::BALL:
      CoreData::SetOpenBall(id, 0, true);
      CoreData::SetSelectedBall(id);
      return;
    case FREEVIDEO_TYPE::THEME:
      CoreData::SetOpenTheme(id, true);
      return;
    case FREEVIDEO_TYPE::HOURLY:
      return;
  }
}

// Hides the mark and saves the unlock before starting play, as PlaySong leaves for the game. A
// theme starts nothing here; the next tap on its row selects it and plays.
void FreeVideoItem::Completed() {
  SetActive(playMark, false);
  Unlock(type, idString, idInt);
  switch (type) {
    case FREEVIDEO_TYPE::SONG:
      homerewards::PlaySong(idString);
      return;
    case FREEVIDEO_TYPE::BALL:
      homerewards::PlaySong("");
      return;
    case FREEVIDEO_TYPE::THEME:
    case FREEVIDEO_TYPE::HOURLY:
      return;
  }
}

// --- diamond video ---

void VideoDiamondBtn::Awake() { all.push_back(this); }

// Awake adds the button to the shared list, so it must leave here, or the next bonus increase
// would walk over a dead pointer.
void VideoDiamondBtn::OnDestroy() { std::erase(all, this); }

void VideoDiamondBtn::Start() {
  text = uikit::L("X_DIAMONDS");
  if (diamondBonusText && Configuration::instance) diamondBonusText->text = Label(Configuration::instance->diamondsVideoBonus);
}

std::string VideoDiamondBtn::Label(int bonus) const {
  if (type == Type::FreeVideo) return ReplaceFirst(text, "10", std::to_string(bonus));
  return "+" + std::to_string(bonus);
}

void VideoDiamondBtn::ShowAds_Click() {
  SoundManager::PlayGameButton();
  // The callback captures nothing from the button, so the reward is paid even if the button is
  // gone. The current bonus is paid first and raised afterwards, so the player gets the amount
  // that was on offer.
  homerewards::RequestVideo(VIDEOREWARD::DIAMONDS, [] {
    const int bonus = Configuration::instance ? Configuration::instance->diamondsVideoBonus
                                              : RemoteCfg::GetInt(RemoteCfg::Key::Diamond_Video_1st);
    homerewards::GiveDiamonds(bonus, Income_Type::VIDEO);
    IncreaseDiamondsVideoBonus();
  });
}

// Adds one step and wraps to the first value when the sum passes the maximum. With a first value
// of 10, a step of 5 and a maximum of 20, the run is 10, 15, 20, 10. A bonus of 0 counts as not
// yet set and is treated as the first value.
int VideoDiamondBtn::NextBonus(int bonus) {
  const int first = RemoteCfg::GetInt(RemoteCfg::Key::Diamond_Video_1st);
  if (bonus == 0) bonus = first;
  const int next = bonus + RemoteCfg::GetInt(RemoteCfg::Key::Diamond_Video_Step);
  return next > RemoteCfg::GetInt(RemoteCfg::Key::Diamond_Video_Max) ? first : next;
}

void VideoDiamondBtn::IncreaseDiamondsVideoBonus() {
  if (!Configuration::instance) return;
  const int old = Configuration::instance->diamondsVideoBonus;
  const int next = NextBonus(old);
  Configuration::instance->diamondsVideoBonus = next;
  // The bonus is shared, so every registered button has to show the new one. Those active in the
  // hierarchy count to it, the others get the final text at once.
  for (VideoDiamondBtn* b : all)
    if (b->gameObject()->activeInHierarchy())
      b->StartTask(b->CountTo(old, next));
    else if (b->diamondBonusText)
      b->diamondBonusText->text = b->Label(next);
}

// Interpolates while the summed frame times stay below 1. From 10 to 15 at t = 0.5 it shows 10 + 2
// = 12, as the fraction is cut off. When the bonus wraps, the difference is negative and the
// number runs down.
engine::Task VideoDiamondBtn::CountTo(int from, int to) {
  for (float t = 0; t < 1; t += engine::Time::deltaTime()) {
    if (diamondBonusText) diamondBonusText->text = Label(from + static_cast<int>(static_cast<float>(to - from) * t));
    co_await engine::NextFrame{};
  }
  // The loop ends without drawing t = 1, so the exact target is written here.
  if (diamondBonusText) diamondBonusText->text = Label(to);
}

// --- ball collection ---

bool BallList::IsVideoBall(int id) { return std::find(videoItems.begin(), videoItems.end(), id) != videoItems.end(); }

void BallList::Awake() {
  instance = this;
  // A ball's id is its position in this list, so the children must stand in id order. A list
  // filled beforehand is kept as it is.
  if (ballContainer && balls.empty())
    for (engine::Transform* child : ballContainer->transform().children()) balls.push_back(child->gameObject());
}

void BallList::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void BallList::Start() {
  started_ = true;
  if (priceText) priceText->text = std::to_string(RemoteCfg::GetInt(RemoteCfg::Key::Price_Ball));
  Open();
}

// Before Start has run this does nothing, because Start makes the first Open call itself. Later
// enables repaint, picking up balls opened while the panel was hidden.
void BallList::OnEnable() {
  if (started_) Open();
}

// Ignores ids outside the list and empty slots, so callers can pass selectedid without checking
// it. The name text changes only when a ball is marked, so unmarking never blanks it.
void BallList::Paint(int id, bool isSelected) {
  if (id < 0 || id >= static_cast<int>(balls.size()) || !balls[static_cast<std::size_t>(id)]) return;
  auto* img = balls[static_cast<std::size_t>(id)]->GetComponent<engine::Image>();
  auto sprite = isSelected ? selected : normal;
  if (img && sprite) img->sprite = sprite;
  if (engine::GameObject* mark = Child(balls[static_cast<std::size_t>(id)], "Selected")) mark->SetActive(isSelected);
  if (isSelected && nameText) nameText->text = uikit::BallName(id);
}

// Resets the panel to the ball CoreData holds as selected, dropping a highlight left on a locked
// ball. The selected ball is painted after the loop, since the loop unmarks every one.
void BallList::Open() {
  Paint(selectedid, false);
  selectedid = CoreData::GetSelectedBall();
  for (int id = 0; id < static_cast<int>(balls.size()); ++id) {
    engine::GameObject* lock = Child(balls[static_cast<std::size_t>(id)], "Lock");
    const bool open = CoreData::IsOpenBall(id);
    SetActive(lock, !open);
    if (lock && !open)
      if (auto* img = lock->GetComponent<engine::Image>()) {
        auto sprite = IsVideoBall(id) ? lockVideo : lockNormal;
        if (sprite) img->sprite = sprite;
      }
    Paint(id, false);
  }
  Paint(selectedid, true);
  SetActive(videoBtn, false);
  SetActive(purchaseBtn, false);
  SetActive(selectedBtn, true);
}

// selectedid is the highlighted ball, which may be locked and so differ from the one CoreData
// holds. A locked ball only swaps the buttons, an open one becomes the selection, and tapping the
// ball already in use starts play.
void BallList::Click(int id) {
  if (id < 0 || id >= static_cast<int>(balls.size())) return;
  SoundManager::PlaySelect();
  Paint(selectedid, false);
  Paint(id, true);
  if (!CoreData::IsOpenBall(id)) {
    SetActive(selectedBtn, false);
    SetActive(videoBtn, IsVideoBall(id));
    SetActive(purchaseBtn, !IsVideoBall(id));
  } else if (id == CoreData::GetSelectedBall()) {
    homerewards::PlaySong("");
  } else {
    SetActive(videoBtn, false);
    SetActive(purchaseBtn, false);
    SetActive(selectedBtn, true);
    CoreData::SetSelectedBall(id);
  }
  selectedid = id;
}

void BallList::PayDiamonds() {
  const int price = RemoteCfg::GetInt(RemoteCfg::Key::Price_Ball);
  const int balance = CoreData::instance ? CoreData::instance->GetDiamonds() : 0;
  // Open balls are not charged again, and video balls cannot be bought with diamonds.
  if (CoreData::IsOpenBall(selectedid) || IsVideoBall(selectedid)) return;
  if (balance >= price) {
    SetActive(Child(balls[static_cast<std::size_t>(selectedid)], "Lock"), false);
    CoreData::SetOpenBall(selectedid, price, true);
    SetActive(videoBtn, false);
    SetActive(purchaseBtn, false);
    homerewards::PlaySong("");
    return;
  }
  // Short: a video and every diamond left pay the price, as for a locked song.
  const int id = selectedid;
  // The id is copied because the highlight can move while the popup is up. UnlockBall works on
  // selectedid, so it is called only if that still names the same ball.
  Util::ShowNeedMore(price, static_cast<int>(VIDEOREWARD::UNLOCKBALL), 0, [id] {
    if (instance && instance->selectedid == id) {
      instance->UnlockBall(0);
    } else {
      CoreData::SetOpenBall(id, 0, true);  // the panel went or moved on: the ball still opens
      CoreData::SetSelectedBall(id);
    }
  });
}

void BallList::PlayVideo() {
  SoundManager::PlayGameButton();
  const int id = selectedid;
  homerewards::RequestVideo(VIDEOREWARD::UNLOCKBALL, [id] {
    if (instance && instance->selectedid == id) {
      instance->UnlockBall(0);
    } else {
      // The panel went or moved on: the ball the video was for still opens.
      CoreData::SetOpenBall(id, 0, true);
    }
  });
}

// Opens, selects and plays the highlighted ball. The callbacks pass 0 since the video or the popup
// has already settled the cost.
void BallList::UnlockBall(int price) {
  if (selectedid < 0 || selectedid >= static_cast<int>(balls.size())) return;
  SetActive(Child(balls[static_cast<std::size_t>(selectedid)], "Lock"), false);
  CoreData::SetOpenBall(selectedid, price, true);
  CoreData::SetSelectedBall(selectedid);
  SetActive(videoBtn, false);
  SetActive(purchaseBtn, false);
  homerewards::PlaySong("");
}

// Hides the panel instead of destroying it, so instance stays set and OnEnable refreshes it on the
// next opening.
void BallList::Close() {
  SoundManager::PlayGameButton();
  gameObject()->SetActive(false);
}

void HomeRewardsStart::Start() {
  // No offer is made during the intro or while the gift panel is already open.
  if (Configuration::IntroIsOn() || DailyGift::instance) return;
  // The condition handed over tests again whenever it is called, so an offer that has waited can
  // be dropped if the gift was claimed or the panel opened meanwhile.
  if (DailyGift::GetActiveDay() >= 0)
    Util::OfferPopUp(engine::OfferPriority::DailyGift, "DailyGift",
                     [] { return !DailyGift::instance && DailyGift::GetActiveDay() >= 0; });
}

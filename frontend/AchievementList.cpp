/*
 * Fills the achievements tab, its badge and the popup that announces a reached achievement. Rows,
 * badge and popup read the entries in CoreData's achievementList, so a row or popup remembers just
 * its type and looks the entry up again when claimed. Both claim paths go through
 * AchievementManager::Receive and then Refresh, which re-evaluates the shown entries for the badge
 * before it redraws the rows. InstallAchievementPopup hands AchievementManager the two hooks
 * through which it opens the popup.
 */
#include "frontend/AchievementList.h"

#include <algorithm>

#include "audio/SoundManager.h"
#include "data/CoreData.h"
#include "frontend/HomeManager.h"
#include "frontend/LocalizationManager.h"
#include "frontend/SongList.h"
#include "frontend/Util.h"
#include "platform/Context.h"
#include "platform/Engine.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Graphic.h"

// These static pointers belong to no object, so nothing else would clear them if their components
// went away without OnDestroy.
static engine::ResetHook reset{"AchievementList", [] {
  AchievementList::instance = nullptr;
  AchievementPopUp::instance = nullptr;
}};

namespace {

std::string Localized(const std::string& key) {
  return LocalizationManager::instance ? LocalizationManager::instance->GetLocalizedValue(key) : key;
}

// Returns the stored entry itself, not a copy, so that Receive acts on the real achievement; null
// when CoreData or the type is absent.
AchievementObj* Find(AchievementType type) {
  if (!CoreData::instance) return nullptr;
  for (auto& a : CoreData::instance->achievementList)
    if (a.type == type) return &a;
  return nullptr;
}

// The title's key: one per kind of achievement; "{0}" stands for the target.
const char* TitleKey(AchievementType type) {
  using T = AchievementType;
  // Types that differ only in their number share a key, since Title puts the target in: SCORE_100
  // and SCORE_250 both use "ACH_SCORE". Types without a case, such as LOGIN_1ST, get the general
  // heading.
  switch (type) {
    case T::SCORE_100:
    case T::SCORE_250:
    case T::SCORE_500:
    case T::SCORE_1000: return "ACH_SCORE";
    case T::STARS_1: return "ACH_STAR";
    case T::STARS_10: return "ACH_STARS";
    case T::STARS_ALL: return "ACH_STARS_ALL";
    case T::UNLOCK_SONG_5:
    case T::UNLOCK_SONG_10: return "ACH_SONGS";
    case T::UNLOCK_SONG_ALL: return "ACH_SONGS_ALL";
    case T::PERFECT_10: return "ACH_PERFECT";
    case T::UNLOCK_BALL_5:
    case T::UNLOCK_BALL_10: return "ACH_BALLS";
    case T::UNLOCK_BALL_ALL: return "ACH_BALLS_ALL";
    case T::UNLOCK_THEME_2: return "ACH_THEMES";
    case T::UNLOCK_THEME_ALL: return "ACH_THEMES_ALL";
    case T::RETRY_50:
    case T::RETRY_100: return "ACH_RETRY";
    case T::REVIVE_20:
    case T::REVIVE_50: return "ACH_REVIVE";
    default: return "ACHIEVEMENTS";
  }
}

void SetText(engine::Text* t, const std::string& s) {
  if (t) t->text = s;
}

}  // namespace

// The badge count, the rows and the popup hook all filter through this test, so a type left out
// here can't raise a count that has no row to claim it from.
bool AchievementList::Shown(AchievementType type) {
  using T = AchievementType;
  return type != T::LOGIN_1ST && type != T::HIGHEST_SCORE && type != T::FB_SHARE && type != T::TWITTER_SHARE;
}

std::string AchievementList::Title(const AchievementObj& a) {
  std::string s = Localized(TitleKey(a.type));
  const std::string target = std::to_string(a.Target());
  // The search goes on behind the inserted number, so replaced text is not scanned again: with
  // "{0}" at 6 and target 100, the next search starts at 9.
  for (std::size_t at = s.find("{0}"); at != std::string::npos; at = s.find("{0}", at + target.size()))
    s.replace(at, 3, target);
  return s;
}

int AchievementList::WaitingCount() {
  if (!CoreData::instance) return 0;
  int n = 0;
  for (auto& a : CoreData::instance->achievementList) {
    if (!Shown(a.type)) continue;
    a.UpdateStatus(false);
    // UNLOCK means reached but not yet claimed; a claimed one is RECEIVED and no longer counts.
    if (a.GetStatus() == AchievementStatus::UNLOCK) ++n;
  }
  return n;
}

void AchievementItem::Show(const AchievementObj& a) {
  type = a.type;
  const AchievementStatus status = a.GetStatus();
  const int target = a.Target();
  // Progress may run past the target or be negative; 130 of 100 reads "100 / 100" and -1 reads "0
  // / 100".
  const int value = std::min(a.Progress(), target);
  SetText(title, AchievementList::Title(a));
  SetText(progress, std::to_string(value < 0 ? 0 : value) + " / " + std::to_string(target));
  SetText(reward, "+" + std::to_string(a.diamonds));
  // The three marks exclude each other: the tag before the target is reached, the button at
  // UNLOCK, the done mark at RECEIVED.
  if (rewardTag) rewardTag->SetActive(status != AchievementStatus::UNLOCK && status != AchievementStatus::RECEIVED);
  if (claimButton) claimButton->SetActive(status == AchievementStatus::UNLOCK);
  if (doneMark) doneMark->SetActive(status == AchievementStatus::RECEIVED);
}

void AchievementItem::Claim_Click() {
  AchievementObj* a = Find(type);
  if (!a) return;
  SoundManager::PlayGameButton();
  AchievementManager::Receive(*a);
  // With a list present the badge and all rows are redrawn; a row without one redraws just itself.
  if (AchievementList::instance) {
    AchievementList::instance->Refresh();
  } else {
    Show(*a);
  }
}

void AchievementList::Awake() { instance = this; }

void AchievementList::OnDestroy() {
  // The handler captures this, so it must be removed before the component goes, or a language
  // change would call into a destroyed list.
  if (subscribed_ && LocalizationManager::instance) LocalizationManager::instance->remove_OnLanguageChange(languageHandler_);
  subscribed_ = false;
  if (instance == this) instance = nullptr;
}

void AchievementList::OnEnable() {
  // OnEnable can run many times; the flag keeps it to one handler. If no LocalizationManager
  // exists yet, the next enable tries again.
  if (!subscribed_ && LocalizationManager::instance) {
    languageHandler_ = LocalizationManager::instance->add_OnLanguageChange([this] { Refresh(); });
    subscribed_ = true;
  }
  Refresh();
}

void AchievementList::Refresh() {
  // The badge's count evaluates every achievement first, so the rows show the same.
  RefreshBadge(HomeManager::instance ? HomeManager::instance->achievementBadge : nullptr);
  // Comes after the badge update, so the badge stays right even when the rows can't be built.
  if (!CoreData::instance || !container || rowTemplate.empty()) return;
  std::size_t n = 0;
  float y = startY;
  for (auto& a : CoreData::instance->achievementList) {
    if (!Shown(a.type)) continue;
    // Rows are reused by position: the nth shown achievement takes the nth row, and a new one is
    // made only when the existing ones run out.
    if (n == items_.size()) {
      engine::GameObject* row = engine::Resources::Instantiate(rowTemplate, &container->transform());
      auto* item = row ? row->GetComponent<AchievementItem>() : nullptr;
      // A template that can't be created or has no AchievementItem ends the filling; the rows made
      // so far stay, and the height below still fits them.
      if (!item) break;
      items_.push_back(item);
    }
    AchievementItem* item = items_[n++];
    if (auto* rt = item->gameObject()->GetComponent<engine::RectTransform>()) rt->SetAnchoredPosition({0, y});
    item->Show(a);
    y -= SongList::itemHeight;
  }
  // y has moved down from startY by one pitch per row, so its negative is the height used; three
  // rows give 56 + 3 * itemHeight, plus 60 below the last.
  container->sizeDelta.y = -y + 60;
}

void AchievementList::RefreshBadge(engine::Text* badge) {
  // Counted before the null test on purpose of order: Refresh passes null when there is no home
  // screen and still needs the statuses re-evaluated.
  const int n = WaitingCount();
  if (!badge) return;
  badge->text = std::to_string(n);
  if (engine::Transform* p = badge->transform().parent()) p->gameObject()->SetActive(n > 0);
}

AchievementItem* AchievementList::Item(AchievementType type) const {
  for (AchievementItem* i : items_)
    if (i->type == type) return i;
  return nullptr;
}

void AchievementList::Close() {
  if (HomeManager::instance) {
    HomeManager::instance->ShowHome();
  } else {
    gameObject()->SetActive(false);
  }
}

void AchievementPopUp::Awake() {
  instance = this;
}

void AchievementPopUp::OnDestroy() {
  // Clears the pointer only if it is still this popup's, so a newer instance stays registered.
  if (instance == this) instance = nullptr;
}

void AchievementPopUp::Set(const AchievementObj& a) {
  type = a.type;
  SetText(title, AchievementList::Title(a));
  SetText(reward, "+" + std::to_string(a.diamonds));
}

void AchievementPopUp::Claim_Click() {
  // The popup closes even if the entry is not found.
  if (AchievementObj* a = Find(type)) AchievementManager::Receive(*a);
  if (AchievementList::instance) AchievementList::instance->Refresh();
  Close();
}

void InstallAchievementPopup() {
  // One notice at a time: one waiting for its turn counts as showing.
  AchievementManager::popupShowing = [] {
    const auto waiting = engine::ScreenStack::Offers();
    return AchievementPopUp::instance != nullptr ||
           std::find(waiting.begin(), waiting.end(), "AchievementPopUp") != waiting.end();
  };
  AchievementManager::openPopup = [](const AchievementObj& a) {
    if (AchievementPopUp::instance || !AchievementList::Shown(a.type)) return;
    // The achievement is captured by value because the popup may open later, when the caller's
    // reference could be gone. The condition tests again that no such popup is open.
    Util::OfferPopUp(
        engine::OfferPriority::Notice, "AchievementPopUp", [] { return !AchievementPopUp::instance; },
        [a](engine::GameObject* g) {
          if (auto* p = g->GetComponent<AchievementPopUp>()) p->Set(a);
        });
  };
}

/*
 * Compares a progress number for an achievement, read from preference counters, best scores or
 * open counts, with its target and stores the resulting status. CoreData::Awake takes DefaultList
 * as its records, and once the song list has loaded, UpdateAchievement forces an evaluation that
 * turns NONE into LOCK or UNLOCK. After that, CheckAchievements re-evaluates locked entries when
 * something has happened and asks for the popup, and Receive turns UNLOCK into RECEIVED and pays.
 * New progress has to be in the store before CheckAchievements runs, because Progress reads it
 * back from there.
 */
#include "data/AchievementManager.h"

#include <algorithm>
#include <array>

#include "data/Configuration.h"
#include "data/CoreData.h"
#include "data/PrefKeys.h"
#include "data/RemoteCfg.h"
#include "platform/Context.h"
#include "platform/Prefs.h"
#include "records/SongStore.h"

using engine::PlayerPrefs;

// The hooks are static and may hold captures, so one left set could call into objects that no
// longer exist.
static engine::ResetHook reset{"AchievementManager", [] {
  AchievementManager::popupShowing = nullptr;
  AchievementManager::openPopup = nullptr;
}};

namespace {

// Indexed by the enum value, so the order must match AchievementType exactly. The names are also
// part of the status and counter keys: renaming one would make a player's stored status read as
// NONE.
constexpr std::array<const char*, kAchievementTypeCount> kNames = {
    "LOGIN_1ST",      "SCORE_100",      "SCORE_250",       "SCORE_500",      "SCORE_1000",    "HIGHEST_SCORE",
    "STARS_1",        "STARS_10",       "STARS_ALL",       "UNLOCK_SONG_5",  "UNLOCK_SONG_10", "UNLOCK_SONG_ALL",
    "PERFECT_10",     "UNLOCK_BALL_5",  "UNLOCK_BALL_10",  "UNLOCK_BALL_ALL", "UNLOCK_THEME_2", "UNLOCK_THEME_ALL",
    "RETRY_50",       "RETRY_100",      "REVIVE_20",       "REVIVE_50",      "FB_SHARE",      "TWITTER_SHARE",
};

// Imported local songs count here as well as catalogue songs. With no songs, or none played, the
// result is 0.
int BestSingleScore() {
  int best = 0;
  for (const auto& entry : SongStore::songList) best = std::max(best, CoreData::GetBestScore(entry.first));
  for (const auto& entry : SongStore::localSongList) best = std::max(best, CoreData::GetBestScore(entry.first));
  return best;
}

// Leaves local songs out, because the STARS_ALL target is three stars per catalogue song; counting
// imports would let them stand in for missing catalogue stars.
int TotalStars() {
  int stars = 0;
  for (const auto& entry : SongStore::songList) stars += CoreData::GetBestStars(entry.first);
  return stars;
}

// The total behind UNLOCK_BALL_ALL. It is 0 without a CoreData instance or when no ball looks were
// loaded, which UpdateStatus treats as not reachable.
int BallCount() {
  if (CoreData::instance && !CoreData::instance->ballGradient.empty())
    return static_cast<int>(CoreData::instance->ballGradient.size());
  return 0;
}

}  // namespace

const char* ToString(AchievementType type) {
  int i = static_cast<int>(type);
  return i >= 0 && i < kAchievementTypeCount ? kNames[i] : "";
}

std::optional<AchievementType> AchievementTypeFromName(std::string_view name) {
  for (int i = 0; i < kAchievementTypeCount; ++i)
    if (name == kNames[i]) return static_cast<AchievementType>(i);
  return std::nullopt;
}

std::string AchievementObj::StatusKey() const { return std::string(prefkeys::AchievementStatusPrefix) + ToString(type); }

AchievementStatus AchievementObj::GetStatus() const {
  int v = PlayerPrefs::GetInt(StatusKey(), static_cast<int>(AchievementStatus::NONE));
  // A stored number outside the enum's range 0 to 3 reads as not evaluated, so the next forced
  // evaluation replaces it.
  if (v < 0 || v > 3) return AchievementStatus::NONE;
  return static_cast<AchievementStatus>(v);
}

// Writes to the store and not to the record, which is why it can be const and why copies of a
// record share one status.
void AchievementObj::SetStatus(AchievementStatus status) const {
  PlayerPrefs::SetInt(StatusKey(), static_cast<int>(status));
}

int AchievementObj::Progress() const {
  using T = AchievementType;
  switch (type) {
    case T::LOGIN_1ST: return PlayerPrefs::GetInt(prefkeys::Bonus_Login, 0);
    case T::SCORE_100:
    case T::SCORE_250:
    case T::SCORE_500:
    case T::SCORE_1000: return BestSingleScore();
    case T::HIGHEST_SCORE: return PlayerPrefs::GetInt(prefkeys::IsTop1, 0);
    case T::STARS_1:
    case T::STARS_10:
    case T::STARS_ALL: return TotalStars();
    case T::UNLOCK_SONG_5:
    case T::UNLOCK_SONG_10:
    case T::UNLOCK_SONG_ALL: return CoreData::SongUnlockCount();
    case T::PERFECT_10: return PlayerPrefs::GetInt(prefkeys::PerfectCount, 0);
    case T::UNLOCK_BALL_5:
    case T::UNLOCK_BALL_10:
    case T::UNLOCK_BALL_ALL: return CoreData::OpenBallCount();
    case T::UNLOCK_THEME_2:
    case T::UNLOCK_THEME_ALL: return CoreData::OpenThemeCount();
    case T::RETRY_50:
    case T::RETRY_100: return PlayerPrefs::GetInt(prefkeys::Retry, 0);
    case T::REVIVE_20:
    case T::REVIVE_50: return PlayerPrefs::GetInt(prefkeys::Revive, 0);
    // The two share types have no other progress key, so they read the counter that AddProgress
    // raises.
    case T::FB_SHARE:
    case T::TWITTER_SHARE: return PlayerPrefs::GetInt(AchievementManager::CounterKey(type), 0);
  }
  return 0;
}

// A positive targetValue wins. Otherwise the total is taken at call time, so it follows the
// catalogue: 40 songs give 120 for STARS_ALL and 40 for UNLOCK_SONG_ALL.
int AchievementObj::Target() const {
  if (targetValue > 0) return targetValue;
  switch (type) {
    case AchievementType::STARS_ALL: return 3 * static_cast<int>(SongStore::songList.size());
    case AchievementType::UNLOCK_SONG_ALL: return static_cast<int>(SongStore::songList.size());
    case AchievementType::UNLOCK_BALL_ALL: return BallCount();
    case AchievementType::UNLOCK_THEME_ALL: return Configuration::TotalThemes();
    default: return targetValue;
  }
}

// For SCORE_250 in LOCK with a best score of 260, the status becomes UNLOCK and the result is
// true; a second unforced call stops at the UNLOCK check and returns false, so an unlock is
// reported once. A forced call can also move UNLOCK back to LOCK, for example when new songs raise
// the target of an _ALL type.
bool AchievementObj::UpdateStatus(bool forceChange) {
  AchievementStatus now = GetStatus();
  if (now == AchievementStatus::RECEIVED) return false;
  if (!forceChange && now == AchievementStatus::UNLOCK) return false;
  // A target of nothing (no songs or balls known yet) is never reached.
  const int target = Target();
  // Without the target > 0 test, an unknown ball total would count as reached, since OpenBallCount
  // is at least 1.
  const bool reached = target > 0 && Progress() >= target;
  AchievementStatus next = reached ? AchievementStatus::UNLOCK : AchievementStatus::LOCK;
  if (next != now) SetStatus(next);
  return next == AchievementStatus::UNLOCK && now != AchievementStatus::UNLOCK;
}

// Rewards are read from the tuning table at this call, so a tuning value that changes later does
// not reach records already built. A last field of 0 makes Target count the total.
std::vector<AchievementObj> AchievementManager::DefaultList() {
  using T = AchievementType;
  using K = RemoteCfg::Key;
  auto reward = [](K k) { return RemoteCfg::GetInt(k); };
  // Theme achievements have no tuning key of their own; their rewards are authored here.
  return {
      {T::LOGIN_1ST, "achie_login", reward(K::Diamond_LOGIN_1ST), 1},
      {T::SCORE_100, "achie_score", reward(K::Diamond_SCORE_100), 100},
      {T::SCORE_250, "achie_score", reward(K::Diamond_SCORE_250), 250},
      {T::SCORE_500, "achie_score", reward(K::Diamond_SCORE_500), 500},
      {T::SCORE_1000, "achie_score", reward(K::Diamond_SCORE_1000), 1000},
      {T::HIGHEST_SCORE, "achie_top", reward(K::Diamond_HIGHEST_SCORE), 1},
      {T::STARS_1, "achie_star", reward(K::Diamond_STARS_1), 1},
      {T::STARS_10, "achie_star", reward(K::Diamond_STARS_10), 10},
      {T::STARS_ALL, "achie_star", reward(K::Diamond_STARS_ALL), 0},
      {T::UNLOCK_SONG_5, "achie_song", reward(K::Diamond_UNLOCK_SONG_5), 5},
      {T::UNLOCK_SONG_10, "achie_song", reward(K::Diamond_UNLOCK_SONG_10), 10},
      {T::UNLOCK_SONG_ALL, "achie_song", reward(K::Diamond_UNLOCK_SONG_ALL), 0},
      {T::PERFECT_10, "achie_perfect", reward(K::Diamond_PERFECT_10), 10},
      {T::UNLOCK_BALL_5, "achie_ball", reward(K::Diamond_UNLOCK_BALL_5), 5},
      {T::UNLOCK_BALL_10, "achie_ball", reward(K::Diamond_UNLOCK_BALL_10), 10},
      {T::UNLOCK_BALL_ALL, "achie_ball", reward(K::Diamond_UNLOCK_BALL_ALL), 0},
      {T::UNLOCK_THEME_2, "achie_theme", 20, 2},
      {T::UNLOCK_THEME_ALL, "achie_theme", 50, 0},
      {T::RETRY_50, "achie_retry", reward(K::Diamond_RETRY_50), 50},
      {T::RETRY_100, "achie_retry", reward(K::Diamond_RETRY_100), 100},
      {T::REVIVE_20, "achie_revive", reward(K::Diamond_REVIVE_20), 20},
      {T::REVIVE_50, "achie_revive", reward(K::Diamond_REVIVE_50), 50},
      {T::FB_SHARE, "achie_share", reward(K::Diamond_FB_SHARE), 1},
      {T::TWITTER_SHARE, "achie_share", reward(K::Diamond_TWITTER_SHARE), 1},
  };
}

// Types listed here still unlock and are returned by CheckAchievements, but open no popup. Theme
// types are not among them.
bool AchievementManager::IsUnlockType(AchievementType t) {
  using T = AchievementType;
  return t == T::UNLOCK_SONG_5 || t == T::UNLOCK_SONG_10 || t == T::UNLOCK_SONG_ALL || t == T::UNLOCK_BALL_5 ||
         t == T::UNLOCK_BALL_10 || t == T::UNLOCK_BALL_ALL;
}

std::vector<AchievementType> AchievementManager::CheckAchievements(const std::vector<AchievementType>& types) {
  std::vector<AchievementType> unlocked;
  if (!CoreData::instance) return unlocked;
  auto& list = CoreData::instance->achievementList;
  // Backward order gives the popup to the type listed last. If UNLOCK_THEME_2 and UNLOCK_THEME_ALL
  // are both reached in one call, UNLOCK_THEME_ALL is offered first, and the other opens a popup
  // only if none is showing by then.
  for (auto t = types.rbegin(); t != types.rend(); ++t) {
    for (auto& a : list) {
      if (a.type != *t) continue;
      // Only an evaluated, locked one: a NONE status waits for the full evaluation that
      // follows the catalogue load.
      if (a.GetStatus() != AchievementStatus::LOCK) continue;
      if (!a.UpdateStatus(false)) continue;
      unlocked.push_back(a.type);
      // The status is already stored as UNLOCK when the hook runs. The hook gets a reference into
      // the list being walked, so it must not add or remove records.
      if (!IsUnlockType(a.type) && openPopup && !(popupShowing && popupShowing())) openPopup(a);
    }
  }
  return unlocked;
}

bool AchievementManager::Receive(AchievementObj& achievement) {
  if (achievement.GetStatus() != AchievementStatus::UNLOCK) return false;
  // The status is stored before paying, so a second Receive, even one made from inside the diamond
  // update, returns false and pays nothing.
  achievement.SetStatus(AchievementStatus::RECEIVED);
  CoreData::UpdateDiamond(achievement.diamonds, Income_Type::ACHIEVEMENT);
  return true;
}

std::string AchievementManager::CounterKey(AchievementType type) {
  return std::string(prefkeys::AchievementCounterPrefix) + ToString(type);
}

// Changes the counter without evaluating anything; a CheckAchievements call with the type is
// needed for the status to follow. Progress reads this counter for the share types alone.
void AchievementManager::AddProgress(AchievementType type, int amount) {
  const std::string key = CounterKey(type);
  PlayerPrefs::SetInt(key, PlayerPrefs::GetInt(key, 0) + amount);
}

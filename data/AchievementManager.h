// Achievements: records with a target and a diamond reward, their evaluation against
// the progress keys, and the re-check of a list of types that other parts run after an
// unlock or a run.
//
// Status lives in the preference store under "achie_" + type name: NONE (never
// evaluated), LOCK (target not reached), UNLOCK (reached, reward waiting), RECEIVED
// (reward taken; final). The records themselves are CoreData::achievementList.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class AchievementType : std::int32_t {
  LOGIN_1ST,
  SCORE_100,
  SCORE_250,
  SCORE_500,
  SCORE_1000,
  HIGHEST_SCORE,
  STARS_1,
  STARS_10,
  STARS_ALL,
  UNLOCK_SONG_5,
  UNLOCK_SONG_10,
  UNLOCK_SONG_ALL,
  PERFECT_10,
  UNLOCK_BALL_5,
  UNLOCK_BALL_10,
  UNLOCK_BALL_ALL,
  UNLOCK_THEME_2,
  UNLOCK_THEME_ALL,
  RETRY_50,
  RETRY_100,
  REVIVE_20,
  REVIVE_50,
  FB_SHARE,
  TWITTER_SHARE,
};
constexpr int kAchievementTypeCount = 24;

enum class AchievementStatus : std::int32_t { NONE = 0, UNLOCK = 1, RECEIVED = 2, LOCK = 3 };

const char* ToString(AchievementType type);
std::optional<AchievementType> AchievementTypeFromName(std::string_view name);

struct AchievementObj {
  AchievementType type = AchievementType::LOGIN_1ST;
  std::string icon;         // sprite name of the achievements tab
  int diamonds = 0;         // the reward
  // The value to reach. For the _ALL types 0 means "everything there is" (all catalogue
  // songs, three stars on each, every ball, every theme), counted at evaluation.
  int targetValue = 0;

  // "achie_" + type name.
  std::string StatusKey() const;
  AchievementStatus GetStatus() const;
  void SetStatus(AchievementStatus status) const;
  // The player's current value for this achievement, read from the progress keys.
  int Progress() const;
  // The value to reach now (targetValue, or the counted total of an _ALL type).
  int Target() const;
  // Re-evaluates the status. A RECEIVED achievement never changes. Without `forceChange`
  // only a NONE or LOCK status is evaluated (an UNLOCK stays); with it the status is set
  // from the progress whatever it was. Returns true when the status became UNLOCK.
  bool UpdateStatus(bool forceChange);
};

class AchievementManager {
 public:
  // The game's achievements: every type once, rewards from the Diamond_* tuning keys.
  static std::vector<AchievementObj> DefaultList();

  // Re-checks the achievements of `types` in CoreData::achievementList, walking the types
  // from the last to the first; each one still in state LOCK is re-evaluated (a NONE one,
  // never evaluated, is left to UpdateAchievement). One
  // that becomes unlockable and is not a song-unlock or ball-unlock type asks for the
  // "AchievementPopUp" popup when none is showing. Returns the types that became
  // unlockable, in the order they were checked.
  static std::vector<AchievementType> CheckAchievements(const std::vector<AchievementType>& types);

  // Takes the reward of an UNLOCK achievement: RECEIVED, and its diamonds through the
  // top bar (Income_Type::ACHIEVEMENT). False when it was not UNLOCK.
  static bool Receive(AchievementObj& achievement);

  // Adds to the counter of an achievement that no other progress key counts (the shares):
  // "achie_count_" + type name.
  static void AddProgress(AchievementType type, int amount = 1);
  static std::string CounterKey(AchievementType type);

  // The popup framework connects these: whether an "AchievementPopUp" is showing, and
  // opening one for an achievement. Unset, no popup is asked for.
  static inline std::function<bool()> popupShowing;
  static inline std::function<void(const AchievementObj&)> openPopup;

  static bool IsUnlockType(AchievementType t);
};

// The player's progress: diamonds, best score and stars per song, song unlock states,
// balls, themes and the theme behind each song, the unlocked-song count and the current
// song. Everything is kept in the preference store; CoreData caches the diamond balance
// and the shuffled theme order.
//
// Catalogue access goes through SongStore (records/SongStore.h): the song
// records CoreData hands out (GetCurrentSong, GetRandomSong) are the catalogue's own.
// A persistent singleton: the first instance survives scene loads, later copies destroy
// themselves.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "data/AchievementManager.h"
#include "platform/Event.h"
#include "platform/Object.h"
#include "platform/render/Gradient.h"
#include "records/Item.h"

// Why the diamond balance changes (bookkeeping only; no arithmetic depends on it).
enum class Income_Type : std::int32_t {
  PLAY = 1,
  VIDEO = 2,
  VIDEO_X2 = 3,
  ACHIEVEMENT = 4,
  SHARE = 5,
  SHARING = 6,
  DAILY_GIFT = 7,
  NONE = 8,
  HOURLY_GIFT = 9,
  COLLECT_DIAMOND = 10,
  COLLECT_STARS = 11,
  LUCKY_SPIN = 12,
};

class CoreData : public engine::Component {
 public:
  static inline CoreData* instance = nullptr;

  // One trail gradient per ball id; the length is the number of balls. Filled from the
  // ball looks ("BallMaterials/balls.json") when the scene leaves it empty.
  std::vector<engine::Gradient> ballGradient;
  // Mirror of "diamonds".
  int diamonds = 0;
  // Every achievement; filled with AchievementManager::DefaultList() when the scene
  // leaves it empty.
  std::vector<AchievementObj> achievementList;
  // Cached theme order; none until first needed.
  std::optional<std::vector<int>> themeArray;

  // A change of the balance that the player sees: the top bar animates it and then calls
  // IncreaseDiamonds. The top bar registers `updateDiamond`; until then (tests, tools)
  // the change goes straight to IncreaseDiamonds.
  static inline std::function<void(int change, Income_Type reason)> updateDiamond;
  static void UpdateDiamond(int change, Income_Type reason);

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

  // --- diamonds ---
  int GetDiamonds() const { return diamonds; }
  void IncreaseDiamonds(int change);
  void SetDiamonds(int amount);

  // --- per-song values ---
  static int GetBestScore(const std::string& id);
  static int GetBestStars(const std::string& id);
  static void SetBestStars(int stars, const std::string& id);
  // Keeps the best score of `songid` and, for catalogue songs, "bestscoreTotal" = the sum
  // of the best scores of every catalogue song (recomputed from the per-song keys).
  static void SetBestScore(int score, const std::string& songid);
  static int GetSongVersion(const std::string& id);
  static void SetSongVersion(const std::string& id, int version);
  // The stored state under the bare id (`def` when absent or empty) as a SONGTYPE. A text
  // that names no type falls back to `def`, and to HIDE when `def` names none either (so
  // that corrupt data never shows a song as playable or for sale).
  static SONGTYPE GetSongType(const std::string& id, const std::string& def);

  // --- current and random song (records shared with the catalogue; null = none) ---
  ItemPtr GetCurrentSong() const;
  static void SetCurrentSong(const std::string& id);
  // The n-th locked catalogue song, n drawn from 2 to 5; null when there are fewer.
  ItemPtr GetRandomSong() const;

  // --- balls ---
  static bool IsOpenBall(int id);
  static void SetOpenBall(int id, int price, bool achievement);
  static int GetSelectedBall();
  static void SetSelectedBall(int id);

  // --- themes ---
  static bool IsOpenTheme(int id);
  static void SetOpenTheme(int id, bool achievement);
  // The theme shown behind a song (needs the instance for the theme order; 0 without).
  static int GetSelectedTheme(const std::string& songID);
  void SetSelectedThemeBySong(const std::string& songID, bool isLocal);
  void SetSelectedTheme(int id);
  // The shuffled theme order, stable from call to call (also while the Christmas event
  // leaves theme 4 out).
  std::vector<int> GetThemeArray();
  void ClearThemeArray() { themeArray.reset(); }

  // --- songs ---
  void SetOpenSong(const std::string& id, int price, bool achievement);
  static int SongUnlockCount();

  // --- achievements ---
  static bool CheckNewChallenge();
  void UpdateAchievement();

  // The trail gradients of the ball looks resource (a JSON array, one entry per ball id,
  // each with "trail": [{"t", "color": [r, g, b, a]}, ...]); empty, with a log line,
  // when it is missing or malformed.
  static std::vector<engine::Gradient> LoadBallGradients();

  // The number of open balls and themes (0 always counts), for the achievements.
  static int OpenBallCount();
  static int OpenThemeCount();

 private:
  void Subscribe();
  engine::Event<>::Id songListHandler_ = 0;
  bool subscribed_ = false;
};

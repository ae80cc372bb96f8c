/*
 * Holds the player's progress: diamonds, best scores, and which songs, balls and themes are open
 * or selected. Nearly all of it is read from and written to the preference store at each call,
 * while the diamond balance, theme order, ball looks and achievement records are also kept in the
 * instance. The opening methods share one path: charge if asked, store the new state, run
 * CheckAchievements on the related types, then select or assign a theme. The state is stored
 * before the check because achievement progress is computed from it. When the song list loads, the
 * subscribed handler re-evaluates the achievements.
 */
#include "data/CoreData.h"

#include <algorithm>
#include <charconv>

#include "data/Configuration.h"
#include "data/PrefKeys.h"
#include "data/RemoteCfg.h"
#include "platform/Context.h"
#include "platform/Engine.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/Prefs.h"
#include "platform/Random.h"
#include "records/SongStore.h"
#include "platform/Singleton.h"
#include "platform/Text.h"

using engine::PlayerPrefs;

static engine::ResetHook reset{"CoreData", [] {
  CoreData::instance = nullptr;
  CoreData::updateDiamond = nullptr;
}};

namespace {

// Commas on both sides keep ids apart in a substring search: looking for ",1," does not match
// inside ",12,".
std::string Group(int id) { return "," + std::to_string(id) + ","; }

// For example, ",3,,12," has four commas and so two ids.
int CountGroups(const std::string& set) {
  // Each id is stored as ",id,", so two commas per entry.
  return static_cast<int>(std::count(set.begin(), set.end(), ',') / 2);
}

// "3,0,5" -> {3, 0, 5}; nothing when a piece is not a decimal int.
std::optional<std::vector<int>> ParseOrder(const std::string& text) {
  std::vector<int> out;
  std::size_t pos = 0;
  while (true) {
    std::size_t comma = text.find(',', pos);
    std::string_view piece(text.data() + pos, (comma == std::string::npos ? text.size() : comma) - pos);
    auto v = engine::text::ParseIntExact(piece);
    if (!v) return std::nullopt;
    out.push_back(*v);
    // The text after the last comma is still a piece, so the end test comes after parsing it.
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
  return out;
}

// Writes the form that ParseOrder reads back, with single commas between ids and none at the ends.
std::string JoinOrder(const std::vector<int>& order) {
  std::string s;
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (i) s += ',';
    s += std::to_string(order[i]);
  }
  return s;
}

}  // namespace

// Exactly one of three routes applies the change. A set hook takes it over completely, and neither
// the balance nor the store is touched here; next comes the instance, then the bare store. The
// reason reaches only the hook.
void CoreData::UpdateDiamond(int change, Income_Type reason) {
  if (updateDiamond) {
    updateDiamond(change, reason);
    return;
  }
  if (instance) {
    instance->IncreaseDiamonds(change);
    return;
  }
  PlayerPrefs::SetInt(prefkeys::Diamonds, PlayerPrefs::GetInt(prefkeys::Diamonds, 0) + change);
}

void CoreData::Awake() {
  if (!engine::KeepSingleton(instance, this)) return;
  // Drops the cached order, so the next GetThemeArray starts from the stored one.
  themeArray.reset();
  // Looks and records that are already filled in are kept; only empty lists are loaded.
  if (ballGradient.empty()) ballGradient = LoadBallGradients();
  if (achievementList.empty()) achievementList = AchievementManager::DefaultList();
  diamonds = PlayerPrefs::GetInt(prefkeys::Diamonds, 0);
  // Subscribed at creation rather than first activation: start-up may finish loading the
  // catalogue before the first frame, and that event must not be missed.
  Subscribe();
}

// Called from both Awake and Start; the flag keeps the handler from being added twice.
void CoreData::Subscribe() {
  if (subscribed_) return;
  songListHandler_ = SongStore::onSongListLoaded.Add([this] { UpdateAchievement(); });
  subscribed_ = true;
}

std::vector<engine::Gradient> CoreData::LoadBallGradients() {
  std::vector<engine::Gradient> out;
  std::optional<std::string> text = engine::Resources::LoadText("BallMaterials/balls.json");
  if (!text) {
    engine::LogWarning("progress: no ball looks resource; no balls are known");
    return out;
  }
  try {
    engine::Json balls = engine::Json::parse(*text);
    for (const auto& ball : balls) {
      engine::Gradient g;
      std::vector<engine::GradientColorKey> colors;
      std::vector<engine::GradientAlphaKey> alphas;
      for (const auto& key : ball.at("trail")) {
        const auto& c = key.at("color");
        float t = key.at("t").get<float>();
        colors.push_back({engine::Color(c.at(0).get<float>(), c.at(1).get<float>(), c.at(2).get<float>()), t});
        // A color with three parts gets full opacity.
        alphas.push_back({c.size() > 3 ? c.at(3).get<float>() : 1.0f, t});
      }
      // A ball without trail keys still gets an entry with an unset gradient, so the balls after
      // it keep their positions and the total stays right.
      if (!colors.empty()) g.SetKeys(std::move(colors), std::move(alphas));
      out.push_back(std::move(g));
    }
  } catch (const std::exception& e) {
    engine::LogWarning(std::string("progress: the ball looks do not read: ") + e.what());
    // A partly read list is dropped, since its length is the target of UNLOCK_BALL_ALL: stopping
    // after 7 of 20 balls would make 7 open balls enough.
    out.clear();
  }
  return out;
}

void CoreData::Start() {
  if (instance != this) return;
  // Read again because the store may have been written since Awake.
  diamonds = PlayerPrefs::GetInt(prefkeys::Diamonds, 0);
  Subscribe();
}

void CoreData::OnDestroy() {
  // The handler captured this object, so it has to be removed before the object goes away.
  if (subscribed_) SongStore::onSongListLoaded.Remove(songListHandler_);
  subscribed_ = false;
  engine::ReleaseSingleton(instance, this);
}

// A negative change spends: a balance of 100 with -30 leaves 70 in both the field and the store.
void CoreData::IncreaseDiamonds(int change) {
  diamonds += change;
  PlayerPrefs::SetInt(prefkeys::Diamonds, diamonds);
}

void CoreData::SetDiamonds(int amount) {
  diamonds = amount;
  PlayerPrefs::SetInt(prefkeys::Diamonds, diamonds);
}

int CoreData::GetBestScore(const std::string& id) { return PlayerPrefs::GetInt(prefkeys::BestScore + id, 0); }
int CoreData::GetBestStars(const std::string& id) { return PlayerPrefs::GetInt(prefkeys::BestStars + id, 0); }
void CoreData::SetBestStars(int stars, const std::string& id) { PlayerPrefs::SetInt(prefkeys::BestStars + id, stars); }

void CoreData::SetBestScore(int score, const std::string& songid) {
  int old = GetBestScore(songid);
  // An equal score passes, which rewrites the same value but also recomputes the total.
  if (old > score) return;
  if (!SongStore::IsLocalSong(songid)) {
    // Recomputed from the per-song keys every time; the stored total is never trusted.
    long long sum = 0;
    const std::string prefix = prefkeys::BestScore;
    std::string key = prefix;
    for (const auto& entry : SongStore::songList) {
      // Cuts the key back to the prefix, so one string serves the whole loop.
      key.resize(prefix.size());
      key += entry.first;
      sum += PlayerPrefs::GetInt(key, 0);
    }
    // The song's own key still holds the old score, so the old one is taken out and the new one
    // put in. With scores 100 and 50 and a new 80 for the second song, this is 150 + 80 - 50 =
    // 180. Storing the new score before the loop would count it twice.
    PlayerPrefs::SetInt(prefkeys::BestScoreTotal, static_cast<int>(sum + score - old));
  }
  PlayerPrefs::SetInt(prefkeys::BestScore + songid, score);
}

int CoreData::GetSongVersion(const std::string& id) { return PlayerPrefs::GetInt(prefkeys::SongVersion + id, 0); }
void CoreData::SetSongVersion(const std::string& id, int version) { PlayerPrefs::SetInt(prefkeys::SongVersion + id, version); }

// The player's state for a song is stored under the bare song id. A missing or empty state reads
// as the given default; a text that names no type is logged and also falls back to the default,
// and to HIDE if that names none either.
SONGTYPE CoreData::GetSongType(const std::string& id, const std::string& def) {
  std::string stored = PlayerPrefs::GetString(id, def);
  if (stored.empty()) stored = def;
  if (auto t = SongTypeFromName(stored)) return *t;
  engine::LogOnce("songtype:" + id, "progress: the state '" + stored + "' of '" + id + "' names no song type");
  if (auto t = SongTypeFromName(def)) return *t;
  return SONGTYPE::HIDE;
}

// Tries the stored id among local songs, then in the catalogue, then takes the first song the
// catalogue itself marks as OPEN, then the first local song. The result is null when none of these
// exists, so callers must check it.
ItemPtr CoreData::GetCurrentSong() const {
  std::string id = PlayerPrefs::GetString(prefkeys::CurrentSong, "");
  if (auto local = SongStore::localSongList.Find(id)) return local;
  if (auto song = SongStore::songList.Find(id)) return song;
  for (const auto& [path, item] : SongStore::songList)
    if (item->type == "OPEN") return item;
  if (!SongStore::localSongList.empty()) return SongStore::localSongList.at(0).second;
  return nullptr;
}

void CoreData::SetCurrentSong(const std::string& id) { PlayerPrefs::SetString(prefkeys::CurrentSong, id); }

// The upper bound is exclusive, so n is 2 to 5, and the n-th locked song in catalogue order is
// returned. The first locked song is never picked, and the result is null when fewer than n are
// locked: with n = 4 and three locked songs there is none.
ItemPtr CoreData::GetRandomSong() const {
  int n = engine::Random::Range(2, 6);
  int count = 0;
  for (const auto& [path, item] : SongStore::songList)
    if (GetSongType(path, item->type) == SONGTYPE::LOCK && ++count == n) return item;
  return nullptr;
}

bool CoreData::IsOpenBall(int id) {
  // Ball 0 is open without being stored.
  return id == 0 || PlayerPrefs::GetString(prefkeys::Balls, "").find(Group(id)) != std::string::npos;
}

void CoreData::SetOpenBall(int id, int price, bool achievement) {
  // An open ball is neither charged nor stored again, and it is not selected either.
  if (IsOpenBall(id)) return;
  // The configured price, not the caller's: `price` only says whether to charge.
  if (price >= 1) UpdateDiamond(-RemoteCfg::GetInt(RemoteCfg::Key::Price_Ball), Income_Type::NONE);
  // Must come before the check, which counts the stored ids: the fourth stored id makes
  // OpenBallCount 5 and reaches UNLOCK_BALL_5.
  PlayerPrefs::SetString(prefkeys::Balls, PlayerPrefs::GetString(prefkeys::Balls, "") + Group(id));
  if (achievement)
    AchievementManager::CheckAchievements(
        {AchievementType::UNLOCK_BALL_5, AchievementType::UNLOCK_BALL_10, AchievementType::UNLOCK_BALL_ALL});
  SetSelectedBall(id);
}

int CoreData::GetSelectedBall() { return PlayerPrefs::GetInt(prefkeys::SelectedBall, 0); }

void CoreData::SetSelectedBall(int id) {
  if (PlayerPrefs::GetInt(prefkeys::SelectedBall, 0) != id)
    PlayerPrefs::SetInt(prefkeys::SelectedBall, id);
}

bool CoreData::IsOpenTheme(int id) {
  return id == 0 || PlayerPrefs::GetString(prefkeys::Themes, "").find(Group(id)) != std::string::npos;
}

// Unlike SetOpenBall, this runs the achievement check even when the theme was open already, and it
// neither charges nor selects.
void CoreData::SetOpenTheme(int id, bool achievement) {
  if (!IsOpenTheme(id)) PlayerPrefs::SetString(prefkeys::Themes, PlayerPrefs::GetString(prefkeys::Themes, "") + Group(id));
  if (achievement)
    AchievementManager::CheckAchievements({AchievementType::UNLOCK_THEME_2, AchievementType::UNLOCK_THEME_ALL});
}

// The 1 is ball 0, which the stored set does not contain because SetOpenBall returns early for it;
// theme 0 is handled the same way.
int CoreData::OpenBallCount() { return 1 + CountGroups(PlayerPrefs::GetString(prefkeys::Balls, "")); }
int CoreData::OpenThemeCount() { return 1 + CountGroups(PlayerPrefs::GetString(prefkeys::Themes, "")); }

// Uses the cached order first, then the stored one, and otherwise shuffles a new one and saves it.
// A cached order whose length no longer fits the number of themes goes straight to a new shuffle.
std::vector<int> CoreData::GetThemeArray() {
  const int total = Configuration::TotalThemes();
  const bool noel = RemoteCfg::GetBool(RemoteCfg::Key::Enable_NoelEvent);
  if (themeArray) {
    const int n = static_cast<int>(themeArray->size());
    // While the Christmas event leaves theme 4 out, an order one short is the right
    // length: accepting it keeps the order (and the per-song pairs) stable.
    if (n == total || (noel && n == total - 1)) return *themeArray;
  } else {
    std::string stored = PlayerPrefs::GetString(prefkeys::ThemeArray, "");
    if (!stored.empty()) {
      if (auto order = ParseOrder(stored)) {
        themeArray = std::move(*order);
        return *themeArray;
      }
      engine::LogWarning("progress: the stored theme order '" + stored + "' does not parse; a new one is made");
    }
  }
  std::vector<int> order;
  // With 8 themes and the event on, this gives 0, 1, 2, 3, 5, 6, 7.
  for (int i = 0; i < total; ++i)
    if (!(noel && i == 4)) order.push_back(i);
  const int len = static_cast<int>(order.size());
  // Each position swaps with itself or a later one, so every id stays in the order exactly once.
  for (int i = 0; i < len; ++i) std::swap(order[i], order[engine::Random::Range(i, len)]);
  PlayerPrefs::SetString(prefkeys::ThemeArray, JoinOrder(order));
  themeArray = order;
  return order;
}

// The first rule that applies wins: a forced theme, the catalogue's own theme, the event song
// list, then the theme stored for this song. Without an instance there is no order to draw from,
// and the result is 0.
int CoreData::GetSelectedTheme(const std::string& songID) {
  if (int forced = Configuration::ForceTheme(); forced >= 0) return forced;
  if (!SongStore::IsLocalSong(songID))
    if (auto song = SongStore::songList.Find(songID); song && song->theme >= 0) return song->theme;
  if (RemoteCfg::GetString(RemoteCfg::Key::Noel_Songs).find(songID) != std::string::npos) return 8;
  if (!instance) return 0;
  std::vector<int> order = instance->GetThemeArray();
  if (order.empty()) return 0;
  const std::string key = songID + prefkeys::SelectedTheme;
  // The first request draws a theme and stores it, so the song keeps the same one afterwards.
  if (!PlayerPrefs::HasKey(key)) {
    int theme = order[engine::Random::Range(0, static_cast<int>(order.size()))];
    PlayerPrefs::SetInt(key, theme);
    return theme;
  }
  int theme = PlayerPrefs::GetInt(key, PlayerPrefs::GetInt(prefkeys::SelectedTheme, 0));
  if (std::find(order.begin(), order.end(), theme) != order.end()) return theme;
  // The stored theme is not in the current order, for example 4 while the event leaves it out. The
  // stored value stays as it is, so it applies again once the order contains it.
  return order[0];
}

void CoreData::SetSelectedThemeBySong(const std::string& songID, bool isLocal) {
  const int n = SongUnlockCount();
  std::vector<int> order = GetThemeArray();
  const int L = static_cast<int>(order.size());
  if (L == 0) return;
  int index;
  // Up to two songs per theme, the themes are handed out in order; beyond that they are random.
  // With 8 themes, 1 or 2 unlocked songs give index 0, 3 or 4 give 1, and 16 gives 7; from 17 on
  // the index is drawn.
  if (n > 2 * L) {
    index = engine::Random::Range(0, L);
  } else {
    index = ((n - 1) % (2 * L)) / 2;  // truncated toward zero: n = 0 gives 0
    // A local song draws from the themes handed out so far, up to and including the current index.
    if (isLocal) index = engine::Random::Range(0, index + 1);
  }
  PlayerPrefs::SetInt(songID + prefkeys::SelectedTheme, order[index]);
}

void CoreData::SetSelectedTheme(int id) { PlayerPrefs::SetInt(prefkeys::SelectedTheme, id); }

void CoreData::SetOpenSong(const std::string& id, int price, bool achievement) {
  // Stops a second opening from charging or counting the song again.
  if (PlayerPrefs::GetString(id, "") == "OPEN") return;
  if (price >= 1) UpdateDiamond(-price, Income_Type::NONE);
  PlayerPrefs::SetString(id, "OPEN");
  PlayerPrefs::SetInt(prefkeys::SongUnlockCount, SongUnlockCount() + 1);
  if (achievement)
    AchievementManager::CheckAchievements(
        {AchievementType::UNLOCK_SONG_5, AchievementType::UNLOCK_SONG_10, AchievementType::UNLOCK_SONG_ALL});
  // Runs after the count is raised, since the theme index depends on it: with 8 themes, opening a
  // fifth song gives (5 - 1) / 2 = index 2.
  SetSelectedThemeBySong(id, false);
}

int CoreData::SongUnlockCount() {
  int stored = PlayerPrefs::GetInt(prefkeys::SongUnlockCount, 0);
  // 0 also stands for not counted yet, so a count taken while the catalogue is still empty does
  // not stick and is made again at the next call.
  if (stored != 0) return stored;
  int count = 0;
  for (const auto& [path, item] : SongStore::songList)
    if (GetSongType(path, item->type) == SONGTYPE::OPEN) ++count;
  PlayerPrefs::SetInt(prefkeys::SongUnlockCount, count);
  return count;
}

// The tuned number has to equal the target of one of the two song records. With the default list,
// 5 or 10 picks a record, and it counts as passed whether or not the reward was taken; another
// number gives false.
bool CoreData::CheckNewChallenge() {
  if (!instance) return false;
  const int target = RemoteCfg::GetInt(RemoteCfg::Key::Unlock_NewChallenge);
  for (const auto& a : instance->achievementList) {
    if ((a.type == AchievementType::UNLOCK_SONG_5 || a.type == AchievementType::UNLOCK_SONG_10) &&
        a.targetValue == target) {
      AchievementStatus s = a.GetStatus();
      return s == AchievementStatus::UNLOCK || s == AchievementStatus::RECEIVED;
    }
  }
  return false;
}

void CoreData::UpdateAchievement() {
  // Forced, so entries in NONE get their first status and waiting UNLOCK ones are measured again
  // against the loaded catalogue. The results are ignored, so no popup opens from here.
  for (auto& a : achievementList) a.UpdateStatus(true);
}

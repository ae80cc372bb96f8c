/*
 * Keeps the game's tuning values: a compile-time table gives each key its name, kind and default,
 * and the running table starts from those defaults and is overlaid with stored preferences, then
 * on request with a config file and --set options. Incoming values meet the same kind, range and
 * list checks before they replace an entry, and a refused one leaves the entry as it was. The
 * static getters read the running table by key. Initialising resets the table to the defaults, so
 * command-line values have to be merged after it and before the load ends. Ending the load saves
 * the table and hands the chosen song list to a registered callback, once until `loaded` is
 * cleared.
 */
#include "data/RemoteCfg.h"

#include <charconv>
#include <cstdint>
#include <cmath>
#include <unordered_map>

#include "platform/Context.h"
#include "platform/Host.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/Options.h"
#include "platform/Paths.h"
#include "platform/Prefs.h"
#include "platform/Singleton.h"
#include "platform/Text.h"
#include "platform/audio/Audio.h"

using Key = RemoteCfg::Key;
using Kind = RemoteCfg::Kind;
using Value = RemoteCfg::Value;

// These statics belong to no instance. A `loaded` left true would make the next EndLoad return at
// once, without handing over the song list.
static engine::ResetHook reset{"RemoteCfg", [] {
  RemoteCfg::instance = nullptr;
  RemoteCfg::loaded = false;
  RemoteCfg::onCatalogueStep = nullptr;
  RemoteCfg::onAllowBanner = nullptr;
}};

namespace {

// Text defaults that depend on the installation are filled in by Defaults().
enum class Text { Literal, RootUrl, MirrorList };

// One row of the key table. Only the field that matches `kind` carries the default, the other two
// stay zero or null, and `s` is ignored unless `text` is Literal.
struct KeyInfo {
  Key key;
  const char* name;
  Kind kind;
  int i;
  float f;
  const char* s;
  Text text = Text::Literal;
};

// K(n) keeps the stored name identical to the enumerator.
#define K(n) Key::n, #n
// I, F and S tie the kind to the field that holds the default, so the two cannot disagree. K
// expands to two arguments: F(K(BallSpeed), 15.0f) passes Key::BallSpeed, "BallSpeed" and 15.0f.
constexpr KeyInfo I(Key k, const char* n, int v) { return {k, n, Kind::Int, v, 0.0f, nullptr}; }
constexpr KeyInfo F(Key k, const char* n, float v) { return {k, n, Kind::Float, 0, v, nullptr}; }
constexpr KeyInfo S(Key k, const char* n, const char* v, Text t = Text::Literal) {
  return {k, n, Kind::String, 0, 0.0f, v, t};
}

// Rows are found by position, so they follow the enumeration order. The names also form the
// preference names and the names accepted on the command line; renaming an enumerator therefore
// cuts off values stored under its old name. A new numeric key should be checked against Bounds()
// too, which gives unlisted keys a general range.
constexpr KeyInfo kKeys[RemoteCfg::kKeyCount] = {
    S(K(RootPath), "", Text::RootUrl),
    F(K(BallSpeed), 15.0f),
    F(K(FingerSensitivity), 4.1f),
    F(K(FingerSpeed), 28.5f),
    F(K(CammeraFollowSpeed), 0.05f),
    F(K(JumpHeight), 5.3f),
    F(K(FixLatency), 0.0f),
    F(K(UpSpeedMax), 1.15f),
    F(K(PushNewSongDate), 2.0f),
    F(K(Tile_DeltaSize), 0.2f),
    F(K(Tile_Span), 9.0f),
    F(K(Tile_PerfectSize), 0.45f),
    F(K(Tile_Size), 4.3f),
    F(K(Tile_MaxSize), 5.0f),
    F(K(Tile_MinSize), 2.0f),
    F(K(Tile_Sag), 1.0f),
    F(K(Tile_MovingTime), 1.2f),
    I(K(Tile_MovingFrequency), 15),
    I(K(Tile_MovingMaxNumber), 10),
    I(K(Tile_Total), 6),
    I(K(Tile_PerfectTrigger), 6),
    I(K(Tile_BadTrigger), 6),
    I(K(Tile_Enable_MovingNewRule), 0),
    I(K(Tile_Enable_SwapFakeTiles), 0),
    I(K(Tile_EndlessMovingOnly), 1),
    I(K(UpSpeedScore), 30),
    I(K(Video_LocalSong), 1),
    I(K(RateAtPlayCount), 5),
    I(K(RateAtScore), 200),
    I(K(Unlock_NewChallenge), 5),
    I(K(Tutorial_AdsStar), 3),
    I(K(Distance_Interval), 30),
    S(K(Distance_MinMax1), "1:2"),
    S(K(Distance_MinMax2), "1:3"),
    S(K(Distance_MinMax3), "1:4"),
    S(K(Distance_MinMax4), "1:5"),
    S(K(DataVersion), "4.0"),
    S(K(LanguageVersion), "2.0"),
    I(K(Price_Ball), 50),
    I(K(Price_Upload_Song), 50),
    I(K(Diamond_Init), 15),
    I(K(Diamond_StarBonus), 1),
    I(K(Diamond_Video_1st), 20),
    I(K(Diamond_Video_Step), 5),
    I(K(Diamond_Video_Max), 40),
    I(K(Diamond_SpawnRate), 20),
    I(K(Diamond_LOGIN_1ST), 20),
    I(K(Diamond_SCORE_100), 20),
    I(K(Diamond_SCORE_250), 30),
    I(K(Diamond_SCORE_500), 40),
    I(K(Diamond_SCORE_1000), 50),
    I(K(Diamond_STARS_1), 10),
    I(K(Diamond_STARS_10), 20),
    I(K(Diamond_STARS_ALL), 50),
    I(K(Diamond_UNLOCK_SONG_5), 10),
    I(K(Diamond_UNLOCK_SONG_10), 20),
    I(K(Diamond_UNLOCK_SONG_ALL), 50),
    I(K(Diamond_PERFECT_10), 50),
    I(K(Diamond_UNLOCK_BALL_5), 10),
    I(K(Diamond_UNLOCK_BALL_10), 20),
    I(K(Diamond_UNLOCK_BALL_ALL), 50),
    I(K(Diamond_RETRY_50), 20),
    I(K(Diamond_RETRY_100), 50),
    I(K(Diamond_REVIVE_20), 20),
    I(K(Diamond_REVIVE_50), 50),
    I(K(Diamond_HIGHEST_SCORE), 100),
    I(K(Diamond_FB_SHARE), 20),
    I(K(Diamond_TWITTER_SHARE), 20),
    S(K(DailyGift_Day1), "20"),
    S(K(DailyGift_Day2), "40"),
    S(K(DailyGift_Day3), "60"),
    S(K(DailyGift_Day4), "100"),
    S(K(DailyGift_Day5), "S"),
    I(K(Enable_NeonTiles), 1),
    I(K(Enable_Superpowered), 0),
    I(K(Enable_MIDI), 1),
    I(K(Enable_VideoDiamondAtHome), 0),
    I(K(Enable_NoelEvent), 1),
    S(K(Noel_Songs), "winter_bells.mp3,starlight_waltz.mp3"),  // the festive songs of the catalogue
    I(K(X2Diamond_Popup), 0),
    I(K(X2Diamond_Condition), 10),
    I(K(LuckySpin_Enable), 0),
    I(K(LuckySpin_Alway3Stars), 1),
    I(K(LuckySpin_MaxSpin), 4),
    I(K(LuckySpin_DecreaseProbability), 1),
    I(K(LuckySpin_Item1), 5),
    I(K(LuckySpin_Item2), 10),
    I(K(LuckySpin_Item3), 15),
    S(K(LuckySpin_Item4), ""),
    S(K(Reborn_Options), ""),
    S(K(Reborn_Price), "50,50,50,50,50"),
    I(K(Reborn_MaxReborn), 5),
    I(K(Reborn_MinScore), 10),
    S(K(Songs_MIDI), ""),
    S(K(Songs_BPM), ""),
    S(K(Songs_MIDI_Path), "", Text::MirrorList),
    S(K(Songs_BPM_Path), "", Text::MirrorList),
    I(K(Ad_DelayBeforeFirstFS), 30),
    I(K(Ad_DelayBetweenFS), 30),
    I(K(Ad_MaxGamesBetweenFS), 3),
    I(K(Ad_DelayBetweenRVAndFS), 15),
    I(K(Ad_Enable_TutorialAd), 0),
    I(K(BannerAd_Enable), 0),
    S(K(BannerAd_ExcludeScreen), "LOADING_GAME"),
    I(K(Default_BallID), 2),
    F(K(Modify_MidiTime), -0.03f),
    S(K(BannerAd_Segment), ""),
};
#undef K

// A forgotten row at the end is caught as well: the array is then filled up with zeroed rows,
// whose key 0 does not match their position.
constexpr bool InOrder() {
  for (int i = 0; i < RemoteCfg::kKeyCount; ++i)
    if (static_cast<int>(kKeys[i].key) != i) return false;
  return true;
}
static_assert(InOrder(), "the key table must list every key in enumeration order");
// Ties kKeyCount to the last enumerator. A key appended after BannerAd_Segment needs the count
// raised and its own name put here.
static_assert(static_cast<int>(Key::BannerAd_Segment) == RemoteCfg::kKeyCount - 1);

constexpr std::size_t Index(Key k) { return static_cast<std::size_t>(k); }
// A negative key value becomes a huge unsigned number in Index(), so this one comparison refuses
// both ends.
bool Valid(Key k) { return Index(k) < static_cast<std::size_t>(RemoteCfg::kKeyCount); }

// Joined once on first use. Loading, saving and PrefName() share these names, so a value is read
// back under the name it was written with.
const std::array<std::string, RemoteCfg::kKeyCount>& PrefNames() {
  static const auto names = [] {
    std::array<std::string, RemoteCfg::kKeyCount> a;
    for (int i = 0; i < RemoteCfg::kKeyCount; ++i) a[i] = RemoteCfg::prefix + kKeys[i].name;
    return a;
  }();
  return names;
}

// Whole-text number parsing (surrounding blanks allowed), locale-independent.
bool ParseInt(std::string_view text, int& out, std::string& why) {
  // Both failures return false; they are told apart only for the message. `why` is left alone on
  // success.
  switch (engine::text::ParseIntPadded(text, out)) {
    case engine::text::IntResult::Ok: return true;
    case engine::text::IntResult::NotANumber: why = "'" + std::string(text) + "' is not an integer"; break;
    case engine::text::IntResult::OutOfRange:
      why = "'" + std::string(text) + "' is out of the 32-bit integer range";
      break;
  }
  return false;
}

// Infinities and NaN are refused: they would poison every computation that reads the value.
bool ParseFloat(std::string_view text, float& out, std::string& why) {
  auto v = engine::text::ParseFloatPadded(text);
  if (!v) {
    why = "'" + std::string(text) + "' is not a decimal number";
    return false;
  }
  out = *v;
  return true;
}

// All or nothing: one bad piece logs the reason and returns `def` whole, not the pieces read so
// far. With ':' the text "1:3" gives {1, 3}, while "1:x" gives `def`. The key indexes the table
// unchecked, so callers test Valid() first.
template <typename T, typename Parse>
std::vector<T> SplitParse(Key key, char separator, std::vector<T> def, Parse parse) {
  const auto* text = std::get_if<std::string>(&RemoteCfg::Current()[Index(key)]);
  std::string why;
  if (!text || text->empty()) {
    why = std::string(RemoteCfg::KeyName(key)) + " holds no text";
  } else {
    std::vector<T> out;
    std::string_view rest(*text);
    while (true) {
      std::size_t cut = rest.find(separator);
      T v{};
      // Without a further separator `cut` is npos and substr takes the whole rest, so the last
      // piece is parsed before the loop returns.
      if (!parse(rest.substr(0, cut), v, why)) break;
      out.push_back(v);
      if (cut == std::string_view::npos) return out;
      rest.remove_prefix(cut + 1);
    }
  }
  TraceLog::Log("ex: " + why);
  return def;
}

// The bounds the game's arithmetic needs (a switch takes any integer). Counts and amounts stay far below the int
// limit so that sums, doubling and negation cannot overflow; sizes, spans and speeds stay
// positive where the road divides by them or would stand still.
constexpr double kCount = 1e9;     // thresholds, scores, seconds of ad timing
constexpr double kDiamonds = 1e6;  // rewards and prices added to the player's diamonds

// Inclusive limits by key. Bounds of integer keys must be whole and fit an int, because
// WithinRange casts them to the value's type. String keys also get an answer here, but it means
// nothing; RangeOf() filters them out.
RemoteCfg::Range Bounds(Key k) {
  switch (k) {
    case Key::BallSpeed: return {0.1, 1000};
    case Key::FingerSensitivity:
    case Key::FingerSpeed: return {0, 1000};
    case Key::CammeraFollowSpeed: return {0, 2};  // beyond 2 the camera overshoots and swings
    case Key::JumpHeight: return {0, 100};
    case Key::FixLatency:
    case Key::Modify_MidiTime: return {-5, 5};
    case Key::UpSpeedMax: return {0.5, 10};  // the time scale runs from 1 to this value
    case Key::PushNewSongDate: return {0, 36500};
    case Key::Tile_DeltaSize:
    case Key::Tile_PerfectSize:
    case Key::Tile_Sag: return {0, 100};
    case Key::Tile_Span: return {0.1, 1000};
    case Key::Tile_Size:
    case Key::Tile_MaxSize:
    case Key::Tile_MinSize: return {0.1, 100};
    case Key::Tile_MovingTime: return {0.01, 100};
    case Key::Tile_MovingFrequency: return {1, 1000000};
    case Key::Tile_MovingMaxNumber: return {0, 1000000};
    // The tile pool is built at start-up (and twice over again for the challenge clones);
    // with fewer than 3 tiles the road ahead of the ball runs out.
    case Key::Tile_Total: return {3, 1000};
    case Key::Tile_PerfectTrigger:
    case Key::Tile_BadTrigger: return {0, 1000000};
    case Key::Tile_Enable_MovingNewRule:
    case Key::Tile_Enable_SwapFakeTiles:
    case Key::Tile_EndlessMovingOnly:
    case Key::Video_LocalSong:
    case Key::Enable_NeonTiles:
    case Key::Enable_Superpowered:
    case Key::Enable_MIDI:
    case Key::Enable_VideoDiamondAtHome:
    case Key::Enable_NoelEvent:
    case Key::X2Diamond_Popup:
    case Key::LuckySpin_Enable:
    case Key::LuckySpin_Alway3Stars:
    case Key::LuckySpin_DecreaseProbability:
    case Key::Ad_Enable_TutorialAd:
    // The full int range means a switch is never refused for its number: 2 is accepted and simply
    // does not count as on.
    case Key::BannerAd_Enable: return {INT32_MIN, INT32_MAX};  // switches: on at 1, off otherwise
    case Key::Distance_Interval: return {1, kCount};
    case Key::Tutorial_AdsStar: return {0, 3};
    case Key::LuckySpin_MaxSpin: return {0, 1000};
    case Key::Default_BallID: return {0, 1000};
    case Key::Price_Ball:
    case Key::Price_Upload_Song:
    case Key::Diamond_SpawnRate:
    case Key::LuckySpin_Item1:
    case Key::LuckySpin_Item2:
    case Key::LuckySpin_Item3: return {0, kDiamonds};
    default:
      break;
  }
  // Goes by position in the enumeration: any key inserted between these two gets the reward limit
  // unless it has a case above. Price_Ball stands outside the span and so is listed by itself.
  const auto i = static_cast<int>(k);
  // Every diamond reward from Diamond_Init to Diamond_TWITTER_SHARE.
  if (i >= static_cast<int>(Key::Diamond_Init) && i <= static_cast<int>(Key::Diamond_TWITTER_SHARE))
    return {0, kDiamonds};
  // The fallback for unlisted keys such as RateAtScore. A key that may be negative, or that
  // something divides by, needs its own case.
  return {0, kCount};
}

// Texts read as number lists: each piece must parse and lie within the bounds.
struct ListRule {
  char separator;
  std::size_t minPieces, maxPieces;
  bool integers;
  double min, max;
  bool emptyAllowed;
};

// Keys without a rule take any text. The Distance rule accepts "1" and "1:2" but refuses "1:2:3";
// Reborn_Price alone may be empty.
std::optional<ListRule> ListRuleOf(Key k) {
  switch (k) {
    case Key::Distance_MinMax1:
    case Key::Distance_MinMax2:
    case Key::Distance_MinMax3:
    case Key::Distance_MinMax4: return ListRule{':', 1, 2, false, -1000, 1000, false};
    case Key::Reborn_Price: return ListRule{',', 1, 1000, true, 0, kDiamonds, true};
    default: return std::nullopt;
  }
}

// Whole numbers lose the ".0" that JSON puts on a double, so messages say 1000 rather than 1000.0,
// while 0.1 stays as it is.
std::string Shown(double v) {
  std::string t = engine::Json(v).dump();
  if (t.size() > 2 && t.compare(t.size() - 2, 2, ".0") == 0) t.resize(t.size() - 2);
  return t;
}

// Floats are compared with the bounds as floats, so that the text of a bound reads as within.
template <typename T>
bool WithinRange(Key key, T v, std::string& why) {
  const RemoteCfg::Range r = Bounds(key);
  // Comparing as doubles would refuse some texts of a bound: "0.01" for Tile_MovingTime is stored
  // as about 0.0099999998, just under the double 0.01. Casting the bound to float makes the two
  // equal.
  if (v >= static_cast<T>(r.min) && v <= static_cast<T>(r.max)) return true;
  why = std::string(RemoteCfg::KeyName(key)) + " must lie between " + Shown(r.min) + " and " + Shown(r.max) +
        ", got " + Shown(v);
  return false;
}

// Checks the text without storing the numbers; `why` is set on each refusal. A piece is parsed and
// range-checked before it is counted, so a bad number is reported ahead of a wrong count.
bool ListAccepted(Key key, const ListRule& rule, std::string_view text, std::string& why) {
  if (text.empty()) {
    if (rule.emptyAllowed) return true;
    why = std::string(RemoteCfg::KeyName(key)) + " needs a number list";
    return false;
  }
  std::size_t pieces = 0;
  while (true) {
    const std::size_t cut = text.find(rule.separator);
    const std::string_view piece = text.substr(0, cut);
    double v = 0;
    if (rule.integers) {
      int n = 0;
      if (engine::text::ParseIntPadded(piece, n) != engine::text::IntResult::Ok) {
        why = "'" + std::string(piece) + "' in " + RemoteCfg::KeyName(key) + " is not an integer";
        return false;
      }
      // A double holds every 32-bit integer exactly, so both kinds of list share the range test
      // below.
      v = n;
    } else if (auto f = engine::text::ParseFloatPadded(piece)) {
      v = *f;
    } else {
      why = "'" + std::string(piece) + "' in " + RemoteCfg::KeyName(key) + " is not a decimal number";
      return false;
    }
    if (v < rule.min || v > rule.max) {
      why = std::string(RemoteCfg::KeyName(key)) + ": every number must lie between " + Shown(rule.min) + " and " +
            Shown(rule.max) + ", got " + Shown(v);
      return false;
    }
    // Stops at the first piece too many, so an overlong text is not read to its end. `pieces` is
    // then maxPieces + 1, which the count test below refuses.
    if (++pieces > rule.maxPieces) break;
    if (cut == std::string_view::npos) break;
    text.remove_prefix(cut + 1);
  }
  if (pieces < rule.minPieces || pieces > rule.maxPieces) {
    why = std::string(RemoteCfg::KeyName(key)) + " holds " + std::to_string(rule.minPieces) + " to " +
          std::to_string(rule.maxPieces) + " numbers joined by '" + rule.separator + "'";
    return false;
  }
  return true;
}

// The message id joins key name and getter, so the same misuse in a loop does not flood the log,
// while another key or getter still gets its own line.
void KindError(Key key, const char* getter) {
  const char* name = Valid(key) ? RemoteCfg::KeyName(key) : "(invalid key)";
  engine::LogOnce(std::string("remotecfg-kind-") + name + getter,
                  std::string("RemoteCfg::") + getter + "(" + name + "): the key does not hold that kind");
}

// The text a service value would have: strings as they are, booleans as switches.
std::optional<std::string> ValueText(const engine::Json& v) {
  // Everything becomes text so that config members take the same ParseValue path as --set: 5 and
  // "5" read alike, and true becomes "1". Objects and arrays keep their JSON text, which suits
  // string keys. Null gives nothing.
  if (v.is_string()) return v.get<std::string>();
  if (v.is_boolean()) return std::string(v.get<bool>() ? "1" : "0");
  if (v.is_null()) return std::nullopt;
  return v.dump();
}

}  // namespace

const char* RemoteCfg::KeyName(Key key) { return Valid(key) ? kKeys[Index(key)].name : ""; }
// An invalid key reports Int, so the answer alone does not prove that the key exists; RangeOf and
// Accepts test Valid() first.
RemoteCfg::Kind RemoteCfg::KindOf(Key key) { return Valid(key) ? kKeys[Index(key)].kind : Kind::Int; }
std::string RemoteCfg::PrefName(Key key) { return Valid(key) ? PrefNames()[Index(key)] : std::string(); }

// Exact, case-sensitive lookup. The map's string views point at the literals in kKeys, which live
// as long as the program, so no name is copied.
std::optional<Key> RemoteCfg::KeyFromName(std::string_view name) {
  static const auto byName = [] {
    std::unordered_map<std::string_view, Key> m;
    for (const KeyInfo& k : kKeys) m.emplace(k.name, k.key);
    return m;
  }();
  auto it = byName.find(name);
  if (it == byName.end()) return std::nullopt;
  return it->second;
}

std::optional<RemoteCfg::Range> RemoteCfg::RangeOf(Key key) {
  if (!Valid(key) || KindOf(key) == Kind::String) return std::nullopt;
  return Bounds(key);
}

// The one gate for values from the preferences, the config file and --set. It changes nothing but
// `why`, which is filled when the answer is false.
bool RemoteCfg::Accepts(Key key, const Value& value, std::string& why) {
  if (!Valid(key)) {
    why = "no such tuning value";
    return false;
  }
  // Compares the variant's index with the kind, so the alternatives of Value must stand in the
  // same order as the enumerators of Kind.
  if (value.index() != static_cast<std::size_t>(KindOf(key))) {
    why = std::string(KeyName(key)) + " holds another kind of value";
    return false;
  }
  if (const auto* s = std::get_if<std::string>(&value)) {
    // Only the number of songs is limited here. Parsing runs with exceptions off, and text that is
    // no JSON object with a "songs" array counts as 0 songs and passes. The contains() test has to
    // come before list["songs"], since a const JSON object must not be indexed by an absent name.
    if ((key == Key::Songs_MIDI || key == Key::Songs_BPM) && !s->empty()) {
      const engine::Json list = engine::Json::parse(*s, nullptr, false);
      const std::size_t songs =
          list.is_object() && list.contains("songs") && list["songs"].is_array() ? list["songs"].size() : 0;
      if (songs > kMaxCatalogueSongs) {
        why = std::string(KeyName(key)) + " lists " + std::to_string(songs) + " songs; at most " +
              std::to_string(kMaxCatalogueSongs) + " are taken, so it is refused whole";
        return false;
      }
    }
    auto rule = ListRuleOf(key);
    return !rule || ListAccepted(key, *rule, *s, why);
  }
  if (const auto* f = std::get_if<float>(&value)) {
    // The range test would refuse these too, as NaN fails every comparison; testing first gives a
    // clearer message.
    if (!std::isfinite(*f)) {
      why = std::string(KeyName(key)) + " must be a finite number";
      return false;
    }
    return WithinRange(key, *f, why);
  }
  return WithinRange(key, std::get<int>(value), why);
}

// Converts the text to the key's own kind, then applies Accepts(). For Tile_Total, "2" parses as
// an integer but is refused because its range starts at 3. An empty result always comes with `why`
// set.
std::optional<Value> RemoteCfg::ParseValue(Key key, std::string_view text, std::string& why) {
  std::optional<Value> v;
  switch (KindOf(key)) {
    case Kind::String: v = std::string(text); break;
    case Kind::Float:
      if (float f; ParseFloat(text, f, why)) v = f;
      break;
    case Kind::Int:
      if (int n; ParseInt(text, n, why)) v = n;
      break;
  }
  if (v && !Accepts(key, *v, why)) v.reset();
  return v;
}

// Built on first use, since the file URLs are known only at run time, and then shared. Rows marked
// RootUrl or MirrorList take their text from here instead of from `s`.
const RemoteCfg::Table& RemoteCfg::Defaults() {
  static const Table table = [] {
    Table t;
    const std::string root = engine::Paths::FileUrl(engine::Paths::MirrorDir());
    const std::string base = root + "musicgame/Oskevarn/";
    engine::Json mirrors = engine::Json::object();
    // Four names with the same address: by default GetStringArray(Songs_MIDI_Path) returns the
    // same URL four times.
    for (const char* m : {"1", "2", "3", "4"}) mirrors[m] = base;
    for (const KeyInfo& k : kKeys) {
      Value& v = t[Index(k.key)];
      switch (k.kind) {
        case Kind::Int: v = k.i; break;
        case Kind::Float: v = k.f; break;
        case Kind::String:
          v = k.text == Text::RootUrl      ? root
              : k.text == Text::MirrorList ? mirrors.dump()
                                           : std::string(k.s);
          break;
      }
    }
    return t;
  }();
  return table;
}

const RemoteCfg::Value& RemoteCfg::DefaultValue(Key key) {
  // Static because a reference to it is returned; an invalid key reads as the integer 0.
  static const Value none = 0;
  return Valid(key) ? Defaults()[Index(key)] : none;
}

void RemoteCfg::Awake() {
  if (!engine::KeepSingleton(instance, this)) {
    TraceLog::Log("TesKey " + GetString(Key::RootPath));
    return;
  }
  InitRemoteConfig();
  TraceLog::Log("TesKey " + GetString(Key::RootPath));
}

// Only the object that ReleaseSingleton confirms clears the flag, so destroying a duplicate does
// not let EndLoad run a second time.
void RemoteCfg::OnDestroy() {
  if (!engine::ReleaseSingleton(instance, this)) return;
  loaded = false;
}

void RemoteCfg::InitRemoteConfig() {
  // The defaults must go in first: LoadFromPrefs picks the getter by the kind each entry already
  // holds and uses that entry as the fallback. Calling this again drops any merged command-line
  // values that were not saved.
  RemoteDict = Defaults();
  LoadFromPrefs();
}

// Each entry stands alone: a stored Tile_Total of 2 is logged and leaves the default 6, and the
// loop goes on with the next key.
void RemoteCfg::LoadFromPrefs() {
  const auto& names = PrefNames();
  for (int i = 0; i < kKeyCount; ++i) {
    Value& v = RemoteDict[i];
    Value stored;
    if (auto* n = std::get_if<int>(&v)) stored = engine::PlayerPrefs::GetInt(names[i], *n);
    else if (auto* f = std::get_if<float>(&v)) stored = engine::PlayerPrefs::GetFloat(names[i], *f);
    else stored = engine::PlayerPrefs::GetString(names[i], std::get<std::string>(v));
    std::string why;
    if (Accepts(static_cast<Key>(i), stored, why)) {
      v = std::move(stored);
    } else {
      engine::LogWarning("Invalid key: " + names[i]);
      engine::LogWarning("ex: " + why);
    }
  }
}

// Writes the whole table, defaults and command-line values included. Later starts read these
// stored values back, so a default changed in kKeys does not reach an installation that has
// already saved.
void RemoteCfg::SaveToPrefs() {
  const auto& names = PrefNames();
  engine::PlayerPrefs::Batch batch;
  for (int i = 0; i < kKeyCount; ++i) {
    const Value& v = RemoteDict[i];
    if (auto* n = std::get_if<int>(&v)) engine::PlayerPrefs::SetInt(names[i], *n);
    else if (auto* f = std::get_if<float>(&v)) engine::PlayerPrefs::SetFloat(names[i], *f);
    else engine::PlayerPrefs::SetString(names[i], std::get<std::string>(v));
  }
}

// Nothing is fetched here; the table is saved and the load ended with the values it holds now, so
// merges must come before this call.
void RemoteCfg::LoadRemoteConfig() { FetchCompletes(FetchStatus::Completed); }

// The status changes only the log line. A cancelled or failed fetch still saves the table and ends
// the load, so the song list is handed over in every case.
void RemoteCfg::FetchCompletes(FetchStatus fetch) {
  switch (fetch) {
    case FetchStatus::Canceled: TraceLog::Log("Fetch canceled."); break;
    case FetchStatus::Failed: TraceLog::Log("Fetch encountered an error."); break;
    case FetchStatus::Completed: TraceLog::Log("Fetch completed successfully!"); break;
    case FetchStatus::Running: break;
  }
  SaveToPrefs();
  EndLoad();
}

// The banner callback runs before the catalogue step, and `loaded` is set last, so code called
// from either still sees it false.
void RemoteCfg::EndLoad() {
  if (loaded) return;
  if (onAllowBanner) onAllowBanner();
  // Only exactly 1 selects Songs_MIDI; any other number selects Songs_BPM. std::get cannot fail
  // here as long as entries keep the kind of their default. An empty list text is passed on as
  // well.
  const bool midi = std::get<int>(RemoteDict[Index(Key::Enable_MIDI)]) == 1;
  const std::string& songs = std::get<std::string>(RemoteDict[Index(midi ? Key::Songs_MIDI : Key::Songs_BPM)]);
  if (onCatalogueStep) onCatalogueStep(songs);
  else TraceLog::Log("RemoteCfg: no catalogue is registered; the song list stays as it is");
  loaded = true;
}

// The tuning value counts only when Enable_Superpowered is 1 or a FixLatency was given on the
// command line or in the config file. Otherwise the device decides, and a FixLatency that merely
// sits in the preferences is ignored.
float RemoteCfg::FixLatency() {
  const bool given = instance && instance->fixLatencyGiven;
  if (GetInt(Key::Enable_Superpowered) != 1 && !given) return OutputLatency();
  return GetFloat(Key::FixLatency);
}

float RemoteCfg::OutputLatency() {
  const engine::Audio::Output out = engine::Audio::OutputDevice();
  // A later ear (taps after the clicks) wants the music earlier; a later screen (taps
  // after the flashes) wants it later, so that the landing is seen as its note is heard.
  const int audioMs = engine::PlayerPrefs::GetInt(AudioOffsetKey(out.name), 0);
  const int visualMs = engine::PlayerPrefs::GetInt(VisualOffsetKey(out.name), 0);
  // In seconds. A device latency of 0.05 with an audio offset of 80 ms and a visual one of 20 ms
  // gives 0.05 + 0.06 = 0.11. Dividing by 1000.0 matters: integer division would drop everything
  // below a full second.
  return static_cast<float>(out.latency + (audioMs - visualMs) / 1000.0);
}

// The two prefixes must stay equal to AudioOffsetPrefix and VisualOffsetPrefix in data/PrefKeys.h,
// or offsets stored under those would not be found.
std::string RemoteCfg::AudioOffsetKey(const std::string& device) { return "AudioOffsetMs_" + device; }
std::string RemoteCfg::VisualOffsetKey(const std::string& device) { return "VisualOffsetMs_" + device; }

// `pre` is put before each name, so "Tile_" with "Size" addresses Tile_Size. A bad entry is logged
// and skipped without stopping the rest, and of two entries for one key the later valid one wins.
void RemoteCfg::MergePreKeys(const std::vector<std::pair<std::string, std::string>>& values,
                             const std::string& pre) {
  for (const auto& [name, text] : values) {
    const std::string full = pre + name;
    std::string why;
    std::optional<Key> key = KeyFromName(full);
    if (!key) {
      why = "no tuning value is named '" + full + "'";
    } else if (std::optional<Value> v = ParseValue(*key, text, why)) {
      RemoteDict[Index(*key)] = std::move(*v);
      continue;
    }
    engine::LogWarning("Invalid key: " + full);
    engine::LogWarning("ex: " + why);
  }
}

bool RemoteCfg::ApplyCommandLine(const engine::Options& options, std::string& error) {
  // Every --set is checked before anything is merged: a refused one leaves the table as it
  // was. App settings read by the engine (engine::Storage) and the desktop host are no
  // tuning values.
  std::vector<std::pair<Key, Value>> sets;
  for (const auto& [name, text] : options.sets) {
    if (name == "StorageRoots") continue;
    if (name == "HostVideoSeconds") {
      // Only checked here, so that a bad length is reported with the other options; the value
      // itself is not kept.
      if (!engine::Host::ParseVideoSeconds(text)) {
        error = "--set HostVideoSeconds=" + text + ": not a length of 0 to 600 seconds";
        return false;
      }
      continue;
    }
    std::optional<Key> key = KeyFromName(name);
    if (!key) {
      error = "--set " + name + ": no tuning value is named '" + name + "'";
      return false;
    }
    std::string why;
    std::optional<Value> v = ParseValue(*key, text, why);
    if (!v) {
      error = "--set " + name + "=" + text + ": " + why;
      return false;
    }
    sets.emplace_back(*key, std::move(*v));
  }
  if (!options.configFile.empty()) {
    std::string text;
    if (!engine::ReadFile(options.configFile, text)) {
      error = "--config " + options.configFile + ": cannot read the file";
      return false;
    }
    // The file's members are merged a batch at a time as they are read (the text is checked
    // whole first), so a wide file costs no more room than its text.
    std::vector<std::pair<std::string, std::string>> batch;
    auto member = [&](std::string name, engine::Json v) {
      if (auto t = ValueText(v)) {
        std::string why;
        // The flag is raised only for a value that MergePreKeys will accept. Raised for a refused
        // one, it would make FixLatency() return the old table value instead of the device's
        // latency. The name is compared before the next line moves it away.
        if (name == "FixLatency" && ParseValue(Key::FixLatency, *t, why)) fixLatencyGiven = true;
        batch.emplace_back(std::move(name), std::move(*t));
        if (batch.size() >= 1024) {
          MergePreKeys(batch);
          batch.clear();
        }
      } else {
        engine::LogWarning("Invalid key: " + name);
        engine::LogWarning("ex: null is not a value");
      }
    };
    std::string why;
    if (!engine::ForEachMember(text, member, &why)) {
      // The message is chosen by how the reason begins, so this test depends on the wording
      // ForEachMember uses.
      if (why.rfind("found ", 0) == 0)
        error = "--config " + options.configFile + ": expected a JSON object of tuning values, " + why;
      else
        error = "--config " + options.configFile + ": not valid JSON (expected an object of tuning values; " + why + ")";
      return false;
    }
    MergePreKeys(batch);
  }
  // Merged after the file, so --set wins over a member of the same name; a key set twice keeps its
  // last value. Only the values are moved out, and the loop below still reads the keys.
  for (auto& [key, v] : sets) RemoteDict[Index(key)] = std::move(v);
  // A FixLatency given here wins over the one the output device would give.
  for (const auto& [key, v] : sets)
    if (key == Key::FixLatency) fixLatencyGiven = true;
  return true;
}

// Kinds are not converted: asking for a float key here logs once and returns 0, the same answer as
// a real 0. GetFloat works the same way.
int RemoteCfg::GetInt(Key key) {
  if (Valid(key))
    if (auto* v = std::get_if<int>(&Current()[Index(key)])) return *v;
  KindError(key, "GetInt");
  return 0;
}

float RemoteCfg::GetFloat(Key key) {
  if (Valid(key))
    if (auto* v = std::get_if<float>(&Current()[Index(key)])) return *v;
  KindError(key, "GetFloat");
  return 0.0f;
}

// Unlike the number getters, it logs nothing for an invalid key or another kind and returns an
// empty text.
std::string RemoteCfg::GetString(Key key) {
  if (Valid(key))
    if (auto* v = std::get_if<std::string>(&Current()[Index(key)])) return *v;
  return {};
}

// An invalid key returns `def` without a log line; a text that fails to parse returns it with one.
// The separator is the caller's choice and has to match the one the key's text uses.
std::vector<int> RemoteCfg::GetIntArray(Key key, char separator, std::vector<int> def) {
  if (!Valid(key)) return def;
  return SplitParse<int>(key, separator, std::move(def), ParseInt);
}

std::vector<float> RemoteCfg::GetFloatArray(Key key, char separator, std::vector<float> def) {
  if (!Valid(key)) return def;
  return SplitParse<float>(key, separator, std::move(def), ParseFloat);
}

// Returns the member values of a JSON object and drops their names. Values that are not strings
// come back as JSON text, so 5 gives "5". Text that is not an object is logged and gives an empty
// list.
std::vector<std::string> RemoteCfg::GetStringArray(Key key) {
  std::vector<std::string> out;
  const std::string text = GetString(key);
  engine::Json doc = engine::ParseJson(text);
  if (doc.is_discarded() || !doc.is_object()) {
    TraceLog::Log("ex: " + std::string(KeyName(key)) + " does not hold a JSON object");
    return out;
  }
  for (auto& [name, v] : doc.items()) out.push_back(v.is_string() ? v.get<std::string>() : v.dump());
  return out;
}

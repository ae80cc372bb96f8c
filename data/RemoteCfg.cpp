#include "data/RemoteCfg.h"

#include <charconv>
#include <cmath>
#include <unordered_map>

#include "platform/Context.h"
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

static engine::ResetHook reset{"RemoteCfg", [] {
  RemoteCfg::instance = nullptr;
  RemoteCfg::loaded = false;
  RemoteCfg::onCatalogueStep = nullptr;
  RemoteCfg::onAllowBanner = nullptr;
}};

namespace {

// Text defaults that depend on the installation are filled in by Defaults().
enum class Text { Literal, RootUrl, MirrorList };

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
constexpr KeyInfo I(Key k, const char* n, int v) { return {k, n, Kind::Int, v, 0.0f, nullptr}; }
constexpr KeyInfo F(Key k, const char* n, float v) { return {k, n, Kind::Float, 0, v, nullptr}; }
constexpr KeyInfo S(Key k, const char* n, const char* v, Text t = Text::Literal) {
  return {k, n, Kind::String, 0, 0.0f, v, t};
}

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

constexpr bool InOrder() {
  for (int i = 0; i < RemoteCfg::kKeyCount; ++i)
    if (static_cast<int>(kKeys[i].key) != i) return false;
  return true;
}
static_assert(InOrder(), "the key table must list every key in enumeration order");
static_assert(static_cast<int>(Key::BannerAd_Segment) == RemoteCfg::kKeyCount - 1);

constexpr std::size_t Index(Key k) { return static_cast<std::size_t>(k); }
bool Valid(Key k) { return Index(k) < static_cast<std::size_t>(RemoteCfg::kKeyCount); }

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
      if (!parse(rest.substr(0, cut), v, why)) break;
      out.push_back(v);
      if (cut == std::string_view::npos) return out;
      rest.remove_prefix(cut + 1);
    }
  }
  TraceLog::Log("ex: " + why);
  return def;
}

void KindError(Key key, const char* getter) {
  const char* name = Valid(key) ? RemoteCfg::KeyName(key) : "(invalid key)";
  engine::LogOnce(std::string("remotecfg-kind-") + name + getter,
                  std::string("RemoteCfg::") + getter + "(" + name + "): the key does not hold that kind");
}

// The text a service value would have: strings as they are, booleans as switches.
std::optional<std::string> ValueText(const engine::Json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_boolean()) return std::string(v.get<bool>() ? "1" : "0");
  if (v.is_null()) return std::nullopt;
  return v.dump();
}

}  // namespace

const char* RemoteCfg::KeyName(Key key) { return Valid(key) ? kKeys[Index(key)].name : ""; }
RemoteCfg::Kind RemoteCfg::KindOf(Key key) { return Valid(key) ? kKeys[Index(key)].kind : Kind::Int; }
std::string RemoteCfg::PrefName(Key key) { return Valid(key) ? PrefNames()[Index(key)] : std::string(); }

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

const RemoteCfg::Table& RemoteCfg::Defaults() {
  static const Table table = [] {
    Table t;
    const std::string root = engine::Paths::FileUrl(engine::Paths::MirrorDir());
    const std::string base = root + "musicgame/Oskevarn/";
    engine::Json mirrors = engine::Json::object();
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

void RemoteCfg::OnDestroy() {
  if (!engine::ReleaseSingleton(instance, this)) return;
  loaded = false;
}

void RemoteCfg::InitRemoteConfig() {
  RemoteDict = Defaults();
  LoadFromPrefs();
}

void RemoteCfg::LoadFromPrefs() {
  const auto& names = PrefNames();
  for (int i = 0; i < kKeyCount; ++i) {
    Value& v = RemoteDict[i];
    if (auto* n = std::get_if<int>(&v)) *n = engine::PlayerPrefs::GetInt(names[i], *n);
    else if (auto* f = std::get_if<float>(&v)) *f = engine::PlayerPrefs::GetFloat(names[i], *f);
    else {
      auto& s = std::get<std::string>(v);
      s = engine::PlayerPrefs::GetString(names[i], s);
    }
  }
}

void RemoteCfg::SaveToPrefs() {
  const auto& names = PrefNames();
  for (int i = 0; i < kKeyCount; ++i) {
    const Value& v = RemoteDict[i];
    if (auto* n = std::get_if<int>(&v)) engine::PlayerPrefs::SetInt(names[i], *n);
    else if (auto* f = std::get_if<float>(&v)) engine::PlayerPrefs::SetFloat(names[i], *f);
    else engine::PlayerPrefs::SetString(names[i], std::get<std::string>(v));
  }
  engine::PlayerPrefs::Save();
}

void RemoteCfg::LoadRemoteConfig() { FetchCompletes(FetchStatus::Completed); }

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

void RemoteCfg::EndLoad() {
  if (loaded) return;
  if (onAllowBanner) onAllowBanner();
  // Without the low-latency player the delay of the output the music position does not
  // count, plus the player's calibrated offset for that device; a value given on the
  // command line stays. Applied after the save so it never reaches the store.
  if (std::get<int>(RemoteDict[Index(Key::Enable_Superpowered)]) != 1 && !fixLatencyGiven)
    RemoteDict[Index(Key::FixLatency)] = OutputLatency();
  const bool midi = std::get<int>(RemoteDict[Index(Key::Enable_MIDI)]) == 1;
  const std::string& songs = std::get<std::string>(RemoteDict[Index(midi ? Key::Songs_MIDI : Key::Songs_BPM)]);
  if (onCatalogueStep) onCatalogueStep(songs);
  else TraceLog::Log("RemoteCfg: no catalogue is registered; the song list stays as it is");
  loaded = true;
}

float RemoteCfg::OutputLatency() {
  const engine::Audio::Output out = engine::Audio::OutputDevice();
  // A later ear (taps after the clicks) wants the music earlier; a later screen (taps
  // after the flashes) wants it later, so that the landing is seen as its note is heard.
  const int audioMs = engine::PlayerPrefs::GetInt(AudioOffsetKey(out.name), 0);
  const int visualMs = engine::PlayerPrefs::GetInt(VisualOffsetKey(out.name), 0);
  return static_cast<float>(out.latency + (audioMs - visualMs) / 1000.0);
}

std::string RemoteCfg::AudioOffsetKey(const std::string& device) { return "AudioOffsetMs_" + device; }
std::string RemoteCfg::VisualOffsetKey(const std::string& device) { return "VisualOffsetMs_" + device; }

void RemoteCfg::MergePreKeys(const std::vector<std::pair<std::string, std::string>>& values,
                             const std::string& pre) {
  for (const auto& [name, text] : values) {
    const std::string full = pre + name;
    std::string why;
    std::optional<Key> key = KeyFromName(full);
    if (!key) {
      why = "no tuning value is named '" + full + "'";
    } else {
      Value& v = RemoteDict[Index(*key)];
      if (auto* s = std::get_if<std::string>(&v)) {
        *s = text;
        continue;
      }
      if (auto* f = std::get_if<float>(&v)) {
        float parsed;
        if (ParseFloat(text, parsed, why)) {
          *f = parsed;
          continue;
        }
      } else {
        int parsed;
        if (ParseInt(text, parsed, why)) {
          std::get<int>(v) = parsed;
          continue;
        }
      }
    }
    engine::LogWarning("Invalid key: " + full);
    engine::LogWarning("ex: " + why);
  }
}

bool RemoteCfg::ApplyCommandLine(const engine::Options& options, std::string& error) {
  std::vector<std::pair<std::string, std::string>> values;
  if (!options.configFile.empty()) {
    std::string text;
    if (!engine::ReadFile(options.configFile, text)) {
      error = "--config " + options.configFile + ": cannot read the file";
      return false;
    }
    engine::Json doc = engine::Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded()) {
      error = "--config " + options.configFile + ": not valid JSON (expected an object of tuning values)";
      return false;
    }
    if (!doc.is_object()) {
      error = "--config " + options.configFile + ": expected a JSON object of tuning values, found " +
              std::string(doc.type_name());
      return false;
    }
    for (auto& [name, v] : doc.items()) {
      if (auto t = ValueText(v)) {
        values.emplace_back(name, *t);
      } else {
        engine::LogWarning("Invalid key: " + name);
        engine::LogWarning("ex: null is not a value");
      }
    }
  }
  // App settings read by the engine (engine::Storage) are no tuning values.
  for (const auto& kv : options.sets)
    if (kv.first != "StorageRoots") values.push_back(kv);
  MergePreKeys(values);
  for (const auto& [name, text] : values) {
    float parsed;
    std::string why;
    if (name == "FixLatency" && ParseFloat(text, parsed, why)) fixLatencyGiven = true;
  }
  return true;
}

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

std::string RemoteCfg::GetString(Key key) {
  if (Valid(key))
    if (auto* v = std::get_if<std::string>(&Current()[Index(key)])) return *v;
  return {};
}

std::vector<int> RemoteCfg::GetIntArray(Key key, char separator, std::vector<int> def) {
  if (!Valid(key)) return def;
  return SplitParse<int>(key, separator, std::move(def), ParseInt);
}

std::vector<float> RemoteCfg::GetFloatArray(Key key, char separator, std::vector<float> def) {
  if (!Valid(key)) return def;
  return SplitParse<float>(key, separator, std::move(def), ParseFloat);
}

std::vector<std::string> RemoteCfg::GetStringArray(Key key) {
  std::vector<std::string> out;
  const std::string text = GetString(key);
  engine::Json doc = engine::Json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    TraceLog::Log("ex: " + std::string(KeyName(key)) + " does not hold a JSON object");
    return out;
  }
  for (auto& [name, v] : doc.items()) out.push_back(v.is_string() ? v.get<std::string>() : v.dump());
  return out;
}

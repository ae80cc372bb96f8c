// The tuning table: every designer-tuned number, switch and text of the game, keyed by
// RemoteCfg::Key. It starts from built-in defaults, is overlaid with the values kept in
// the preference store ("rc_" + key name), is saved back, and is then declared loaded,
// at which point the song catalogue is chosen.
//
// No remote configuration service is connected; `--config FILE.json` and `--set KEY=VALUE`
// stand in for one (ApplyCommandLine). Their values go into the table at once and are
// stored by the save that precedes EndLoad, so they win over stored values and persist.
//
// Start-up order:
//   RemoteCfg component created -> InitRemoteConfig (defaults, then stored values)
//   ApplyCommandLine (main, after the component exists)
//   LoadRemoteConfig (loading screen) -> FetchCompletes -> SaveToPrefs -> EndLoad -> loaded
//
// Getters are static and index an array by key (no lookup by name). Before a RemoteCfg
// instance exists (or after it is gone) they read the built-in defaults.
#pragma once
#include <cstddef>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "data/PrefKeys.h"
#include "platform/Object.h"

namespace engine {
struct Options;
}

class RemoteCfg : public engine::Component {
 public:
  // Values 0 to 106; the names are the preference names without the "rc_" prefix.
  enum class Key : std::int32_t {
    RootPath = 0,
    BallSpeed,
    FingerSensitivity,
    FingerSpeed,
    CammeraFollowSpeed,
    JumpHeight,
    FixLatency,
    UpSpeedMax,
    PushNewSongDate,
    Tile_DeltaSize,
    Tile_Span,  // 10
    Tile_PerfectSize,
    Tile_Size,
    Tile_MaxSize,
    Tile_MinSize,
    Tile_Sag,
    Tile_MovingTime,
    Tile_MovingFrequency,
    Tile_MovingMaxNumber,
    Tile_Total,
    Tile_PerfectTrigger,  // 20
    Tile_BadTrigger,
    Tile_Enable_MovingNewRule,
    Tile_Enable_SwapFakeTiles,
    Tile_EndlessMovingOnly,
    UpSpeedScore,
    Video_LocalSong,
    RateAtPlayCount,
    RateAtScore,
    Unlock_NewChallenge,
    Tutorial_AdsStar,  // 30
    Distance_Interval,
    Distance_MinMax1,
    Distance_MinMax2,
    Distance_MinMax3,
    Distance_MinMax4,
    DataVersion,
    LanguageVersion,
    Price_Ball,
    Price_Upload_Song,
    Diamond_Init,  // 40
    Diamond_StarBonus,
    Diamond_Video_1st,
    Diamond_Video_Step,
    Diamond_Video_Max,
    Diamond_SpawnRate,
    Diamond_LOGIN_1ST,
    Diamond_SCORE_100,
    Diamond_SCORE_250,
    Diamond_SCORE_500,
    Diamond_SCORE_1000,  // 50
    Diamond_STARS_1,
    Diamond_STARS_10,
    Diamond_STARS_ALL,
    Diamond_UNLOCK_SONG_5,
    Diamond_UNLOCK_SONG_10,
    Diamond_UNLOCK_SONG_ALL,
    Diamond_PERFECT_10,
    Diamond_UNLOCK_BALL_5,
    Diamond_UNLOCK_BALL_10,
    Diamond_UNLOCK_BALL_ALL,  // 60
    Diamond_RETRY_50,
    Diamond_RETRY_100,
    Diamond_REVIVE_20,
    Diamond_REVIVE_50,
    Diamond_HIGHEST_SCORE,
    Diamond_FB_SHARE,
    Diamond_TWITTER_SHARE,
    DailyGift_Day1,
    DailyGift_Day2,
    DailyGift_Day3,  // 70
    DailyGift_Day4,
    DailyGift_Day5,
    Enable_NeonTiles,
    Enable_Superpowered,
    Enable_MIDI,
    Enable_VideoDiamondAtHome,
    Enable_NoelEvent,
    Noel_Songs,
    X2Diamond_Popup,
    X2Diamond_Condition,  // 80
    LuckySpin_Enable,
    LuckySpin_Alway3Stars,
    LuckySpin_MaxSpin,
    LuckySpin_DecreaseProbability,
    LuckySpin_Item1,
    LuckySpin_Item2,
    LuckySpin_Item3,
    LuckySpin_Item4,
    Reborn_Options,
    Reborn_Price,  // 90
    Reborn_MaxReborn,
    Reborn_MinScore,
    Songs_MIDI,
    Songs_BPM,
    Songs_MIDI_Path,
    Songs_BPM_Path,
    Ad_DelayBeforeFirstFS,
    Ad_DelayBetweenFS,
    Ad_MaxGamesBetweenFS,
    Ad_DelayBetweenRVAndFS,  // 100
    Ad_Enable_TutorialAd,
    BannerAd_Enable,
    BannerAd_ExcludeScreen,
    Default_BallID,
    Modify_MidiTime,
    BannerAd_Segment,  // 106
  };
  static constexpr int kKeyCount = 107;
  // The longest song list a catalogue value (Songs_MIDI, Songs_BPM) may hold: a longer one
  // is refused whole, never stored or used in part.
  static constexpr std::size_t kMaxCatalogueSongs = 100000;

  // Every key holds one fixed kind for its whole life; switches are ints, 1 meaning on.
  enum class Kind : std::uint8_t { Int, Float, String };
  using Value = std::variant<int, float, std::string>;  // index matches Kind
  using Table = std::array<Value, kKeyCount>;

  // A fetch as a remote configuration service reports it.
  enum class FetchStatus { Running, Completed, Failed, Canceled };

  // --- shared state ---
  static inline RemoteCfg* instance = nullptr;
  // Set by EndLoad once the catalogue is chosen; the remote-files readiness test reads it.
  static inline bool loaded = false;
  static inline const std::string DataVersion_Local = "4.0";
  static inline const std::string LanguageVersion_Local = "2.0";
  static inline const std::string prefix = prefkeys::RemoteConfigPrefix;

  // EndLoad's catalogue step. The catalogue side (RemoteFilesData) registers it; EndLoad
  // calls it once, before `loaded` is set, with the song
  // list text: Songs_MIDI when Enable_MIDI is on, else Songs_BPM (often empty). It must:
  //   1. decode the text with ItemContainer::JsonDecode; on failure (an empty text fails
  //      too) log the failure text and use an empty list;
  //   2. empty list: RemoteFilesData::LoadSongConfig() (the CSV resource);
  //      otherwise the list becomes RemoteFilesData::songList;
  //   3. TriggerEvent(): raise onSongListLoaded when it has subscribers.
  // When nothing is registered EndLoad logs that no catalogue was chosen and goes on.
  static inline std::function<void(const std::string& songListJson)> onCatalogueStep;
  // EndLoad's first step: allow the banner ad. The ad manager registers it and sets its
  // allowBanner flag there.
  static inline std::function<void()> onAllowBanner;

  // --- the table ---
  Table RemoteDict;
  // FixLatency came from --config or --set: FixLatency() takes it as it is.
  bool fixLatencyGiven = false;

  // --- key catalogue (an out-of-range key gives "", Int, 0) ---
  static const char* KeyName(Key key);
  static Kind KindOf(Key key);
  // Exact, case-sensitive name -> key.
  static std::optional<Key> KeyFromName(std::string_view name);
  // The preference-store name: "rc_" + key name.
  static std::string PrefName(Key key);
  // The built-in default of a key (RootPath and the mirror lists name the embedded mirror).
  static const Value& DefaultValue(Key key);

  // --- what each key can run with ---
  // Numbers lie within [min, max] (a switch takes any integer: on at 1); texts have no range.
  struct Range {
    double min, max;
  };
  static std::optional<Range> RangeOf(Key key);
  // Whether `value` is of the key's kind and one the game can run with; `why` says why not.
  // Texts read as number lists (the distance pairs, the revive prices) must read as such.
  static bool Accepts(Key key, const Value& value, std::string& why);
  // `text` as a value of the key (parsed as its kind, then Accepts); nothing, with `why`.
  static std::optional<Value> ParseValue(Key key, std::string_view text, std::string& why);

  // --- lifecycle ---
  void Awake() override;
  void OnDestroy() override;

  // Defaults, then LoadFromPrefs().
  void InitRemoteConfig();
  // Every key from "rc_" + name in the store, of the key's kind, the current value as default.
  // A stored value the game cannot run with logs "Invalid key: " + its name and is ignored
  // (the next save overwrites it).
  void LoadFromPrefs();
  // Every key to the store under "rc_" + name, then PlayerPrefs::Save().
  void SaveToPrefs();
  // Called by the loading screen when it starts: hands a completed, empty fetch on.
  void LoadRemoteConfig();
  // Logs the fetch outcome, saves the table, then EndLoad().
  void FetchCompletes(FetchStatus fetch);
  // Banner permission, catalogue step, loaded. Runs once.
  void EndLoad();
  // The start-position correction a run takes, derived when asked (a run asks once, at its
  // start): without the low-latency player (Enable_Superpowered other than 1) and unless
  // --config/--set gave FixLatency, OutputLatency(); otherwise the table's FixLatency. The
  // derived value is never written into the table or the store, so a calibration made
  // while the program runs reaches the next run.
  static float FixLatency();
  // The opened output's delay that the music position does not count
  // (engine::Audio::OutputDevice) plus the player's audio offset for that device minus
  // the visual one, in seconds.
  static float OutputLatency();
  // Preference-store keys of the calibrated offsets of an output device (an int of
  // milliseconds, 0 when absent): "AudioOffsetMs_" / "VisualOffsetMs_" + device name.
  static std::string AudioOffsetKey(const std::string& device);
  static std::string VisualOffsetKey(const std::string& device);
  // Merges name -> value texts, in order, into the table (the key is pre + name). A name
  // that matches no key, or a value that does not parse or lies outside the key's range,
  // logs "Invalid key: " + pre + name and "ex: " + why, and is skipped.
  void MergePreKeys(const std::vector<std::pair<std::string, std::string>>& values,
                    const std::string& pre = "");
  void MergeAllKeys() {}

  // Merges --config FILE.json (a JSON object of key name -> value; numbers, texts, true/false
  // as 1/0, objects and lists as their JSON text) and then every --set, in order, into the
  // table. Returns false with `error` set when the file cannot be read or is not a JSON
  // object, or when a --set names no key or gives a value the key cannot take (the app
  // then exits with status 2, the table untouched); bad file entries are logged and skipped.
  bool ApplyCommandLine(const engine::Options& options, std::string& error);

  // --- typed getters (reading another kind than the key holds is the caller's error:
  // logged once, and 0 / 0.0 / nothing returned) ---
  static int GetInt(Key key);
  static bool GetBool(Key key) { return GetInt(key) == 1; }
  static float GetFloat(Key key);
  // The text, or an empty text when the key holds a number.
  static std::string GetString(Key key);
  // The text split at `separator`, each piece a number; `def` (after an "ex: " log line)
  // when there is no text or a piece does not parse.
  static std::vector<int> GetIntArray(Key key, char separator, std::vector<int> def = {});
  static std::vector<float> GetFloatArray(Key key, char separator, std::vector<float> def = {});
  // The text as a JSON object: its members' values as texts, in the object's order; empty
  // (after an "ex: " log line) when the text is not a JSON object.
  static std::vector<std::string> GetStringArray(Key key);

  // The table the getters read: the instance's, else the built-in defaults.
  static const Table& Current() { return instance ? instance->RemoteDict : Defaults(); }
  static const Table& Defaults();
};

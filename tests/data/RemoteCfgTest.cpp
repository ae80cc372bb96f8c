#include "data/RemoteCfg.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>

#include "platform/Context.h"
#include "platform/Engine.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/Options.h"
#include "platform/Paths.h"
#include "platform/Prefs.h"
#include "platform/audio/Audio.h"
#include "tests/support/EngineTest.h"

namespace fs = std::filesystem;
using engine::PlayerPrefs;
using Key = RemoteCfg::Key;
using Kind = RemoteCfg::Kind;

namespace {

const std::string kMirrorBase = engine::Paths::FileUrl(engine::Paths::MirrorDir()) + "musicgame/Oskevarn/";

class RemoteCfgTest : public testsupport::EngineTest {
 protected:
  RemoteCfgTest() : EngineTest("qv-rcfg") {}
  void SetUp() override {
    EngineTest::SetUp();
    engine::SetVerbose(true);  // the "ex: " and fetch lines are diagnostics
    db = dir / "prefs.db";
    ASSERT_TRUE(OpenPrefs());
  }
  // The persistent component as the first scene creates it.
  RemoteCfg* Create() {
    auto* go = new engine::GameObject("RemoteCfg");
    return go->AddComponent<RemoteCfg>();
  }
  std::string WriteFile(const std::string& name, const std::string& text) {
    std::string p = dir / name;
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
  // Rereads the store from disk, as the next start of the app would.
  void Reopen() { ASSERT_TRUE(PlayerPrefs::Open(db)); }

  std::string db;
};

// ---------------------------------------------------------------- the key catalogue

TEST(RemoteCfgKeys, NamesAreUniqueAndRoundTripWithThePrefix) {
  std::set<std::string> names;
  for (int i = 0; i < RemoteCfg::kKeyCount; ++i) {
    Key k = static_cast<Key>(i);
    std::string n = RemoteCfg::KeyName(k);
    ASSERT_FALSE(n.empty()) << i;
    EXPECT_TRUE(names.insert(n).second) << "duplicate name " << n;
    EXPECT_EQ(RemoteCfg::KeyFromName(n), k);
    EXPECT_EQ(RemoteCfg::PrefName(k), "rc_" + n);
    EXPECT_EQ(RemoteCfg::DefaultValue(k).index(), static_cast<std::size_t>(RemoteCfg::KindOf(k))) << n;
  }
  EXPECT_EQ(names.size(), 107u);
  EXPECT_FALSE(RemoteCfg::KeyFromName("ballspeed")) << "names are case-sensitive";
  EXPECT_FALSE(RemoteCfg::KeyFromName("rc_BallSpeed"));
  EXPECT_FALSE(RemoteCfg::KeyFromName(""));
}

TEST(RemoteCfgKeys, ValuesNamesKindsAndDefaults) {
  struct Case {
    int value;
    Key key;
    const char* name;
    RemoteCfg::Value def;
  };
  const Case cases[] = {
      {1, Key::BallSpeed, "BallSpeed", 15.0f},
      {4, Key::CammeraFollowSpeed, "CammeraFollowSpeed", 0.05f},
      {6, Key::FixLatency, "FixLatency", 0.0f},
      {7, Key::UpSpeedMax, "UpSpeedMax", 1.15f},
      {16, Key::Tile_MovingTime, "Tile_MovingTime", 1.2f},
      {17, Key::Tile_MovingFrequency, "Tile_MovingFrequency", 15},
      {24, Key::Tile_EndlessMovingOnly, "Tile_EndlessMovingOnly", 1},
      {28, Key::RateAtScore, "RateAtScore", 200},
      {32, Key::Distance_MinMax1, "Distance_MinMax1", std::string("1:2")},
      {35, Key::Distance_MinMax4, "Distance_MinMax4", std::string("1:5")},
      {36, Key::DataVersion, "DataVersion", std::string("4.0")},
      {37, Key::LanguageVersion, "LanguageVersion", std::string("2.0")},
      {40, Key::Diamond_Init, "Diamond_Init", 15},
      {46, Key::Diamond_LOGIN_1ST, "Diamond_LOGIN_1ST", 20},
      {65, Key::Diamond_HIGHEST_SCORE, "Diamond_HIGHEST_SCORE", 100},
      {67, Key::Diamond_TWITTER_SHARE, "Diamond_TWITTER_SHARE", 20},
      {71, Key::DailyGift_Day4, "DailyGift_Day4", std::string("100")},
      {72, Key::DailyGift_Day5, "DailyGift_Day5", std::string("S")},
      {74, Key::Enable_Superpowered, "Enable_Superpowered", 0},
      {75, Key::Enable_MIDI, "Enable_MIDI", 1},
      {77, Key::Enable_NoelEvent, "Enable_NoelEvent", 1},
      {88, Key::LuckySpin_Item4, "LuckySpin_Item4", std::string("")},
      {90, Key::Reborn_Price, "Reborn_Price", std::string("50,50,50,50,50")},
      {93, Key::Songs_MIDI, "Songs_MIDI", std::string("")},
      {99, Key::Ad_MaxGamesBetweenFS, "Ad_MaxGamesBetweenFS", 3},
      {103, Key::BannerAd_ExcludeScreen, "BannerAd_ExcludeScreen", std::string("LOADING_GAME")},
      {104, Key::Default_BallID, "Default_BallID", 2},
      {105, Key::Modify_MidiTime, "Modify_MidiTime", -0.03f},
      {106, Key::BannerAd_Segment, "BannerAd_Segment", std::string("")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(static_cast<int>(c.key), c.value);
    EXPECT_STREQ(RemoteCfg::KeyName(c.key), c.name);
    EXPECT_EQ(RemoteCfg::DefaultValue(c.key), c.def);
  }
  // Noel_Songs: two song file names joined by ",".
  std::string noel = std::get<std::string>(RemoteCfg::DefaultValue(Key::Noel_Songs));
  auto comma = noel.find(',');
  ASSERT_NE(comma, std::string::npos);
  EXPECT_EQ(noel.find(',', comma + 1), std::string::npos);
  EXPECT_GT(comma, 0u);
  EXPECT_LT(comma + 1, noel.size());
}

TEST(RemoteCfgKeys, RootAndMirrorsNameTheEmbeddedMirror) {
  std::string root = std::get<std::string>(RemoteCfg::DefaultValue(Key::RootPath));
  EXPECT_EQ(root, "file://" + engine::Paths::MirrorDir() + "/");
  for (Key k : {Key::Songs_MIDI_Path, Key::Songs_BPM_Path}) {
    auto doc = engine::Json::parse(std::get<std::string>(RemoteCfg::DefaultValue(k)));
    ASSERT_TRUE(doc.is_object());
    std::vector<std::string> members;
    for (auto& [name, v] : doc.items()) {
      members.push_back(name);
      EXPECT_EQ(v.get<std::string>(), root + "musicgame/Oskevarn/");
    }
    EXPECT_EQ(members, (std::vector<std::string>{"1", "2", "3", "4"}));
  }
}

// ---------------------------------------------------------------- lifecycle and store

TEST_F(RemoteCfgTest, FreshInstallStoresEveryKeyAndLoadsWithTheLatencyOverride) {
  RemoteCfg* cfg = Create();
  ASSERT_EQ(RemoteCfg::instance, cfg);
  EXPECT_TRUE(cfg->gameObject()->survivesSceneLoad());
  EXPECT_FALSE(RemoteCfg::loaded);
  EXPECT_FLOAT_EQ(RemoteCfg::GetFloat(Key::FixLatency), 0.0f);
  PlayerPrefs::SetInt(RemoteCfg::AudioOffsetKey(engine::Audio::OutputDevice().name), 25);
  cfg->LoadRemoteConfig();
  EXPECT_TRUE(RemoteCfg::loaded);
  EXPECT_FLOAT_EQ(RemoteCfg::GetFloat(Key::FixLatency), 0.025f) << "the player's offset for the virtual device";

  Reopen();
  for (int i = 0; i < RemoteCfg::kKeyCount; ++i) {
    Key k = static_cast<Key>(i);
    const std::string pref = RemoteCfg::PrefName(k);
    SCOPED_TRACE(pref);
    ASSERT_TRUE(PlayerPrefs::HasKey(pref));
    const RemoteCfg::Value& def = RemoteCfg::DefaultValue(k);
    // Each is stored with its own kind: read with a sentinel so another kind would show.
    if (auto* n = std::get_if<int>(&def)) {
      EXPECT_EQ(PlayerPrefs::GetInt(pref, -12345), *n);
    } else if (auto* f = std::get_if<float>(&def)) {
      EXPECT_EQ(PlayerPrefs::GetFloat(pref, -12345.f), *f);
    } else {
      EXPECT_EQ(PlayerPrefs::GetString(pref, "<none>"), std::get<std::string>(def));
    }
  }
  EXPECT_EQ(PlayerPrefs::GetFloat("rc_FixLatency", -1.f), 0.0f) << "the override is never stored";
}

// Without the low-latency player FixLatency is the output's delay the position does not
// count plus the player's audio offset stored for that output minus the visual one; a
// value from the command line stays.
TEST_F(RemoteCfgTest, LatencyOverrideOnlyWithoutTheLowLatencyPlayer) {
  struct Case {
    int superpowered;
    float stored;
    double deviceLatency;   // the virtual device standing in for a card with this delay
    int offsetMs;           // audio offset stored for "virtual"
    int visualMs;           // visual offset stored for "virtual"
    int otherDeviceOffset;  // stored for another device: not ours
    const char* given;      // --set FixLatency=..., or null
    float expected;
  } cases[] = {
      {0, 0.0f, 0.0, 0, 0, 0, nullptr, 0.0f},
      {0, 0.3f, 0.0, 0, 0, 0, nullptr, 0.0f},
      {0, 0.0f, 0.045, 0, 0, 0, nullptr, 0.045f},
      {0, 0.0f, 0.045, 12, 0, 0, nullptr, 0.057f},
      {0, 0.0f, 0.045, -60, 0, 0, nullptr, -0.015f},
      {0, 0.0f, 0.045, 12, 20, 0, nullptr, 0.037f},
      {0, 0.0f, 0.0, 0, 0, 80, nullptr, 0.0f},
      {0, 0.0f, 0.045, 12, 0, 0, "0.2", 0.2f},
      {0, 0.0f, 0.045, 12, 0, 0, "abc", 0.057f},  // not a number: logged, not given
      {1, 0.0f, 0.045, 12, 20, 0, nullptr, 0.0f},
      {1, 0.04f, 0.045, 12, 0, 0, nullptr, 0.04f},
      {2, 0.04f, 0.0, 30, 0, 0, nullptr, 0.03f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "superpowered " << c.superpowered << " stored " << c.stored << " device "
                                    << c.deviceLatency << " offset " << c.offsetMs << " visual " << c.visualMs << " given "
                                    << (c.given ? c.given : "-"));
    engine::World::Reset();
    PlayerPrefs::DeleteAll();
    engine::Audio::Config audio;
    audio.virtualLatency = c.deviceLatency;
    engine::Audio::Init(audio);
    PlayerPrefs::SetInt("rc_Enable_Superpowered", c.superpowered);
    PlayerPrefs::SetFloat("rc_FixLatency", c.stored);
    if (c.offsetMs) PlayerPrefs::SetInt("AudioOffsetMs_virtual", c.offsetMs);
    if (c.visualMs) PlayerPrefs::SetInt("VisualOffsetMs_virtual", c.visualMs);
    if (c.otherDeviceOffset) PlayerPrefs::SetInt("AudioOffsetMs_sdl:pulseaudio:Null Output", c.otherDeviceOffset);
    RemoteCfg* cfg = Create();
    if (c.given) {
      engine::Options options;
      options.sets = {{"FixLatency", c.given}};
      std::string error;
      ASSERT_TRUE(cfg->ApplyCommandLine(options, error)) << error;
    }
    cfg->LoadRemoteConfig();
    EXPECT_FLOAT_EQ(RemoteCfg::GetFloat(Key::FixLatency), c.expected);
    if (!c.given) {
      EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("rc_FixLatency"), c.stored) << "the override is never stored";
    }
    engine::Audio::Shutdown();
  }
}

TEST(RemoteCfgKeys, OffsetsAreKeptPerDeviceName) {
  EXPECT_EQ(RemoteCfg::AudioOffsetKey("virtual"), "AudioOffsetMs_virtual");
  EXPECT_EQ(RemoteCfg::VisualOffsetKey("sdl:pulseaudio:Null Output"), "VisualOffsetMs_sdl:pulseaudio:Null Output");
}

TEST_F(RemoteCfgTest, StoredValuesWinOverDefaultsAndOtherKindsGiveDefaults) {
  PlayerPrefs::SetFloat("rc_BallSpeed", 12.0f);
  PlayerPrefs::SetInt("rc_Tile_Total", 9);
  PlayerPrefs::SetString("rc_Noel_Songs", "a.mp3,b.mp3");
  PlayerPrefs::SetString("rc_RootPath", "http://127.0.0.1:8000/");
  // The wrong kind under a key's name: the default stands and the next save repairs it.
  PlayerPrefs::SetInt("rc_JumpHeight", 7);
  PlayerPrefs::SetString("rc_Price_Ball", "80");
  PlayerPrefs::SetFloat("rc_DailyGift_Day1", 30.0f);
  RemoteCfg* cfg = Create();
  EXPECT_FLOAT_EQ(RemoteCfg::GetFloat(Key::BallSpeed), 12.0f);
  EXPECT_EQ(RemoteCfg::GetInt(Key::Tile_Total), 9);
  EXPECT_EQ(RemoteCfg::GetString(Key::Noel_Songs), "a.mp3,b.mp3");
  EXPECT_EQ(RemoteCfg::GetString(Key::RootPath), "http://127.0.0.1:8000/");
  EXPECT_FLOAT_EQ(RemoteCfg::GetFloat(Key::JumpHeight), 5.3f);
  EXPECT_EQ(RemoteCfg::GetInt(Key::Price_Ball), 50);
  EXPECT_EQ(RemoteCfg::GetString(Key::DailyGift_Day1), "20");
  cfg->LoadRemoteConfig();
  Reopen();
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("rc_BallSpeed"), 12.0f);
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("rc_JumpHeight", -1.f), 5.3f);
  EXPECT_EQ(PlayerPrefs::GetInt("rc_Price_Ball", -1), 50);
  EXPECT_EQ(PlayerPrefs::GetString("rc_DailyGift_Day1"), "20");
}

TEST_F(RemoteCfgTest, LaterCopiesDestroyThemselvesAndKeepTheFirstTable) {
  PlayerPrefs::SetFloat("rc_BallSpeed", 11.0f);
  RemoteCfg* first = Create();
  PlayerPrefs::SetFloat("rc_BallSpeed", 3.0f);
  RemoteCfg* second = Create();
  EXPECT_EQ(RemoteCfg::instance, first);
  EXPECT_FALSE(engine::IsAlive(second->gameObject()));
  engine::World::Frame(1.0 / 60);
  EXPECT_EQ(RemoteCfg::instance, first);
  EXPECT_FLOAT_EQ(RemoteCfg::GetFloat(Key::BallSpeed), 11.0f);
}

TEST_F(RemoteCfgTest, WithoutAnInstanceGettersReadDefaults) {
  ASSERT_EQ(RemoteCfg::instance, nullptr);
  PlayerPrefs::SetFloat("rc_BallSpeed", 12.0f);  // not read until the component exists
  EXPECT_FLOAT_EQ(RemoteCfg::GetFloat(Key::BallSpeed), 15.0f);
  EXPECT_EQ(RemoteCfg::GetInt(Key::Tile_Total), 6);
  EXPECT_TRUE(RemoteCfg::GetBool(Key::Enable_MIDI));
  Create();
  EXPECT_FLOAT_EQ(RemoteCfg::GetFloat(Key::BallSpeed), 12.0f);
  engine::World::Reset();
  EXPECT_EQ(RemoteCfg::instance, nullptr);
  EXPECT_FALSE(RemoteCfg::loaded);
  EXPECT_FLOAT_EQ(RemoteCfg::GetFloat(Key::BallSpeed), 15.0f);
}

TEST_F(RemoteCfgTest, EndLoadChoosesTheSongListOnceAndASecondFetchOnlySaves) {
  struct Case {
    int midi;
    std::string expected;
  } cases[] = {{1, R"({"songs":["midi"]})"}, {0, R"({"songs":["bpm"]})"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.midi);
    engine::World::Reset();
    PlayerPrefs::DeleteAll();
    PlayerPrefs::SetInt("rc_Enable_MIDI", c.midi);
    PlayerPrefs::SetString("rc_Songs_MIDI", R"({"songs":["midi"]})");
    PlayerPrefs::SetString("rc_Songs_BPM", R"({"songs":["bpm"]})");
    PlayerPrefs::SetInt("AudioOffsetMs_virtual", 30);
    std::vector<std::string> seen;
    std::vector<std::string> order;
    RemoteCfg::onAllowBanner = [&] { order.push_back("banner"); };
    RemoteCfg::onCatalogueStep = [&](const std::string& songs) {
      seen.push_back(songs);
      order.push_back(RemoteCfg::loaded ? "catalogue after loaded" : "catalogue");
      // The catalogue side reads the configuration as it stands after the override.
      EXPECT_FLOAT_EQ(RemoteCfg::GetFloat(Key::FixLatency), 0.03f);
    };
    RemoteCfg* cfg = Create();
    testing::internal::CaptureStderr();
    cfg->LoadRemoteConfig();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Fetch completed successfully!"), std::string::npos);
    EXPECT_EQ(seen, std::vector<std::string>{c.expected});
    EXPECT_EQ(order, (std::vector<std::string>{"banner", "catalogue"}));

    cfg->MergePreKeys({{"BallSpeed", "14"}});
    testing::internal::CaptureStderr();
    cfg->LoadRemoteConfig();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Fetch completed successfully!"), std::string::npos);
    EXPECT_EQ(seen.size(), 1u) << "the catalogue is not reloaded";
    EXPECT_EQ(order.size(), 2u);
    EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("rc_BallSpeed"), 14.0f) << "but the table is saved again";
    EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("rc_FixLatency", -1.f), 0.03f)
        << "a save after loading stores the table as it is then";
  }
}

TEST_F(RemoteCfgTest, FetchOutcomesAreLoggedAndEachSavesAndLoads) {
  struct Case {
    RemoteCfg::FetchStatus status;
    const char* line;
  } cases[] = {{RemoteCfg::FetchStatus::Canceled, "Fetch canceled."},
               {RemoteCfg::FetchStatus::Failed, "Fetch encountered an error."},
               {RemoteCfg::FetchStatus::Completed, "Fetch completed successfully!"},
               {RemoteCfg::FetchStatus::Running, nullptr}};
  for (const Case& c : cases) {
    engine::World::Reset();
    PlayerPrefs::DeleteAll();
    RemoteCfg* cfg = Create();
    testing::internal::CaptureStderr();
    cfg->FetchCompletes(c.status);
    std::string err = testing::internal::GetCapturedStderr();
    if (c.line) {
      EXPECT_NE(err.find(c.line), std::string::npos) << err;
    }
    EXPECT_EQ(err.find("Fetch ") == std::string::npos, c.line == nullptr) << err;
    EXPECT_TRUE(RemoteCfg::loaded);
    EXPECT_TRUE(PlayerPrefs::HasKey("rc_BannerAd_Segment"));
  }
}

// ---------------------------------------------------------------- merging

TEST_F(RemoteCfgTest, MergeParsesByTheKindTheKeyHolds) {
  struct Case {
    const char* name;
    const char* text;
    bool valid;
    RemoteCfg::Value after;  // the key's value after the merge
  };
  const Case cases[] = {
      {"BallSpeed", "12", true, 12.0f},
      {"JumpHeight", " 6.5 ", true, 6.5f},
      {"Tile_Sag", "1e-1", true, 0.1f},
      {"Tile_Span", "-3", true, -3.0f},
      {"Tile_Size", "abc", false, 4.3f},
      {"Tile_MaxSize", "5,5", false, 5.0f},
      {"Tile_MinSize", "nan", false, 2.0f},
      {"UpSpeedMax", "inf", false, 1.15f},
      {"FingerSpeed", "", false, 28.5f},
      {"Tile_Total", "9", true, 9},
      {"RateAtPlayCount", "+4", true, 4},
      {"RateAtScore", "1.5", false, 200},
      {"Price_Ball", "12abc", false, 50},
      {"Diamond_Init", "99999999999", false, 15},
      {"Diamond_StarBonus", "-2", true, -2},
      {"DailyGift_Day5", "", true, std::string("")},
      {"Reborn_Options", "50, 100", true, std::string("50, 100")},
      {"LanguageVersion", "2.5", true, std::string("2.5")},
  };
  RemoteCfg* cfg = Create();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "=" + c.text);
    testing::internal::CaptureStderr();
    cfg->MergePreKeys({{c.name, c.text}});
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(cfg->RemoteDict[static_cast<int>(*RemoteCfg::KeyFromName(c.name))], c.after);
    EXPECT_EQ(err.find(std::string("Invalid key: ") + c.name) != std::string::npos, !c.valid) << err;
    if (!c.valid) {
      EXPECT_NE(err.find("ex: "), std::string::npos);
    }
  }
}

TEST_F(RemoteCfgTest, MergeUsesThePrefixSkipsUnknownNamesAndGoesOn) {
  RemoteCfg* cfg = Create();
  testing::internal::CaptureStderr();
  cfg->MergePreKeys({{"Speed", "3"}, {"Nothing", "1"}, {"Size", "4"}}, "Tile_");
  cfg->MergePreKeys({{"Tile_Total", "4"}, {"tile_total", "5"}, {"Tile_Total", "7"}});
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Invalid key: Tile_Speed"), std::string::npos);
  EXPECT_NE(err.find("Invalid key: Tile_Nothing"), std::string::npos);
  EXPECT_NE(err.find("Invalid key: tile_total"), std::string::npos);
  EXPECT_FLOAT_EQ(RemoteCfg::GetFloat(Key::Tile_Size), 4.0f);
  EXPECT_EQ(RemoteCfg::GetInt(Key::Tile_Total), 7) << "entries apply in order";
}

TEST_F(RemoteCfgTest, CommandLineValuesWinOverStoredOnesAndAreStored) {
  PlayerPrefs::SetFloat("rc_BallSpeed", 11.0f);
  PlayerPrefs::SetInt("rc_Tile_Total", 8);
  engine::Options opt;
  opt.configFile = WriteFile("tuning.json", R"({
    "BallSpeed": 12,
    "Tile_Total": "9",
    "Enable_MIDI": false,
    "Noel_Songs": "x.mp3,y.mp3",
    "Songs_MIDI": {"songs": [{"path": "a.mp3"}]},
    "Nope": 1,
    "Tile_Size": "abc",
    "RateAtScore": 1.5,
    "Price_Ball": null,
    "JumpHeight": 6.25
  })");
  opt.sets = {{"JumpHeight", "7"}, {"Bogus", "2"}, {"Diamond_Init", "x"}};
  RemoteCfg* cfg = Create();
  std::string error;
  testing::internal::CaptureStderr();
  ASSERT_TRUE(cfg->ApplyCommandLine(opt, error)) << error;
  std::string err = testing::internal::GetCapturedStderr();
  for (const char* bad : {"Nope", "Tile_Size", "RateAtScore", "Price_Ball", "Bogus", "Diamond_Init"})
    EXPECT_NE(err.find(std::string("Invalid key: ") + bad), std::string::npos) << bad << "\n" << err;
  EXPECT_EQ(err.find("Invalid key: BallSpeed"), std::string::npos);

  cfg->LoadRemoteConfig();
  EXPECT_FLOAT_EQ(RemoteCfg::GetFloat(Key::BallSpeed), 12.0f);
  EXPECT_EQ(RemoteCfg::GetInt(Key::Tile_Total), 9);
  EXPECT_FALSE(RemoteCfg::GetBool(Key::Enable_MIDI));
  EXPECT_FLOAT_EQ(RemoteCfg::GetFloat(Key::JumpHeight), 7.0f) << "--set comes after --config";
  EXPECT_FLOAT_EQ(RemoteCfg::GetFloat(Key::Tile_Size), 4.3f);
  EXPECT_EQ(RemoteCfg::GetInt(Key::RateAtScore), 200);
  EXPECT_EQ(engine::Json::parse(RemoteCfg::GetString(Key::Songs_MIDI)),
            engine::Json::parse(R"({"songs": [{"path": "a.mp3"}]})"));

  // The next start reads them back without any command line.
  engine::World::Reset();
  Reopen();
  Create();
  EXPECT_FLOAT_EQ(RemoteCfg::GetFloat(Key::BallSpeed), 12.0f);
  EXPECT_EQ(RemoteCfg::GetInt(Key::Tile_Total), 9);
  EXPECT_EQ(RemoteCfg::GetInt(Key::Enable_MIDI), 0);
  EXPECT_EQ(RemoteCfg::GetString(Key::Noel_Songs), "x.mp3,y.mp3");
  EXPECT_FLOAT_EQ(RemoteCfg::GetFloat(Key::JumpHeight), 7.0f);
}

TEST_F(RemoteCfgTest, AConfigFileThatIsNotAnObjectIsRefusedAndNothingApplies) {
  struct Case {
    const char* file;
    const char* text;  // nullptr: the file does not exist
  } cases[] = {{"list.json", R"([{"BallSpeed": 1}])"},
               {"text.json", R"("BallSpeed=1")"},
               {"number.json", "12"},
               {"broken.json", R"({"BallSpeed": 1,)"},
               {"empty.json", ""},
               {"missing.json", nullptr}};
  RemoteCfg* cfg = Create();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    engine::Options opt;
    opt.configFile = c.text ? WriteFile(c.file, c.text) : dir / c.file;
    opt.sets = {{"Tile_Total", "3"}};
    std::string error;
    EXPECT_FALSE(cfg->ApplyCommandLine(opt, error));
    EXPECT_NE(error.find(c.file), std::string::npos) << error;
    EXPECT_NE(error.find("--config"), std::string::npos) << error;
    EXPECT_FLOAT_EQ(RemoteCfg::GetFloat(Key::BallSpeed), 15.0f);
    EXPECT_EQ(RemoteCfg::GetInt(Key::Tile_Total), 6);
  }
}

// ---------------------------------------------------------------- typed getters

TEST_F(RemoteCfgTest, ArrayGettersSplitParseOrFallBack) {
  RemoteCfg* cfg = Create();
  EXPECT_EQ(RemoteCfg::GetFloatArray(Key::Distance_MinMax2, ':'), (std::vector<float>{1, 3}));
  EXPECT_EQ(RemoteCfg::GetFloatArray(Key::Distance_MinMax4, ':', {9, 9}), (std::vector<float>{1, 5}));
  EXPECT_EQ(RemoteCfg::GetIntArray(Key::Reborn_Price, ','), (std::vector<int>{50, 50, 50, 50, 50}));

  struct Case {
    const char* text;
    char sep;
    std::vector<int> ints;  // empty: the default is returned
  } cases[] = {
      {"", ',', {}},          {"10,20", ',', {10, 20}}, {"10, 20 ,30", ',', {10, 20, 30}},
      {"10,,20", ',', {}},    {"10,20,", ',', {}},      {"10,x", ',', {}},
      {"10:20", ',', {}},     {"7", ',', {7}},          {"1.5,2", ',', {}},
  };
  const std::vector<int> def{-1};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    cfg->MergePreKeys({{"Reborn_Options", c.text}});
    testing::internal::CaptureStderr();
    auto got = RemoteCfg::GetIntArray(Key::Reborn_Options, c.sep, def);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(got, c.ints.empty() ? def : c.ints);
    EXPECT_EQ(err.find("ex: ") != std::string::npos, c.ints.empty()) << err;
  }

  cfg->MergePreKeys({{"Distance_MinMax1", "0.5:2.25"}, {"Distance_MinMax3", "1:two"}});
  EXPECT_EQ(RemoteCfg::GetFloatArray(Key::Distance_MinMax1, ':'), (std::vector<float>{0.5f, 2.25f}));
  EXPECT_EQ(RemoteCfg::GetFloatArray(Key::Distance_MinMax3, ':', {1, 4}), (std::vector<float>{1, 4}));
  // A number key has no text to split.
  EXPECT_EQ(RemoteCfg::GetIntArray(Key::Tile_Total, ',', {5}), std::vector<int>{5});
  EXPECT_TRUE(RemoteCfg::GetFloatArray(Key::BallSpeed, ':').empty());
}

TEST_F(RemoteCfgTest, StringArrayReadsAJsonObjectsValuesInOrder) {
  RemoteCfg* cfg = Create();
  EXPECT_EQ(RemoteCfg::GetStringArray(Key::Songs_MIDI_Path), std::vector<std::string>(4, kMirrorBase));
  cfg->MergePreKeys({{"Songs_BPM_Path", R"({"b":"http://127.0.0.1/b/","a":"http://127.0.0.1/a/","n":3})"}});
  EXPECT_EQ(RemoteCfg::GetStringArray(Key::Songs_BPM_Path),
            (std::vector<std::string>{"http://127.0.0.1/b/", "http://127.0.0.1/a/", "3"}));
  for (const char* bad : {"", "[\"x\"]", "not json", "{\"a\":"}) {
    SCOPED_TRACE(bad);
    cfg->MergePreKeys({{"Songs_BPM_Path", bad}});
    testing::internal::CaptureStderr();
    EXPECT_TRUE(RemoteCfg::GetStringArray(Key::Songs_BPM_Path).empty());
    EXPECT_NE(testing::internal::GetCapturedStderr().find("ex: "), std::string::npos);
  }
}

TEST_F(RemoteCfgTest, ScalarGettersAndKindMistakes) {
  RemoteCfg* cfg = Create();
  cfg->MergePreKeys({{"LuckySpin_Enable", "1"}, {"X2Diamond_Popup", "2"}});
  EXPECT_TRUE(RemoteCfg::GetBool(Key::LuckySpin_Enable));
  EXPECT_FALSE(RemoteCfg::GetBool(Key::X2Diamond_Popup)) << "a switch is on only at 1";
  EXPECT_FALSE(RemoteCfg::GetBool(Key::Tile_Enable_SwapFakeTiles));
  EXPECT_EQ(RemoteCfg::GetString(Key::BallSpeed), "") << "a number has no text";
  EXPECT_EQ(RemoteCfg::GetString(Key::Distance_MinMax1), "1:2");
  testing::internal::CaptureStderr();
  EXPECT_EQ(RemoteCfg::GetInt(Key::BallSpeed), 0);
  EXPECT_EQ(RemoteCfg::GetFloat(Key::Tile_Total), 0.0f);
  EXPECT_EQ(RemoteCfg::GetInt(static_cast<Key>(107)), 0);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("GetInt(BallSpeed)"), std::string::npos) << err;
  EXPECT_NE(err.find("GetFloat(Tile_Total)"), std::string::npos) << err;
}

// ---------------------------------------------------------------- bad stores and kills

TEST_F(RemoteCfgTest, ACorruptStoreIsMovedAsideAndTheTableStartsFromDefaults) {
  PlayerPrefs::SetFloat("rc_BallSpeed", 12.0f);
  PlayerPrefs::Close();
  for (auto ext : {"", "-wal", "-shm"}) fs::remove(db + ext);
  std::ofstream(db, std::ios::binary) << std::string(8192, '\x37');
  Reopen();
  RemoteCfg* cfg = Create();
  EXPECT_FLOAT_EQ(RemoteCfg::GetFloat(Key::BallSpeed), 15.0f);
  cfg->LoadRemoteConfig();
  EXPECT_TRUE(RemoteCfg::loaded);
  int aside = 0;
  for (auto& e : fs::directory_iterator(dir.path())) {
    std::string n = e.path().filename().string();
    // prefs.db.corrupt-YYYYmmdd-HHMMSS
    if (n.rfind("prefs.db.corrupt-", 0) == 0 && n.find("-wal") == std::string::npos) {
      ++aside;
      EXPECT_EQ(n.size(), std::string("prefs.db.corrupt-20240101-120000").size()) << n;
      EXPECT_EQ(fs::file_size(e.path()), 8192u);
    }
  }
  EXPECT_EQ(aside, 1);
  Reopen();
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("rc_BallSpeed", -1.f), 15.0f);
  EXPECT_EQ(PlayerPrefs::GetString("rc_Reborn_Price"), "50,50,50,50,50");
}

// A child sets values, reports each as done over a pipe, and is killed without warning.
TEST_F(RemoteCfgTest, ValuesSetBeforeASigkillAreInTheReopenedStore) {
  PlayerPrefs::Close();  // the child opens its own connection
  int pipefd[2];
  ASSERT_EQ(pipe(pipefd), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(pipefd[0]);
    PlayerPrefs::Open(db);
    auto* go = new engine::GameObject("RemoteCfg");
    RemoteCfg* cfg = go->AddComponent<RemoteCfg>();
    cfg->MergePreKeys({{"BallSpeed", "12"}, {"Tile_Total", "9"}, {"Noel_Songs", "k.mp3,l.mp3"}});
    cfg->SaveToPrefs();
    PlayerPrefs::SetInt("PlayCount", 77);
    PlayerPrefs::SetString("current_song", "song.mp3");
    char one = 'r';
    if (write(pipefd[1], &one, 1) != 1) _exit(3);
    // Keep writing until killed; each counter value is reported once it is set.
    for (int i = 1;; ++i) {
      PlayerPrefs::SetInt("counter", i);
      PlayerPrefs::SetFloat("rc_JumpHeight", static_cast<float>(i));
      if (write(pipefd[1], &i, sizeof i) != sizeof i) _exit(3);
    }
  }
  close(pipefd[1]);
  char ready = 0;
  ASSERT_EQ(read(pipefd[0], &ready, 1), 1);
  int last = 0;
  for (int n = 0; n < 50; ++n) ASSERT_EQ(read(pipefd[0], &last, sizeof last), (ssize_t)sizeof last);
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  close(pipefd[0]);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

  Reopen();
  for (int i = 0; i < RemoteCfg::kKeyCount; ++i)
    EXPECT_TRUE(PlayerPrefs::HasKey(RemoteCfg::PrefName(static_cast<Key>(i)))) << i;
  EXPECT_EQ(PlayerPrefs::GetInt("PlayCount"), 77);
  EXPECT_EQ(PlayerPrefs::GetString("current_song"), "song.mp3");
  EXPECT_GE(PlayerPrefs::GetInt("counter"), last);
  EXPECT_GE(PlayerPrefs::GetFloat("rc_JumpHeight"), static_cast<float>(last));
  Create();
  EXPECT_FLOAT_EQ(RemoteCfg::GetFloat(Key::BallSpeed), 12.0f);
  EXPECT_EQ(RemoteCfg::GetInt(Key::Tile_Total), 9);
  EXPECT_EQ(RemoteCfg::GetString(Key::Noel_Songs), "k.mp3,l.mp3");
}

}  // namespace

/*
 * Checks the tuning table from its key catalogue down to its behaviour on damaged stores.
 * Preferences written before the component exists are read when it is created, merges and command
 * line values then change the table in memory, and LoadRemoteConfig saves the table and marks it
 * loaded. Getters are static and answer from the current instance, or from the defaults when there
 * is none. The instance, the loaded flag, the world and the preference store are shared state, so
 * tests that go through several starts reset the world and clear or reopen the store between them.
 */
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

// The text each default member of Songs_MIDI_Path is expected to hold. No separator is added in
// between, so FileUrl has to end the folder with a slash for the comparison to succeed.
const std::string kMirrorBase = engine::Paths::FileUrl(engine::Paths::MirrorDir()) + "musicgame/Oskevarn/";

// Gives each test a temporary folder with an open store but no component, so that a test can put
// values in the store before Create reads them.
class RemoteCfgTest : public testsupport::EngineTest {
 protected:
  RemoteCfgTest() : EngineTest("qv-rcfg") {}
  void SetUp() override {
    // The base class goes first because the lines below use its folder and its store.
    EngineTest::SetUp();
    // Many tests capture stderr and look for these lines, both for their presence and for their
    // absence, so the switch has to be on before a component is created.
    engine::SetVerbose(true);  // the "ex: " and fetch lines are diagnostics
    // This has to be the file that OpenPrefs opens. Otherwise Reopen would read a different store
    // and the checks of what was saved would say nothing.
    db = dir / "prefs.db";
    ASSERT_TRUE(OpenPrefs());
  }
  // The persistent component as the first scene creates it.
  RemoteCfg* Create() {
    // The tests don't delete this object. They end its life through World::Reset, after which
    // RemoteCfg::instance is null again.
    auto* go = new engine::GameObject("RemoteCfg");
    return go->AddComponent<RemoteCfg>();
  }
  // Writes the text byte for byte, replacing an earlier file of that name, and returns its full
  // path.
  std::string WriteFile(const std::string& name, const std::string& text) {
    std::string p = dir / name;
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the path is handed to a reader.
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
  // Rereads the store from disk, as the next start of the app would.
  void Reopen() { ASSERT_TRUE(PlayerPrefs::Open(db)); }

  // Path of the store file, kept so that a test can close, damage or reopen the same store.
  std::string db;
};

// ---------------------------------------------------------------- the key catalogue

TEST(RemoteCfgKeys, NamesAreUniqueAndRoundTripWithThePrefix) {
  std::set<std::string> names;
  // The loop casts plain numbers to keys, so the keys have to run from 0 to kKeyCount - 1 without
  // gaps. A gap would show as an empty name.
  for (int i = 0; i < RemoteCfg::kKeyCount; ++i) {
    Key k = static_cast<Key>(i);
    std::string n = RemoteCfg::KeyName(k);
    ASSERT_FALSE(n.empty()) << i;
    // insert reports false in second when the name is already there, which points at the key that
    // repeats it.
    EXPECT_TRUE(names.insert(n).second) << "duplicate name " << n;
    EXPECT_EQ(RemoteCfg::KeyFromName(n), k);
    EXPECT_EQ(RemoteCfg::PrefName(k), "rc_" + n);
    // Kind is numbered in the order of the alternatives of Value. Reordering either one alone
    // would make code that compares them take one kind for another.
    EXPECT_EQ(RemoteCfg::DefaultValue(k).index(), static_cast<std::size_t>(RemoteCfg::KindOf(k))) << n;
  }
  // Keys are numbered 0 to 106. Adding or removing one means changing this count as well.
  EXPECT_EQ(names.size(), 107u);
  // The lookup takes the bare name exactly as it is spelled. Another case, the stored form with
  // its prefix and an empty name give an empty optional.
  EXPECT_FALSE(RemoteCfg::KeyFromName("ballspeed")) << "names are case-sensitive";
  EXPECT_FALSE(RemoteCfg::KeyFromName("rc_BallSpeed"));
  EXPECT_FALSE(RemoteCfg::KeyFromName(""));
}

// Pins a sample of keys to their numbers. Inserting a key in the middle shifts those after it and
// fails here at the first sampled key behind the insertion.
TEST(RemoteCfgKeys, ValuesNamesKindsAndDefaults) {
  struct Case {
    int value;
    Key key;
    const char* name;
    RemoteCfg::Value def;
  };
  // The type of each default counts as much as its number: 15.0f makes BallSpeed a float and 15
  // makes Diamond_Init an int, and two variants holding different alternatives are unequal even
  // when the numbers match.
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
  // The list must have exactly one comma with text on both sides: the second search starts behind
  // the first comma and must find nothing, and the last two checks rule out an empty first or
  // second name.
  auto comma = noel.find(',');
  ASSERT_NE(comma, std::string::npos);
  EXPECT_EQ(noel.find(',', comma + 1), std::string::npos);
  EXPECT_GT(comma, 0u);
  EXPECT_LT(comma + 1, noel.size());
}

// Goes through the whole catalogue, so a new key is checked here without being listed. Its default
// must be acceptable, and the limits must hold exactly at both ends.
TEST(RemoteCfgKeys, EveryDefaultLiesWithinItsRangeWhoseEndsAreIncluded) {
  for (int i = 0; i < RemoteCfg::kKeyCount; ++i) {
    const Key key = static_cast<Key>(i);
    SCOPED_TRACE(RemoteCfg::KeyName(key));
    std::string why;
    EXPECT_TRUE(RemoteCfg::Accepts(key, RemoteCfg::DefaultValue(key), why)) << why;
    const auto range = RemoteCfg::RangeOf(key);
    // Numeric keys must have a range and string keys must not. The string keys leave the loop
    // below, since they have no ends to try.
    ASSERT_EQ(range.has_value(), RemoteCfg::KindOf(key) != Kind::String);
    if (!range) continue;
    ASSERT_LE(range->min, range->max);
    if (RemoteCfg::KindOf(key) == Kind::Int) {
      const auto lo = static_cast<int>(range->min), hi = static_cast<int>(range->max);
      EXPECT_TRUE(RemoteCfg::Accepts(key, lo, why)) << why;
      EXPECT_TRUE(RemoteCfg::Accepts(key, hi, why)) << why;
      // With the smallest int as the lower end, lo - 1 would overflow, which is undefined for
      // signed numbers. There is also no int below it to refuse. The upper end is guarded in the
      // same way.
      if (lo > INT32_MIN) {
        EXPECT_FALSE(RemoteCfg::Accepts(key, lo - 1, why));
      }
      if (hi < INT32_MAX) {
        EXPECT_FALSE(RemoteCfg::Accepts(key, hi + 1, why));
      }
      // An int key refuses a float even when it holds a whole number. The kinds are not converted
      // into each other.
      EXPECT_FALSE(RemoteCfg::Accepts(key, 1.0f, why)) << "another kind";
    } else {
      // The ends are rounded to float first, as values are held as floats. The rounded end itself
      // must be accepted, and the very next float outside it must be refused.
      const auto lo = static_cast<float>(range->min), hi = static_cast<float>(range->max);
      EXPECT_TRUE(RemoteCfg::Accepts(key, lo, why)) << why;
      EXPECT_TRUE(RemoteCfg::Accepts(key, hi, why)) << why;
      EXPECT_FALSE(RemoteCfg::Accepts(key, std::nextafter(lo, -INFINITY), why));
      EXPECT_FALSE(RemoteCfg::Accepts(key, std::nextafter(hi, INFINITY), why));
      // NaN compares false with both ends, so a check that only asks whether the value is below
      // min or above max would let it through.
      EXPECT_FALSE(RemoteCfg::Accepts(key, NAN, why));
      EXPECT_FALSE(RemoteCfg::Accepts(key, 1, why)) << "another kind";
    }
  }
}

TEST(RemoteCfgKeys, RootAndMirrorsNameTheEmbeddedMirror) {
  std::string root = std::get<std::string>(RemoteCfg::DefaultValue(Key::RootPath));
  EXPECT_EQ(root, "file://" + engine::Paths::MirrorDir() + "/");
  // Both keys hold a JSON object as text. It is parsed here, so spacing doesn't matter, but the
  // member names, their order and their values do.
  for (Key k : {Key::Songs_MIDI_Path, Key::Songs_BPM_Path}) {
    auto doc = engine::Json::parse(std::get<std::string>(RemoteCfg::DefaultValue(k)));
    ASSERT_TRUE(doc.is_object());
    std::vector<std::string> members;
    for (auto& [name, v] : doc.items()) {
      members.push_back(name);
      EXPECT_EQ(v.get<std::string>(), root + "musicgame/Oskevarn/");
    }
    // The names are collected in iteration order and compared as a list, so an extra, absent or
    // misplaced member fails.
    EXPECT_EQ(members, (std::vector<std::string>{"1", "2", "3", "4"}));
  }
}

// ---------------------------------------------------------------- lifecycle and store

TEST_F(RemoteCfgTest, FreshInstallStoresEveryKeyAndLoadsWithTheLatencyOverride) {
  RemoteCfg* cfg = Create();
  ASSERT_EQ(RemoteCfg::instance, cfg);
  EXPECT_TRUE(cfg->gameObject()->survivesSceneLoad());
  // Creating the component fills the table but does not count as loading. The flag goes up only in
  // LoadRemoteConfig below.
  EXPECT_FALSE(RemoteCfg::loaded);
  EXPECT_FLOAT_EQ(RemoteCfg::GetFloat(Key::FixLatency), 0.0f);
  // Offsets are stored as whole milliseconds under the name of the current output, while
  // FixLatency answers in seconds: 25 becomes 0.025.
  PlayerPrefs::SetInt(RemoteCfg::AudioOffsetKey(engine::Audio::OutputDevice().name), 25);
  cfg->LoadRemoteConfig();
  EXPECT_TRUE(RemoteCfg::loaded);
  EXPECT_FLOAT_EQ(RemoteCfg::FixLatency(), 0.025f) << "the player's offset for the virtual device";
  EXPECT_FLOAT_EQ(RemoteCfg::GetFloat(Key::FixLatency), 0.0f) << "the table keeps its own value";
  // A calibration made later is what the next run takes: nothing holds the old value.
  PlayerPrefs::SetInt(RemoteCfg::AudioOffsetKey(engine::Audio::OutputDevice().name), 45);
  // 45 ms gives 0.045 without another load, so the correction is worked out from the store at each
  // call.
  EXPECT_FLOAT_EQ(RemoteCfg::FixLatency(), 0.045f);

  // Reading from the reopened file shows what was saved, not what the table or the old connection
  // still holds.
  Reopen();
  for (int i = 0; i < RemoteCfg::kKeyCount; ++i) {
    Key k = static_cast<Key>(i);
    const std::string pref = RemoteCfg::PrefName(k);
    SCOPED_TRACE(pref);
    ASSERT_TRUE(PlayerPrefs::HasKey(pref));
    // The alternative held by the default decides which typed getter to read with, so each key is
    // checked as the kind it should have been stored as.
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
  // One row is one start of the app. The expected value is device delay plus audio offset minus
  // visual offset, in seconds: 0.045 + 0.012 - 0.020 = 0.037. With Enable_Superpowered at 1 the
  // stored value is used as it is. At 2 the switch counts as off, so an offset of 30 gives 0.03
  // and the stored 0.04 is not used.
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
      {0, 0.0f, 0.045, 12, 0, 0, "abc", 0.057f},  // not a number: refused, not given
      {1, 0.0f, 0.045, 12, 20, 0, nullptr, 0.0f},
      {1, 0.04f, 0.045, 12, 0, 0, nullptr, 0.04f},
      {2, 0.04f, 0.0, 30, 0, 0, nullptr, 0.03f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "superpowered " << c.superpowered << " stored " << c.stored << " device "
                                    << c.deviceLatency << " offset " << c.offsetMs << " visual " << c.visualMs << " given "
                                    << (c.given ? c.given : "-"));
    // The previous row's component and preferences have to go first. A component still alive would
    // keep its table, and the one created below would destroy itself as a later copy.
    engine::World::Reset();
    PlayerPrefs::DeleteAll();
    engine::Audio::Config audio;
    // The delay is part of the audio configuration, so it has to be set before Init.
    audio.virtualLatency = c.deviceLatency;
    engine::Audio::Init(audio);
    // These are written before Create, because the component reads the store when it is created.
    PlayerPrefs::SetInt("rc_Enable_Superpowered", c.superpowered);
    PlayerPrefs::SetFloat("rc_FixLatency", c.stored);
    // A zero offset leaves the preference unset, so those rows also cover a device that was not
    // calibrated.
    if (c.offsetMs) PlayerPrefs::SetInt("AudioOffsetMs_virtual", c.offsetMs);
    if (c.visualMs) PlayerPrefs::SetInt("VisualOffsetMs_virtual", c.visualMs);
    if (c.otherDeviceOffset) PlayerPrefs::SetInt("AudioOffsetMs_sdl:pulseaudio:Null Output", c.otherDeviceOffset);
    RemoteCfg* cfg = Create();
    if (c.given) {
      engine::Options options;
      options.sets = {{"FixLatency", c.given}};
      std::string error;
      // The row with "abc" expects ApplyCommandLine to fail. The load still follows, and the
      // result is the derived 0.045 + 0.012 = 0.057, as if nothing had been given.
      const bool number = std::string(c.given) != "abc";
      EXPECT_EQ(cfg->ApplyCommandLine(options, error), number) << error;
    }
    cfg->LoadRemoteConfig();
    EXPECT_FLOAT_EQ(RemoteCfg::FixLatency(), c.expected);
    // Rows with a command line value are left out, because an accepted value such as 0.2 is saved
    // by the load in place of the stored one.
    if (!c.given) {
      EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("rc_FixLatency"), c.stored) << "the override is never stored";
    }
    // The output is closed in each round so that the next row can open it with its own delay.
    engine::Audio::Shutdown();
  }
}

TEST(RemoteCfgKeys, OffsetsAreKeptPerDeviceName) {
  // The device name is appended unchanged, colons and spaces included. Altering the format would
  // leave offsets already stored under the old names unread.
  EXPECT_EQ(RemoteCfg::AudioOffsetKey("virtual"), "AudioOffsetMs_virtual");
  EXPECT_EQ(RemoteCfg::VisualOffsetKey("sdl:pulseaudio:Null Output"), "VisualOffsetMs_sdl:pulseaudio:Null Output");
}

TEST_F(RemoteCfgTest, StoredValuesWinOverDefaultsAndOtherKindsGiveDefaults) {
  // Four values of the right kind, each different from its default, so that a default showing
  // through would be noticed.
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
  // 7 would do as a jump height, but it was stored as an int under a float key, so the default 5.3
  // is used. In the same way the text "80" does not become the int 80, and the float 30 does not
  // become text.
  EXPECT_FLOAT_EQ(RemoteCfg::GetFloat(Key::JumpHeight), 5.3f);
  EXPECT_EQ(RemoteCfg::GetInt(Key::Price_Ball), 50);
  EXPECT_EQ(RemoteCfg::GetString(Key::DailyGift_Day1), "20");
  cfg->LoadRemoteConfig();
  Reopen();
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("rc_BallSpeed"), 12.0f);
  // The fallback of -1 would come back if the key still held the wrong kind, so 5.3 shows that the
  // load rewrote it as a float.
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("rc_JumpHeight", -1.f), 5.3f);
  EXPECT_EQ(PlayerPrefs::GetInt("rc_Price_Ball", -1), 50);
  EXPECT_EQ(PlayerPrefs::GetString("rc_DailyGift_Day1"), "20");
}

TEST_F(RemoteCfgTest, LaterCopiesDestroyThemselvesAndKeepTheFirstTable) {
  PlayerPrefs::SetFloat("rc_BallSpeed", 11.0f);
  RemoteCfg* first = Create();
  // The store changes between the two creations. If the second component filled the shared table
  // again, BallSpeed would read 3 at the end.
  PlayerPrefs::SetFloat("rc_BallSpeed", 3.0f);
  RemoteCfg* second = Create();
  EXPECT_EQ(RemoteCfg::instance, first);
  // The copy counts as dead as soon as it is created. It is looked at here, before the frame runs,
  // and not used afterwards.
  EXPECT_FALSE(engine::IsAlive(second->gameObject()));
  // A frame runs so that the end of the copy is covered too. It must not clear the instance, which
  // belongs to the first component.
  engine::World::Frame(1.0 / 60);
  EXPECT_EQ(RemoteCfg::instance, first);
  EXPECT_FLOAT_EQ(RemoteCfg::GetFloat(Key::BallSpeed), 11.0f);
}

TEST_F(RemoteCfgTest, WithoutAnInstanceGettersReadDefaults) {
  // The getters must work before the first scene has made the component, so this test begins
  // without one.
  ASSERT_EQ(RemoteCfg::instance, nullptr);
  PlayerPrefs::SetFloat("rc_BallSpeed", 12.0f);  // not read until the component exists
  EXPECT_FLOAT_EQ(RemoteCfg::GetFloat(Key::BallSpeed), 15.0f);
  EXPECT_EQ(RemoteCfg::GetInt(Key::Tile_Total), 6);
  EXPECT_TRUE(RemoteCfg::GetBool(Key::Enable_MIDI));
  Create();
  EXPECT_FLOAT_EQ(RemoteCfg::GetFloat(Key::BallSpeed), 12.0f);
  // Reset takes the component away and the getters go back to defaults. The stored 12 is still on
  // disk but is not consulted without an instance.
  engine::World::Reset();
  EXPECT_EQ(RemoteCfg::instance, nullptr);
  EXPECT_FALSE(RemoteCfg::loaded);
  EXPECT_FLOAT_EQ(RemoteCfg::GetFloat(Key::BallSpeed), 15.0f);
}

TEST_F(RemoteCfgTest, EndLoadChoosesTheSongListOnceAndASecondFetchOnlySaves) {
  // The switch picks which of two stored lists reaches the catalogue: 1 takes Songs_MIDI and 0
  // takes Songs_BPM.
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
    // Gives a derived correction of 0.03 s, which the catalogue hook below expects to find in
    // effect already.
    PlayerPrefs::SetInt("AudioOffsetMs_virtual", 30);
    std::vector<std::string> seen;
    std::vector<std::string> order;
    // The hooks are static and hold references to this round's vectors, so both are set again in
    // each round before the load calls them.
    RemoteCfg::onAllowBanner = [&] { order.push_back("banner"); };
    RemoteCfg::onCatalogueStep = [&](const std::string& songs) {
      seen.push_back(songs);
      // Records whether the flag was up when the step ran. The plain "catalogue" expected below
      // means that loaded becomes true only after the catalogue step, so code in the hook can't
      // count on it.
      order.push_back(RemoteCfg::loaded ? "catalogue after loaded" : "catalogue");
      // The catalogue side reads the configuration as it stands after the override.
      EXPECT_FLOAT_EQ(RemoteCfg::FixLatency(), 0.03f);
    };
    RemoteCfg* cfg = Create();
    testing::internal::CaptureStderr();
    cfg->LoadRemoteConfig();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Fetch completed successfully!"), std::string::npos);
    EXPECT_EQ(seen, std::vector<std::string>{c.expected});
    // The banner hook comes first and the catalogue step second, each once.
    EXPECT_EQ(order, (std::vector<std::string>{"banner", "catalogue"}));

    // Changes the table between the two loads, so the second save has something new to write. The
    // 14 found in the store below can only come from it.
    cfg->MergePreKeys({{"BallSpeed", "14"}});
    testing::internal::CaptureStderr();
    cfg->LoadRemoteConfig();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Fetch completed successfully!"), std::string::npos);
    EXPECT_EQ(seen.size(), 1u) << "the catalogue is not reloaded";
    EXPECT_EQ(order.size(), 2u);
    EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("rc_BallSpeed"), 14.0f) << "but the table is saved again";
    EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("rc_FixLatency", -1.f), 0.0f)
        << "a save after loading stores the table, which never holds the derived correction";
  }
}

TEST_F(RemoteCfgTest, FetchOutcomesAreLoggedAndEachSavesAndLoads) {
  // A null line stands for the status that writes no fetch message.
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
    // The outcome is passed in directly, which covers endings that LoadRemoteConfig does not show
    // in these tests.
    cfg->FetchCompletes(c.status);
    std::string err = testing::internal::GetCapturedStderr();
    if (c.line) {
      EXPECT_NE(err.find(c.line), std::string::npos) << err;
    }
    // Compares two yes or no answers: a fetch line must appear exactly when the row names one. For
    // Running this is the only check of the log.
    EXPECT_EQ(err.find("Fetch ") == std::string::npos, c.line == nullptr) << err;
    EXPECT_TRUE(RemoteCfg::loaded);
    // BannerAd_Segment is key 106, the last in the catalogue, so finding it suggests that the save
    // went through to the end. Cancelled, failed and running fetches save and load just like a
    // completed one.
    EXPECT_TRUE(PlayerPrefs::HasKey("rc_BannerAd_Segment"));
  }
}

// ---------------------------------------------------------------- merging

TEST_F(RemoteCfgTest, MergeParsesByTheKindTheKeyHolds) {
  // One text merged into one key. When the text is refused, after is the value the key had before
  // the merge, which need not be its default.
  struct Case {
    const char* name;
    const char* text;
    bool valid;
    RemoteCfg::Value after;  // the key's value after the merge
  };
  // Numbers may have blanks around them, a plus sign or an exponent: " 6.5 " gives 6.5 and "1e-1"
  // gives 0.1. Rests after the number, as in "12abc", a fraction for an int key and numbers past
  // the int range are refused.
  const Case cases[] = {
      {"BallSpeed", "12", true, 12.0f},
      {"JumpHeight", " 6.5 ", true, 6.5f},
      {"Tile_Sag", "1e-1", true, 0.1f},
      {"Tile_Span", "-3", false, 9.0f},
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
      {"Diamond_StarBonus", "-2", false, 1},
      {"Diamond_StarBonus", "3", true, 3},
      // Values the game cannot run with: a start-up that never ends, overflowing counts,
      // a switch that is neither on nor off, a camera that swings ever further.
      {"Tile_Total", "10000000", false, 9},
      {"Tile_Total", "1000", true, 1000},
      {"Tile_Total", "2", false, 1000},  // too few tiles for the road ahead of the ball
      {"Tile_MovingFrequency", "2147483647", false, 15},
      {"Tile_BadTrigger", "-2147483648", false, 6},
      {"Tile_PerfectTrigger", "-1", false, 6},
      {"Enable_MIDI", "0", true, 0},
      {"Enable_MIDI", "2", true, 2},  // a switch is on only at 1, any other number is off
      {"CammeraFollowSpeed", "3", false, 0.05f},
      {"UpSpeedMax", "0", false, 1.15f},
      {"Tile_MovingTime", "0", false, 1.2f},
      {"BallSpeed", "1e30", false, 12.0f},
      {"Price_Upload_Song", "-50", false, 50},
      {"RateAtScore", "2147483647", false, 200},
      {"Distance_MinMax1", "1:1e30", false, std::string("1:2")},
      {"Distance_MinMax1", "a:b", false, std::string("1:2")},
      {"Distance_MinMax1", "1:2:3", false, std::string("1:2")},
      {"Distance_MinMax1", "0.5:2.5", true, std::string("0.5:2.5")},
      {"Reborn_Price", "50,x", false, std::string("50,50,50,50,50")},
      {"Reborn_Price", "10,20", true, std::string("10,20")},
      {"DailyGift_Day5", "", true, std::string("")},
      {"Reborn_Options", "50, 100", true, std::string("50, 100")},
      {"LanguageVersion", "2.5", true, std::string("2.5")},
  };
  // A single table serves all rows, so their order matters. Tile_Total becomes 9, keeps 9 when
  // 10000000 is refused, becomes 1000, and keeps 1000 when 2 is refused. Moving a row can change
  // what later rows should expect.
  RemoteCfg* cfg = Create();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "=" + c.text);
    testing::internal::CaptureStderr();
    cfg->MergePreKeys({{c.name, c.text}});
    std::string err = testing::internal::GetCapturedStderr();
    // The table is indexed by the key's number. Comparing variants also checks that the merge kept
    // the kind of the key.
    EXPECT_EQ(cfg->RemoteDict[static_cast<int>(*RemoteCfg::KeyFromName(c.name))], c.after);
    // The warning must appear for a refused text and must be absent for an accepted one.
    EXPECT_EQ(err.find(std::string("Invalid key: ") + c.name) != std::string::npos, !c.valid) << err;
    if (!c.valid) {
      EXPECT_NE(err.find("ex: "), std::string::npos);
    }
  }
}

TEST_F(RemoteCfgTest, MergeUsesThePrefixSkipsUnknownNamesAndGoesOn) {
  RemoteCfg* cfg = Create();
  testing::internal::CaptureStderr();
  // The prefix is put before each name, so "Size" sets Tile_Size. The warnings show the joined
  // name, which is what the checks below look for.
  cfg->MergePreKeys({{"Speed", "3"}, {"Nothing", "1"}, {"Size", "4"}}, "Tile_");
  // The name in lower case is skipped with a warning and the entry after it still applies, so
  // Tile_Total goes from 4 to 7.
  cfg->MergePreKeys({{"Tile_Total", "4"}, {"tile_total", "5"}, {"Tile_Total", "7"}});
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Invalid key: Tile_Speed"), std::string::npos);
  EXPECT_NE(err.find("Invalid key: Tile_Nothing"), std::string::npos);
  EXPECT_NE(err.find("Invalid key: tile_total"), std::string::npos);
  EXPECT_FLOAT_EQ(RemoteCfg::GetFloat(Key::Tile_Size), 4.0f);
  EXPECT_EQ(RemoteCfg::GetInt(Key::Tile_Total), 7) << "entries apply in order";
}

TEST_F(RemoteCfgTest, CommandLineValuesWinOverStoredOnesAndAreStored) {
  // Both keys are stored with values that differ from the default and from the file, so each of
  // the three sources can be told apart in the result.
  PlayerPrefs::SetFloat("rc_BallSpeed", 11.0f);
  PlayerPrefs::SetInt("rc_Tile_Total", 8);
  engine::Options opt;
  // Mixes JSON types on purpose. A number given as text is parsed, false becomes 0 and an object
  // is kept as JSON text. Null, a fraction for an int key and a value out of range are refused.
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
    "Tile_MovingFrequency": 2147483647,
    "JumpHeight": 6.25
  })");
  opt.sets = {{"JumpHeight", "7"}};
  RemoteCfg* cfg = Create();
  std::string error;
  testing::internal::CaptureStderr();
  // Bad entries in the file only cause warnings and the call succeeds. A bad --set value makes the
  // call fail, as a later test shows.
  ASSERT_TRUE(cfg->ApplyCommandLine(opt, error)) << error;
  std::string err = testing::internal::GetCapturedStderr();
  for (const char* bad : {"Nope", "Tile_Size", "RateAtScore", "Price_Ball", "Tile_MovingFrequency"})
    EXPECT_NE(err.find(std::string("Invalid key: ") + bad), std::string::npos) << bad << "\n" << err;
  EXPECT_EQ(err.find("Invalid key: BallSpeed"), std::string::npos);

  cfg->LoadRemoteConfig();
  EXPECT_FLOAT_EQ(RemoteCfg::GetFloat(Key::BallSpeed), 12.0f);
  EXPECT_EQ(RemoteCfg::GetInt(Key::Tile_Total), 9);
  EXPECT_FALSE(RemoteCfg::GetBool(Key::Enable_MIDI));
  EXPECT_FLOAT_EQ(RemoteCfg::GetFloat(Key::JumpHeight), 7.0f) << "--set comes after --config";
  EXPECT_FLOAT_EQ(RemoteCfg::GetFloat(Key::Tile_Size), 4.3f);
  EXPECT_EQ(RemoteCfg::GetInt(Key::RateAtScore), 200);
  EXPECT_EQ(RemoteCfg::GetInt(Key::Tile_MovingFrequency), 15);
  // Compared as parsed JSON, because the spacing of the stored text need not match that of the
  // file.
  EXPECT_EQ(engine::Json::parse(RemoteCfg::GetString(Key::Songs_MIDI)),
            engine::Json::parse(R"({"songs": [{"path": "a.mp3"}]})"));

  // The next start reads them back without any command line.
  engine::World::Reset();
  // With the world reset and the store reopened, the values below can only come from what the load
  // saved.
  Reopen();
  Create();
  EXPECT_FLOAT_EQ(RemoteCfg::GetFloat(Key::BallSpeed), 12.0f);
  EXPECT_EQ(RemoteCfg::GetInt(Key::Tile_Total), 9);
  EXPECT_EQ(RemoteCfg::GetInt(Key::Enable_MIDI), 0);
  EXPECT_EQ(RemoteCfg::GetString(Key::Noel_Songs), "x.mp3,y.mp3");
  EXPECT_FLOAT_EQ(RemoteCfg::GetFloat(Key::JumpHeight), 7.0f);
  EXPECT_EQ(RemoteCfg::GetInt(Key::Tile_MovingFrequency), 15);
  // The refused 2147483647 left the default in the table, so 15 is what the load stored.
  EXPECT_EQ(PlayerPrefs::GetInt("rc_Tile_MovingFrequency", -1), 15);
}

TEST_F(RemoteCfgTest, ASetTheTableCannotTakeIsRefusedAndNothingApplies) {
  // The message tells the cases apart. 2147483647 fits an int and fails on the range of the key,
  // 99999999999 is reported as past 32 bits, and "6.5" is not an integer at all. Checked texts
  // such as Distance_MinMax3 are judged part by part.
  struct Case {
    const char* name;
    const char* value;
    const char* says;
  } cases[] = {
      {"Bogus", "2", "no tuning value is named 'Bogus'"},
      {"tile_total", "5", "no tuning value is named"},
      {"Tile_Total", "10000000", "between 3 and 1000"},
      {"Tile_Total", "2147483647", "between 3 and 1000"},
      {"Tile_Total", "abc", "not an integer"},
      {"Tile_Total", "6.5", "not an integer"},
      {"Tile_Total", "99999999999", "32-bit integer range"},
      {"Tile_MovingFrequency", "2147483647", "between 1 and 1000000"},
      {"Tile_BadTrigger", "-2147483648", "between 0 and 1000000"},
      {"Diamond_Init", "x", "not an integer"},
      {"BallSpeed", "nan", "not a decimal number"},
      {"BallSpeed", "0", "between 0.1 and 1000"},
      {"Enable_NeonTiles", "on", "not an integer"},
      {"Distance_MinMax3", "1:inf", "not a decimal number"},
      {"Reborn_Price", "50,,50", "not an integer"},
      {"HostVideoSeconds", "-1", "0 to 600 seconds"},
      {"HostVideoSeconds", "five", "0 to 600 seconds"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "=" + c.value);
    engine::World::Reset();
    // Reopening also shows that the row before saved nothing. A value left in the store would be
    // read by Create and break the comparison with the defaults.
    Reopen();
    RemoteCfg* cfg = Create();
    engine::Options opt;
    // The file is fine and is given together with the bad --set, so its value must be held back
    // too.
    opt.configFile = WriteFile("ok.json", R"({"JumpHeight": 6})");
    // A good value before the bad one is not applied either.
    opt.sets = {{"BallSpeed", "12"}, {c.name, c.value}};
    std::string error;
    EXPECT_FALSE(cfg->ApplyCommandLine(opt, error));
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_NE(error.find(std::string("--set ") + c.name), std::string::npos) << error;
    // Comparing the whole table catches any change: JumpHeight from the file, BallSpeed from the
    // earlier --set, or the refused value.
    EXPECT_EQ(cfg->RemoteDict, RemoteCfg::Defaults());
  }
}

TEST_F(RemoteCfgTest, StoredValuesTheGameCannotRunWithAreIgnoredAndOverwritten) {
  // Each value has the right kind for its key, so it is the check of ranges and contents that has
  // to refuse it, not the check of kinds.
  struct Case {
    const char* name;
    RemoteCfg::Value stored;
  } cases[] = {
      {"Tile_Total", 10000000},          {"Tile_MovingFrequency", 2147483647},
      {"Tile_BadTrigger", INT32_MIN},    {"Tile_PerfectTrigger", -5},
      {"Tile_Size", 1e9f},               {"BallSpeed", -15.0f},
      {"Tile_Span", 0.0f},               {"UpSpeedMax", 1e30f},
      {"Distance_MinMax2", std::string("1:1e30")}, {"Reborn_Price", std::string("a,b")},
  };
  for (const Case& c : cases) {
    const std::string pref = std::string("rc_") + c.name;
    // Stores the value through the setter of its own kind, as a save would.
    if (auto* n = std::get_if<int>(&c.stored)) PlayerPrefs::SetInt(pref, *n);
    else if (auto* f = std::get_if<float>(&c.stored)) PlayerPrefs::SetFloat(pref, *f);
    else PlayerPrefs::SetString(pref, std::get<std::string>(c.stored));
  }
  PlayerPrefs::SetInt("rc_Tile_MovingMaxNumber", 12);  // a good neighbour stays
  PlayerPrefs::Save();
  testing::internal::CaptureStderr();
  // The store is read during Create, so the warnings have to be captured around this call.
  RemoteCfg* cfg = Create();
  std::string err = testing::internal::GetCapturedStderr();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Key key = *RemoteCfg::KeyFromName(c.name);
    // Warnings about stored values name the preference with its prefix, while those from a merge
    // name the bare key.
    EXPECT_NE(err.find(std::string("Invalid key: rc_") + c.name), std::string::npos) << err;
    EXPECT_EQ(cfg->RemoteDict[static_cast<int>(key)], RemoteCfg::DefaultValue(key));
  }
  EXPECT_EQ(RemoteCfg::GetInt(Key::Tile_MovingMaxNumber), 12);
  // The save of the load replaces every bad value: the next start reads defaults quietly.
  cfg->LoadRemoteConfig();
  engine::World::Reset();
  Reopen();
  testing::internal::CaptureStderr();
  // The old pointer is of no use after the reset, so it is set again to the new component.
  cfg = Create();
  err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.find("Invalid key"), std::string::npos) << err;
  EXPECT_EQ(PlayerPrefs::GetInt("rc_Tile_Total", -1), 6);
  EXPECT_EQ(PlayerPrefs::GetString("rc_Distance_MinMax2"), "1:3");
  EXPECT_EQ(PlayerPrefs::GetInt("rc_Tile_MovingMaxNumber", -1), 12);
}

TEST_F(RemoteCfgTest, AConfigFileThatIsNotAnObjectIsRefusedAndNothingApplies) {
  // One --config argument that can't be used as a table: another JSON type, broken or empty text,
  // excessive nesting, a folder, or a path where nothing exists.
  struct Case {
    const char* file;
    const char* text;  // nullptr: the file does not exist
  } cases[] = {{"list.json", R"([{"BallSpeed": 1}])"},
               {"text.json", R"("BallSpeed=1")"},
               {"number.json", "12"},
               {"broken.json", R"({"BallSpeed": 1,)"},
               {"empty.json", ""},
               {"deep.json", nullptr},
               {"folder.json", nullptr},
               {"missing.json", nullptr}};
  // 50,000 arrays deep in 100 KB: refused by the nesting bound, not by the stack.
  const std::string deep = std::string(50'000, '[') + std::string(50'000, ']');
  // A folder under the name of the file covers a path that exists but has no text to read.
  std::filesystem::create_directories(std::string(dir / "folder.json"));
  // One component serves all rows. This works because a refused file changes nothing, so each row
  // starts from the defaults again.
  RemoteCfg* cfg = Create();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    engine::Options opt;
    // Rows with text are written as given and deep.json gets the long nesting. The other two only
    // receive a path, which leads to the folder or to nothing.
    opt.configFile = c.text ? WriteFile(c.file, c.text)
                     : std::string(c.file) == "deep.json" ? WriteFile(c.file, deep.c_str())
                                                          : dir / c.file;
    // 3 is the lowest value Tile_Total takes, so this setting is good by itself. It must still not
    // apply when the file is refused.
    opt.sets = {{"Tile_Total", "3"}};
    std::string error;
    EXPECT_FALSE(cfg->ApplyCommandLine(opt, error));
    EXPECT_NE(error.find(c.file), std::string::npos) << error;
    EXPECT_NE(error.find("--config"), std::string::npos) << error;
    EXPECT_FLOAT_EQ(RemoteCfg::GetFloat(Key::BallSpeed), 15.0f);
    EXPECT_EQ(RemoteCfg::GetInt(Key::Tile_Total), 6);
  }
}

// A wide file is read whole: every unknown key is warned about, the known ones apply.
TEST_F(RemoteCfgTest, AConfigFileOfManyKeysAppliesItsKnownOnes) {
  // BallSpeed opens and closes the object with two valid values, 3 and 9, so the result shows
  // which of them counts.
  std::string text = "{\"BallSpeed\": 3";
  // The unknown keys lie between the known ones, so Tile_Total applies only if reading goes on
  // past 5,000 warnings.
  for (int i = 0; i < 5'000; ++i) text += ",\"Unknown_" + std::to_string(i) + "\": " + std::to_string(i);
  text += ",\"Tile_Total\": 4, \"BallSpeed\": 9}";
  RemoteCfg* cfg = Create();
  engine::Options opt;
  opt.configFile = WriteFile("wide.json", text.c_str());
  std::string error;
  ASSERT_TRUE(cfg->ApplyCommandLine(opt, error)) << error;
  EXPECT_FLOAT_EQ(RemoteCfg::GetFloat(Key::BallSpeed), 9.0f) << "the last value of a repeated key";
  EXPECT_EQ(RemoteCfg::GetInt(Key::Tile_Total), 4);
}

// ---------------------------------------------------------------- typed getters

TEST_F(RemoteCfgTest, ArrayGettersSplitParseOrFallBack) {
  RemoteCfg* cfg = Create();
  // The default text "1:3" splits at the colon into 1 and 3. In the next line the fallback {9, 9}
  // must not show, because the stored text can be parsed.
  EXPECT_EQ(RemoteCfg::GetFloatArray(Key::Distance_MinMax2, ':'), (std::vector<float>{1, 3}));
  EXPECT_EQ(RemoteCfg::GetFloatArray(Key::Distance_MinMax4, ':', {9, 9}), (std::vector<float>{1, 5}));
  EXPECT_EQ(RemoteCfg::GetIntArray(Key::Reborn_Price, ','), (std::vector<int>{50, 50, 50, 50, 50}));

  // One bad part rejects the whole text: "10,20," has an empty last part, and "10:20" split at
  // commas is a single part that is not an integer. Blanks around a number are accepted.
  struct Case {
    const char* text;
    char sep;
    std::vector<int> ints;  // empty: the default is returned
  } cases[] = {
      {"", ',', {}},          {"10,20", ',', {10, 20}}, {"10, 20 ,30", ',', {10, 20, 30}},
      {"10,,20", ',', {}},    {"10,20,", ',', {}},      {"10,x", ',', {}},
      {"10:20", ',', {}},     {"7", ',', {7}},          {"1.5,2", ',', {}},
  };
  // -1 appears in no row, so the fallback can't be mistaken for a parsed result.
  const std::vector<int> def{-1};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Reborn_Options takes these texts without checking the numbers in them, so the getter is the
    // one to reject them. Reborn_Price would refuse "10,x" in the merge and keep its old value.
    cfg->MergePreKeys({{"Reborn_Options", c.text}});
    // The capture starts after the merge, so the "ex: " looked for below can only come from the
    // getter.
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
  // With no fallback given, the result for a key that holds no text is an empty vector.
  EXPECT_TRUE(RemoteCfg::GetFloatArray(Key::BallSpeed, ':').empty());
}

TEST_F(RemoteCfgTest, StringArrayReadsAJsonObjectsValuesInOrder) {
  RemoteCfg* cfg = Create();
  EXPECT_EQ(RemoteCfg::GetStringArray(Key::Songs_MIDI_Path), std::vector<std::string>(4, kMirrorBase));
  // "b" stands before "a" to show that the values come in the order of the text and not sorted by
  // name. The number 3 comes back as the text "3".
  cfg->MergePreKeys({{"Songs_BPM_Path", R"({"b":"http://127.0.0.1/b/","a":"http://127.0.0.1/a/","n":3})"}});
  EXPECT_EQ(RemoteCfg::GetStringArray(Key::Songs_BPM_Path),
            (std::vector<std::string>{"http://127.0.0.1/b/", "http://127.0.0.1/a/", "3"}));
  // The last: a value nested 50,000 deep, which would take the stack to list.
  const std::string deep = "{\"a\":" + std::string(50'000, '[') + std::string(50'000, ']') + "}";
  // These are an empty text, a JSON array, plain words, an object cut short, and the deep one.
  const std::vector<std::string> bads = {"", "[\"x\"]", "not json", "{\"a\":", deep};
  for (const std::string& bad : bads) {
    // Only the first 20 characters go into the trace, which keeps 100,000 brackets out of a
    // failure message.
    SCOPED_TRACE(bad.substr(0, 20));
    // The merge has to store the bad text for the test to mean anything. If the earlier object
    // stayed, the getter would return its three values.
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
  // Asking for the wrong kind gives zero and a log line naming the getter and the key. It does not
  // convert the 15 that BallSpeed holds.
  EXPECT_EQ(RemoteCfg::GetInt(Key::BallSpeed), 0);
  EXPECT_EQ(RemoteCfg::GetFloat(Key::Tile_Total), 0.0f);
  // 107 is one past the last key. The getter must answer 0 without indexing the table with it.
  EXPECT_EQ(RemoteCfg::GetInt(static_cast<Key>(107)), 0);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("GetInt(BallSpeed)"), std::string::npos) << err;
  EXPECT_NE(err.find("GetFloat(Tile_Total)"), std::string::npos) << err;
}

// ---------------------------------------------------------------- bad stores and kills

TEST_F(RemoteCfgTest, ACorruptStoreIsMovedAsideAndTheTableStartsFromDefaults) {
  PlayerPrefs::SetFloat("rc_BallSpeed", 12.0f);
  // The connection has to be closed before the files are replaced, or the open store would still
  // be using the old ones.
  PlayerPrefs::Close();
  // The write-ahead log and its index have to go with the database. Left behind, they could bring
  // the old content back when the store is opened.
  for (auto ext : {"", "-wal", "-shm"}) fs::remove(db + ext);
  // Two pages' worth of one repeated byte, with no database header, so the file can't be opened as
  // a store.
  std::ofstream(db, std::ios::binary) << std::string(8192, '\x37');
  // Opening must succeed despite the damage: the bad file is set aside and a new store takes its
  // place.
  Reopen();
  RemoteCfg* cfg = Create();
  EXPECT_FLOAT_EQ(RemoteCfg::GetFloat(Key::BallSpeed), 15.0f);
  cfg->LoadRemoteConfig();
  EXPECT_TRUE(RemoteCfg::loaded);
  // Counts the files set aside. Exactly one is expected, so the damage is moved once and the later
  // openings leave the new store alone.
  int aside = 0;
  for (auto& e : fs::directory_iterator(dir.path())) {
    std::string n = e.path().filename().string();
    // prefs.db.corrupt-YYYYmmdd-HHMMSS
    if (n.rfind("prefs.db.corrupt-", 0) == 0 && n.find("-wal") == std::string::npos) {
      ++aside;
      // Only the length is compared, because the time stamp differs from run to run. The sample
      // name has the same form.
      EXPECT_EQ(n.size(), std::string("prefs.db.corrupt-20240101-120000").size()) << n;
      // The full 8192 bytes show that the damaged file was kept and not emptied or rewritten.
      EXPECT_EQ(fs::file_size(e.path()), 8192u);
    }
  }
  EXPECT_EQ(aside, 1);
  // The load saved the defaults into the new store, and this reads them back from disk.
  Reopen();
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("rc_BallSpeed", -1.f), 15.0f);
  EXPECT_EQ(PlayerPrefs::GetString("rc_Reborn_Price"), "50,50,50,50,50");
}

// A child sets values, reports each as done over a pipe, and is killed without warning.
TEST_F(RemoteCfgTest, ValuesSetBeforeASigkillAreInTheReopenedStore) {
  PlayerPrefs::Close();  // the child opens its own connection
  int pipefd[2];
  // The pipe has to exist before the fork so that both processes hold its ends.
  ASSERT_EQ(pipe(pipefd), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The child only writes, so it gives up its copy of the read end.
    close(pipefd[0]);
    PlayerPrefs::Open(db);
    auto* go = new engine::GameObject("RemoteCfg");
    RemoteCfg* cfg = go->AddComponent<RemoteCfg>();
    cfg->MergePreKeys({{"BallSpeed", "12"}, {"Tile_Total", "9"}, {"Noel_Songs", "k.mp3,l.mp3"}});
    cfg->SaveToPrefs();
    PlayerPrefs::SetInt("PlayCount", 77);
    PlayerPrefs::SetString("current_song", "song.mp3");
    // One byte marks the end of the preparation. The parent reads one byte first and ints after
    // it, so the order and the sizes on both sides must stay the same.
    char one = 'r';
    if (write(pipefd[1], &one, 1) != 1) _exit(3);
    // Keep writing until killed; each counter value is reported once it is set.
    for (int i = 1;; ++i) {
      PlayerPrefs::SetInt("counter", i);
      PlayerPrefs::SetFloat("rc_JumpHeight", static_cast<float>(i));
      // The report follows both setters, so a number the parent has read stands for values already
      // handed to the store. A write this small reaches the pipe in one piece.
      if (write(pipefd[1], &i, sizeof i) != sizeof i) _exit(3);
    }
  }
  // Without this the parent would hold a write end itself, and its reads would block for good if
  // the child died early. Now they return 0 and the test fails.
  close(pipefd[1]);
  char ready = 0;
  ASSERT_EQ(read(pipefd[0], &ready, 1), 1);
  int last = 0;
  // The fiftieth report leaves last at 50. The child may be well ahead by then, since the pipe
  // buffers its reports.
  for (int n = 0; n < 50; ++n) ASSERT_EQ(read(pipefd[0], &last, sizeof last), (ssize_t)sizeof last);
  kill(pid, SIGKILL);
  int status = 0;
  // Waiting makes sure the child is gone before the store is opened again.
  waitpid(pid, &status, 0);
  // The read end stays open until the child has ended. Closed earlier, it could end the child with
  // SIGPIPE, and the check for SIGKILL would fail.
  close(pipefd[0]);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

  Reopen();
  // SaveToPrefs ran before the ready byte, so each key has to be in the store.
  for (int i = 0; i < RemoteCfg::kKeyCount; ++i)
    EXPECT_TRUE(PlayerPrefs::HasKey(RemoteCfg::PrefName(static_cast<Key>(i)))) << i;
  EXPECT_EQ(PlayerPrefs::GetInt("PlayCount"), 77);
  EXPECT_EQ(PlayerPrefs::GetString("current_song"), "song.mp3");
  // At least last and not exactly last, because the child may have set more values between the
  // last report read and the kill.
  EXPECT_GE(PlayerPrefs::GetInt("counter"), last);
  EXPECT_GE(PlayerPrefs::GetFloat("rc_JumpHeight"), static_cast<float>(last));
  // Reads the store through a new component as well, so the saved tuning values are also shown to
  // be usable at the next start.
  Create();
  EXPECT_FLOAT_EQ(RemoteCfg::GetFloat(Key::BallSpeed), 12.0f);
  EXPECT_EQ(RemoteCfg::GetInt(Key::Tile_Total), 9);
  EXPECT_EQ(RemoteCfg::GetString(Key::Noel_Songs), "k.mp3,l.mp3");
}

}  // namespace

// A song list longer than the game takes is refused whole: as a tuning value it is neither
// stored nor used, and the catalogue it would have made is never half there.
TEST_F(RemoteCfgTest, ASongListPastTheLimitIsRefusedWhole) {
  // Builds the JSON text of a catalogue with n short entries, from "s0.mp3" up. For n = 0 the
  // songs array is present but empty, which is accepted.
  auto list = [](std::size_t n) {
    engine::Json songs = engine::Json::array();
    for (std::size_t i = 0; i < n; ++i) songs.push_back({{"path", "s" + std::to_string(i) + ".mp3"}, {"name", "S"}});
    return engine::Json{{"songs", songs}}.dump();
  };
  struct Case {
    std::size_t songs;
    bool taken;
  };
  // The limit itself is accepted and one more is refused, so a slip by one in the comparison would
  // show. The last case lies well above it.
  for (const Case& c : {Case{0, true}, Case{1, true}, Case{RemoteCfg::kMaxCatalogueSongs, true},
                        Case{RemoteCfg::kMaxCatalogueSongs + 1, false}, Case{150000, false}}) {
    SCOPED_TRACE(c.songs);
    const std::string text = list(c.songs);
    // Both lists are held to the same limit. Accepts only judges a value, so no component is
    // needed here.
    for (Key k : {Key::Songs_MIDI, Key::Songs_BPM}) {
      std::string why;
      EXPECT_EQ(RemoteCfg::Accepts(k, RemoteCfg::Value(text), why), c.taken) << why;
      if (!c.taken) {
        // The reason gives the real number of songs and the limit, so kMaxCatalogueSongs and the
        // 100000 in this text have to change together.
        EXPECT_NE(why.find("lists " + std::to_string(c.songs) + " songs; at most 100000 are taken"), std::string::npos) << why;
      }
    }
  }
}

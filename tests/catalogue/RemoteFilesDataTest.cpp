/*
 * Runs the song store against real files: its static song lists, the files it saves in the data
 * folder, its choice of language text and the notes it finds for the current song, plus the Base64
 * helpers and the shipped CSV files. Each fixture test gets its own data folder and preferences
 * database, but all share one resources folder, so resource files are cleared between tests.
 * Stores, configuration and core objects are made as components, and their order counts: the store
 * must exist before the configuration finishes loading, or its step does not run.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "catalogue/Base64.h"
#include "catalogue/CSVReader.h"
#include "catalogue/RemoteFilesData.h"
#include "data/Configuration.h"
#include "data/CoreData.h"
#include "data/RemoteCfg.h"
#include "platform/Context.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/Prefs.h"
#include "platform/Random.h"

namespace fs = std::filesystem;
using engine::PlayerPrefs;
using Quorvan::Utils::Base64Decode;
using Quorvan::Utils::Base64Encode;

namespace {

// The resources folder is chosen once per process, so the whole program uses one.
fs::path g_assets;

// GoogleTest runs this SetUp once before the first test and TearDown once after the last, so
// QV_ASSETS_DIR is set before any test body can ask for a resource.
class AssetsEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    g_assets = fs::temp_directory_path() / ("qv-rfd-assets-" + std::to_string(::getpid()));
    fs::create_directories(g_assets / "Resources" / "Sound");
    setenv("QV_ASSETS_DIR", g_assets.c_str(), 1);
  }
  void TearDown() override { fs::remove_all(g_assets); }
};
// Registered while static variables are initialised, which is before RUN_ALL_TESTS. GoogleTest
// takes ownership of the object, so it must not be deleted here.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new AssetsEnvironment);

// Binary mode keeps "\n" as one byte, which the exact text comparisons need. The stream is a
// temporary, so it is flushed and closed before the function returns and the code under test can
// read the file at once.
void WriteText(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// The result of ReadFile is dropped, so a failed read shows up only when the caller compares the
// text.
std::string ReadText(const fs::path& p) {
  std::string s;
  engine::ReadFile(p.string(), s);
  return s;
}

class RemoteFilesDataTest : public ::testing::Test {
 protected:
  fs::path dir;
  void SetUp() override {
    engine::Context::Reset();
    engine::Time::SetFixedFrameRate(60);
    // Process id and test name together keep parallel runs and neighbouring tests out of each
    // other's folders.
    dir = fs::temp_directory_path() / ("qv-rfd-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that was killed never reached TearDown, and process ids come round again, so old
    // content may be lying here.
    fs::remove_all(dir);
    fs::create_directories(dir / "data");
    // The data folder is a level below dir, which keeps prefs.db out of the folder where the store
    // saves its files.
    engine::Paths::SetDataDir((dir / "data").string());
    ASSERT_TRUE(PlayerPrefs::Open((dir / "prefs.db").string()));
    // The resources folder outlives each test. Without these removals a CSV written by one test
    // would be found by the next, and a fallback could pass by accident.
    for (const char* f : {"songconfig.csv", "songconfig_midi.csv"}) fs::remove(g_assets / "Resources/Sound" / f);
    fs::remove(g_assets / "Resources/localization.csv");
    engine::Random::Seed(7);
  }
  void TearDown() override {
    engine::Context::Reset();
    engine::Paths::SetDataDir("");
    fs::remove_all(dir);
  }
  // The values can be read as soon as they are merged, but the registered load steps wait for
  // LoadRemoteConfig or EndLoad. Tests that only need a setting, such as Enable_MIDI, skip the
  // load.
  static RemoteCfg* MakeRemoteCfg(const std::vector<std::pair<std::string, std::string>>& values = {}) {
    auto* cfg = (new engine::GameObject("RemoteCfg"))->AddComponent<RemoteCfg>();
    cfg->MergePreKeys(values);
    return cfg;
  }
  static RemoteFilesData* MakeStore() {
    return (new engine::GameObject("RemoteFilesData"))->AddComponent<RemoteFilesData>();
  }
  static CoreData* MakeCore() { return (new engine::GameObject("CoreData"))->AddComponent<CoreData>(); }
  // The step of 1/60 second matches the fixed frame rate chosen in SetUp.
  static void Frames(int n) {
    for (int i = 0; i < n; ++i) engine::World::Frame(1.0 / 60);
  }
  static void Resource(const std::string& name, const std::string& text) {
    WriteText(g_assets / "Resources" / name, text);
  }
};

TEST_F(RemoteFilesDataTest, CreationClearsTheListsAndDuplicatesGo) {
  // The entry goes in through SongStore and is looked for through RemoteFilesData, so this relies
  // on both names reaching the same static list.
  SongStore::songList.Add("stale.mp3", std::make_shared<Item>());
  RemoteFilesData* a = MakeStore();
  EXPECT_TRUE(RemoteFilesData::songList.empty());
  EXPECT_EQ(RemoteFilesData::instance, a);
  // Added after the first store has cleared the lists, so it survives only if the duplicate does
  // no clearing of its own.
  RemoteFilesData::songList.Add("kept.mp3", std::make_shared<Item>());
  RemoteFilesData* b = MakeStore();
  EXPECT_TRUE(b->gameObject()->IsDestroyed());
  EXPECT_EQ(RemoteFilesData::songList.size(), 1u) << "a duplicate leaves the lists alone";
  EXPECT_TRUE(a->gameObject()->survivesSceneLoad());
}

TEST_F(RemoteFilesDataTest, ConfigurationChoosesTheCsvResourceWhenTheListIsEmpty) {
  // Both resources exist, so the keys found below show which one was chosen, not merely which one
  // was available. Enable_MIDI is not set here, and the MIDI list is the default.
  Resource("Sound/songconfig_midi.csv", "Path,Name\nm1.mp3,Midi One\nm2.mp3,Midi Two\n");
  Resource("Sound/songconfig.csv", "Path,Name\nb1.mp3,Beat One\n");
  RemoteCfg* cfg = MakeRemoteCfg();
  MakeStore();
  CoreData* core = MakeCore();
  Frames(1);
  int events = 0;
  // The listener has to be in place before LoadRemoteConfig, which raises the event. Two songs
  // arrive but one event is expected: it stands for the list, not for a song.
  SongStore::onSongListLoaded.Add([&] { ++events; });
  cfg->LoadRemoteConfig();
  EXPECT_TRUE(RemoteCfg::loaded);
  EXPECT_EQ(RemoteFilesData::songList.Keys(), (std::vector<std::string>{"m1.mp3", "m2.mp3"}));
  EXPECT_EQ(events, 1);
  EXPECT_EQ(PlayerPrefs::GetInt("achie_UNLOCK_SONG_5"), static_cast<int>(AchievementStatus::LOCK))
      << "the progress store re-checked the achievements";
  // No test code picks a song, so the current one is the first in list order.
  EXPECT_EQ(core->GetCurrentSong(), RemoteFilesData::songList.Find("m1.mp3"));
}

TEST_F(RemoteFilesDataTest, BeatModeReadsTheOtherResource) {
  Resource("Sound/songconfig.csv", "Path,Name\nb1.mp3,Beat One\n");
  MakeRemoteCfg({{"Enable_MIDI", "0"}});
  RemoteFilesData* store = MakeStore();
  store->LoadSongConfig();
  EXPECT_EQ(RemoteFilesData::songList.Keys(), std::vector<std::string>{"b1.mp3"});
}

// The CSV also holds a song, so finding j.mp3 alone shows that the JSON replaces the resource
// instead of being merged with it.
TEST_F(RemoteFilesDataTest, JsonSongListWinsWhenItHasSongs) {
  Resource("Sound/songconfig_midi.csv", "Path,Name\nm1.mp3,Midi One\n");
  MakeRemoteCfg({{"Songs_MIDI", R"({"songs":[{"path":"j.mp3","name":"Jay","bmp":0}]})"}})->LoadRemoteConfig();
  // RemoteCfg was made before the store: the store registers its step on creation.
  EXPECT_TRUE(RemoteFilesData::songList.empty());
  // The flag is still true from the load above, so it is cleared to put the configuration back in
  // its state before loading.
  RemoteCfg::loaded = false;
  MakeStore();
  // Runs the registered steps without a full load; the Songs_MIDI value merged earlier is still
  // there for the store to read.
  RemoteCfg::instance->EndLoad();
  ASSERT_EQ(RemoteFilesData::songList.Keys(), std::vector<std::string>{"j.mp3"});
  // The JSON gives a tempo of 0, which is replaced by 100.
  EXPECT_FLOAT_EQ(RemoteFilesData::songList.Find("j.mp3")->bmp, 100);
}

TEST_F(RemoteFilesDataTest, BrokenJsonOrEmptyResultFallsBackOrKeeps) {
  Resource("Sound/songconfig_midi.csv", "Path,Name\nm1.mp3,Midi One\n");
  RemoteFilesData* store = MakeStore();
  // This JSON is well formed but names a.mp3 twice. The repeat rejects the whole list, so not even
  // the first a.mp3 is kept and the CSV is used.
  store->ChooseCatalogue("{\"songs\":[{\"path\":\"a.mp3\"},{\"path\":\"a.mp3\"}]}");
  EXPECT_EQ(RemoteFilesData::songList.Keys(), std::vector<std::string>{"m1.mp3"});
  // A resource without songs leaves the catalogue as it was.
  Resource("Sound/songconfig_midi.csv", "Path,Name\n");
  store->LoadSongConfig();
  EXPECT_EQ(RemoteFilesData::songList.Keys(), std::vector<std::string>{"m1.mp3"});
  fs::remove(g_assets / "Resources/Sound/songconfig_midi.csv");
  store->LoadSongConfig();  // a missing resource is logged, nothing else
  EXPECT_EQ(RemoteFilesData::songList.size(), 1u);
}

TEST_F(RemoteFilesDataTest, PathsAndFiles) {
  MakeStore();
  EXPECT_EQ(RemoteFilesData::LocalPath("a.mp3"), (dir / "data" / "a.mp3").string());
  // Each ".mp3" in the path is replaced, not just the last one. The match is case-sensitive:
  // "Song.MP3" has nothing to replace and would come back unchanged, so ".mid" is appended.
  EXPECT_EQ(RemoteFilesData::MidiName("/sd/My.mp3.mp3"), "/sd/My.mid.mid");
  EXPECT_EQ(RemoteFilesData::MidiName("Song.MP3"), "Song.MP3.mid");  // never the song's own name
  // LoadFile takes a name inside the data folder and gives empty text when the file is missing.
  // LoadFileBinary takes a full path and can tell a missing file from an empty one.
  EXPECT_EQ(RemoteFilesData::LoadFile("none.txt"), "");
  EXPECT_FALSE(RemoteFilesData::LoadFileBinary((dir / "none.bin").string()).has_value());
  ASSERT_TRUE(RemoteFilesData::instance->SaveFile("first", "x.txt"));
  ASSERT_TRUE(RemoteFilesData::instance->SaveFile("second", "x.txt"));
  EXPECT_EQ(RemoteFilesData::LoadFile("x.txt"), "second");
  auto bytes = RemoteFilesData::LoadFileBinary(RemoteFilesData::LocalPath("x.txt"));
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "second");
}

TEST_F(RemoteFilesDataTest, SaveFailureShowsTheMessage) {
  RemoteFilesData* store = MakeStore();
  // A folder that is not empty can neither be opened for writing nor be replaced by renaming a
  // file over it, so the save has to fail whichever way it writes.
  fs::create_directories(dir / "data" / "blocked" / "inside");
  std::vector<std::string> shown;
  RemoteFilesData::showMessage = [&](const std::string& m) { shown.push_back(m); };
  EXPECT_FALSE(store->SaveFile("text", "blocked"));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("blocked"), std::string::npos);
  EXPECT_TRUE(fs::is_directory(dir / "data" / "blocked" / "inside"));
}

TEST_F(RemoteFilesDataTest, LocalSongListFileFormat) {
  RemoteFilesData* store = MakeStore();
  store->SaveFileLocalSong();
  // With no songs the file still gets its header, line end included.
  EXPECT_EQ(ReadText(dir / "data/songlocal.csv"), "Path,Name,BMP,StartTime,Diamonds,Type,MP3 version\n");

  MakeCore();
  // Commas and quotes would break a plain CSV row. Base64 contains neither, so path and name can
  // hold any text.
  auto a = std::make_shared<Item>("/sd/Music/a, \"b\".mp3", "A, \"b\"", 120, 0, 0, "OPEN", 0);
  auto b = std::make_shared<Item>("/sd/Música/ß.mp3", "Ünïcode", 95.5f, 1, 0, "OPEN", 2);
  store->AddSongLocal(a);
  store->AddSongLocal(b);
  EXPECT_EQ(RemoteFilesData::localSongList.Keys(), (std::vector<std::string>{b->path, a->path})) << "newest first";
  // Only path and name are encoded. Tempos are written in their shortest form (95.5, but 120
  // without decimals), and line ends separate the rows, so the last row has none.
  std::string expect = std::string("Path,Name,BMP,StartTime,Diamonds,Type,MP3 version\n") + Base64Encode(b->path) +
                       "," + Base64Encode(b->name) + ",95.5,1,0,OPEN,2\n" + Base64Encode(a->path) + "," +
                       Base64Encode(a->name) + ",120,0,0,OPEN,0";
  EXPECT_EQ(ReadText(dir / "data/songlocal.csv"), expect);
  EXPECT_TRUE(PlayerPrefs::HasKey(b->path + "selected_theme")) << "its theme is chosen";

  // Adding a path the list holds changes nothing.
  store->AddSongLocal(std::make_shared<Item>(a->path, "Other", 100, 0, 0, "OPEN", 0));
  EXPECT_EQ(ReadText(dir / "data/songlocal.csv"), expect);
  EXPECT_EQ(RemoteFilesData::localSongList.Find(a->path)->name, "A, \"b\"");

  // Removing a song rewrites the file at once, with no separate save call.
  store->RemoveSongLocal(b->path);
  EXPECT_EQ(RemoteFilesData::localSongList.Keys(), std::vector<std::string>{a->path});
  EXPECT_EQ(ReadText(dir / "data/songlocal.csv"), std::string("Path,Name,BMP,StartTime,Diamonds,Type,MP3 version\n") +
                                                       Base64Encode(a->path) + "," + Base64Encode(a->name) +
                                                       ",120,0,0,OPEN,0");
}

TEST_F(RemoteFilesDataTest, LocalSongListReadsBack) {
  RemoteFilesData* store = MakeStore();
  // Five rows go in and four songs come out. The row with a readable .mp3 path is left out, while
  // "%%%", which does not decode, is kept under its raw text.
  std::string text = std::string(RemoteFilesData::localSongsHeader) +
                     Base64Encode("/sd/one.mp3") + "," + Base64Encode("One, \"1\"") + ",30,0.5,0,LOCK,3\n" +
                     "/sd/plain.mp3,Plain,120,0,0,OPEN,0\n" +
                     Base64Encode("/sd/two.mp3") + ",not*base64,140,0,0,OPEN,0\n" +
                     "%%%,Bad path,100,0,0,OPEN,0\n" +
                     Base64Encode("/sd/three.mp3") + "," + Base64Encode("Three") + ",60,0,0,OPEN,0";
  WriteText(dir / "data/songlocal.csv", text);
  store->LoadSongLocals();
  ASSERT_EQ(RemoteFilesData::localSongList.Keys(),
            (std::vector<std::string>{"/sd/one.mp3", "/sd/two.mp3", "%%%", "/sd/three.mp3"}));
  const Item& one = *RemoteFilesData::localSongList.Find("/sd/one.mp3");
  EXPECT_EQ(one.name, "One, \"1\"");
  EXPECT_FLOAT_EQ(one.bmp, 100) << "below 50";
  EXPECT_FLOAT_EQ(one.startTime, 0.5f);
  // The row says LOCK, yet a local song is always read back as OPEN.
  EXPECT_EQ(one.type, "OPEN");
  EXPECT_EQ(one.version, 3);
  // The file has no theme column, so a song read from it starts with -1.
  EXPECT_EQ(one.theme, -1);
  EXPECT_EQ(RemoteFilesData::localSongList.Find("/sd/two.mp3")->name, "not*base64") << "kept as far as decoded";
  EXPECT_EQ(RemoteFilesData::localSongList.Find("%%%")->name, "Bad path");
  EXPECT_FLOAT_EQ(RemoteFilesData::localSongList.Find("/sd/three.mp3")->bmp, 60);
  EXPECT_TRUE(RemoteFilesData::IsLocalSong("/sd/three.mp3"));
  EXPECT_FALSE(RemoteFilesData::IsLocalSong("/sd/plain.mp3"));
}

TEST_F(RemoteFilesDataTest, ImportedSongWithSlowTempoReadsBackAt100) {
  RemoteFilesData* store = MakeStore();
  store->AddSongLocal(std::make_shared<Item>("/sd/slow.mp3", "Slow", 30, 1, 0, "OPEN", 0));
  // Empties the list in memory, so the song found afterwards can only have come from the file. The
  // file keeps the 30; the change to 100 happens on reading, as for any tempo below 50.
  RemoteFilesData::localSongList.clear();
  store->LoadSongLocals();
  ASSERT_EQ(RemoteFilesData::localSongList.size(), 1u);
  EXPECT_FLOAT_EQ(RemoteFilesData::localSongList.Find("/sd/slow.mp3")->bmp, 100);
}

TEST(Base64, StandardAlphabetWithPadding) {
  struct Case {
    std::string plain, encoded;
  };
  // The lengths cover each padding case: one byte left over gives "==", two give "=", three give
  // none. The bytes FB FF split into the six-bit values 62, 63 and 60, giving "+/8=", which pins
  // the two symbols where the URL-safe alphabet differs.
  const std::vector<Case> cases = {{"", ""},         {"f", "Zg=="},       {"fo", "Zm8="},
                                   {"foo", "Zm9v"},  {"foob", "Zm9vYg=="}, {"\xfb\xff", "+/8="},
                                   {"/sd/a.mp3", "L3NkL2EubXAz"}};
  for (const auto& c : cases) {
    EXPECT_EQ(Base64Encode(c.plain), c.encoded);
    // An optional without a value never equals a string, so this also checks that decoding
    // succeeded.
    EXPECT_EQ(Base64Decode(c.encoded), c.plain);
  }
  EXPECT_EQ(Base64Decode("Zm9v\r\nYg=="), "foob");
  // In order: padding too short, a lone symbol with too few bits for a byte, padding after a full
  // group, data after padding, two strings with URL-safe symbols, and padding alone.
  for (const char* bad : {"Zg=", "Z===", "Zm9v=", "Zg==Zg==", "Zm-v", "Zm9v_A==", "===="})
    EXPECT_FALSE(Base64Decode(bad).has_value()) << bad;
}

TEST_F(RemoteFilesDataTest, LanguageDataPrefersANewerDownload) {
  Resource("localization.csv", "Key,English\nHELLO,Hello from the app\n");
  RemoteFilesData* store = MakeStore();
  EXPECT_EQ(store->GetLanguageData(), "Key,English\nHELLO,Hello from the app\n");
  ASSERT_TRUE(store->SaveFile("Key,English\nHELLO,Hello downloaded\n", "localization.csv"));
  // A downloaded file is not enough: while the language version has not been raised, the app's own
  // text is used.
  EXPECT_EQ(store->GetLanguageData(), "Key,English\nHELLO,Hello from the app\n") << "same version as the app's";
  Configuration::SetLanguageVersion("2.1");
  EXPECT_EQ(store->GetLanguageData(), "Key,English\nHELLO,Hello downloaded\n");
  // The version still says newer, but the file is gone, so the choice falls back to the app's
  // text.
  fs::remove(dir / "data/localization.csv");
  EXPECT_EQ(store->GetLanguageData(), "Key,English\nHELLO,Hello from the app\n");
}

// A format-1 MIDI file: a tempo track (500000 us per quarter) and a track with note-ons
// at ticks 0, 480 and 960 (480 ticks per quarter): notes at 0, 0.5 and 1.0 seconds.
std::string SmallMidi() {
  // MIDI files store numbers with the most significant byte first.
  auto be32 = [](unsigned v) {
    return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
  };
  // The explicit lengths are needed because the data holds zero bytes; a string built from the
  // bare literal would stop at the first one.
  std::string tempo = std::string("\x00\xFF\x51\x03\x07\xA1\x20", 7) + std::string("\x00\xFF\x2F\x00", 4);
  // The delta 83 60 is a variable-length number: 3 * 128 + 96 = 480 ticks. Each note-off comes
  // that long after its note-on and the next note-on follows with delta 0, so the notes start 480
  // ticks apart.
  std::string notes = std::string("\x00\x90\x3C\x64", 4) + std::string("\x83\x60\x80\x3C\x00", 5) +
                      std::string("\x00\x90\x3E\x64", 4) + std::string("\x83\x60\x80\x3E\x00", 5) +
                      std::string("\x00\x90\x40\x64", 4) + std::string("\x83\x60\x80\x40\x00", 5) +
                      std::string("\x00\xFF\x2F\x00", 4);
  // The six header bytes are format 1, two tracks and 01 E0, which is 480 ticks per quarter.
  return std::string("MThd") + be32(6) + std::string("\x00\x01\x00\x02\x01\xE0", 6) + "MTrk" + be32(tempo.size()) +
         tempo + "MTrk" + be32(notes.size()) + notes;
}

TEST_F(RemoteFilesDataTest, CurrentNoteDataFromTheCachedMidiFile) {
  MakeRemoteCfg();
  RemoteFilesData* store = MakeStore();
  CoreData* core = MakeCore();
  auto song = std::make_shared<Item>("tune.mp3", "Tune", 120, 0, 0, "OPEN", 1);
  // SetCurrentSong is given only a path, so the song must be in a list first.
  RemoteFilesData::songList.Add(song->path, song);
  CoreData::SetCurrentSong("tune.mp3");
  ASSERT_EQ(core->GetCurrentSong(), song);

  // Four leftover entries make the check meaningful: loading has to clear them even when it finds
  // no file.
  store->noteDatas.resize(4);
  store->LoadCurrentNoteData();
  EXPECT_TRUE(store->noteDatas.empty()) << "no file: no notes";

  WriteText(dir / "data/songs/tune.mid", "0123456789");  // 10 bytes: ignored
  store->LoadCurrentNoteData();
  EXPECT_TRUE(store->noteDatas.empty());

  // At 30 bytes this is past the size check that stopped the previous file, so it reaches the MIDI
  // reader, whose exception must not leave LoadCurrentNoteData.
  WriteText(dir / "data/songs/tune.mid", "this is not a midi file at all");
  EXPECT_NO_THROW(store->LoadCurrentNoteData());
  EXPECT_TRUE(store->noteDatas.empty()) << "rejected content is like missing content";

  WriteText(dir / "data/songs/tune.mid", SmallMidi());
  store->LoadCurrentNoteData();
  ASSERT_EQ(store->noteDatas.size(), 3u);
  EXPECT_FLOAT_EQ(store->noteDatas[0].timeAppear, 0.0f);
  EXPECT_FLOAT_EQ(store->noteDatas[1].timeAppear, 0.5f);
  EXPECT_FLOAT_EQ(store->noteDatas[2].timeAppear, 1.0f);
}

TEST_F(RemoteFilesDataTest, LocalSongNotesComeFromBesideTheMp3) {
  MakeRemoteCfg();
  RemoteFilesData* store = MakeStore();
  MakeCore();
  fs::path mp3 = dir / "music" / "mine.mp3";
  // Only the note file is written. The MP3 itself never exists, so finding the notes depends on
  // its path alone, and the folder lies outside the data folder.
  WriteText(dir / "music" / "mine.mid", SmallMidi());
  store->AddSongLocal(std::make_shared<Item>(mp3.string(), "Mine", 120, 0, 0, "OPEN", 0));
  CoreData::SetCurrentSong(mp3.string());
  store->LoadCurrentNoteData();
  EXPECT_EQ(store->noteDatas.size(), 3u);
}

// An imported song's analysed note file lies in the data folder; one beside the MP3 wins,
// and removing the song removes its analysis.
TEST_F(RemoteFilesDataTest, LocalSongNotesFallBackToTheAnalysedFile) {
  MakeRemoteCfg();
  RemoteFilesData* store = MakeStore();
  MakeCore();
  const std::string mp3 = (dir / "music" / "other.mp3").string();
  const std::string analysed = RemoteFilesData::ImportedMidiName(mp3);
  EXPECT_EQ(fs::path(analysed).parent_path(), dir / "data");
  // Different MP3 paths need different analysis names, or one import would overwrite the notes of
  // another.
  EXPECT_NE(analysed, RemoteFilesData::ImportedMidiName((dir / "music" / "other2.mp3").string()));
  WriteText(analysed, SmallMidi());
  store->AddSongLocal(std::make_shared<Item>(mp3, "Other", 120, 0, 0, "OPEN", 0));
  CoreData::SetCurrentSong(mp3);
  store->LoadCurrentNoteData();
  EXPECT_EQ(store->noteDatas.size(), 3u);

  // Being present is what counts, not being readable: once a file lies beside the MP3, a failure
  // to read it does not lead back to the analysed one.
  WriteText(dir / "music" / "other.mid", "this is not a midi file at all");
  EXPECT_NO_THROW(store->LoadCurrentNoteData());
  EXPECT_TRUE(store->noteDatas.empty()) << "the file beside the MP3 comes first";
  fs::remove(dir / "music" / "other.mid");

  store->RemoveSongLocal(mp3);
  EXPECT_FALSE(fs::exists(analysed));
}

TEST_F(RemoteFilesDataTest, BeatModeLeavesTheNotesAlone) {
  MakeRemoteCfg({{"Enable_MIDI", "0"}});
  RemoteFilesData* store = MakeStore();
  MakeCore();
  // Beat mode returns before the clearing step, so the two entries stay, unlike a missing file in
  // MIDI mode, which empties the list.
  store->noteDatas.resize(2);
  store->LoadCurrentNoteData();
  EXPECT_EQ(store->noteDatas.size(), 2u);
}

// The catalogue files the app ships: every data row becomes a record.
TEST(ShippedCatalogue, EveryRowIsRead) {
  for (const char* name : {"songconfig_midi.csv", "songconfig.csv"}) {
    std::string path = std::string(QV_SOURCE_DIR) + "/assets/Resources/Sound/" + name;
    std::string text;
    if (!engine::ReadFile(path, text)) GTEST_SKIP() << path << " is not there yet";
    std::size_t rows = 0;
    // Counts the lines that follow a line end and are not blank. The header comes before the first
    // line end and is not counted, nor is the end of a file that closes with one: "H\na\nb\n"
    // gives 2.
    for (std::size_t pos = text.find('\n'); pos != std::string::npos && pos + 1 < text.size();
         pos = text.find('\n', pos + 1))
      if (text[pos + 1] != '\n' && text[pos + 1] != '\r') ++rows;
    SongMap songs = CSVReader::GetConfig(text);
    EXPECT_GT(songs.size(), 0u) << name;
    // The map is keyed by path, so equal counts mean that no row was dropped and no two rows share
    // a path.
    EXPECT_EQ(songs.size(), rows) << name;
    for (const auto& [key, item] : songs) {
      EXPECT_TRUE(SongTypeFromName(item->type).has_value()) << name << ": " << key;
      EXPECT_GT(item->bmp, 0) << key;
    }
  }
}

}  // namespace

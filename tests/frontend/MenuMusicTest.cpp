// The home screen's menu music on the virtual audio device: the current song looped on the
// music player, kept and resumed across screens, the music switch, song previews (cached,
// from a mirror over HTTP, broken) and the challenge popup.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "audio/GroundMusic.h"
#include "audio/SuperpoweredSDK.h"
#include "catalogue/RemoteFilesData.h"
#include "records/SongStore.h"
#include "data/Configuration.h"
#include "data/RemoteCfg.h"
#include "frontend/HomeManager.h"
#include "frontend/HomePopups.h"
#include "frontend/PopupUI.h"
#include "frontend/SettingList.h"
#include "frontend/SongList.h"
#include "frontend/Util.h"
#include "platform/Input.h"
#include "platform/Options.h"
#include "platform/Paths.h"
#include "platform/audio/Audio.h"
#include "platform/physics/Physics.h"
#include "platform/ui/Graphic.h"
#include "scenes/Boot.h"
#include "tests/frontend/HomeFixture.h"
#include "tests/support/HttpServer.h"

namespace fs = std::filesystem;
using engine::PlayerPrefs;
using testsupport::HttpServer;

namespace {

// Drives a home screen frame by frame and reads back two sound outputs: the music player, which
// carries the looping background song, and the preview source that GroundMusic owns. Inputs such
// as the stored current song, the mirror root or files in the data folder are put in place before
// the home screen opens; tests that need the background music then wait for UntilBackgroundPlays
// before they act. GroundMusic::songID and GroundMusic::time are static and outlive a home screen,
// so a second one can be compared with what the first left behind.
std::string FileText(const std::string& path) {
  // Binary mode keeps the MP3 bytes unchanged; a file that cannot be opened gives an empty string.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Takes a path relative to the source tree, without a leading slash, since the separator is added
// here.
std::string Asset(const std::string& rel) { return std::string(QV_SOURCE_DIR) + "/" + rel; }

}  // namespace

// Adds a known current song to HomeWorld and short ways to both sound sources. Music() goes
// through HomeManager::instance without a null check, so it may be used only after OpenHome().
class MenuMusicTest : public HomeWorld {
 protected:
  // The song is only stored here. Tests open the home screen themselves, so they can replace the
  // song first, as the last test does.
  void SetUp() override {
    HomeWorld::SetUp();
    PlayerPrefs::SetString("current_song", "paper_kites.mp3");
  }
  // Hides the base version to add a check that the pointers behind Music() are set. A failing
  // ASSERT leaves just this helper, not the test that called it.
  static void OpenHome() {
    HomeWorld::OpenHome();
    ASSERT_TRUE(HomeManager::instance && HomeManager::instance->groundMusic);
  }
  static GroundMusic* Music() { return HomeManager::instance->groundMusic; }
  static SuperpoweredSDK* Player() { return SuperpoweredSDK::instance; }
  // Until the background music plays at its full (low) volume.
  static bool UntilBackgroundPlays() {
    // Playing alone is not enough: the volume must also be within 0.0001 of its target, so that
    // callers do not measure in the middle of a fade.
    return FramesUntil([] {
      return Player()->IsPlaying() && std::abs(Player()->GetVolume() - GroundMusic::volume) < 1e-4f;
    });
  }
  // Static and without parameters, so it can be handed to FramesUntil by name.
  static bool PreviewPlaying() { return Music()->audioSource->isPlaying(); }
};

TEST_F(MenuMusicTest, TheHomeScreenLoopsTheCurrentSongOnTheMusicPlayerAtTheLowVolume) {
  OpenHome();
  ASSERT_TRUE(UntilBackgroundPlays());
  EXPECT_EQ(GroundMusic::songID, "paper_kites.mp3");
  EXPECT_TRUE(Player()->audioSource->loop());
  std::string error;
  auto song = engine::LoadAudioClip(Asset("assets/StreamingAssets/paper_kites.mp3"), engine::AudioType::MPEG, &error);
  ASSERT_TRUE(song) << error;
  ASSERT_TRUE(Player()->audioSource->clip());
  // Length stands in for identity: within 0.05 s of the decoded file counts as the same song.
  EXPECT_NEAR(Player()->audioSource->clip()->length(), song->length(), 0.05f) << "the current song, not another";
  // The literal pins the level itself. UntilBackgroundPlays compares with GroundMusic::volume and
  // would pass whatever value that held.
  EXPECT_FLOAT_EQ(Player()->audioSource->volume(), 0.4f);
  EXPECT_FALSE(PreviewPlaying());
}

TEST_F(MenuMusicTest, LeavingAndComingBackResumesAtTheKeptTimeAndANewCurrentSongStartsAtZero) {
  OpenHome();
  ASSERT_TRUE(UntilBackgroundPlays());
  // Three seconds move the position far enough from zero to tell a resume from a restart.
  Seconds(3);
  const float left = Player()->GetPosition();
  ASSERT_GT(left, 2.5f);
  OpenHome();  // the old home screen goes, a new one starts
  EXPECT_NEAR(GroundMusic::time, left, 0.1f);
  ASSERT_TRUE(UntilBackgroundPlays());
  // The position is read after the volume has arrived, so it may already be up to a second past
  // the kept time.
  EXPECT_GE(Player()->GetPosition(), GroundMusic::time - 0.05f);
  EXPECT_LT(Player()->GetPosition(), GroundMusic::time + 1.0f) << "resumed, not restarted";

  // A different song ID must make the kept time void: that time belongs to paper_kites.mp3 and is
  // over 2.5 s, while the new song has to be found below 1 s.
  PlayerPrefs::SetString("current_song", "neon_skyline.mp3");
  OpenHome();
  ASSERT_TRUE(UntilBackgroundPlays());
  EXPECT_EQ(GroundMusic::songID, "neon_skyline.mp3");
  EXPECT_LT(Player()->GetPosition(), 1.0f);
}

TEST_F(MenuMusicTest, TheMusicSwitchStopsAndStartsTheBackgroundMusicAtOnce) {
  OpenHome();
  ASSERT_TRUE(UntilBackgroundPlays());
  HomeManager::instance->ShowSettings();
  Frames(2);
  ASSERT_TRUE(SettingList::instance);
  SettingList::instance->MusicToggle();
  EXPECT_FALSE(Configuration::instance->MusicIsOn());
  Seconds(0.5f);
  EXPECT_FALSE(Player()->IsPlaying());
  // Read after the stop and before the silent home screen opens, so the resume at the end is
  // measured against the time kept at the switch.
  const float kept = GroundMusic::time;

  // With music off a new home screen stays silent.
  OpenHome();
  // A whole second, so that a start delayed by some frames would still be noticed.
  Seconds(1);
  EXPECT_FALSE(Player()->IsPlaying());

  HomeManager::instance->ShowSettings();
  Frames(2);
  SettingList::instance->MusicToggle();
  EXPECT_TRUE(Configuration::instance->MusicIsOn());
  ASSERT_TRUE(UntilBackgroundPlays());
  EXPECT_NEAR(Player()->GetPosition(), kept, 1.0f);
}

TEST_F(MenuMusicTest, OnAFreshInstallEveryRowPreviewsItsSongFromTheShippedMirror) {
  // The default configuration: the mirror the game ships, nothing downloaded yet.
  OpenHome();
  ASSERT_TRUE(UntilBackgroundPlays());
  int rows = 0, clips = 0;
  for (const auto& [path, item] : SongStore::songList) {
    SongItem* row = SongList::instance->Row(path);
    if (!row) continue;  // a song the list does not show
    SCOPED_TRACE(path);
    ++rows;
    // A song in the cache (the current one) previews its whole file.
    const bool cached = fs::exists(RemoteFilesData::SongPath(path));
    // The same call starts and stops a row's preview, so each pass of the loop makes it twice.
    row->ItemPlaySong();
    ASSERT_TRUE(FramesUntil(PreviewPlaying));
    ASSERT_TRUE(Music()->audioSource->clip());
    const float length = Music()->audioSource->clip()->length();
    if (!cached) {
      ++clips;
      EXPECT_GE(length, 15.0f) << "a preview clip, not the whole song";
      EXPECT_LE(length, 30.0f);
    }
    row->ItemPlaySong();  // stops it
    // The next row must begin in silence; otherwise PreviewPlaying would be true at once and the
    // length read would be that of the previous row's clip.
    ASSERT_TRUE(FramesUntil([] { return !PreviewPlaying(); }));
  }
  // Guards against a loop that passes because it visited hardly any rows.
  EXPECT_GE(rows, 10);
  // At most one row may come from the cache: with 12 rows, at least 11 must have played a clip of
  // 15 to 30 s.
  EXPECT_GE(clips, rows - 1);
}

TEST_F(MenuMusicTest, APreviewFromTheMirrorPlaysOnItsOwnSourceAndStopsTheBackgroundMusic) {
  const std::string mp3 = FileText(Asset("mirror/musicgame/Oskevarn/copper_groove.mp3"));
  HttpServer server({{"/root/Preview/copper_groove.mp3", mp3}});
  // RootPath ends in a slash and "Preview/" plus the song name is appended, which gives exactly
  // the one route the server knows.
  RemoteCfg::instance->MergePreKeys({{"RootPath", server.Url("/root/")}});
  OpenHome();
  ASSERT_TRUE(UntilBackgroundPlays());
  SongItem* row = SongList::instance->Row("copper_groove.mp3");
  SongItem* current = SongList::instance->Row("paper_kites.mp3");
  ASSERT_TRUE(row && row->diskAnim && current);
  EXPECT_EQ(SongItem::diskAnimPlaying, current->diskAnim) << "the current song's disk spins with the music";

  row->ItemPlaySong();
  ASSERT_TRUE(Music()->loadingImg);
  EXPECT_TRUE(Music()->loadingImg->activeSelf()) << "the loading indicator shows while the preview loads";
  ASSERT_TRUE(FramesUntil(PreviewPlaying));
  EXPECT_FALSE(Music()->loadingImg->activeSelf());
  // Comparing the whole list also proves that the preview is fetched once and that nothing else is
  // asked of this mirror.
  EXPECT_EQ(server.Requests(), std::vector<std::string>{"/root/Preview/copper_groove.mp3"});
  EXPECT_EQ(SongItem::diskAnimPlaying, row->diskAnim);
  // The Play and Pause buttons are siblings of the disk, so they are reached through its parent.
  engine::Transform* buttons = row->diskAnim->transform().parent();
  EXPECT_TRUE(buttons->Find("Pause")->gameObject()->activeSelf());
  EXPECT_FALSE(buttons->Find("Play")->gameObject()->activeSelf());
  EXPECT_FALSE(current->diskAnim->transform().parent()->Find("Pause")->gameObject()->activeSelf());
  Seconds(0.5f);
  EXPECT_FALSE(Player()->IsPlaying()) << "a preview and the music player never play at once";
  Seconds(1);
  EXPECT_FLOAT_EQ(Music()->audioSource->volume(), 1.0f);
  std::string error;
  auto song = engine::LoadAudioClip(Asset("mirror/musicgame/Oskevarn/copper_groove.mp3"), engine::AudioType::MPEG, &error);
  ASSERT_TRUE(song) << error;
  EXPECT_NEAR(Music()->audioSource->clip()->length(), song->length(), 0.05f);

  // The same button stops it; the background music does not come back by itself.
  row->ItemPlaySong();
  // The row's state changes within the call, while the sound may still be fading; silence is
  // checked only after 1.2 s.
  EXPECT_EQ(SongItem::diskAnimPlaying, nullptr);
  EXPECT_TRUE(buttons->Find("Play")->gameObject()->activeSelf());
  Seconds(1.2f);
  EXPECT_FALSE(PreviewPlaying());
  EXPECT_FALSE(Player()->IsPlaying());
}

TEST_F(MenuMusicTest, ABrokenOrMissingPreviewPlaysNothingAndSaysNothing) {
  struct Case {
    const char* name;
    // Tells a route with a bad body from no route at all; body is ignored when this is false.
    bool served;
    std::string body;
  };
  const std::string mp3 = FileText(Asset("mirror/musicgame/Oskevarn/copper_groove.mp3"));
  const Case cases[] = {
      {"an HTML page", true, "<html><body>Not here</body></html>"},
      {"a cut file", true, mp3.substr(0, 2000)},
      {"nothing on the server", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::map<std::string, std::string> routes;
    if (c.served) routes["/root/Preview/copper_groove.mp3"] = c.body;
    // A new server for each case starts with an empty request list. Its address has to be merged
    // into RootPath again before the home screen opens.
    HttpServer server(routes);
    RemoteCfg::instance->MergePreKeys({{"RootPath", server.Url("/root/")}});
    OpenHome();
    ASSERT_TRUE(UntilBackgroundPlays());
    Music()->PlayMusicOnline("copper_groove.mp3");
    ASSERT_TRUE(Music()->loadingImg->activeSelf());
    // The indicator goes once the request has ended.
    ASSERT_TRUE(FramesUntil([] { return !Music()->loadingImg->activeSelf(); }));
    // A single entry means that a bad answer is not asked for a second time.
    EXPECT_EQ(server.Requests(), std::vector<std::string>{"/root/Preview/copper_groove.mp3"});
    // Longer than the 1 s fade, so a preview that started late would be caught.
    Seconds(1.5f);
    EXPECT_FALSE(PreviewPlaying());
    EXPECT_EQ(Music()->audioSource->clip(), nullptr);
    EXPECT_EQ(MessagePopup::instance, nullptr);
  }
}

TEST_F(MenuMusicTest, APreviewFadesInRepeatsFromItsStartAndFadesOutOnceWhenStopped) {
  // A 4 s clip in the song's cache: the cached copy is played, no mirror is asked.
  const std::string clip = audiotest::MakeMp3("preview4s", audiotest::Sine(44100, 2, 4.0, 440), 2, 44100, "-b 128");
  fs::copy_file(clip, (dir / "data") + "/copper_groove.mp3");
  OpenHome();
  ASSERT_TRUE(UntilBackgroundPlays());
  Music()->PlayMusicOnline("copper_groove.mp3");
  ASSERT_TRUE(FramesUntil(PreviewPlaying));
  // Times count from the first frame on which the preview was seen playing, so they can be off by
  // about a frame; the 0.1 s tolerances cover that.
  const float start = engine::Time::time();
  const float length = Music()->audioSource->clip()->length();
  ASSERT_NEAR(length, 4.0f, 0.1f);
  // -1 means not seen yet. Each mark is set once and depends on the one before it, so low volumes
  // during the fade-in are not taken for the fade-out.
  float fullAt = -1, fadeOutAt = -1, againAt = -1;
  bool stopped = false;
  // For a clip of exactly 4 s: full volume at 1.0, fade-out from 3.0, playing again at 4.1 and the
  // loop ends at 4.6, about 0.5 s into the second pass.
  while (engine::Time::time() - start < length + 0.6f) {
    Frames(1);
    const float t = engine::Time::time() - start;
    const float v = Music()->audioSource->volume();
    if (fullAt < 0 && v >= 1.0f) fullAt = t;
    if (fullAt >= 0 && fadeOutAt < 0 && v < 1.0f) fadeOutAt = t;
    // Needs at least one silent frame after the fade-out; without it a clip that simply kept
    // looping would count as started again.
    if (fadeOutAt >= 0 && !PreviewPlaying()) stopped = true;
    if (stopped && againAt < 0 && PreviewPlaying()) againAt = t;
  }
  EXPECT_NEAR(fullAt, 1.0f, 0.1f) << "fade-in of one fade time";
  EXPECT_NEAR(fadeOutAt, length - 1.0f, 0.1f) << "the 1 s fade-out ends with the clip";
  EXPECT_NEAR(againAt, length + 0.1f, 0.1f) << "again from the start 1.1 fade times after the fade-out began";
  EXPECT_LT(Music()->audioSource->time(), 0.6f);

  // Stopping while a fade-out runs does not start another: the volume keeps falling.
  Music()->StopMusic(false);
  Frames(10);
  const float v1 = Music()->audioSource->volume();
  EXPECT_TRUE(Music()->waitingStop);
  Music()->StopMusic(false);
  Frames(1);
  // Not above v1: a fade begun afresh from a higher volume would show here as a jump upwards.
  EXPECT_LE(Music()->audioSource->volume(), v1);
  Seconds(1.2f);
  EXPECT_FALSE(PreviewPlaying());
  EXPECT_FALSE(Music()->waitingStop);
}

TEST_F(MenuMusicTest, TheChallengePopupNamesTheSongCountSetsGravityAndTheBackKeyClosesIt) {
  struct Case {
    const char* value;
    const char* text;
  };
  const Case cases[] = {
      {"", "Unlock 5 songs to open the new challenge: fake tiles, twice the thrill!"},
      {"12", "Unlock 12 songs to open the new challenge: fake tiles, twice the thrill!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // The empty case merges nothing and runs first, so it sees the default count of 5 before any
    // value has been merged.
    if (*c.value) RemoteCfg::instance->MergePreKeys({{"Unlock_NewChallenge", c.value}});
    OpenHome();
    // A value other than the expected one, so that -9.8 afterwards proves the popup set it.
    engine::Physics::gravity = engine::Vector3(0, -20, 0);
    ASSERT_TRUE(Util::ShowPopUp("Challenge"));
    Seconds(0.5f);
    ASSERT_TRUE(Challenge::instance && Challenge::instance->desc);
    EXPECT_EQ(Challenge::instance->desc->text, c.text);
    EXPECT_FLOAT_EQ(engine::Physics::gravity.y, -9.8f);
    EXPECT_FLOAT_EQ(engine::Physics::gravity.x, 0);

    // A message over it closes first, then the challenge, then the exit question opens.
    Util::ShowMessage("hello", 0);
    Seconds(0.4f);
    engine::Input::QueueBackKey();
    Seconds(0.5f);
    EXPECT_EQ(MessagePopup::instance, nullptr);
    // One key press closes one layer: the message is gone and the challenge below it is untouched.
    EXPECT_NE(Challenge::instance, nullptr);
    engine::Input::QueueBackKey();
    Seconds(0.5f);
    EXPECT_EQ(Challenge::instance, nullptr);
    EXPECT_EQ(ExitPopUp::instance, nullptr);
  }
}

TEST_F(MenuMusicTest, APreviewComesFromTheCacheAnImportedFileOrTheRootMirrorAndNeverFromOutsidePaths) {
  RemoteCfg::instance->MergePreKeys({{"RootPath", "https://root.example.org/"}});
  const std::string data = dir / "data";
  fs::create_directories(data + "/songs");
  // The content need not be real MP3 data, because PreviewUrl only works out an address. The
  // temporary stream closes the file at the end of the statement.
  std::ofstream(data + "/songs/glass_harbor.mp3") << "cached";
  // Registers an absolute path as imported; the file itself is not created here.
  RemoteFilesData::instance->AddSongLocal(std::make_shared<Item>("/sd/Music/my song.mp3", "Mine", 120, 0, 0, "OPEN", 0));
  struct Case {
    const char* song;
    std::string url;
  };
  // A cached copy wins over the mirror, an absolute path counts only once it is imported, and a
  // plain name goes to RootPath. A name that climbs out with "../", an unknown absolute path and
  // an empty name give an empty address.
  const Case cases[] = {
      {"glass_harbor.mp3", "file://" + data + "/songs/glass_harbor.mp3"},
      {"/sd/Music/my song.mp3", "file:///sd/Music/my song.mp3"},
      {"copper_groove.mp3", "https://root.example.org/Preview/copper_groove.mp3"},
      {"../secret.mp3", ""},
      {"/sd/Music/not-imported.mp3", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(GroundMusic::PreviewUrl(c.song), c.url) << c.song;
}

TEST_F(MenuMusicTest, ACurrentSongThatMustBeDownloadedHasNoBackgroundMusicAndStartsNoDownload) {
  // Replaces the fixture's song with one that has no copy in the data folder.
  PlayerPrefs::SetString("current_song", "copper_groove.mp3");
  OpenHome();
  Seconds(1);
  EXPECT_FALSE(Player()->IsPlaying());
  EXPECT_FALSE(Music()->isLoading);
  EXPECT_FALSE(RemoteFilesData::instance->IsDownloading());
  EXPECT_FALSE(fs::exists(fs::path(std::string(dir / "data")) / "songs/copper_groove.mp3"));
}

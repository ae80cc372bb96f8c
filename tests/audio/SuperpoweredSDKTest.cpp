/*
 * Drives the music player frame by frame on a virtual audio device and compares its clock, volume
 * and captured output with values worked out from the frame count. A song is loaded with
 * LoadMusic, becomes ready in a later frame and is then started by SetPosition, SmoothPlay or
 * PlayOnClock. Fades and the matching of music to game clock advance with frames, so tests run a
 * set number before reading a result. Other tests cover tempo text, tempo analysis and where note
 * files go.
 */
#include "audio/SuperpoweredSDK.h"

#include <filesystem>

#include "AudioFixture.h"
#include "catalogue/RemoteFilesData.h"
#include "platform/Paths.h"
#include "platform/audio/AudioClip.h"

using namespace audiotest;

namespace {

class PlayerTest : public AudioWorld {
 protected:
  void SetUp() override {
    AudioWorld::SetUp();
    auto* g = new engine::GameObject("SuperpoweredSDK");
    player = g->AddComponent<SuperpoweredSDK>();
    Frames(1);  // a frame has passed: fades have a frame time to step with
  }
  // A 20 s song at 44.1 kHz with bursts every second.
  static std::string Song() {
    // Bursts at 1 to 19 s; with none at 0, the start of playback cannot be mistaken for one.
    std::vector<double> marks;
    for (int s = 1; s < 20; ++s) marks.push_back(s);
    return MakeMp3("song20", MarkedSignal(44100, 2, 20.0, marks), 2, 44100, "-b 128");
  }
  // Loading ends in a later frame, so frames must run before the song can be used. A failed ASSERT
  // leaves only this helper and does not stop the calling test.
  void LoadReady(const std::string& path, bool loop = false) {
    player->LoadMusic(path, false, loop);
    ASSERT_TRUE(FramesUntil([&] { return player->isReady; })) << "never ready: " << path;
  }
  // Volume after each of n frames.
  std::vector<float> VolumesOver(int n) {
    // Entry i is the volume after i + 1 further frames, not the one at the time of the call.
    std::vector<float> v;
    for (int i = 0; i < n; ++i) {
      Frames(1);
      v.push_back(player->audioSource->volume());
    }
    return v;
  }
  SuperpoweredSDK* player = nullptr;
};

}  // namespace

TEST_F(PlayerTest, IsTheSingleInstanceAndSurvivesScenes) {
  EXPECT_EQ(SuperpoweredSDK::instance, player);
  ASSERT_NE(player->audioSource, nullptr);
  EXPECT_FALSE(player->audioSource->playOnAwake);
  EXPECT_TRUE(player->gameObject()->survivesSceneLoad());
  auto* dup = new engine::GameObject("again");
  dup->AddComponent<SuperpoweredSDK>();
  EXPECT_TRUE(dup->IsDestroyed());
  EXPECT_EQ(SuperpoweredSDK::instance, player);
}

TEST_F(PlayerTest, LoadsAnMp3WithoutPlayingIt) {
  player->UpdateMusicLength();
  player->LoadMusic(Song(), false, false);
  EXPECT_FALSE(player->isReady);
  EXPECT_EQ(player->musicLength, 0);
  ASSERT_TRUE(FramesUntil([&] { return player->IsReady(); }));
  // Here finished means that loading is done: nothing has been played yet.
  EXPECT_TRUE(player->IsFinished());
  EXPECT_FALSE(player->IsPlaying());
  EXPECT_EQ(player->musicLength, 0) << "until UpdateMusicLength";
  // The length is read from the clip only on this call: 20 s plus 1105 samples at 44.1 kHz, about
  // 20.025 s.
  player->UpdateMusicLength();
  // Counted from the first frame: the 20 s of audio plus LAME's and the decoder's delay.
  EXPECT_FLOAT_EQ(player->musicLength, 20.0f + (576 + 529) / 44100.0f);
  EXPECT_FALSE(player->audioSource->loop());
}

TEST_F(PlayerTest, OnTheVirtualDeviceLoadsFinishOnTheFirstPoll) {
  // Headless runs must repeat exactly: the load completes in the next frame, and a
  // seek far into a clip still being decoded mixes the real frames, not silence.
  auto tone = MakeMp3("tone48_long", Sine(48000, 2, 30.0, 700, 0.5), 2, 48000, "-b 256");
  // A reference decode of the same file, made without the player.
  auto straight = engine::LoadAudioClip(tone, engine::AudioType::MPEG, nullptr, true);
  ASSERT_NE(straight, nullptr);
  player->LoadMusic(tone, false, false);
  EXPECT_FALSE(player->isReady);
  Frames(1);
  ASSERT_TRUE(player->isReady);
  player->SetPosition(25.0f, false);
  const size_t start = mixed.size();
  Frames(1);
  // At 48 kHz second 25 starts at sample 1200000, and one video frame mixes 800 samples. Silence
  // from a part not yet decoded would miss the tone by far more than the tolerance.
  auto expect = straight->ReadFrames(25 * 48000, 800, 0);
  for (int i = 0; i < 800; ++i) ASSERT_NEAR(mixed[start + 2 * i], expect[i], 2e-3) << i;
}

TEST_F(PlayerTest, FilesThatDoNotLoadLeaveItNotReady) {
  std::vector<std::uint8_t> text = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'm', 'p', '3'};
  WriteBytes(PathFor("text.mp3"), text);
  auto good = ReadBytes(Song());
  // Half the file plus five bytes: it starts as a valid MP3 and then simply ends.
  WriteBytes(PathFor("cut.mp3"), std::vector<std::uint8_t>(good.begin(), good.begin() + good.size() / 2 + 5));
  for (std::string path : {PathFor("missing.mp3"), PathFor("text.mp3"), PathFor("cut.mp3")}) {
    player->LoadMusic(path, false, false);
    Frames(200);
    // Proving that something does not happen needs real time as well: up to 50 sleeps of 2 ms let
    // a loader thread finish before the check.
    for (int i = 0; i < 50 && !player->isReady; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      Frames(1);
    }
    EXPECT_FALSE(player->isReady) << path;
    player->UpdateMusicLength();
    EXPECT_EQ(player->musicLength, 0) << path;
  }
}

TEST_F(PlayerTest, ANewerLoadReplacesTheOlderOne) {
  auto shortSong = MakeMp3("short3", Sine(44100, 2, 3.0, 440), 2, 44100, "-b 128");
  player->LoadMusic(Song(), false, false);
  // Follows with no frame in between, so the first load is still pending when it is replaced.
  player->LoadMusic(shortSong, false, true);
  ASSERT_TRUE(FramesUntil([&] { return player->isReady; }));
  Frames(30);  // the first load, had it gone on, would be done by now too
  player->UpdateMusicLength();
  // The length tells which song won: about 3.025 s, against 20.025 s for the first.
  EXPECT_FLOAT_EQ(player->musicLength, 3.0f + (576 + 529) / 44100.0f);
  EXPECT_TRUE(player->audioSource->loop());
}

TEST_F(PlayerTest, PositionIsTheRunClock) {
  LoadReady(Song());
  const size_t start = mixed.size();  // what the loading frames mixed (silence)
  // The second argument asks for a pause; false starts playback from the given second.
  player->SetPosition(0, false);
  EXPECT_TRUE(player->IsPlaying());
  for (int n = 1; n <= 600; ++n) {
    Frames(1);
    // The allowed error is one sample, 23 microseconds, even after 600 frames, so the clock must
    // not gather rounding errors.
    ASSERT_NEAR(player->GetPosition(), n / 60.0, 1.0 / 44100) << "frame " << n;
  }
  // The bursts at whole seconds come out when the clock reads them.
  std::vector<float> left;
  // Takes the left channel from the moment playback began, so output second 0 is song position 0.
  for (size_t i = start; i < mixed.size(); i += 2) left.push_back(mixed[i]);
  auto onsets = Onsets(left, 0.3f, 4000);
  // Ten seconds hold the bursts at 1 to 9 s for certain; the one at 10 s falls on the edge.
  ASSERT_GE(onsets.size(), 9u);
  for (auto at : onsets) {
    double t = static_cast<double>(at) / 48000;
    EXPECT_NEAR(t - std::round(t), 0.0, 0.001) << "burst at output second " << t;
  }
}

TEST_F(PlayerTest, SetPositionPausesOrPlaysFromThere) {
  LoadReady(Song());
  player->SetPosition(12.5f, true);
  Frames(10);
  EXPECT_FALSE(player->IsPlaying());
  // Ten frames have passed, yet a paused song has not moved at all.
  EXPECT_FLOAT_EQ(player->GetPosition(), 12.5f);
  player->SetPosition(12.5f, false);
  EXPECT_TRUE(player->IsPlaying());
  Frames(60);
  EXPECT_NEAR(player->GetPosition(), 13.5, 1.0 / 44100);
  player->PauseMusic();
  Frames(5);
  EXPECT_NEAR(player->GetPosition(), 13.5, 1.0 / 44100);
  player->PlayMusic();
  Frames(30);
  EXPECT_NEAR(player->GetPosition(), 14.0, 1.0 / 44100);
}

TEST_F(PlayerTest, SpeedIsCappedAtThree) {
  LoadReady(Song());
  player->SetSpeed(5);
  EXPECT_FLOAT_EQ(player->audioSource->pitch(), 3.0f);
  player->SetSpeed(1.15f);
  EXPECT_FLOAT_EQ(player->audioSource->pitch(), 1.15f);
  player->SetPosition(2.0f, false);
  Frames(60);
  // The position counts seconds of the song, not of real time: one second at 1.15 adds 1.15.
  EXPECT_NEAR(player->GetPosition(), 2.0 + 1.15, 1.0 / 44100);
}

TEST_F(PlayerTest, SmoothPlayFadesToTheSetVolumeOrToOne) {
  LoadReady(Song());
  player->SetVolume(0.4f);
  player->SmoothPlay(1);
  EXPECT_TRUE(player->IsPlaying());
  // The call itself makes the first of 60 steps: 0.4 / 60 is 0.0067.
  EXPECT_NEAR(player->audioSource->volume(), 0.4f / 60, 1e-5) << "first step in the same frame";
  auto v = VolumesOver(61);
  for (size_t i = 1; i < v.size(); ++i) EXPECT_GE(v[i], v[i - 1]);
  EXPECT_FLOAT_EQ(v.back(), 0.4f);
  EXPECT_FLOAT_EQ(player->GetVolume(), 0.4f);
  // With one step made by the call, entry 28 is step 30 of 60, half of 0.4.
  EXPECT_NEAR(v[28], 0.4f * 30 / 60, 1e-4);

  player->SmoothPause(0.5f, false);
  Frames(40);
  // A fade-out also leaves the set volume at 0, so the next fade-in has no earlier level to return
  // to.
  EXPECT_EQ(player->GetVolume(), 0);
  player->SmoothPlay(0.5f);
  Frames(40);
  EXPECT_FLOAT_EQ(player->GetVolume(), 1.0f) << "from silence the fade goes to full volume";
}

TEST_F(PlayerTest, SmoothPauseCompletesWhileGameTimeIsStopped) {
  LoadReady(Song());
  player->SetPosition(3.0f, false);
  Frames(30);
  player->SmoothPause(0.5f, true);
  // Must be read before the fade ends: a pause with true as its second argument sends the position
  // back to 0.
  const float pausedAt = player->GetPosition();  // read at once, as the pause screen does
  EXPECT_NEAR(pausedAt, 3.5, 1e-3);
  engine::Time::SetTimeScale(0);
  // Half a second is 30 steps, taken here by frames in which game time stands still. If fades used
  // scaled time, the music would never stop.
  auto v = VolumesOver(31);
  EXPECT_FALSE(player->IsPlaying());
  EXPECT_EQ(player->GetPosition(), 0.0f);
  EXPECT_EQ(player->GetVolume(), 0.0f);
  EXPECT_GT(v[0], v[10]);
  // Resume as the pause screen does: back to the paused position, volume 1, fade in.
  engine::Time::SetTimeScale(1);
  player->SetPosition(pausedAt, false);
  // The fade-out left the volume at 0. This sets the level for the fade-in, whose first step
  // follows in the same frame.
  player->SetVolume(1);
  player->SmoothPlay(0.5f);
  Frames(30);
  EXPECT_NEAR(player->GetPosition(), pausedAt + 0.5, 1.0 / 44100);
  EXPECT_FLOAT_EQ(player->GetVolume(), 1.0f);
}

TEST_F(PlayerTest, AFadeShapesTheMixedSamplesNotThePosition) {
  auto tone = MakeMp3("tone48", Sine(48000, 2, 4.0, 1000, 0.5), 2, 48000, "-b 256");
  LoadReady(tone);
  player->SetPosition(1.0f, true);
  player->SetVolume(1);
  const size_t start = mixed.size();
  player->SmoothPlay(0.5f);  // 30 steps of 1/30
  Frames(40);
  EXPECT_NEAR(player->GetPosition(), 1.0 + 40 / 60.0, 1.0 / 48000) << "the clock runs through the fade";
  // Peak of each mixed video frame: the volume set in the frame before it, ramped
  // across one block; after the fade, the tone's full level (lame leaves ~0.95 of it).
  std::vector<double> peak;
  for (size_t f = 0; f < 40; ++f) {
    double p = 0;
    // A video frame is 800 sample pairs, or 1600 floats; stepping by two reads the left channel.
    for (size_t i = start + f * 1600; i < start + (f + 1) * 1600; i += 2) p = std::max(p, double(std::abs(mixed[i])));
    peak.push_back(p);
  }
  const double full = peak.back();
  EXPECT_GT(full, 0.45);
  for (int f = 1; f < 30; ++f) {
    EXPECT_GT(peak[f], peak[f - 1] - 1e-3) << "rising, frame " << f;
    // Frame 9, for example, should peak at 10/30 of the full level. Dividing by the measured level
    // cancels what the encoder took off.
    EXPECT_NEAR(peak[f] / full, (f + 1) / 30.0, 0.05) << "frame " << f;
  }
  // Frame 30 is left out, as the last ramp may still touch it.
  for (int f = 31; f < 40; ++f) EXPECT_NEAR(peak[f], full, 0.01);
}

TEST_F(PlayerTest, ALoopedSongWrapsAround) {
  auto shortSong = MakeMp3("loop3", Sine(44100, 2, 3.0, 440), 2, 44100, "-b 128");
  LoadReady(shortSong, true);
  player->SetPosition(2.5f, false);
  Frames(60);
  EXPECT_TRUE(player->IsPlaying());
  // From 2.5 s one second leads to 3.5 s, and 0.5 is left after the wrap. The loop is thus 3.0 s
  // long, although the reported length includes the 1105 extra samples.
  EXPECT_NEAR(player->GetPosition(), 0.5, 1.0 / 44100);
  player->UpdateMusicLength();
  EXPECT_FLOAT_EQ(player->musicLength, 3.0f + (576 + 529) / 44100.0f);
}

TEST_F(PlayerTest, SmoothPauseOfZeroPausesAtOnce) {
  LoadReady(Song());
  player->SetPosition(4.0f, false);
  Frames(6);
  // With no duration there is nothing to step through: volume and pause take effect within the
  // call. The false keeps the position, 4.0 s plus six frames.
  player->SmoothPause(0, false);
  EXPECT_FALSE(player->IsPlaying());
  EXPECT_EQ(player->GetVolume(), 0.0f);
  EXPECT_NEAR(player->GetPosition(), 4.1, 1.0 / 44100);
}

TEST_F(PlayerTest, ANewerFadeReplacesTheOlder) {
  LoadReady(Song());
  player->SetPosition(1.0f, false);
  player->SmoothPause(1.0f, false);
  Frames(10);
  // The fade-out has been setting currVolume: the fade-in goes back up to that level.
  const float reached = player->GetVolume();
  // Ten frames of a fade lasting 60 take about a sixth off the full volume.
  EXPECT_LT(reached, 0.9f);
  player->SmoothPlay(0.5f);
  // The old fade had about 50 frames left; had it survived, it would have paused the song by now.
  Frames(90);  // long after the fade-out would have paused
  EXPECT_TRUE(player->IsPlaying());
  EXPECT_FLOAT_EQ(player->GetVolume(), reached);
}

TEST_F(PlayerTest, HostReadyMessage) {
  player->SetReady("1");
  EXPECT_TRUE(player->IsReady());
  // Only the text "1" means ready; other words, even "true", clear the flag.
  player->SetReady("true");
  EXPECT_FALSE(player->IsReady());
  player->SetReady("0");
  EXPECT_FALSE(player->IsFinished());
}

TEST(ParseBPM, TempoAndOffset) {
  // The offset is the second number in milliseconds plus 0.835 of a beat, reduced to less than one
  // beat. For "120|500" that is 0.5 + 0.4175 = 0.9175, less a beat of 0.5, giving 0.4175. An
  // offset that is absent or no number gives plain 0, a tempo that cannot be read gives 100, and a
  // third field is ignored.
  struct Case {
    const char* text;
    float bpm, offset;
  };
  for (Case c : {Case{"", 100, 0}, Case{"120", 120, 0}, Case{"120|500", 120, 0.4175f}, Case{"abc", 100, 0},
                 Case{"120|abc", 120, 0}, Case{"90|0", 90, 60.0f / 90 * 0.835f}, Case{"60|-835", 60, 0},
                 Case{" 128 | 250 ", 128, std::fmod(0.25f + 60.0f / 128 * 0.835f, 60.0f / 128)},
                 Case{"100|200|7", 100, std::fmod(0.2f + 0.6f * 0.835f, 0.6f)}}) {
    auto r = SuperpoweredSDK::ParseBPM(c.text);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_FLOAT_EQ(r[0], c.bpm) << '"' << c.text << '"';
    EXPECT_NEAR(r[1], c.offset, 1e-5) << '"' << c.text << '"';
  }
}

TEST_F(PlayerTest, BpmIsAnalysedAndTheNoteFileLandsInTheDataFolder) {
  const std::string data = dir / "data";
  std::filesystem::create_directories(data);
  engine::Paths::SetDataDir(data);
  // A song of ours outside the data folder (as an imported file would be).
  const std::string song = dir / "paper_kites.mp3";
  std::filesystem::copy_file(std::string(QV_SOURCE_DIR) + "/assets/StreamingAssets/paper_kites.mp3", song);
  const std::vector<float> bpm = player->GetBPM(song);
  ASSERT_EQ(bpm.size(), 2u);
  // The limits are 4 % of 92, 46 and 184, rounded up a little.
  EXPECT_TRUE(std::abs(bpm[0] - 92) < 3.7f || std::abs(bpm[0] - 46) < 1.9f || std::abs(bpm[0] - 184) < 7.4f) << bpm[0];
  EXPECT_GT(bpm[1], 0.0f);
  EXPECT_LT(bpm[1], 10.0f);
  const std::string notes = RemoteFilesData::ImportedMidiName(song);
  // The slash in the prefix keeps a sibling folder whose name merely starts the same from
  // matching.
  EXPECT_EQ(notes.rfind(data + "/", 0), 0u) << notes;
  EXPECT_TRUE(std::filesystem::exists(notes));
  EXPECT_FALSE(std::filesystem::exists(dir / "paper_kites.mid")) << "never beside the player's file";
  // Nothing to analyse: the fixed estimate, and no note file.
  EXPECT_EQ(player->GetBPM(dir / "missing.mp3"), (std::vector<float>{120, 0}));
  EXPECT_FALSE(std::filesystem::exists(RemoteFilesData::ImportedMidiName(dir / "missing.mp3")));
  // The data folder is a process-wide setting and would otherwise carry over into later tests.
  engine::Paths::SetDataDir("");
}

TEST_F(PlayerTest, FolderPaths) {
  EXPECT_EQ(player->GetPersistentPath().back(), '/');
  EXPECT_EQ(player->GetStreamingPath().rfind("jar:file://", 0), 0u);
}

// A frame longer than the game's step cap (1/3 s) moves the music on by all of it and the
// game clock by the cap only.
TEST_F(PlayerTest, OnTheGameClockTheMusicIsMovedBackAfterALongFrame) {
  LoadReady(Song());
  // After a stall of 0.6 s the music has moved 0.6 and the game clock 0.333, so they are 0.267 s
  // apart. On the clock this takes one jump; off it the gap remains.
  struct Case {
    bool onClock;
    double stall;
    int corrections;
    double apart;  // music position - game clock afterwards
  } cases[] = {
      {true, 0.25, 0, 0.0},   // within the cap: both move by it
      {true, 0.6, 1, 0.0},
      {true, 1.5, 1, 0.0},
      {false, 0.6, 0, 0.6 - 1.0 / 3},  // menu music (SetPosition) is left where it is
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "on clock " << c.onClock << ", stall " << c.stall);
    // Taken before playback starts and with no frame in between, so game time since then plus 2.0
    // is where the music should be.
    const double start = engine::Time::timeAsDouble();
    if (c.onClock) player->PlayOnClock(2.0f);
    else player->SetPosition(2.0f, false);
    EXPECT_EQ(player->IsOnClock(), c.onClock);
    Frames(20);
    // The fixed rate is lifted for one frame, so that the stall counts with its own length.
    engine::Time::SetFixedFrameRate(0);
    engine::World::Frame(c.stall);
    engine::Time::SetFixedFrameRate(60);
    Frames(20);
    const double clock = 2.0 + (engine::Time::timeAsDouble() - start);
    EXPECT_NEAR(player->audioSource->timeAsDouble() - clock, c.apart, 1.0 / 60);
    // The count starts anew for each pass: the third case expects 1, not 2.
    EXPECT_EQ(player->ClockCorrections(), c.onClock ? c.corrections : 0);
    player->PauseMusic();
    EXPECT_FALSE(player->IsOnClock()) << "a pause ends the following";
  }
}

TEST_F(PlayerTest, TheGameClockFollowsTheMusicSpeedAndLetsGoAtAnotherTimeScale) {
  LoadReady(Song());
  player->PlayOnClock(1.0f);
  player->SetSpeed(1.5f);
  const double start = engine::Time::timeAsDouble();
  Frames(120);
  // The music gains 1.5 s for each second of game time, so the expected position uses the same
  // factor.
  EXPECT_NEAR(player->audioSource->timeAsDouble(), 1.0 + 1.5 * (engine::Time::timeAsDouble() - start), 0.03);
  EXPECT_EQ(player->ClockCorrections(), 0) << "at 1.5x the clock moves 1.5x too";
  engine::Time::SetTimeScale(0.5f);
  Frames(2);
  EXPECT_FALSE(player->IsOnClock());
  // The time scale is global and must be put back.
  engine::Time::SetTimeScale(1);
}

TEST_F(PlayerTest, ASmallDifferenceIsPulledBackByAnInaudibleSpeedTrim) {
  LoadReady(Song());
  player->PlayOnClock(2.0f);
  const double start = engine::Time::timeAsDouble();
  Frames(10);
  // A frame a little over the step cap: the music is 5.7 ms ahead, too little to jump.
  engine::Time::SetFixedFrameRate(0);
  engine::World::Frame(0.339);
  engine::Time::SetFixedFrameRate(60);
  // Positive when the music is ahead of the game clock.
  auto apart = [&] { return player->audioSource->timeAsDouble() - (2.0 + engine::Time::timeAsDouble() - start); };
  Frames(2);
  // Two frames later the gap is still nearly whole: the trim closes it gradually.
  EXPECT_NEAR(apart(), 0.339 - 1.0 / 3, 0.001);
  EXPECT_LT(player->ClockTrim(), 0) << "slower to let the clock catch up";
  EXPECT_GE(player->ClockTrim(), -SuperpoweredSDK::kTrimMax);
  // The trim is a fraction of the nominal speed and reaches the listener as pitch, so it has to
  // stay tiny.
  EXPECT_NEAR(player->audioSource->pitch(), 1 + player->ClockTrim(), 1e-6);
  // Closing 5.7 ms within six seconds takes a speed change of less than 0.1 % on average.
  Frames(60 * 6);
  EXPECT_LE(std::abs(apart()), SuperpoweredSDK::kTrimDeadBand + 0.0005);
  EXPECT_EQ(player->ClockTrim(), 0) << "back within the dead band: the nominal speed";
  EXPECT_EQ(player->audioSource->pitch(), 1.0f);
  EXPECT_EQ(player->ClockCorrections(), 0) << "no jump";
  player->SetSpeed(1.2f);
  // The speed reported is the one that was set, without any trim.
  EXPECT_FLOAT_EQ(player->GetSpeed(), 1.2f);
}

// The virtual device without a capture advances its sources without producing samples.
// Nothing may tell the two apart but the samples: the same scenario (speed changes,
// seeks, fades, pauses, loops, ends of clips, a streaming MP3) is run with and without
// a capture and every frame's positions are compared bit for bit.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "AudioTestUtil.h"
#include "platform/Context.h"
#include "platform/Engine.h"
#include "platform/audio/Audio.h"

using namespace audiotest;
using engine::Audio;
using engine::AudioClip;
using engine::AudioSource;

namespace {

constexpr int kFrames = 300;

struct SourceState {
  std::uint64_t timeBits;  // timeAsDouble, compared as bits
  std::int64_t timeSamples;
  bool playing;
  bool operator==(const SourceState&) const = default;
};

struct Trace {
  std::vector<std::vector<SourceState>> states;  // per frame, per source
  std::vector<std::int64_t> framesMixed;         // per frame
  std::vector<std::vector<float>> captured;      // per frame: the samples the capture got
};

std::string MusicMp3() {
  // Long enough that the background decode is still running while it plays.
  return MakeMp3("uncaptured_music", Sine(44100, 2, 12.0, 523.25, 0.4), 2, 44100, "-b 128");
}

// Drives three sources through `kFrames` frames at 60 Hz; the capture is installed
// before each frame for which `captureOn(frame)` holds.
Trace Scenario(const std::function<bool(int)>& captureOn) {
  engine::Context::Reset();
  engine::Time::SetFixedFrameRate(60);
  Audio::Init(true);
  Trace run;
  run.captured.resize(kFrames);

  // The music streams: loaded without waiting for the full decode.
  std::string error;
  auto music = engine::LoadAudioClip(MusicMp3(), engine::AudioType::MPEG, &error);
  EXPECT_NE(music, nullptr) << error;
  std::vector<float> blip(48000 * 3 / 10);
  for (size_t i = 0; i < blip.size(); ++i) blip[i] = static_cast<float>(0.3 * std::sin(i * 0.05));
  auto loopClip = AudioClip::Create("loop", 1, 48000, blip);
  auto effectClip = AudioClip::Create("effect", 2, 22050, Sine(22050, 2, 1.0, 880, 0.3));

  auto* g = new engine::GameObject("speakers");
  AudioSource* m = g->AddComponent<AudioSource>();
  AudioSource* l = g->AddComponent<AudioSource>();
  AudioSource* e = g->AddComponent<AudioSource>();
  for (AudioSource* s : {m, l, e}) s->playOnAwake = false;
  m->SetClip(music);
  l->SetClip(loopClip);
  l->SetLoop(true);
  e->SetClip(effectClip);

  for (int f = 0; f < kFrames; ++f) {
    // Music: fade in, two speed-ups, a seek ahead while playing, fade out and pause,
    // resume elsewhere at another speed, run off the end, then loop over the end.
    if (f == 0) {
      m->SetVolume(0);
      m->Play();
    }
    if (f < 20) m->SetVolume(f / 20.0f);
    if (f == 30) m->SetPitch(1.15f);
    if (f == 90) m->SetPitch(2.3f);
    if (f == 120) m->SetTime(9.0);
    if (f >= 140 && f < 160) m->SetVolume(1 - (f - 139) / 20.0f);
    if (f == 160) m->Pause();
    if (f == 180) {
      m->SetTime(4.321);
      m->SetPitch(0.85f);
      m->SetVolume(1);
    }
    if (f == 181) m->UnPause();
    if (f == 200) {
      m->SetPitch(2.3f);
      m->SetTime(11.5);
    }
    if (f == 240) {
      m->SetLoop(true);
      m->SetTime(11.9);
      m->Play();
    }
    // A short loop at changing speeds, paused, stopped and restarted.
    if (f == 0) {
      l->SetPitch(1.15f);
      l->Play();
    }
    if (f == 50) l->SetPitch(0.5f);
    if (f == 100) l->SetPitch(3.0f);
    if (f == 150) l->Pause();
    if (f == 170) l->Play();
    if (f == 250) l->Stop();
    if (f == 260) l->Play();
    // An effect at another rate: silence before it, its end, a replay and a seek.
    if (f == 10) {
      e->SetTime(-0.2);
      e->Play();
    }
    if (f == 100) {
      e->SetPitch(1.7f);
      e->Play();
    }
    if (f == 110) e->SetTime(0.5);

    if (captureOn(f)) {
      Audio::SetCapture([&run, f](const float* s, int n) {
        run.captured[f].insert(run.captured[f].end(), s, s + 2 * n);
      });
    } else {
      Audio::SetCapture({});
    }
    engine::World::Frame(1.0 / 60);
    std::vector<SourceState> now;
    for (AudioSource* s : {m, l, e})
      now.push_back({std::bit_cast<std::uint64_t>(s->timeAsDouble()), s->timeSamples(), s->isPlaying()});
    run.states.push_back(now);
    run.framesMixed.push_back(Audio::FramesMixed());
  }
  Audio::SetCapture({});
  engine::World::Reset();
  Audio::Shutdown();
  return run;
}

void ExpectSameStates(const Trace& a, const Trace& b) {
  ASSERT_EQ(a.states.size(), b.states.size());
  for (size_t f = 0; f < a.states.size(); ++f) {
    ASSERT_EQ(a.framesMixed[f], b.framesMixed[f]) << "frame " << f;
    for (size_t i = 0; i < a.states[f].size(); ++i) {
      const SourceState &x = a.states[f][i], &y = b.states[f][i];
      ASSERT_TRUE(x == y) << "frame " << f << ", source " << i << ": " << std::bit_cast<double>(x.timeBits)
                          << " / " << x.timeSamples << (x.playing ? " playing" : " stopped") << " vs "
                          << std::bit_cast<double>(y.timeBits) << " / " << y.timeSamples
                          << (y.playing ? " playing" : " stopped");
    }
  }
}

class UncapturedDeviceTest : public ::testing::Test {
 protected:
  void TearDown() override {
    Audio::SetCapture({});
    engine::Context::Reset();
  }
};

}  // namespace

TEST_F(UncapturedDeviceTest, PositionsMatchAMixedRunFrameByFrame) {
  Trace mixed = Scenario([](int) { return true; });
  Trace silent = Scenario([](int) { return false; });
  ExpectSameStates(mixed, silent);

  // The scenario goes where it should: every branch above is reached.
  auto playing = [&](int f, int i) { return mixed.states[f][i].playing; };
  auto seconds = [&](int f, int i) { return std::bit_cast<double>(mixed.states[f][i].timeBits); };
  EXPECT_TRUE(playing(119, 0) && playing(159, 0));
  EXPECT_NEAR(seconds(120, 0), 9.0 + 800 * 2.3 / 48000, 1e-3) << "the seek ahead played at 2.3";
  EXPECT_FALSE(playing(170, 0));
  EXPECT_FALSE(playing(230, 0)) << "the music ran off its end";
  EXPECT_EQ(mixed.states[230][0].timeSamples, 0);
  EXPECT_TRUE(playing(299, 0));
  EXPECT_LT(seconds(299, 0), 11.9) << "the music looped over its end";
  EXPECT_FALSE(playing(255, 1));
  EXPECT_FALSE(playing(90, 2)) << "the effect ran off its end";
  EXPECT_LT(seconds(10, 2), 0) << "the effect started in the silence before it";

  // The captured run made real sound and the other none.
  double energy = 0;
  std::size_t samples = 0;
  for (const auto& block : mixed.captured) {
    samples += block.size();
    for (float s : block) energy += s * s;
  }
  EXPECT_EQ(samples, static_cast<std::size_t>(2 * mixed.framesMixed.back()));
  EXPECT_GT(energy / samples, 0.01);
  for (const auto& block : silent.captured) EXPECT_TRUE(block.empty());
}

TEST_F(UncapturedDeviceTest, ACaptureSetAgainHearsWhatAMixedRunHears) {
  // Volume and speed ramps, ends and loops run on while nothing is captured: once a
  // capture is back, the samples are those of a run that mixed all along.
  // The gaps start in the middle of the fade-in and of the fade-out, and one spans
  // speed changes, seeks, a pause and the resume.
  auto captured = [](int f) {
    struct Window {
      int from, to;
    };
    for (Window w : {Window{0, 10}, Window{25, 60}, Window{130, 145}, Window{155, 180}, Window{200, kFrames}})
      if (f >= w.from && f < w.to) return true;
    return false;
  };
  Trace mixed = Scenario([](int) { return true; });
  Trace gapped = Scenario(captured);
  ExpectSameStates(mixed, gapped);
  for (int f = 0; f < kFrames; ++f) {
    if (captured(f)) {
      ASSERT_FALSE(gapped.captured[f].empty()) << "frame " << f;
      ASSERT_EQ(gapped.captured[f], mixed.captured[f]) << "frame " << f;
    } else {
      ASSERT_TRUE(gapped.captured[f].empty()) << "frame " << f;
    }
  }
}

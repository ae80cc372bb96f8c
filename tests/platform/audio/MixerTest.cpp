#include <gtest/gtest.h>

#include "AudioTestUtil.h"
#include "platform/Context.h"
#include "platform/Engine.h"
#include "platform/audio/Audio.h"
#include "platform/audio/Mixer.h"

#include <cmath>
#include <limits>

using namespace audiotest;
using engine::Audio;
using engine::AudioClip;
using engine::AudioSource;

namespace {

// An empty world at 60 Hz on the virtual device, keeping every mixed frame.
class MixerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Context::Reset();
    engine::Time::SetFixedFrameRate(60);
    Audio::Init(true);
    Audio::SetCapture([this](const float* f, int n) { mixed.insert(mixed.end(), f, f + 2 * n); });
    object = new engine::GameObject("speaker");
    source = object->AddComponent<AudioSource>();
    source->playOnAwake = false;
  }
  void TearDown() override {
    Audio::SetCapture({});
    engine::Context::Reset();
  }
  static void Frames(int n) {
    for (int i = 0; i < n; ++i) engine::World::Frame(1.0 / 60);
  }
  // One channel of the mixed output.
  std::vector<float> Channel(int c, size_t from = 0) const {
    std::vector<float> out;
    for (size_t i = 2 * from + c; i < mixed.size(); i += 2) out.push_back(mixed[i]);
    return out;
  }
  std::vector<float> mixed;
  engine::GameObject* object = nullptr;
  AudioSource* source = nullptr;
};

std::shared_ptr<AudioClip> Clip(const std::vector<float>& s, int channels, int rate) {
  return AudioClip::Create("clip", channels, rate, s);
}

// A stereo ramp whose every frame is distinct: frame i holds i / frames on the left.
std::shared_ptr<AudioClip> RampClip(std::int64_t frames, int rate = 48000) {
  std::vector<float> s(static_cast<size_t>(frames) * 2);
  for (std::int64_t i = 0; i < frames; ++i) {
    s[2 * i] = static_cast<float>((i % 30000) / 32768.0);
    s[2 * i + 1] = -s[2 * i];
  }
  return Clip(s, 2, rate);
}

}  // namespace

TEST_F(MixerTest, PositionIsTheFramesMixedUpToTheFrameTime) {
  source->SetClip(RampClip(48000 * 5));
  source->Play();
  EXPECT_EQ(source->timeSamples(), 0) << "nothing mixed yet in this frame";
  for (int n = 1; n <= 120; ++n) {
    Frames(1);
    ASSERT_EQ(source->timeSamples(), 800 * n);
    ASSERT_NEAR(source->timeAsDouble(), n / 60.0, 1.0 / 48000);
  }
  EXPECT_EQ(Audio::FramesMixed(), 120 * 800);
}

TEST_F(MixerTest, AtSpeedOneTheMixedFramesAreTheClipsFrames) {
  auto clip = RampClip(48000 * 3);
  source->SetClip(clip);
  source->SetTime(0.5);
  source->Play();
  Frames(10);
  source->SetTime(2.0);  // a seek while playing
  Frames(5);
  ASSERT_EQ(mixed.size(), 15u * 800 * 2);
  auto left = Channel(0);
  auto expectA = clip->ReadFrames(24000, 8000, 0);
  auto expectB = clip->ReadFrames(96000, 4000, 0);
  for (int i = 0; i < 8000; ++i) ASSERT_EQ(left[i], expectA[i]) << i;
  for (int i = 0; i < 4000; ++i) ASSERT_EQ(left[8000 + i], expectB[i]) << i;
  EXPECT_EQ(source->timeSamples(), 96000 + 4000);
}

TEST_F(MixerTest, PauseHoldsThePositionAndResumesSeamlessly) {
  auto clip = RampClip(48000 * 2);
  source->SetClip(clip);
  source->Play();
  Frames(6);
  source->Pause();
  EXPECT_FALSE(source->isPlaying());
  Frames(30);
  EXPECT_EQ(source->timeSamples(), 4800);
  source->Play();
  Frames(6);
  EXPECT_EQ(source->timeSamples(), 9600);
  auto left = Channel(0);
  auto expect = clip->ReadFrames(0, 9600, 0);
  std::vector<float> played(left.begin(), left.begin() + 4800);
  played.insert(played.end(), left.begin() + 4800 + 30 * 800, left.end());
  ASSERT_EQ(played.size(), 9600u);
  EXPECT_EQ(played, expect);
  for (int i = 4800; i < 4800 + 30 * 800; ++i) ASSERT_EQ(left[i], 0.0f) << "silent while paused";
}

TEST_F(MixerTest, StopAndTheEndOfTheClipRewind) {
  source->SetClip(RampClip(2000));
  source->Play();
  Frames(1);
  source->Stop();
  EXPECT_EQ(source->timeSamples(), 0);
  source->Play();
  Frames(3);  // 2400 frames asked of a 2000-frame clip
  EXPECT_FALSE(source->isPlaying());
  EXPECT_EQ(source->timeSamples(), 0);
  auto left = Channel(0, 800);
  EXPECT_NE(left[1999], 0.0f);
  for (size_t i = 2000; i < left.size(); ++i) ASSERT_EQ(left[i], 0.0f);
}

TEST_F(MixerTest, LoopWrapsThePositionWithoutAGap) {
  // One period of a sine per 480 frames and a 4800-frame clip: a seamless loop
  // continues the sine exactly.
  std::vector<float> s(4800 * 2);
  for (int i = 0; i < 4800; ++i) s[2 * i] = s[2 * i + 1] = static_cast<float>(0.5 * std::sin(2 * M_PI * i / 480));
  auto clip = Clip(s, 2, 48000);
  source->SetClip(clip);
  source->SetLoop(true);
  source->Play();
  Frames(13);  // 10400 frames
  EXPECT_TRUE(source->isPlaying());
  EXPECT_EQ(source->timeSamples(), 10400 % 4800);
  auto left = Channel(0);
  for (int i = 0; i < 10400; ++i)
    ASSERT_NEAR(left[i], 0.5 * std::sin(2 * M_PI * i / 480), 1.0 / 16000) << i;
}

TEST_F(MixerTest, NegativePositionPlaysSilenceFirst) {
  auto clip = RampClip(48000);
  source->SetClip(clip);
  source->SetTime(-0.05);
  source->Play();
  Frames(1);
  EXPECT_NEAR(source->timeAsDouble(), -0.05 + 1 / 60.0, 1e-9);
  Frames(3);
  auto left = Channel(0);
  for (int i = 0; i < 2400; ++i) ASSERT_EQ(left[i], 0.0f);
  ASSERT_EQ(left.size(), 3200u);
  auto expect = clip->ReadFrames(0, 800, 0);
  for (int i = 0; i < 800; ++i) ASSERT_EQ(left[2400 + i], expect[i]) << i;
}

TEST_F(MixerTest, SpeedMovesThePositionAndTheMarkersTogether) {
  // Bursts at known times in a 44.1 kHz MP3, played at 1.15 and changed midway to
  // 0.9: each burst must come out when the position reads its time.
  const std::vector<double> marks = {0.5, 1.0, 1.5, 2.0, 2.5, 3.0, 3.5};
  auto signal = MarkedSignal(44100, 2, 4.0, marks);
  auto clip = engine::LoadAudioClip(MakeMp3("marks", signal, 2, 44100, "-b 160"), engine::AudioType::MPEG, nullptr, true);
  ASSERT_NE(clip, nullptr);
  source->SetClip(clip);
  source->SetPitch(1.15f);
  source->Play();
  std::vector<double> positionAtFrame;  // position after each mixed video frame
  double expected = 0;
  for (int f = 0; f < 220; ++f) {
    if (f == 80) source->SetPitch(0.9f);
    Frames(1);
    positionAtFrame.push_back(source->timeAsDouble());
    expected += 800 * (f < 80 ? 1.15 : 0.9) * 44100 / 48000;
  }
  // The speed change ramps over one block, costing at most half a block of difference.
  EXPECT_NEAR(source->timeAsDouble() * 44100, expected, 512 * 0.25 / 2 + 1);
  auto left = Channel(0);
  auto onsets = Onsets(left, 0.3f, 2000);
  ASSERT_EQ(onsets.size(), marks.size());
  for (auto at : onsets) {
    // Position when output frame `at` was mixed: interpolate within its video frame.
    size_t f = static_cast<size_t>(at / 800);
    double before = f == 0 ? 0 : positionAtFrame[f - 1];
    double pos = before + (positionAtFrame[f] - before) * (at % 800) / 800.0;
    double nearest = *std::min_element(marks.begin(), marks.end(), [&](double a, double b) {
      return std::abs(a - pos) < std::abs(b - pos);
    });
    EXPECT_NEAR(pos, nearest, 0.001) << "burst heard at output frame " << at;
  }
}

TEST_F(MixerTest, ResamplingAtSpeedDoesNotAlias) {
  // A sine resampled at a constant speed must come out as the same sine at the scaled
  // frequency, with everything else (aliasing, interpolation error) 70 dB down (linear
  // interpolation manages 30 to 50 dB here); a tone
  // pushed above the output band must vanish rather than fold back.
  struct Case {
    int rate;
    double hz, pitch;
    bool passes;
  };
  for (Case c : {Case{44100, 1000, 1.15, true}, Case{48000, 15000, 1.15, true}, Case{22050, 5000, 1.0, true},
                 Case{44100, 3000, 0.7, true}, Case{48000, 19000, 1.0, true}, Case{48000, 22000, 1.15, false},
                 Case{48000, 9000, 2.9, false}}) {
    mixed.clear();
    source->SetClip(Clip(Sine(c.rate, 1, 1.0, c.hz), 1, c.rate));
    source->SetPitch(static_cast<float>(c.pitch));
    source->Play();
    Frames(12);
    source->Stop();
    auto left = Channel(0);
    const double step = c.pitch * c.rate / 48000;
    double sig = 0, err = 0;
    for (size_t j = 1000; j < 9000; ++j) {
      double e = c.passes ? 0.5 * std::sin(2 * M_PI * c.hz * (j * step) / c.rate) : 0.0;
      sig += 0.25 / 2;
      err += (left[j] - e) * (left[j] - e);
    }
    EXPECT_LT(10 * std::log10(err / sig), c.passes ? -70 : -60) << c.hz << " Hz at " << c.rate << " Hz, speed " << c.pitch;
  }
}

TEST_F(MixerTest, SpeedChangesDoNotClick) {
  source->SetClip(Clip(Sine(48000, 2, 2.0, 400, 0.5), 2, 48000));
  source->Play();
  Frames(20);
  source->SetPitch(1.15f);
  Frames(20);
  source->SetPitch(0.8f);
  Frames(20);
  auto left = Channel(0);
  // The steepest a 0.5 sine at up to 460 Hz can move in one frame is 0.5 * 2 pi * 460 / 48000.
  double maxStep = 0;
  for (size_t i = 1; i < left.size(); ++i) maxStep = std::max(maxStep, double(std::abs(left[i] - left[i - 1])));
  EXPECT_LT(maxStep, 0.5 * 2 * M_PI * 460 / 48000 * 1.05);
}

TEST_F(MixerTest, VolumeAndSourcesMix) {
  auto other = object->AddComponent<AudioSource>();
  std::vector<float> one(48000 * 2, 0.25f);
  source->SetClip(Clip(one, 2, 48000));
  other->SetClip(Clip(std::vector<float>(48000, 0.125f), 1, 48000));  // mono: both sides
  source->Play();
  other->Play();
  Frames(2);
  source->SetVolume(0.5f);
  Frames(2);
  auto left = Channel(0), right = Channel(1);
  EXPECT_NEAR(left[100], 0.375, 1e-4);
  EXPECT_NEAR(right[1500], 0.375, 1e-4);
  EXPECT_NEAR(left[1600 + 600], 0.25, 1e-4) << "after a one-block ramp";
  for (size_t i = 1; i < left.size(); ++i) ASSERT_LT(std::abs(left[i] - left[i - 1]), 0.01) << "volume ramps, no step";
}

TEST_F(MixerTest, RestartedClockAndReinitStayExact) {
  source->SetClip(RampClip(48000 * 4));
  source->Play();
  Frames(30);
  engine::World::ClearHooks();
  Audio::Init(true);  // a second Init after the hook is gone, as test fixtures do
  Frames(30);
  EXPECT_EQ(source->timeSamples(), 60 * 800);
  Audio::Init(true);  // and one while the hook still runs: no double mixing
  Frames(30);
  EXPECT_EQ(source->timeSamples(), 90 * 800);
}

// A sound card's clock, driven by hand: the callback times are the test's, so the first
// block of a voice can come late or early against the moment its start was asked for.
// No other source is left in the mixer.
class MixerCardClockTest : public ::testing::Test {
 protected:
  void SetUp() override { engine::Context::Reset(); }
  void TearDown() override { engine::Context::Reset(); }
};

TEST_F(MixerCardClockTest, AnAnchoredStartBeginsWhereTheAnchorIsHeardByTheFirstBlock) {
  constexpr int kRate = 48000, kBuffer = 512;
  constexpr double kStart = 24000;  // source frame asked for
  struct Case {
    const char* what;
    bool anchored;
    double callbackAfterAnchor;  // seconds from the anchor to the first callback
    double firstFrame;           // source frame of the first mixed device frame
  } cases[] = {
      {"a plain start plays from where it was asked, late by the wait", false, 0.007, kStart},
      {"half a buffer's wait is skipped", true, 0.005, kStart + 0.005 * kRate + kBuffer},
      {"a device that stalled for 0.4 s skips what it missed", true, 0.4, kStart + 0.4 * kRate + kBuffer},
      {"a callback ahead of the anchor starts that much earlier in the clip", true, -0.02, kStart - 0.02 * kRate + kBuffer},
  };
  auto pcm = std::make_shared<engine::audio::Pcm>();
  pcm->Allocate(2, kRate, 96000);
  std::vector<std::int16_t> samples(2 * 96000, 0);
  for (std::int64_t i = 0; i < pcm->frames; ++i) samples[2 * i] = static_cast<std::int16_t>(i % 30000);
  pcm->Fill(samples.data());
  auto& m = engine::audio::Mixer::Get();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto v = std::make_shared<engine::audio::Voice>();
    std::vector<float> out(2 * kBuffer);
    {
      std::lock_guard<std::mutex> lock(m.mutex);
      m.rate = kRate;
      m.ResetClock(false, kBuffer);
      m.Add(v);
      v->pcm = pcm;
      v->UpdateStep(kRate);
      v->step = v->targetStep;
      v->pos = kStart;
      v->NewSegment();
      v->playing = v->fresh = true;
      const double anchor = 1000.0;
      v->anchor = c.anchored ? anchor : std::numeric_limits<double>::quiet_NaN();
      m.OnCallback(anchor + c.callbackAfterAnchor);
      m.Mix(out.data(), kBuffer);
      m.Remove(v.get());
      m.ResetClock(true, 0);
    }
    const double first = out[0] * 32768.0;
    EXPECT_NEAR(first, std::fmod(c.firstFrame, 30000.0), 1.0);
    EXPECT_NEAR(out[2 * 100] * 32768.0 - first, 100.0, 1.0) << "then plays on at speed 1";
    EXPECT_TRUE(std::isnan(v->anchor)) << "the anchor is used once";
  }
}

TEST_F(MixerCardClockTest, RunsOnlyWhileCallbacksComeSteadily) {
  auto& m = engine::audio::Mixer::Get();
  std::lock_guard<std::mutex> lock(m.mutex);
  m.rate = 48000;
  m.ResetClock(false, 512);
  const double period = 512.0 / 48000;
  double t = 50.0;
  EXPECT_FALSE(m.Running(t)) << "no callback yet";
  std::vector<bool> seen;
  for (int i = 0; i < 6; ++i) {
    m.OnCallback(t);
    m.framesMixed += 512;
    seen.push_back(m.Running(t + 0.001));
    t += period;
  }
  EXPECT_EQ(seen, (std::vector<bool>{false, false, false, true, true, true})) << "a few callbacks in a row first";
  EXPECT_FALSE(m.Running(t + 0.2)) << "none for 0.2 s: the device stalls";
  m.OnCallback(t + 0.5);
  EXPECT_FALSE(m.Running(t + 0.501)) << "the first callback after a stall starts the count again";
  m.ResetClock(true, 0);
  EXPECT_TRUE(m.Running(0)) << "the virtual device always runs";
}

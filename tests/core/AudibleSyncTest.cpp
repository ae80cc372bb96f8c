// The run on an output with a delay after the mixer (the virtual device standing in for a
// card that reports it): each landing and the moment its note leaves the speaker agree.
#include <cmath>

#include "RunFixture.h"
#include "platform/Application.h"
#include "platform/audio/AudioClip.h"

namespace {

class AudibleSyncTest : public RunWorld {};

// A mono click track at 48 kHz: a 2 ms click at each time.
std::shared_ptr<engine::AudioClip> Clicks(const std::vector<float>& times, double seconds) {
  std::vector<float> s(static_cast<size_t>(seconds * 48000), 0.0f);
  for (float t : times)
    for (int i = 0; i < 96; ++i) s[static_cast<size_t>(std::llround(t * 48000.0)) + i] = 0.8f;
  return engine::AudioClip::Create("clicks", 1, 48000, s);
}

}  // namespace

TEST_F(AudibleSyncTest, EachLandingIsWhenItsNoteLeavesTheSpeaker) {
  for (const double latency : {0.0, 0.03, 0.11}) {
    SCOPED_TRACE(testing::Message() << "device latency " << latency);
    engine::Audio::Config audio;
    audio.virtualLatency = latency;
    engine::Audio::Init(audio);
    RestartWorld();
    EXPECT_NEAR(RemoteCfg::FixLatency(), latency, 1e-6) << "the device's delay";
    std::vector<float> mixed;
    engine::Audio::SetCapture([&](const float* f, int n) {
      for (int i = 0; i < n; ++i) mixed.push_back(f[2 * i]);
    });
    Song(120);
    const std::vector<float> notes = Even(10, 0.5f, 1.0f);
    SetNotes(notes);
    ASSERT_TRUE(LoadMusic());
    SuperpoweredSDK* music = SuperpoweredSDK::instance;
    music->audioSource->SetClip(Clicks(notes, 12));
    music->UpdateMusicLength();
    Configuration::instance->isAutoPlay = true;
    BuildScene();
    Frames(2);
    Tap();
    Frames(60 * 5);
    engine::Audio::SetCapture({});
    ASSERT_EQ(static_cast<double>(mixed.size()), std::round(engine::Time::unscaledTimeAsDouble() * 48000))
        << "every device frame since the reset, frame i at i / 48000 s";

    // The clicks as they leave the speaker.
    std::vector<double> heard;
    for (size_t i = 1; i < mixed.size(); ++i)
      if (mixed[i] > 0.05f && mixed[i - 1] <= 0.05f) heard.push_back(static_cast<double>(i) / 48000 + latency);
    ASSERT_GE(heard.size(), 8u);
    // The ball's schedule: from the take-off on the first note, one note gap per jump (game
    // time, which runs with real time here).
    const auto& road = Spawner::Notes();
    const engine::Json& landings = engine::Application::Report()["landings"];
    ASSERT_GE(landings.size(), 6u);
    int checked = 0;
    for (const engine::Json& l : landings) {
      const int k = l["noteIndex"].get<int>();
      const double due = ball->beginTime + (road[k].timeAppear - road[0].timeAppear);
      // The click of this note: the one nearest its time.
      double best = 1e9;
      for (double h : heard)
        if (std::abs(h - due) < std::abs(best - due)) best = h;
      EXPECT_NEAR(best, due, 0.002) << "note " << k;
      EXPECT_LE(std::abs(l["errorMs"].get<double>()), 1000.0 / 60) << "note " << k << ": the report agrees";
      ++checked;
    }
    EXPECT_GE(checked, 6);
    engine::World::Reset();
  }
  engine::Audio::Init(true);
}

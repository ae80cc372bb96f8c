/*
 * Checks how the static Audio interface chooses between an SDL device and its virtual one, and
 * what it reports about position and delay. SDL's dummy driver stands in for sound hardware, and a
 * configuration has to allow it before Init will use it. Audio keeps its state between calls, so
 * the fixture resets the context around each test, and inside a test the order of OpenDeviceAhead,
 * Init and Shutdown is what is being checked. The device mixes on its own clock, so the tests wait
 * for frame counts and compare positions with bounds.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <algorithm>
#include <string>
#include <thread>

#include "platform/Context.h"
#include "platform/Engine.h"
#include "platform/audio/Audio.h"

using engine::Audio;

namespace {

// Sets the driver after the first reset and before any Init, because SDL looks at the variable
// when its audio starts. The reset in TearDown comes before the variable is removed, so the device
// closes under the same setting it was opened with.
class SdlDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Context::Reset();
    setenv("SDL_AUDIODRIVER", "dummy", 1);
  }
  void TearDown() override {
    engine::Context::Reset();
    unsetenv("SDL_AUDIODRIVER");
  }
  // Waits (up to a generous limit, never asserting on time) until `done` holds.
  template <typename F>
  static bool WaitFor(F done) {
    // Polls up to 5000 times with a sleep of 1 ms, so a failing wait takes five seconds or more.
    // The condition is evaluated once more for the result, so it should stay true once it has
    // become true.
    for (int i = 0; i < 5000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done();
  }
};

}  // namespace

TEST_F(SdlDeviceTest, OnlyADummyDriverFallsBackToTheVirtualDevice) {
  Audio::Config c;
  c.headless = false;
  Audio::Init(c);
  EXPECT_TRUE(Audio::IsVirtual());
  EXPECT_EQ(Audio::DeviceName(), "virtual");
  EXPECT_EQ(Audio::OutputLatency(), 0.0);
  EXPECT_EQ(Audio::StartLatency(), 0.0);
  EXPECT_EQ(Audio::OutputDevice().accounted, 0.0);
}

TEST_F(SdlDeviceTest, AfterARefusedOpenTheNextInitStillOpensTheDevice) {
  Audio::Config c;
  c.headless = false;
  Audio::Init(c);
  ASSERT_TRUE(Audio::IsVirtual());
  Audio::Shutdown();
  // The flag is the one setting that differs from the first Init, so the change from the virtual
  // device to the SDL one comes from it alone.
  c.allowDummyDriver = true;
  Audio::Init(c);
  EXPECT_FALSE(Audio::IsVirtual()) << "the subsystem kept from the refused open serves the next one";
  EXPECT_EQ(Audio::DeviceName(), "sdl:dummy");
  Audio::Shutdown();
  EXPECT_TRUE(Audio::IsVirtual());
}

TEST_F(SdlDeviceTest, PositionTrailsTheMixedFramesByTheBufferedAudio) {
  Audio::Config c;
  c.headless = false;
  c.allowDummyDriver = true;
  Audio::Init(c);
  ASSERT_FALSE(Audio::IsVirtual());
  EXPECT_EQ(Audio::DeviceName(), "sdl:dummy");
  EXPECT_EQ(Audio::BufferFrames(), 512);
  // In buffers of 512 frames the output latency is two, about 21.3 ms, and the start latency one
  // and a half, 16 ms.
  EXPECT_NEAR(Audio::OutputLatency(), 1024.0 / 48000, 1e-12);
  EXPECT_NEAR(Audio::StartLatency(), 768.0 / 48000, 1e-12);
  EXPECT_EQ(Audio::OutputDevice().latency, 0.0) << "the position counts the buffer: nothing after it";
  EXPECT_NEAR(Audio::OutputDevice().accounted, 512.0 / 48000, 1e-12) << "the buffer the position counts";

  auto* g = new engine::GameObject("speaker");
  auto* src = g->AddComponent<engine::AudioSource>();
  // The clip lasts 20 seconds and starts at 3, so it cannot end during the checks, and no wrap or
  // stop can disturb the position.
  src->SetClip(engine::AudioClip::Create("tone", 1, 48000, std::vector<float>(48000 * 20, 0.1f)));
  src->SetTime(3.0);
  // Read before Play, so frames mixed between the two calls count as well. That can only loosen
  // the upper bounds below, never make them fail by chance.
  const std::int64_t startFrame = Audio::FramesMixed();
  src->Play();
  EXPECT_DOUBLE_EQ(src->timeAsDouble(), 3.0) << "held at the start until the first new frame is heard";
  ASSERT_TRUE(WaitFor([&] { return Audio::FramesMixed() > startFrame + 8 * 512; }));
  double last = 3.0;
  for (int i = 0; i < 50; ++i) {
    const std::int64_t mixedBefore = Audio::FramesMixed();
    const double pos = src->timeAsDouble();
    EXPECT_GE(pos, last) << "the heard position never goes back";
    // Everything heard has been mixed; at most the frames mixed since the start.
    EXPECT_LE((pos - 3.0) * 48000, static_cast<double>(Audio::FramesMixed() - startFrame) + 1e-6);
    // The count was taken before the position, and the device may mix another buffer between the
    // two reads, which the extra 512 allows for. With 5120 frames mixed since the start, the
    // position may be at most 3 + 5632 / 48000, about 3.117 s.
    EXPECT_LE((pos - 3.0) * 48000, static_cast<double>(mixedBefore - startFrame) + 512);
    last = pos;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_GT(last, 3.0);
  src->Pause();
  const double paused = src->timeAsDouble();
  EXPECT_GE(paused, last);
  // The captured f is set once, when the lambda is made, so the wait is for four more buffers from
  // that moment. The device must go on mixing while the paused source stays where it is.
  ASSERT_TRUE(WaitFor([&, f = Audio::FramesMixed()] { return Audio::FramesMixed() > f + 4 * 512; }));
  EXPECT_DOUBLE_EQ(src->timeAsDouble(), paused);
}

TEST_F(SdlDeviceTest, TheOutputNamesItsDeviceAndTheDelayThePositionDoesNotCount) {
  Audio::Config c;
  c.headless = false;
  c.allowDummyDriver = true;
  c.virtualLatency = 0.25;  // only for the virtual device
  Audio::Init(c);
  ASSERT_FALSE(Audio::IsVirtual());
  const Audio::Output out = Audio::OutputDevice();
  EXPECT_EQ(out.name.rfind("sdl:dummy", 0), 0u) << out.name;
  EXPECT_EQ(out.latency, 0.0) << "the callback buffers are in the position";
  EXPECT_TRUE(WaitFor([] { return Audio::IsRunning(); })) << "the dummy driver calls back steadily";

  // A negative delay counts as none, so -1.0 must report 0. Init is called again without a
  // shutdown between, so each round must also replace the delay of the one before.
  for (const double latency : {0.0, 0.03, -1.0}) {
    SCOPED_TRACE(latency);
    Audio::Config vc;
    vc.virtualLatency = latency;
    Audio::Init(vc);
    EXPECT_EQ(Audio::OutputDevice().name, "virtual");
    EXPECT_EQ(Audio::OutputDevice().latency, std::max(0.0, latency));
    EXPECT_TRUE(Audio::IsRunning());
  }
  Audio::Shutdown();
  EXPECT_EQ(Audio::OutputDevice().latency, 0.0) << "closing forgets the simulated delay";
}

// A device opened ahead on a worker thread (beside the window's set-up) is the one the next
// Init of its configuration starts; any other Init, or a shutdown, closes it.
TEST_F(SdlDeviceTest, ADeviceOpenedAheadServesOnlyAnInitOfItsConfiguration) {
  Audio::Config dummy;
  dummy.headless = false;
  dummy.allowDummyDriver = true;
  Audio::Config refusing = dummy;
  refusing.allowDummyDriver = false;
  Audio::Config headless;
  struct Case {
    const char* what;
    Audio::Config ahead, init;
    bool shutdownBetween;
    const char* device;
  } cases[] = {
      {"taken by the same configuration", dummy, dummy, false, "sdl:dummy"},
      {"refused ahead: the same configuration falls back to the virtual device", refusing, refusing, false, "virtual"},
      {"refused ahead, opened by a configuration that accepts it", refusing, dummy, false, "sdl:dummy"},
      {"closed for a headless start", dummy, headless, false, "virtual"},
      {"closed by a shutdown before any Init", dummy, dummy, true, "sdl:dummy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Audio::OpenDeviceAhead(c.ahead);
    // Resetting the context plays the part of the shutdown: the device opened ahead is gone, and
    // Init must open one itself to reach the expected name.
    if (c.shutdownBetween) engine::Context::Reset();
    Audio::Init(c.init);
    EXPECT_EQ(Audio::DeviceName(), c.device);
    EXPECT_EQ(Audio::IsVirtual(), std::string(c.device) == "virtual") << "no other device is left open";
    if (std::string(c.device) != "virtual") {
      // The name alone would not show that a device opened ahead was started; a growing frame
      // count does.
      EXPECT_TRUE(WaitFor([] { return Audio::FramesMixed() > 0; })) << "the device taken runs";
      EXPECT_EQ(Audio::BufferFrames(), Audio::kBufferFrames);
    }
    engine::Context::Reset();
    EXPECT_TRUE(Audio::IsVirtual());
  }
}

TEST_F(SdlDeviceTest, AHeadlessConfigurationOpensNothingAhead) {
  Audio::Config headless;
  Audio::OpenDeviceAhead(headless);
  Audio::Config dummy;
  dummy.headless = false;
  dummy.allowDummyDriver = true;
  // The name must come from this Init, as the default configuration before it is headless and must
  // leave no device waiting.
  Audio::Init(dummy);
  EXPECT_EQ(Audio::DeviceName(), "sdl:dummy") << "Init opened the device itself";
}

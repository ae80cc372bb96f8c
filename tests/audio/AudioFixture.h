#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/Engine.h"
#include "platform/Prefs.h"
#include "platform/audio/Audio.h"
#include "tests/platform/audio/AudioTestUtil.h"
#include "tests/support/EngineTest.h"

// An empty world at 60 Hz on the virtual device, with a private preference store.
class AudioWorld : public testsupport::EngineTest {
 protected:
  AudioWorld() : EngineTest("qv-audio") {}
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_TRUE(OpenPrefs());
    engine::Audio::Init(true);
    engine::Audio::SetCapture([this](const float* f, int n) { mixed.insert(mixed.end(), f, f + 2 * n); });
  }
  void TearDown() override {
    engine::Audio::SetCapture({});
    EngineTest::TearDown();
  }
  // Runs frames until `done` holds, giving the loader thread real time between frames;
  // false after `maxFrames`.
  template <typename F>
  static bool FramesUntil(F done, int maxFrames = 3000) {
    for (int i = 0; i < maxFrames && !done(); ++i) {
      engine::World::Frame(1.0 / 60);
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return done();
  }
  std::vector<float> mixed;
};

#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/Engine.h"
#include "platform/Prefs.h"
#include "platform/audio/Audio.h"
#include "tests/platform/audio/AudioTestUtil.h"

// An empty world at 60 Hz on the virtual device, with a private preference store.
class AudioWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::World::Reset();
    engine::World::ClearHooks();
    engine::Time::SetFixedFrameRate(60);
    engine::Time::SetTimeScale(1);
    ASSERT_TRUE(engine::PlayerPrefs::Open(audiotest::PathFor("prefs.db")));
    engine::PlayerPrefs::DeleteAll();
    engine::Audio::Init(true);
    engine::Audio::SetCapture([this](const float* f, int n) { mixed.insert(mixed.end(), f, f + 2 * n); });
  }
  void TearDown() override {
    engine::Audio::SetCapture({});
    engine::World::Reset();
    engine::Audio::Shutdown();
    engine::Time::SetTimeScale(1);
    engine::PlayerPrefs::Close();
  }
  static void Frames(int n) {
    for (int i = 0; i < n; ++i) engine::World::Frame(1.0 / 60);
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

// The base of tests that run on the engine: every test starts and ends on a clean process
// (one engine::Context::Reset), at a fixed 60 Hz clock, with its own temporary folder.
//
//   class MyTest : public testsupport::EngineTest {
//    protected:
//     void SetUp() override {
//       EngineTest::SetUp();
//       ASSERT_TRUE(OpenPrefs());
//       Persistent<RemoteCfg>("RemoteCfg");
//     }
//   };
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/Context.h"
#include "platform/Engine.h"
#include "platform/Prefs.h"
#include "tests/support/Process.h"

namespace testsupport {

class EngineTest : public ::testing::Test {
 protected:
  explicit EngineTest(const std::string& tag = "qv-test") : dir(tag) {}

  void SetUp() override {
    engine::Context::Reset();
    engine::Time::SetFixedFrameRate(60);
  }
  void TearDown() override { engine::Context::Reset(); }

  // A private preference store, prefs.db in this test's folder (closed by the reset).
  ::testing::AssertionResult OpenPrefs() {
    if (engine::PlayerPrefs::Open(dir / "prefs.db")) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "cannot open " << dir / "prefs.db";
  }

  // A persistent component on its own object, created as start-up creates it (fields
  // may be set before its Awake runs when the caller holds a build scope).
  template <typename T>
  static T* Persistent(const char* name) {
    engine::World::BuildScope scope;
    return (new engine::GameObject(name))->AddComponent<T>();
  }

  // Frames at the fixed rate (60 Hz unless a test sets another).
  static void Frames(int n) {
    const int fps = engine::Time::fixedFrameRate() > 0 ? engine::Time::fixedFrameRate() : 60;
    for (int i = 0; i < n; ++i) engine::World::Frame(1.0 / fps);
  }
  static void Seconds(float s) {
    const int fps = engine::Time::fixedFrameRate() > 0 ? engine::Time::fixedFrameRate() : 60;
    Frames(static_cast<int>(s * fps + 0.5f));
  }

  TempDir dir;
};

// State a test leaves behind, and the check that a context reset removed it.
struct LeftState {
  const char* what;
  std::function<void()> leave;
  std::function<bool()> clean;
};
inline void ExpectResetClears(const std::vector<LeftState>& cases) {
  for (const LeftState& c : cases) {
    SCOPED_TRACE(c.what);
    c.leave();
    engine::Context::Reset();
    EXPECT_TRUE(c.clean());
  }
}

}  // namespace testsupport

// One context reset returns the engine to its start state; the persistent-singleton start.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/Application.h"
#include "platform/Context.h"
#include "platform/Engine.h"
#include "platform/Input.h"
#include "platform/Log.h"
#include "platform/Prefs.h"
#include "platform/Singleton.h"
#include "tests/platform/core/Fixture.h"

namespace {

using engine::Context;
using engine::GameObject;

// Registration goes last, game1, objects, game2, while the expected run is objects, game1, game2,
// last. So the stage decides first, and registration order only settles the tie between the two
// Game hooks.
TEST(Context, ResetRunsHooksByStageThenInRegistrationOrder) {
  std::vector<std::string> order;
  static std::vector<std::string>* out = nullptr;
  out = &order;
  static engine::ResetHook last{"t-last", [] { if (out) out->push_back("last"); }, engine::ResetStage::Last};
  static engine::ResetHook game1{"t-game1", [] { if (out) out->push_back("game1"); }, engine::ResetStage::Game};
  static engine::ResetHook objects{"t-objects", [] { if (out) out->push_back("objects"); }, engine::ResetStage::Objects};
  static engine::ResetHook game2{"t-game2", [] { if (out) out->push_back("game2"); }, engine::ResetStage::Game};
  Context::Reset();
  // The static hooks outlive this test but order does not; a null pointer makes their lambdas do
  // nothing from here on.
  out = nullptr;
  EXPECT_EQ(order, (std::vector<std::string>{"objects", "game1", "game2", "last"}));
}

struct Ticker : engine::Component {
  int* updates = nullptr;
  void Update() override { ++*updates; }
};

class ContextReset : public WorldTest {};

// Each case leaves some state behind; after one reset it must be gone.
TEST_F(ContextReset, LeavesNoEngineStateBehind) {
  static int hookRuns = 0;
  testsupport::TempDir prefsDir("qv-context");
  // Each entry is a name, a step that leaves state behind and a check that returns true once that
  // state is gone.
  testsupport::ExpectResetClears({
      {"objects", [] { new GameObject("left"); }, [] { return engine::World::objectCount() == 0; }},
      {"frame hooks",
       [] { engine::World::AddHook(engine::Phase::Input, [] { ++hookRuns; }); },
       [] {
         // A leftover hook shows only by being called, so the check drives a frame. Zeroing first
         // drops any calls counted before the reset.
         hookRuns = 0;
         engine::World::Frame(1.0 / 60);
         return hookRuns == 0;
       }},
      {"scenes", [] { engine::World::RegisterScene("Left", [] {}); }, [] { return !engine::World::HasScene("Left"); }},
      {"templates",
       [] { engine::Resources::RegisterTemplate("Prefabs/Left", [] { return new GameObject("t"); }); },
       [] { return !engine::Resources::HasTemplate("Prefabs/Left"); }},
      {"time",
       [] {
         engine::Time::SetTimeScale(0.5f);
         engine::Time::SetFixedFrameRate(30);
         engine::World::Frame(1.0 / 30);
       },
       [] {
         // A rate of 0 is the start value expected here, so code that needs a fixed clock after a
         // reset has to set one again.
         return engine::Time::timeScale() == 1 && engine::Time::fixedFrameRate() == 0 &&
                engine::Time::frameCount() == 0 && engine::Time::timeAsDouble() == 0;
       }},
      {"input",
       [] {
         // No release is injected, so the button is still held when the reset comes.
         engine::Input::InjectPointerDown({10, 20});
         engine::Screen::SetSize(100, 200);
       },
       [] {
         return !engine::Input::GetMouseButton(0) && engine::Screen::width() == 720 &&
                engine::Screen::height() == 1280;
       }},
      {"application",
       [] {
         engine::Application::Quit();
         engine::Application::Report()["left"] = 1;
       },
       [] { return !engine::Application::quitRequested() && engine::Application::Report().empty(); }},
      {"preferences",
       [&prefsDir] {
         // The check asks HasKey without opening the file again, so it says nothing about what the
         // database on disk still holds.
         engine::PlayerPrefs::Open(prefsDir / "prefs.db");
         engine::PlayerPrefs::SetInt("left", 1);
       },
       [] { return !engine::PlayerPrefs::HasKey("left"); }},
  });
}

TEST_F(ContextReset, LogOnceWarnsAgainAfterAReset) {
  // Uses the same key and text each time and reports whether this one call printed. The results
  // run true, false, then true after the reset.
  auto warned = [] {
    testing::internal::CaptureStderr();
    engine::LogOnce("context-test-key", "once per process state");
    return testing::internal::GetCapturedStderr().find("once per process state") != std::string::npos;
  };
  EXPECT_TRUE(warned());
  EXPECT_FALSE(warned());
  Context::Reset();
  EXPECT_TRUE(warned());
}

// A persistent singleton as the game's components write it.
struct Keeper : engine::Component {
  static inline Keeper* instance = nullptr;
  // Static, because Awake runs inside AddComponent, before a caller could set a field on the new
  // component.
  static inline std::vector<std::string>* log = nullptr;
  void Awake() override {
    if (!engine::KeepSingleton(instance, this)) return;
    log->push_back("kept " + gameObject()->name);
  }
  void Start() override { log->push_back("start " + gameObject()->name); }
  void OnDestroy() override {
    // True only for the kept Keeper, so a rejected one neither clears the slot nor logs.
    if (engine::ReleaseSingleton(instance, this)) log->push_back("released " + gameObject()->name);
  }
};

TEST_F(ContextReset, KeepSingletonKeepsTheFirstAndRemovesLaterOnesBeforeTheirOtherCalls) {
  Keeper::log = &log;
  engine::World::RegisterScene("Next", [] {});
  auto* first = (new GameObject("first"))->AddComponent<Keeper>();
  auto* second = new GameObject("second");
  second->AddComponent<Keeper>();
  EXPECT_EQ(Keeper::instance, first);
  Frames(1);
  EXPECT_FALSE(engine::IsAlive(second));
  engine::World::LoadScene("Next");
  Frames(1);
  EXPECT_TRUE(engine::IsAlive(first->gameObject()));  // survives the scene change
  engine::Destroy(first->gameObject());
  Frames(1);
  EXPECT_EQ(Keeper::instance, nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"kept first", "start first", "released first"}));
  // The log belongs to the fixture of this one test, so the static pointer must not outlive it.
  Keeper::log = nullptr;
}

}  // namespace

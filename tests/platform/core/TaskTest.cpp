/*
 * Steps a world frame by frame and checks when, and in what order, coroutine tasks owned by a
 * component resume. Runner's coroutines and its Update write to one log, each entry stamped with
 * the frame number, so a single comparison shows both the frame and the order within it. The usual
 * path is to create a Runner, hand one of its coroutines to StartTask, run some frames and read
 * the log. Stopping, failing and losing the owner are checked through the task handle as well.
 */
#include "Fixture.h"

using engine::GameObject;
using engine::Task;
using Log = std::vector<std::string>;

namespace {

struct Runner : engine::Component {
  Log log;
  long long Frame() const { return engine::Time::frameCount(); }
  void Note(const std::string& s) { log.push_back(s + "@" + std::to_string(Frame())); }
  void Update() override { Note("update"); }

  // The body runs up to its first wait inside StartTask, so "begin" carries the frame of the
  // caller. With n at 0 it would end there without waiting.
  Task NextFrames(int n) {
    Note("begin");
    for (int i = 0; i < n; ++i) {
      co_await engine::NextFrame{};
      Note("frame");
    }
  }
  Task Seconds(float s) {
    co_await engine::WaitSeconds{s};
    Note("game");
  }
  Task RealSeconds(float s) {
    co_await engine::WaitRealSeconds{s};
    Note("real");
  }
  Task EndFrame() {
    co_await engine::EndOfFrame{};
    Note("end");
  }
  // The flag is held by bare pointer, so it must outlive the wait.
  Task Until(bool* flag) {
    co_await engine::WaitUntil{[flag] { return *flag; }};
    Note("cond");
  }
  // A condition holding a shared_ptr, named before it is awaited (see WaitUntil).
  Task UntilShared(std::shared_ptr<bool> flag) {
    engine::WaitUntil ready{[flag] { return *flag; }};
    co_await ready;
    Note("shared");
    // The flag is already false when this wait begins, yet the test expects "shared@3" and then
    // "while@4": a condition is first checked in a later frame's phase.
    auto negated = engine::WaitWhile([flag] { return *flag; });
    *flag = false;
    co_await negated;
    Note("while");
  }
  Task Inner() {
    Note("inner-begin");
    co_await engine::NextFrame{};
    Note("inner-end");
  }
  Task Outer() {
    Note("outer-begin");
    // Inner runs at once up to its own wait. When it ends, Outer goes on in the same frame,
    // without a frame in between.
    co_await Inner();
    Note("outer-after");
    co_await engine::NextFrame{};
    Note("outer-end");
  }
  Task Throws() {
    co_await engine::NextFrame{};
    // Thrown after a wait, so the exception arises while the world resumes tasks and not inside
    // StartTask.
    throw std::runtime_error("boom");
  }
  Task Forever() {
    while (true) {
      co_await engine::NextFrame{};
      Note("tick");
    }
  }
  Task Ticks(const char* name) {
    while (true) {
      co_await engine::NextFrame{};
      Note(name);
    }
  }
  // Filled in by the test after Rearranges has started but before its first wait ends.
  engine::TaskHandle victim;
  // Ends in the task phase after stopping a later task and starting a new one.
  Task Rearranges() {
    co_await engine::NextFrame{};
    Note("rearrange");
    StopTask(victim);
    StartTask(NextFrames(1));
  }
  Task StopsItself() {
    Note("a");
    // The call stops the very task that makes it. The body still runs on to the next wait, and
    // there it ends.
    StopAllTasks();
    co_await engine::NextFrame{};
    Note("never");
  }
};

bool Has(const Log& log, const std::string& s) {
  return std::find(log.begin(), log.end(), s) != log.end();
}

}  // namespace

TEST_F(WorldTest, TaskStartsAtOnceAndResumesEachFrameAfterUpdates) {
  auto* r = (new GameObject("r"))->AddComponent<Runner>();
  Frames(1);  // frame 1: Start + first Update
  r->log.clear();
  r->StartTask(r->NextFrames(2));
  EXPECT_EQ(r->log, (Log{"begin@1"}));
  Frames(2);
  // Within each frame the update comes first and the task resumes after it.
  EXPECT_EQ(r->log, (Log{"begin@1", "update@2", "frame@2", "update@3", "frame@3"}));
}

TEST_F(WorldTest, GameSecondsWaitStallsWhileTimeScaleIsZero) {
  auto* r = (new GameObject("r"))->AddComponent<Runner>();
  Frames(1);
  r->StartTask(r->Seconds(0.5f));
  r->StartTask(r->RealSeconds(0.5f));
  engine::Time::SetTimeScale(0);
  // Half a second is 30 frames here. The real-time wait started after frame 1 and ends at 31. Game
  // time stands still through frame 41, so the other wait needs 30 frames more and ends at 71.
  Frames(40);
  EXPECT_TRUE(Has(r->log, "real@31")) << "real time waits ignore the scale";
  EXPECT_FALSE(std::any_of(r->log.begin(), r->log.end(), [](auto& s) { return s.rfind("game", 0) == 0; }));
  engine::Time::SetTimeScale(1);
  Frames(30);
  EXPECT_TRUE(Has(r->log, "game@71"));
}

TEST_F(WorldTest, EndOfFrameWaitResumesAfterTheFrameOfItsStart) {
  auto* r = (new GameObject("r"))->AddComponent<Runner>();
  Frames(1);
  r->log.clear();
  r->StartTask(r->EndFrame());  // started between frames: resumes at the end of the next one
  Frames(1);
  EXPECT_EQ(r->log, (Log{"update@2", "end@2"}));
}

TEST_F(WorldTest, ConditionWaitIsCheckedEveryFrame) {
  auto* r = (new GameObject("r"))->AddComponent<Runner>();
  bool flag = false;
  r->StartTask(r->Until(&flag));
  Frames(3);
  EXPECT_FALSE(std::any_of(r->log.begin(), r->log.end(), [](auto& s) { return s.rfind("cond", 0) == 0; }));
  flag = true;
  Frames(1);
  EXPECT_TRUE(Has(r->log, "cond@4"));
}

TEST_F(WorldTest, TasksStoppedStartedOrEndedInThePhaseAreTakenAsTheyAreThen) {
  auto* r = (new GameObject("r"))->AddComponent<Runner>();
  Frames(1);
  r->log.clear();
  // Tasks resume in the order they were started, so this one stops the victim in frame 2 before
  // the victim's turn comes.
  r->StartTask(r->Rearranges());
  r->victim = r->StartTask(r->Ticks("victim"));
  r->StartTask(r->Ticks("after"));
  Frames(2);
  // The stopped task never resumes, the one after the removals still does, and the new one
  // waits for the next frame's phase (it began in the call that started it).
  EXPECT_EQ(r->log, (Log{"update@2", "rearrange@2", "begin@2", "after@2", "update@3", "after@3", "frame@3"}));
}

TEST_F(WorldTest, NestedTaskRunsToItsEndBeforeTheOuterGoesOn) {
  auto* r = (new GameObject("r"))->AddComponent<Runner>();
  Frames(1);
  r->log.clear();
  auto h = r->StartTask(r->Outer());
  EXPECT_EQ(r->log, (Log{"outer-begin@1", "inner-begin@1"}));
  Frames(2);
  EXPECT_EQ(r->log, (Log{"outer-begin@1", "inner-begin@1", "update@2", "inner-end@2", "outer-after@2",
                         "update@3", "outer-end@3"}));
  EXPECT_FALSE(r->IsTaskRunning(h));
}

TEST_F(WorldTest, StopAndReplaceCancelAtTheCurrentWait) {
  auto* r = (new GameObject("r"))->AddComponent<Runner>();
  auto h = r->StartTask(r->Forever());
  Frames(2);
  EXPECT_TRUE(r->IsTaskRunning(h));
  // A newer request replaces the older one: stop, then start.
  r->StopTask(h);
  // StopTask also clears the handle it is given, so the variable is free for the new task.
  EXPECT_FALSE(h);
  h = r->StartTask(r->NextFrames(1));
  r->log.clear();
  Frames(3);
  EXPECT_FALSE(Has(r->log, "tick@3"));
  EXPECT_TRUE(Has(r->log, "frame@3"));
}

TEST_F(WorldTest, TaskEndsWithItsOwner) {
  struct Cases {
    const char* what;
    std::function<void(GameObject*)> act;
  };
  for (const Cases& c : {Cases{"destroyed", [](GameObject* g) { engine::Destroy(g); }},
                         Cases{"switched off", [](GameObject* g) { g->SetActive(false); }}}) {
    engine::World::Reset();
    auto* g = new GameObject("r");
    auto* r = g->AddComponent<Runner>();
    auto h = r->StartTask(r->Forever());
    Frames(1);
    c.act(g);
    // Asked before another frame runs: the task ends with the call itself, not at the next task
    // phase.
    EXPECT_FALSE(r->IsTaskRunning(h)) << c.what;
    // The destroyed owner takes the other branch, where the frames show that the loop runs on
    // without it.
    if (engine::IsAlive(g)) {
      g->SetActive(true);
      r->log.clear();
      Frames(2);
      EXPECT_FALSE(Has(r->log, "tick@3")) << "switching on again does not restart the task";
    } else {
      Frames(2);
    }
  }
}

TEST_F(WorldTest, TaskCannotStartOnAnInactiveOwner) {
  auto* g = new GameObject("r");
  auto* r = g->AddComponent<Runner>();
  g->SetActive(false);
  auto h = r->StartTask(r->Forever());
  EXPECT_FALSE(r->IsTaskRunning(h));
}

TEST_F(WorldTest, FailingTaskEndsWithoutHarmingOthers) {
  auto* r = (new GameObject("r"))->AddComponent<Runner>();
  auto bad = r->StartTask(r->Throws());
  auto good = r->StartTask(r->Forever());
  // The failing task throws in the first of these frames, and the other one must still be resumed
  // in the rest.
  Frames(3);
  EXPECT_FALSE(r->IsTaskRunning(bad));
  EXPECT_TRUE(r->IsTaskRunning(good));
}

TEST_F(WorldTest, TaskStoppingItselfEndsAtItsNextWait) {
  auto* r = (new GameObject("r"))->AddComponent<Runner>();
  auto h = r->StartTask(r->StopsItself());
  Frames(2);
  EXPECT_FALSE(r->IsTaskRunning(h));
  EXPECT_FALSE(std::any_of(r->log.begin(), r->log.end(), [](auto& s) { return s.rfind("never", 0) == 0; }));
}

TEST_F(WorldTest, NamedConditionKeepsWhatItHoldsAlive) {
  auto* r = (new GameObject("r"))->AddComponent<Runner>();
  auto flag = std::make_shared<bool>(false);
  // A weak pointer can watch the flag without keeping it alive.
  std::weak_ptr<bool> watch = flag;
  r->StartTask(r->UntilShared(flag));
  Frames(2);
  *flag = true;
  // From here just the task's own copies keep the flag alive, so a condition that lost its copy
  // would read freed memory.
  flag.reset();
  Frames(3);
  EXPECT_TRUE(Has(r->log, "shared@3"));
  EXPECT_TRUE(Has(r->log, "while@4"));
  Frames(1);
  EXPECT_TRUE(watch.expired()) << "the task released its condition once it ended";
}

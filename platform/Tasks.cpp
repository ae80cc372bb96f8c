// Frame tasks: starting, stopping and resuming them between the frame's phases.
#include "platform/Engine.h"

#include "platform/Log.h"

namespace engine {

// ---------------------------------------------------------------- World: tasks

namespace detail {
// Records where and why a task is suspended. The innermost coroutine becomes the leaf, so Resume
// continues it and not the root. The old condition is cleared here, so WaitUntil has to store its
// own after this call.
void SetWait(TaskState* s, std::coroutine_handle<> h, WaitKind kind) {
  if (!s) {
    LogError("a frame task wait was reached outside a started task");
    return;
  }
  s->leaf = h;
  s->kind = kind;
  s->frame = Time::frameCount();
  s->setInEndPhase = World::inEndOfFramePhase_;
  s->condition = nullptr;
}
double GameTimeNow() { return Time::timeAsDouble(); }
double RealTimeNow() { return Time::unscaledTimeAsDouble(); }
}  // namespace detail

// Ends a nested task by handing control straight back to the coroutine that awaited it, which
// becomes the leaf again. A root has no continuation: it is marked done, and the no-op handle
// returns control to Resume. The finished frame stays suspended, so its error can still be read
// before its Task destroys it.
std::coroutine_handle<> Task::promise_type::FinalAwaiter::await_suspend(
    std::coroutine_handle<promise_type> h) noexcept {
  auto& p = h.promise();
  if (p.continuation) {
    if (p.state) p.state->leaf = p.continuation;
    return p.continuation;
  }
  if (p.state) p.state->done = true;
  return std::noop_coroutine();
}

TaskHandle World::Start(Component* owner, Task task) {
  if (!task.Valid()) return {};
  if (!owner || owner->IsDestroyed() || !owner->owner_ || !owner->owner_->activeInHierarchy()) {
    LogWarning("a frame task could not start: its owner is inactive or destroyed");
    return {};
  }
  auto s = std::make_unique<TaskState>();
  s->id = ++nextTask_;
  s->owner = owner;
  s->root = std::move(task);
  // Set before the first Resume, because every wait finds its TaskState through the promise;
  // nested tasks copy the pointer from the one awaiting them.
  s->root.handle().promise().state = s.get();
  s->leaf = s->root.handle();
  TaskState* raw = s.get();
  tasks_[raw->id] = std::move(s);
  // Copied out because a task that ends without waiting is freed inside Resume, and `raw` with it.
  std::uint64_t id = raw->id;
  Resume(raw);
  return tasks_.count(id) ? TaskHandle{id} : TaskHandle{id};
}

// While `running` is set, Stop only marks the task cancelled, since destroying a coroutine frame
// that is executing is undefined. The task is finished here once it has suspended or ended.
void World::Resume(TaskState* s) {
  s->running = true;
  s->kind = WaitKind::None;
  s->leaf.resume();
  s->running = false;
  if (s->done || s->cancelled) FinishTask(s);
}

// Only the root's error is reported: a nested task's exception is rethrown in its parent by
// await_resume, and reaches the root unless caught on the way.
void World::FinishTask(TaskState* s) {
  if (s->done && s->root.Valid() && s->root.handle().promise().error) {
    try {
      std::rethrow_exception(s->root.handle().promise().error);
    } catch (const std::exception& e) {
      LogError(std::string("a frame task failed: ") + e.what());
    } catch (...) {
      LogError("a frame task failed");
    }
  }
  auto it = tasks_.find(s->id);
  if (it == tasks_.end()) return;
  auto holder = std::move(it->second);  // destroy the frames after erasing
  tasks_.erase(it);
  // Tells a ResumeTasks walk further up the call stack that its iterator may no longer be valid.
  ++tasksErased_;
}

void World::Stop(std::uint64_t id) {
  auto it = tasks_.find(id);
  if (it == tasks_.end()) return;
  if (it->second->running) {
    it->second->cancelled = true;
    return;
  }
  it->second->cancelled = true;
  FinishTask(it->second.get());
}

bool World::Running(std::uint64_t id) {
  auto it = tasks_.find(id);
  return it != tasks_.end() && !it->second->cancelled && !it->second->done;
}

// The ids are collected first because Stop erases from tasks_, which would break the loop over it.
void World::CancelTasksOf(Component* c) {
  std::vector<std::uint64_t> ids;
  for (auto& [id, s] : tasks_)
    if (s->owner == c) ids.push_back(id);
  for (auto id : ids) Stop(id);
}

void World::ResumeTasks(bool endOfFrame) {
  if (tasks_.empty()) return;
  // Ids only grow: the tasks started during this pass are the ones above `last`, and wait
  // for the next pass. A call may erase entries (the one at hand among them): then the walk
  // goes on from the next id still there.
  const std::uint64_t last = tasks_.rbegin()->first;
  std::uint64_t erased = tasksErased_;
  for (auto it = tasks_.begin(); it != tasks_.end() && it->first <= last;) {
    const std::uint64_t id = it->first;
    Visit(it->second.get(), endOfFrame);
    if (erased != tasksErased_) {
      erased = tasksErased_;
      // With tasks 3, 5 and 8, if 5 stops 8 and starts 9, the next id after 5 is 9; that is above
      // `last` (8), so the pass ends.
      it = tasks_.upper_bound(id);
    } else {
      ++it;
    }
  }
}

void World::Visit(TaskState* s, bool endOfFrame) {
  if (s->running || s->cancelled || s->done) return;
  // An inactive owner ends the task for good; switching the object on again does not continue it.
  if (!s->owner || s->owner->IsDestroyed() || !s->owner->owner_->activeInHierarchy()) {
    Stop(s->id);
    return;
  }
  bool ready = false;
  if (endOfFrame) {
    // A wait set in the end phase of frame 10 is held until the end of frame 11; one set earlier
    // in frame 10 finishes at the end of frame 10.
    ready = s->kind == WaitKind::EndOfFrame &&
            !(s->frame == Time::frameCount() && s->setInEndPhase);
  } else {
    switch (s->kind) {
      case WaitKind::NextFrame: ready = s->frame < Time::frameCount(); break;
      // The small tolerance lets a sum of frame times that rounds just short of the target still
      // count as reached.
      case WaitKind::GameSeconds: ready = Time::timeAsDouble() >= s->until - 1e-9; break;
      case WaitKind::RealSeconds: ready = Time::unscaledTimeAsDouble() >= s->until - 1e-9; break;
      case WaitKind::Condition: ready = !s->condition || s->condition(); break;
      case WaitKind::EndOfFrame: ready = false; break;
      case WaitKind::None: ready = true; break;
    }
  }
  if (ready) Resume(s);
}

}  // namespace engine

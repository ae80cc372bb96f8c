// The frame loop and the reset of the world and time.
#include "platform/Engine.h"

#include <algorithm>

namespace engine {

Event<const std::string&> World::sceneLoaded;

// ---------------------------------------------------------------- World: frame

void World::AddHook(Phase phase, std::function<void()> fn) {
  hooks_[static_cast<int>(phase)].push_back(std::move(fn));
}
void World::ClearHooks() {
  for (auto& h : hooks_) h.clear();
}

// `calls.due` caches the indices of entries that may run and holds while `calls.dueAt` equals
// `activity_`; until that counter moves, the per-entry checks are skipped.
void World::CallAll(Calls& calls, bool EmptyCalls::*empty, void (Component::*call)()) {
  std::vector<Behaviour>& list = calls.list;
  auto due = [](const Component* c) {
    return c && c->started_ && !c->IsDestroyed() && c->isActiveAndEnabled();
  };
  if (calls.dueAt != activity_) {
    calls.due.clear();
    for (std::size_t i = 0; i < list.size(); ++i)
      if (due(list[i].c)) calls.due.push_back(static_cast<std::uint32_t>(i));
    calls.dueAt = activity_;
  }
  auto invoke = [&](std::size_t i) {
    Component* c = list[i].c;
    Component::emptyCall_ = nullptr;
    (c->*call)();
    if (Component::emptyCall_ == c) LearnEmpty(c, list, empty);
  };
  // Components added meanwhile wait for the next frame; a call may add, switch or destroy
  // some. While nothing did, the due entries are the ones to call; after, the rest of the
  // list is checked entry by entry.
  const std::size_t n = list.size();
  ++callDepth_;
  std::size_t next = 0;  // the first entry not yet looked at
  // With due entries 0, 2 and 5, a call on entry 2 that changes `activity_` ends this loop with
  // `next` at 3; the loop below tests entries from 3 on afresh, so none is called twice.
  for (std::size_t k = 0; k < calls.due.size() && calls.dueAt == activity_; ++k) {
    next = calls.due[k] + 1;
    // LearnEmpty can null an entry during this walk without touching `activity_`, so a cached
    // index may point at a hole.
    if (list[calls.due[k]].c) invoke(calls.due[k]);
  }
  if (calls.dueAt != activity_)
    for (std::size_t i = next; i < n && i < list.size(); ++i)
      if (due(list[i].c)) invoke(i);
  --callDepth_;
}

// Matches the exact dynamic type, so a derived class keeps its entries until one of its own calls
// proves empty.
void World::LearnEmpty(const Component* c, std::vector<Behaviour>& list, bool EmptyCalls::*empty) {
  const std::type_index type(typeid(*c));
  emptyClasses_[type].*empty = true;
  // Nulled, not erased: the list is being walked. Once per class.
  for (Behaviour& b : list)
    if (b.c && std::type_index(typeid(*b.c)) == type) {
      b.c = nullptr;
      behaviourHoles_ = true;
    }
}

void World::Frame(double realDelta) {
  double dt = Time::fixedRate_ > 0 ? 1.0 / Time::fixedRate_ : realDelta;
  if (dt < 0) dt = 0;
  Time::unscaledDeltaTime_ = static_cast<float>(dt);
  Time::Add(Time::realTime_, Time::realCarry_, dt);
  // Game time takes at most a third of a second per frame before scaling: with no fixed rate, a 2
  // s stall at scale 1 advances it by 0.333 s and real time by the full 2 s.
  double gameDt = std::min(dt, 1.0 / 3.0) * Time::timeScale_;
  Time::deltaTime_ = static_cast<float>(gameDt);
  Time::Add(Time::gameTime_, Time::gameCarry_, gameDt);
  ++Time::frameCount_;

  for (auto& h : hooks_[static_cast<int>(Phase::Input)]) h();

  // Taken out of the member first: a component queued by a Start() below lands in the emptied
  // queue and waits for the next frame.
  auto starts = std::move(startQueue_);
  startQueue_.clear();
  for (Component* c : starts) {
    if (!c) continue;
    c->startQueued_ = false;
    if (c->destroyed_ || c->started_ || !c->isActiveAndEnabled() || c->IsDestroyed()) continue;
    c->started_ = true;
    // Makes the cached due lists stale, so the component can get its first Update in this same
    // frame.
    ++activity_;
    c->Start();
  }

  for (auto& h : hooks_[static_cast<int>(Phase::Ui)]) h();

  CallAll(updaters_, &EmptyCalls::update, &Component::Update);

  ResumeTasks(false);

  for (auto& h : hooks_[static_cast<int>(Phase::Physics)]) h();

  CallAll(lateUpdaters_, &EmptyCalls::late, &Component::LateUpdate);

  for (auto& h : hooks_[static_cast<int>(Phase::Render)]) h();

  inEndOfFramePhase_ = true;
  ResumeTasks(true);
  inEndOfFramePhase_ = false;

  for (auto& h : hooks_[static_cast<int>(Phase::EndFrame)]) h();

  FlushDestroyed();
  ActivatePendingScene();
  FlushDestroyed();
}

void World::Reset() {
  pendingScene_.reset();
  {
    DestroyBatch batch;
    while (!roots_.empty()) DestroyNow(roots_.back());
  }
  // Cleared after the roots are destroyed, so tasks and queue entries left by their destruction go
  // too. Hooks, the fixed rate and the learned empty classes stay.
  tasks_.clear();
  ++tasksErased_;
  updaters_ = Calls{};
  lateUpdaters_ = Calls{};
  startQueue_.clear();
  destroyQueue_.clear();
  destroyComponentQueue_.clear();
  awakeQueue_.clear();
  buildDepth_ = 0;
  activeScene_.clear();
  sceneLoaded.Clear();
  Time::gameTime_ = Time::realTime_ = Time::gameCarry_ = Time::realCarry_ = 0;
  Time::deltaTime_ = Time::unscaledDeltaTime_ = 0;
  Time::timeScale_ = 1;
  Time::frameCount_ = 0;
}

}  // namespace engine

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

void World::CallAll(std::vector<Behaviour>& list, bool EmptyCalls::*empty, void (Component::*call)()) {
  // Components added meanwhile wait for the next frame; a call may add or destroy some.
  const size_t n = list.size();
  for (size_t i = 0; i < n && i < list.size(); ++i) {
    Behaviour& b = list[i];
    if (b.idleAt == activity_) continue;
    Component* c = b.c;
    if (!c || !c->started_ || c->IsDestroyed() || !c->isActiveAndEnabled()) {
      b.idleAt = activity_;
      continue;
    }
    Component::emptyCall_ = nullptr;
    (c->*call)();
    if (Component::emptyCall_ == c) LearnEmpty(c, list, empty);
  }
}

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
  Time::realTime_ += dt;
  double gameDt = std::min(dt, 1.0 / 3.0) * Time::timeScale_;
  Time::deltaTime_ = static_cast<float>(gameDt);
  Time::gameTime_ += gameDt;
  ++Time::frameCount_;

  for (auto& h : hooks_[static_cast<int>(Phase::Input)]) h();

  auto starts = std::move(startQueue_);
  startQueue_.clear();
  for (Component* c : starts) {
    if (!c) continue;
    c->startQueued_ = false;
    if (c->destroyed_ || c->started_ || !c->isActiveAndEnabled() || c->IsDestroyed()) continue;
    c->started_ = true;
    ++activity_;
    c->Start();
  }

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
  tasks_.clear();
  updaters_.clear();
  lateUpdaters_.clear();
  startQueue_.clear();
  destroyQueue_.clear();
  destroyComponentQueue_.clear();
  awakeQueue_.clear();
  buildDepth_ = 0;
  activeScene_.clear();
  sceneLoaded.Clear();
  Time::gameTime_ = Time::realTime_ = 0;
  Time::deltaTime_ = Time::unscaledDeltaTime_ = 0;
  Time::timeScale_ = 1;
  Time::frameCount_ = 0;
}

}  // namespace engine

// Objects and components: attaching, switching on and off, and the calls that go with it.
#include "platform/Engine.h"

#include <algorithm>

namespace engine {

// ---------------------------------------------------------------- GameObject

GameObject::GameObject(std::string n, Transform* parent) : name(std::move(n)) {
  transform_.owner_ = this;
  World::Register(this);
  if (parent) transform_.SetParent(parent, false);
  // Inside a build scope this stays false even for an active object, so FlushAwake later sees a
  // change from inactive to active and wakes it. Outside one, it lets OnAttach wake each new
  // component at once.
  wasActive_ = World::buildDepth_ > 0 ? false : activeInHierarchy();
}

GameObject::~GameObject() = default;

// Reads the parent's cached flag, not the whole chain, so a parent must be refreshed before its
// children; the recursion runs in that order. A child with activeSelf_ off stays false when its
// parent is switched on, and the walk stops there.
void GameObject::RefreshHierarchyActive() {
  const Transform* p = transform_.parent_;
  const bool now = activeSelf_ && (!p || p->owner_->activeInHierarchy_);
  if (now == activeInHierarchy_) return;  // the subtree below already agrees
  activeInHierarchy_ = now;
  ++World::activity_;
  for (Transform* ch : transform_.children_) ch->owner_->RefreshHierarchyActive();
}

void GameObject::SetActive(bool active) {
  if (activeSelf_ == active) return;
  activeSelf_ = active;
  // The flags of the whole subtree settle first, then the lifecycle calls go out, so an Awake or
  // OnDisable that asks about another object below reads its new state.
  RefreshHierarchyActive();
  World::RefreshActive(this);
}

void GameObject::DontDestroyOnLoad() {
  if (transform_.parent_) transform_.SetParent(nullptr, true);
  dontDestroy_ = true;
}

void GameObject::Attach(std::unique_ptr<Component> c) {
  Component* raw = c.get();
  // Must come before OnAttach, which reads the owner and may run Awake.
  raw->owner_ = this;
  components_.push_back(std::move(c));
  World::OnAttach(raw);
}

bool GameObject::IsComponentDestroyed(const Component* c) { return c->destroyed_; }

void GameObject::SendTriggerEnter(Collider& other) {
  // By index, with the size read each time: a handler may add components, which can move the
  // vector's storage.
  for (size_t i = 0; i < components_.size(); ++i) {
    Component* c = components_[i].get();
    if (!c->destroyed_ && c->started_ && c->isActiveAndEnabled()) c->OnTriggerEnter(other);
  }
}
void GameObject::SendTriggerExit(Collider& other) {
  for (size_t i = 0; i < components_.size(); ++i) {
    Component* c = components_[i].get();
    // Unlike enter, exit also reaches disabled or inactive components, so one switched off during
    // a contact still hears it end.
    if (!c->destroyed_ && c->awoken_) c->OnTriggerExit(other);
  }
}
void GameObject::SendCollisionEnter(Collision& col) {
  for (size_t i = 0; i < components_.size(); ++i) {
    Component* c = components_[i].get();
    if (!c->destroyed_ && c->started_ && c->isActiveAndEnabled()) c->OnCollisionEnter(col);
  }
}

// ---------------------------------------------------------------- Component

void Component::SetEnabled(bool on) {
  if (enabled_ == on) return;
  enabled_ = on;
  ++World::activity_;
  // Only the flag changes while the object is inactive; Activate reads it when the object wakes.
  if (!owner_ || !owner_->wasActive_ || destroyed_) return;
  if (on) {
    if (!awoken_) {
      awoken_ = true;
      Awake();
      if (IsDestroyed()) return;
    }
    if (!enabledCalled_) {
      enabledCalled_ = true;
      OnEnable();
    }
    // Two flags, so switching off and on again before Start runs does not queue it twice.
    if (!started_ && !startQueued_) {
      startQueued_ = true;
      World::startQueue_.push_back(this);
    }
  } else if (enabledCalled_) {
    // Disabling a component leaves its tasks running; deactivating its object cancels them.
    enabledCalled_ = false;
    OnDisable();
  }
}

TaskHandle Component::StartTask(Task task) { return World::Start(this, std::move(task)); }
void Component::StopTask(TaskHandle& handle) {
  if (handle) World::Stop(handle.id);
  handle = {};
}
void Component::StopAllTasks() { World::CancelTasksOf(this); }
bool Component::IsTaskRunning(const TaskHandle& handle) const {
  return handle && World::Running(handle.id);
}

// ---------------------------------------------------------------- World: objects

void World::Register(GameObject* g) {
  ++structure_;
  all_.insert(g);
  g->handle_ = TakeSlot(g);
  roots_.push_back(g);
  g->scene_ = sceneGeneration_;
  if (buildDepth_ > 0) awakeQueue_.push_back(g);
}

void World::OnAttach(Component* c) {
  ++structure_;
  // Classes recorded as having an empty Update or LateUpdate stay out of that list; a class not
  // yet recorded joins both.
  auto known = emptyClasses_.find(typeid(*c));
  if (known == emptyClasses_.end() || !known->second.update) updaters_.list.push_back({c});
  if (known == emptyClasses_.end() || !known->second.late) lateUpdaters_.list.push_back({c});
  GameObject* g = c->owner_;
  if (buildDepth_ > 0) {
    // An object made in this scope was already queued by Register; an older one is queued here,
    // once however many components it gains.
    if (std::find(awakeQueue_.begin(), awakeQueue_.end(), g) == awakeQueue_.end())
      awakeQueue_.push_back(g);
    return;
  }
  if (!g->wasActive_) return;
  c->awoken_ = true;
  c->Awake();
  // Awake may have destroyed the component or its object; then neither OnEnable nor Start follows.
  if (c->IsDestroyed()) return;
  if (c->enabled_) {
    c->enabledCalled_ = true;
    c->OnEnable();
    if (!c->startQueued_) {
      c->startQueued_ = true;
      startQueue_.push_back(c);
    }
  }
}

void World::RefreshActive(GameObject* g) {
  if (buildDepth_ > 0 &&
      std::find(awakeQueue_.begin(), awakeQueue_.end(), g) != awakeQueue_.end())
    return;  // activated when the build scope closes
  bool now = g->activeInHierarchy() && !g->destroyed_;
  if (now != g->wasActive_) {
    // Set before Activate, which checks it after each Awake, as does SetEnabled when called from
    // one.
    g->wasActive_ = now;
    Activate(g, now);
  }
  for (size_t i = 0; i < g->transform_.children_.size(); ++i)
    RefreshActive(g->transform_.children_[i]->owner_);
}

// Can be repeated on an active object: the per-component flags skip calls already made, so only
// newly added components wake.
void World::Activate(GameObject* g, bool active) {
  for (size_t i = 0; i < g->components_.size(); ++i) {
    Component* c = g->components_[i].get();
    if (c->destroyed_) continue;
    if (active) {
      if (!c->awoken_) {
        c->awoken_ = true;
        c->Awake();
        if (g->destroyed_) return;  // a duplicate singleton removed itself
        if (c->destroyed_) continue;
      }
      if (!g->wasActive_) return;  // Awake switched the object off again
      if (c->enabled_ && !c->enabledCalled_) {
        c->enabledCalled_ = true;
        c->OnEnable();
      }
      if (c->enabled_ && !c->started_ && !c->startQueued_) {
        c->startQueued_ = true;
        startQueue_.push_back(c);
      }
    } else {
      if (c->enabledCalled_) {
        c->enabledCalled_ = false;
        c->OnDisable();
      }
      CancelTasksOf(c);
    }
  }
}

World::BuildScope::BuildScope() { ++buildDepth_; }
World::BuildScope::~BuildScope() {
  // Scopes nest: leaving an inner one takes the depth from 2 to 1 and wakes nothing; only 1 to 0
  // flushes.
  if (--buildDepth_ == 0) FlushAwake();
}

void World::FlushAwake() {
  // Taken out first, because an Awake below may open a scope of its own and fill awakeQueue_
  // again.
  auto queue = std::move(awakeQueue_);
  awakeQueue_.clear();
  for (GameObject* g : queue) {
    // The set is asked by address before the object is read, since an earlier Awake in this loop
    // may have removed it.
    if (!all_.count(g) || g->destroyed_) continue;
    bool now = g->activeInHierarchy();
    if (now && !g->wasActive_) {
      g->wasActive_ = true;
      Activate(g, true);
    } else if (now) {
      // Components added to an already-active object inside the scope.
      Activate(g, true);
    }
  }
}

}  // namespace engine

/*
 * Runs the object world: the transform tree, component life cycle, frame tasks, scene changes and
 * templates. World::Frame calls Start, Update, tasks, LateUpdate and hooks in a fixed order, then
 * frees what was marked destroyed and switches scenes. Activation flows from SetActive, SetParent
 * or the end of a build scope through RefreshActive or FlushAwake into Activate, which calls Awake
 * and OnEnable and queues Start. wasActive_ holds the state last applied to an object, while
 * activeSelf_ is its own switch. Callbacks may change the lists being walked, which is why many
 * loops use indexes, copies or null entries.
 */
#include "platform/Engine.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "platform/Log.h"
#include "platform/Paths.h"

namespace engine {

Event<const std::string&> World::sceneLoaded;

// ---------------------------------------------------------------- Transform

Transform* Transform::GetChild(int i) const {
  if (i < 0 || i >= childCount()) return nullptr;
  return children_[i];
}

int Transform::GetSiblingIndex() const {
  const auto& list = parent_ ? parent_->children_ : std::vector<Transform*>();
  if (!parent_) {
    const auto& roots = World::roots();
    for (size_t i = 0; i < roots.size(); ++i)
      if (&roots[i]->transform() == this) return static_cast<int>(i);
    return 0;
  }
  auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? 0 : static_cast<int>(it - list.begin());
}

void Transform::SetSiblingIndex(int index) {
  if (!parent_) return;
  auto& list = parent_->children_;
  list.erase(std::find(list.begin(), list.end(), this));
  // Clamped after the erase, against the shortened list: with three children, index 3 becomes 2,
  // the last place. SetAsLastSibling relies on this when it passes childCount().
  index = std::clamp(index, 0, static_cast<int>(list.size()));
  list.insert(list.begin() + index, this);
}

void Transform::SetAsLastSibling() {
  if (parent_) SetSiblingIndex(parent_->childCount());
}

// Walks down one name per path part, taking the first child of that name without trying later
// namesakes. Empty parts are skipped, so "a//b" equals "a/b" and an empty path returns this
// transform. Inactive children are found too.
Transform* Transform::Find(const std::string& path) const {
  const Transform* cur = this;
  std::stringstream ss(path);
  std::string part;
  while (std::getline(ss, part, '/')) {
    if (part.empty()) continue;
    Transform* next = nullptr;
    for (Transform* c : cur->children_)
      if (c->owner_->name == part) {
        next = c;
        break;
      }
    if (!next) return nullptr;
    cur = next;
  }
  return const_cast<Transform*>(cur);
}

Matrix4 Transform::localMatrix() const {
  Matrix4 m = glm::translate(Matrix4(1.0f), localPosition);
  m *= glm::mat4_cast(localRotation);
  m = glm::scale(m, localScale);
  return m;
}

Matrix4 Transform::localToWorldMatrix() const {
  Matrix4 m = localMatrix();
  for (const Transform* p = parent_; p; p = p->parent_) m = p->localMatrix() * m;
  return m;
}

Vector3 Transform::position() const { return Vector3(localToWorldMatrix()[3]); }

void Transform::SetPosition(const Vector3& p) {
  if (!parent_) {
    localPosition = p;
    return;
  }
  localPosition = Vector3(glm::inverse(parent_->localToWorldMatrix()) * Vector4(p, 1.0f));
}

Quaternion Transform::rotation() const {
  Quaternion q = localRotation;
  for (const Transform* p = parent_; p; p = p->parent_) q = p->localRotation * q;
  return q;
}

// Takes the parent's world rotation out first: under a parent turned 90 degrees about y, a world
// turn of 90 about y stores the identity.
void Transform::SetRotation(const Quaternion& q) {
  localRotation = parent_ ? glm::inverse(parent_->rotation()) * q : q;
}

Vector3 Transform::lossyScale() const {
  Vector3 s = localScale;
  for (const Transform* p = parent_; p; p = p->parent_) s *= p->localScale;
  return s;
}

static Vector3 EulerOf(const Quaternion& q) {
  glm::mat3 m = glm::mat3_cast(q);
  // m[col][row]; rotation = Ry * Rx * Rz
  float sx = -m[2][1];
  sx = std::clamp(sx, -1.0f, 1.0f);
  float x = std::asin(sx);
  float y, z;
  if (std::abs(sx) < 0.99999f) {
    y = std::atan2(m[2][0], m[2][2]);
    z = std::atan2(m[0][1], m[1][1]);
  } else {
    // Near x = 90 or -90 degrees, y and z turn about the same axis and cannot be told apart, so z
    // is set to 0 and y takes the whole turn.
    y = std::atan2(-m[0][2], m[0][0]);
    z = 0;
  }
  auto norm = [](float rad) {
    float d = glm::degrees(rad);
    d = std::fmod(d, 360.0f);
    if (d < 0) d += 360.0f;
    return d;
  };
  return Vector3(norm(x), norm(y), norm(z));
}

Vector3 Transform::localEulerAngles() const { return EulerOf(localRotation); }
Vector3 Transform::eulerAngles() const { return EulerOf(rotation()); }

Vector3 Transform::TransformPoint(const Vector3& p) const {
  return Vector3(localToWorldMatrix() * Vector4(p, 1.0f));
}
Vector3 Transform::InverseTransformPoint(const Vector3& p) const {
  return Vector3(worldToLocalMatrix() * Vector4(p, 1.0f));
}

// Moves the transform to the end of the new parent's children, or of the roots when parent is
// null. Without worldPositionStays the local values stay, so the world pose follows the new
// parent. A parent that is this transform or lies below it is refused, since the chain would loop.
void Transform::SetParent(Transform* parent, bool worldPositionStays) {
  if (parent == parent_) return;
  for (Transform* p = parent; p; p = p->parent_)
    if (p == this) {
      LogError("Transform::SetParent: cannot parent an object under its own child");
      return;
    }
  Vector3 wp = position();
  Quaternion wr = rotation();
  Vector3 ws = lossyScale();
  if (parent_) {
    auto& list = parent_->children_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  } else {
    auto& roots = World::roots_;
    roots.erase(std::remove(roots.begin(), roots.end(), owner_), roots.end());
  }
  parent_ = parent;
  if (parent_) {
    parent_->children_.push_back(this);
  } else {
    World::roots_.push_back(owner_);
  }
  if (worldPositionStays) {
    SetPosition(wp);
    SetRotation(wr);
    Vector3 ps = parent_ ? parent_->lossyScale() : Vector3(1);
    // World scale 2 under a parent of scale 4 gives 0.5. A zero parent axis cannot be divided by,
    // so the world value is stored as it is.
    localScale = Vector3(ps.x != 0 ? ws.x / ps.x : ws.x, ps.y != 0 ? ws.y / ps.y : ws.y,
                         ps.z != 0 ? ws.z / ps.z : ws.z);
  }
  World::RefreshActive(owner_);
}

// ---------------------------------------------------------------- GameObject

GameObject::GameObject(std::string n, Transform* parent) : name(std::move(n)) {
  transform_.owner_ = this;
  World::Register(this);
  if (parent) transform_.SetParent(parent, false);
  // Inside a build scope the object starts as not active, so FlushAwake later sees the change and
  // wakes its components.
  wasActive_ = World::buildDepth_ > 0 ? false : activeInHierarchy();
}

GameObject::~GameObject() = default;

bool GameObject::activeInHierarchy() const {
  for (const Transform* t = &transform_; t; t = t->parent_)
    if (!t->owner_->activeSelf_) return false;
  return true;
}

void GameObject::SetActive(bool active) {
  if (activeSelf_ == active) return;
  activeSelf_ = active;
  World::RefreshActive(this);
}

// A scene change checks the flag on roots alone, so a child has to leave its parent first, keeping
// its world pose.
void GameObject::DontDestroyOnLoad() {
  if (transform_.parent_) transform_.SetParent(nullptr, true);
  dontDestroy_ = true;
}

void GameObject::Attach(std::unique_ptr<Component> c) {
  Component* raw = c.get();
  raw->owner_ = this;
  components_.push_back(std::move(c));
  World::OnAttach(raw);
}

bool GameObject::IsComponentDestroyed(const Component* c) { return c->destroyed_; }

void GameObject::SendTriggerEnter(Collider& other) {
  for (size_t i = 0; i < components_.size(); ++i) {
    Component* c = components_[i].get();
    if (!c->destroyed_ && c->started_ && c->isActiveAndEnabled()) c->OnTriggerEnter(other);
  }
}
// Asks for awoken_ alone, not for started and enabled as SendTriggerEnter does, so a component
// switched off inside a trigger still hears that it left.
void GameObject::SendTriggerExit(Collider& other) {
  for (size_t i = 0; i < components_.size(); ++i) {
    Component* c = components_[i].get();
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
  // On an inactive object just the flag is stored; Activate runs the callbacks later.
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
    if (!started_ && !startQueued_) {
      startQueued_ = true;
      World::startQueue_.push_back(this);
    }
  } else if (enabledCalled_) {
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
  all_.insert(g);
  roots_.push_back(g);
  g->scene_ = sceneGeneration_;
  if (buildDepth_ > 0) awakeQueue_.push_back(g);
}

// Outside a build scope, Awake and OnEnable run before Attach returns, provided the object is
// active; on an inactive object they wait for Activate. Start waits in startQueue_ until Frame
// takes the queue.
void World::OnAttach(Component* c) {
  behaviours_.push_back(c);
  GameObject* g = c->owner_;
  if (buildDepth_ > 0) {
    if (std::find(awakeQueue_.begin(), awakeQueue_.end(), g) == awakeQueue_.end())
      awakeQueue_.push_back(g);
    return;
  }
  if (!g->wasActive_) return;
  c->awoken_ = true;
  c->Awake();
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
    // Set before Activate, since Activate itself and SetEnabled read it during the callbacks.
    g->wasActive_ = now;
    Activate(g, now);
  }
  for (size_t i = 0; i < g->transform_.children_.size(); ++i)
    RefreshActive(g->transform_.children_[i]->owner_);
}

// Applies a state to the components in the order they were attached. Switching on runs Awake once,
// even for a disabled component, then OnEnable and a place in the start queue if enabled.
// Switching off calls OnDisable where OnEnable had run, and cancels tasks.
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

// Scopes nest, and just the outermost one wakes what was built, so a builder can set fields and
// parents before the first Awake.
World::BuildScope::BuildScope() { ++buildDepth_; }
World::BuildScope::~BuildScope() {
  if (--buildDepth_ == 0) FlushAwake();
}

void World::FlushAwake() {
  // Taken out first: an Awake that instantiates opens its own scope, which fills and flushes a new
  // queue. The all_ check below drops objects deleted by earlier callbacks.
  auto queue = std::move(awakeQueue_);
  awakeQueue_.clear();
  for (GameObject* g : queue) {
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

void Destroy(GameObject* obj) {
  if (!obj || !World::all_.count(obj) || obj->destroyed_) return;
  std::vector<GameObject*> stack{obj};
  while (!stack.empty()) {
    GameObject* g = stack.back();
    stack.pop_back();
    g->destroyed_ = true;
    for (auto& c : g->components_) World::CancelTasksOf(c.get());
    for (Transform* c : g->transform_.children_) stack.push_back(c->owner_);
  }
  World::destroyQueue_.push_back(obj);
}

void Destroy(Component* c) {
  if (!c || c->destroyed_) return;
  c->destroyed_ = true;
  World::CancelTasksOf(c);
  World::destroyComponentQueue_.push_back(c);
}

void DestroyImmediate(GameObject* obj) {
  if (!obj || !World::all_.count(obj)) return;
  World::DestroyNow(obj);
  World::behaviours_.erase(std::remove(World::behaviours_.begin(), World::behaviours_.end(), nullptr),
                           World::behaviours_.end());
}

bool IsAlive(const GameObject* obj) {
  return obj && World::all_.count(obj) && !obj->destroyed_;
}

GameObject* FindObject(const std::string& name) {
  std::vector<GameObject*> stack(World::roots().rbegin(), World::roots().rend());
  while (!stack.empty()) {
    GameObject* g = stack.back();
    stack.pop_back();
    if (!g->activeInHierarchy() || g->IsDestroyed()) continue;
    if (g->name == name) return g;
    const auto& ch = g->transform().children();
    for (auto it = ch.rbegin(); it != ch.rend(); ++it) stack.push_back((*it)->gameObject());
  }
  return nullptr;
}

// Switches a subtree off, parents first, before any of it is destroyed: a parent's
// OnDisable may still reach its children (as it would when the object is switched off).
void World::DisableTree(GameObject* g) {
  for (size_t i = 0; i < g->components_.size(); ++i) {
    Component* c = g->components_[i].get();
    if (c->enabledCalled_) {
      c->enabledCalled_ = false;
      c->OnDisable();
    }
  }
  std::vector<Transform*> children = g->transform_.children_;
  for (Transform* ch : children)
    if (all_.count(ch->owner_)) DisableTree(ch->owner_);
}

// The subtree is disabled, children are destroyed from last to first, then this object's
// components get OnDestroy, and last go the links and the memory. OnDestroy runs just for
// components whose Awake ran.
void World::DestroyNow(GameObject* g) {
  if (!all_.count(g)) return;
  DisableTree(g);
  g->destroyed_ = true;
  // Children first, so a parent's OnDestroy sees them already gone.
  while (!g->transform_.children_.empty()) DestroyNow(g->transform_.children_.back()->owner_);
  for (size_t i = 0; i < g->components_.size(); ++i) {
    Component* c = g->components_[i].get();
    if (c->enabledCalled_) {
      c->enabledCalled_ = false;
      c->OnDisable();
    }
    CancelTasksOf(c);
    if (c->awoken_ && !(c->destroyed_ && !c->awoken_)) c->OnDestroy();
    c->destroyed_ = true;
  }
  // Tasks started by OnDestroy/OnDisable must not outlive the object.
  for (auto& c : g->components_) CancelTasksOf(c.get());
  if (g->transform_.parent_) {
    auto& list = g->transform_.parent_->children_;
    list.erase(std::remove(list.begin(), list.end(), &g->transform_), list.end());
  } else {
    roots_.erase(std::remove(roots_.begin(), roots_.end(), g), roots_.end());
  }
  for (auto& c : g->components_) {
    // Null keeps the other entries at their indexes until the list is compacted.
    std::replace(behaviours_.begin(), behaviours_.end(), c.get(), static_cast<Component*>(nullptr));
    std::replace(startQueue_.begin(), startQueue_.end(), c.get(), static_cast<Component*>(nullptr));
  }
  awakeQueue_.erase(std::remove(awakeQueue_.begin(), awakeQueue_.end(), g), awakeQueue_.end());
  all_.erase(g);
  delete g;
}

void World::FlushDestroyed() {
  while (!destroyQueue_.empty() || !destroyComponentQueue_.empty()) {
    auto comps = std::move(destroyComponentQueue_);
    destroyComponentQueue_.clear();
    for (Component* c : comps) {
      GameObject* g = c->owner_;
      if (!g || !all_.count(g)) continue;
      auto it = std::find_if(g->components_.begin(), g->components_.end(),
                             [c](auto& p) { return p.get() == c; });
      if (it == g->components_.end()) continue;
      if (c->enabledCalled_) {
        c->enabledCalled_ = false;
        c->OnDisable();
      }
      CancelTasksOf(c);
      if (c->awoken_) c->OnDestroy();
      std::replace(behaviours_.begin(), behaviours_.end(), c, static_cast<Component*>(nullptr));
      std::replace(startQueue_.begin(), startQueue_.end(), c, static_cast<Component*>(nullptr));
      g->components_.erase(it);
    }
    auto objs = std::move(destroyQueue_);
    destroyQueue_.clear();
    for (GameObject* g : objs) DestroyNow(g);
  }
  behaviours_.erase(std::remove(behaviours_.begin(), behaviours_.end(), nullptr), behaviours_.end());
}

// ---------------------------------------------------------------- World: tasks

namespace detail {
// Records where and how a task is waiting. h is the coroutine that suspended, perhaps a nested
// one, so Resume continues there and not at the root.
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

// A finished nested task hands control straight to the one awaiting it, within the same Resume,
// and makes it the leaf. The root has no continuation: it marks the state done and control returns
// to Resume, which cleans up.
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

// Registers the task, then runs it at once up to its first wait. Entering it in tasks_ before
// Resume lets the body be stopped or queried by id. A disabled component on an active object may
// start tasks.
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
  s->root.handle().promise().state = s.get();
  s->leaf = s->root.handle();
  TaskState* raw = s.get();
  tasks_[raw->id] = std::move(s);
  std::uint64_t id = raw->id;
  Resume(raw);
  return tasks_.count(id) ? TaskHandle{id} : TaskHandle{id};
}

void World::Resume(TaskState* s) {
  // While this is set, Stop just marks the task, as its coroutine is still executing; the cleanup
  // happens below, after control returns.
  s->running = true;
  // A task that suspends without setting a wait counts as ready in the next normal pass.
  s->kind = WaitKind::None;
  s->leaf.resume();
  s->running = false;
  if (s->done || s->cancelled) FinishTask(s);
}

// Logs an exception that escaped the task, so it does not reach the frame loop, then removes the
// task.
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
  // Destructors of the task's locals may start or stop tasks, so the map entry must be gone before
  // they run.
  auto holder = std::move(it->second);  // destroy the frames after erasing
  tasks_.erase(it);
}

// A running task goes on to its next wait or its end before it is dropped; a waiting one is
// destroyed right away. An unknown id does nothing.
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

void World::CancelTasksOf(Component* c) {
  // Ids are gathered first because Stop erases from tasks_.
  std::vector<std::uint64_t> ids;
  for (auto& [id, s] : tasks_)
    if (s->owner == c) ids.push_back(id);
  for (auto id : ids) Stop(id);
}

// Works on a snapshot of ids, since a resumed task may start or stop others; each is looked up
// again before use. Tasks started meanwhile have already run to their first wait.
void World::ResumeTasks(bool endOfFrame) {
  if (tasks_.empty()) return;
  std::vector<std::uint64_t> ids;
  ids.reserve(tasks_.size());
  for (auto& [id, s] : tasks_) ids.push_back(id);
  for (auto id : ids) {
    auto it = tasks_.find(id);
    if (it == tasks_.end()) continue;
    TaskState* s = it->second.get();
    if (s->running || s->cancelled || s->done) continue;
    // The owner's enabled flag does not count here, so SetEnabled(false) by itself leaves its
    // tasks running.
    if (!s->owner || s->owner->IsDestroyed() || !s->owner->owner_->activeInHierarchy()) {
      Stop(id);
      continue;
    }
    bool ready = false;
    if (endOfFrame) {
      // A wait set during this very end phase holds until the end of the next frame, so a loop on
      // it runs once per frame.
      ready = s->kind == WaitKind::EndOfFrame &&
              !(s->frame == Time::frameCount() && s->setInEndPhase);
    } else {
      switch (s->kind) {
        case WaitKind::NextFrame: ready = s->frame < Time::frameCount(); break;
        // The small tolerance absorbs rounding in the summed frame times, which could otherwise
        // cost one more frame.
        case WaitKind::GameSeconds: ready = Time::timeAsDouble() >= s->until - 1e-9; break;
        case WaitKind::RealSeconds: ready = Time::unscaledTimeAsDouble() >= s->until - 1e-9; break;
        case WaitKind::Condition: ready = !s->condition || s->condition(); break;
        case WaitKind::EndOfFrame: ready = false; break;
        case WaitKind::None: ready = true; break;
      }
    }
    if (ready) Resume(s);
  }
}

// ---------------------------------------------------------------- World: frame

void World::AddHook(Phase phase, std::function<void()> fn) {
  hooks_[static_cast<int>(phase)].push_back(std::move(fn));
}
void World::ClearHooks() {
  for (auto& h : hooks_) h.clear();
}

void World::Frame(double realDelta) {
  // A fixed rate replaces the real time step: 60 gives 1/60 s whatever realDelta says.
  double dt = Time::fixedRate_ > 0 ? 1.0 / Time::fixedRate_ : realDelta;
  if (dt < 0) dt = 0;
  Time::unscaledDeltaTime_ = static_cast<float>(dt);
  Time::realTime_ += dt;
  // A long stall counts as at most a third of a second before scaling: with 2 s and time scale
  // 0.5, the real clock gains 2 and the game clock about 0.167.
  double gameDt = std::min(dt, 1.0 / 3.0) * Time::timeScale_;
  Time::deltaTime_ = static_cast<float>(gameDt);
  Time::gameTime_ += gameDt;
  ++Time::frameCount_;

  for (auto& h : hooks_[static_cast<int>(Phase::Input)]) h();

  // Components queued by a Start wait for the next frame. A null entry was destroyed while queued.
  // A component that is inactive now loses its place and is queued again when switched on.
  auto starts = std::move(startQueue_);
  startQueue_.clear();
  for (Component* c : starts) {
    if (!c) continue;
    c->startQueued_ = false;
    if (c->destroyed_ || c->started_ || !c->isActiveAndEnabled() || c->IsDestroyed()) continue;
    c->started_ = true;
    c->Start();
  }

  size_t n = behaviours_.size();
  // Components added during the pass lie beyond n; the second test is for a list shortened by
  // DestroyImmediate.
  for (size_t i = 0; i < n && i < behaviours_.size(); ++i) {
    Component* c = behaviours_[i];
    if (c && c->started_ && !c->IsDestroyed() && c->isActiveAndEnabled()) c->Update();
  }

  ResumeTasks(false);

  for (auto& h : hooks_[static_cast<int>(Phase::Physics)]) h();

  n = behaviours_.size();
  for (size_t i = 0; i < n && i < behaviours_.size(); ++i) {
    Component* c = behaviours_[i];
    if (c && c->started_ && !c->IsDestroyed() && c->isActiveAndEnabled()) c->LateUpdate();
  }

  for (auto& h : hooks_[static_cast<int>(Phase::Render)]) h();

  inEndOfFramePhase_ = true;
  ResumeTasks(true);
  inEndOfFramePhase_ = false;

  for (auto& h : hooks_[static_cast<int>(Phase::EndFrame)]) h();

  FlushDestroyed();
  ActivatePendingScene();
  FlushDestroyed();
}

// Destroys all roots, those marked DontDestroyOnLoad included, taking the last each time so that
// roots made by an OnDestroy go too. The lists are cleared afterwards because those callbacks can
// still fill them. Registered scenes and frame hooks stay.
void World::Reset() {
  pendingScene_.reset();
  while (!roots_.empty()) DestroyNow(roots_.back());
  tasks_.clear();
  behaviours_.clear();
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

// ---------------------------------------------------------------- World: scenes

void World::RegisterScene(const std::string& name, std::function<void()> builder, int buildIndex) {
  scenes_[name] = SceneEntry{std::move(builder), buildIndex};
}

bool World::HasScene(const std::string& name) { return scenes_.count(name) > 0; }


void World::LoadScene(const std::string& name) {
  auto op = LoadSceneAsync(name);
  if (op) op->allowSceneActivation = true;
}

// Just notes the request: the scene is built at a frame's end once allowSceneActivation is true. A
// later request takes its place. An unknown name gives null and leaves the pending request alone.
std::shared_ptr<AsyncOperation> World::LoadSceneAsync(const std::string& name) {
  if (!scenes_.count(name)) {
    LogError("LoadScene: no scene named '" + name + "'");
    return nullptr;
  }
  auto op = std::make_shared<AsyncOperation>();
  op->scene = name;
  op->progress = 0.9f;
  pendingScene_ = op;
  return op;
}

std::shared_ptr<AsyncOperation> World::LoadSceneAsync(int buildIndex) {
  for (auto& [name, entry] : scenes_)
    if (entry.buildIndex == buildIndex) return LoadSceneAsync(name);
  LogError("LoadScene: no scene with build index " + std::to_string(buildIndex));
  return nullptr;
}

void World::LoadScene(int buildIndex) {
  auto op = LoadSceneAsync(buildIndex);
  if (op) op->allowSceneActivation = true;
}

void World::ActivatePendingScene() {
  if (!pendingScene_ || !pendingScene_->allowSceneActivation) return;
  // Taken out first, so a load requested by the builder or an Awake becomes a new request for a
  // later frame.
  auto op = std::move(pendingScene_);
  pendingScene_.reset();
  std::vector<GameObject*> old;
  for (GameObject* g : roots_)
    if (!g->dontDestroy_) old.push_back(g);
  ++sceneGeneration_;
  {
    BuildScope scope;
    scenes_[op->scene].builder();
  }
  // The old roots go after the new scene is built and awake, so both exist for a moment. An Awake
  // may have deleted an old root or marked it to be kept, hence the second check.
  for (GameObject* g : old)
    if (all_.count(g) && !g->dontDestroy_) DestroyNow(g);
  behaviours_.erase(std::remove(behaviours_.begin(), behaviours_.end(), nullptr), behaviours_.end());
  activeScene_ = op->scene;
  op->progress = 1;
  op->isDone = true;
  sceneLoaded.Invoke(activeScene_);
}

// ---------------------------------------------------------------- Resources

void Resources::RegisterTemplate(const std::string& path, Builder builder) {
  templates_[path] = std::move(builder);
}
bool Resources::HasTemplate(const std::string& path) { return templates_.count(path) > 0; }

// The scope covers building and parenting, so Awake runs as this function returns, with the parent
// in place; inside an outer scope it waits for that one. With a null parent the object stays where
// its builder put it.
GameObject* Resources::Instantiate(const std::string& path, Transform* parent) {
  auto it = templates_.find(path);
  if (it == templates_.end()) {
    LogError("Resources: no template '" + path + "'");
    return nullptr;
  }
  World::BuildScope scope;
  GameObject* g = it->second();
  if (g && parent) g->transform().SetParent(parent, false);
  return g;
}

std::optional<std::string> Resources::LoadText(const std::string& path) {
  // A path with two dots in a row gives nothing, even within a name such as "a..b".
  if (path.find("..") != std::string::npos) return std::nullopt;
  std::string base = Paths::AssetsDir() + "/Resources/" + path;
  // The name as given comes first, then the extensions in this order: "songs" tries songs,
  // songs.csv, songs.txt and songs.json, and the first that opens is returned.
  for (const char* ext : {"", ".csv", ".txt", ".json"}) {
    std::ifstream f(base + ext, std::ios::binary);
    if (!f) continue;
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }
  return std::nullopt;
}

void Resources::Clear() {
  templates_.clear();
  assets_.clear();
}

}  // namespace engine

// Destroying objects and components (at the end of the frame or at once), and finding live ones.
#include "platform/Engine.h"

#include <algorithm>

namespace engine {

// Marks the whole subtree destroyed and cancels its tasks at once, but leaves the freeing to
// FlushDestroyed. The top object alone is queued, since DestroyNow takes the children with it. The
// all_ lookup comes before destroyed_ is read, so a pointer the world does not know is not
// dereferenced.
void Destroy(GameObject* obj) {
  if (!obj || !World::all_.count(obj) || obj->destroyed_) return;
  ++World::structure_;
  std::vector<GameObject*> stack{obj};
  while (!stack.empty()) {
    GameObject* g = stack.back();
    stack.pop_back();
    g->destroyed_ = true;
    ++World::activity_;
    for (auto& c : g->components_) World::CancelTasksOf(c.get());
    for (Transform* c : g->transform_.children_) stack.push_back(c->owner_);
  }
  World::destroyQueue_.push_back(obj);
}

// Reads c without a lookup, so it must still point to a live component; a second call does
// nothing.
void Destroy(Component* c) {
  if (!c || c->destroyed_) return;
  ++World::structure_;
  c->destroyed_ = true;
  ++World::activity_;
  World::CancelTasksOf(c);
  World::destroyComponentQueue_.push_back(c);
}

void DestroyImmediate(GameObject* obj) {
  if (!obj || !World::all_.count(obj)) return;
  World::DestroyNow(obj);
  // Inside an Update the lists keep their places; the frame's end compacts them.
  if (World::callDepth_ == 0) World::CompactBehaviours();
}

ObjectHandle World::TakeSlot(GameObject* g) {
  std::uint32_t index;
  if (!freeSlots_.empty()) {
    index = freeSlots_.back();
    freeSlots_.pop_back();
  } else {
    index = static_cast<std::uint32_t>(slots_.size());
    slots_.push_back({});
  }
  Slot& s = slots_[index];
  s.object = g;
  if (++s.generation == 0) s.generation = 1;  // 0 is no object
  return {index, s.generation};
}

void World::FreeSlot(GameObject* g) {
  const ObjectHandle h = g->handle_;
  if (!h || h.index >= slots_.size() || slots_[h.index].object != g) return;
  Slot& s = slots_[h.index];
  s.object = nullptr;
  if (++s.generation == 0) s.generation = 1;
  freeSlots_.push_back(h.index);
}

GameObject* Resolve(ObjectHandle h) {
  if (!h || h.index >= World::slots_.size()) return nullptr;
  const World::Slot& s = World::slots_[h.index];
  if (s.generation != h.generation || !s.object || s.object->destroyed_) return nullptr;
  return s.object;
}

// By address: right only for a pointer found this frame (its memory not yet reused). Code
// that keeps an object past the frame keeps its handle.
bool IsAlive(const GameObject* obj) {
  return obj && World::all_.count(obj) && !obj->destroyed_;
}

// Depth first in sibling order: roots and children go on the stack reversed, so the first one
// comes off first. An inactive or destroyed object hides its whole subtree.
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
    // The flag is cleared before the call, so the second check in DestroyNow does not run
    // OnDisable twice.
    if (c->enabledCalled_) {
      c->enabledCalled_ = false;
      c->OnDisable();
    }
  }
  // A copy, because OnDisable may change the child list; the all_ check skips children deleted
  // meanwhile.
  std::vector<Transform*> children = g->transform_.children_;
  for (Transform* ch : children)
    if (all_.count(ch->owner_)) DisableTree(ch->owner_);
}

void World::DestroyNow(GameObject* g) {
  if (!all_.count(g)) return;
  ++structure_;
  ++destroyDepth_;
  DisableTree(g);
  g->destroyed_ = true;
  ++activity_;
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
  // Siblings and roots usually go last first: pop without a search.
  auto unlink = [](auto& list, auto* item) {
    if (!list.empty() && list.back() == item) list.pop_back();
    else list.erase(std::remove(list.begin(), list.end(), item), list.end());
  };
  if (g->transform_.parent_) unlink(g->transform_.parent_->children_, &g->transform_);
  else unlink(roots_, g);
  for (auto& c : g->components_) destroyedParts_.insert(c.get());
  destroyedParts_.insert(g);
  destroyedObjects_.push_back(g);
  all_.erase(g);
  FreeSlot(g);
  if (--destroyDepth_ == 0) ReleaseDestroyed();
}

// Drops the gathered pointers from the queues before the memory goes. startQueue_ entries become
// null, so the others keep their places.
void World::ReleaseDestroyed() {
  auto dead = [](const void* p) { return p && destroyedParts_.count(p) > 0; };
  ForgetBehaviours(dead);
  for (Component*& c : startQueue_)
    if (dead(c)) c = nullptr;
  awakeQueue_.erase(std::remove_if(awakeQueue_.begin(), awakeQueue_.end(), dead), awakeQueue_.end());
  // Moved out first, so that a destructor that destroys more objects fills a fresh list.
  std::vector<GameObject*> objects = std::move(destroyedObjects_);
  destroyedObjects_.clear();
  destroyedParts_.clear();
  for (GameObject* o : objects) delete o;
}

// Repeats until both queues are empty, because OnDisable and OnDestroy may queue more; each batch
// is moved out before it is walked.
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
      ForgetBehaviours([c](const Component* b) { return b == c; });
      std::replace(startQueue_.begin(), startQueue_.end(), c, static_cast<Component*>(nullptr));
      g->components_.erase(it);
      ++structure_;
    }
    auto objs = std::move(destroyQueue_);
    destroyQueue_.clear();
    DestroyBatch batch;
    for (GameObject* g : objs) DestroyNow(g);
  }
  if (behaviourHoles_) CompactBehaviours();
}

// Closes the gaps left by emptied entries. That shifts the rest, so DestroyImmediate calls this at
// call depth 0 and otherwise leaves it to the frame's end.
void World::CompactBehaviours() {
  behaviourHoles_ = false;
  for (auto* calls : {&updaters_, &lateUpdaters_}) {
    auto& list = calls->list;
    list.erase(std::remove_if(list.begin(), list.end(), [](const Behaviour& b) { return !b.c; }), list.end());
    calls->dueAt = 0;  // its entries moved
  }
}

}  // namespace engine

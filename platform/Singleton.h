// The scene-surviving singleton: the first instance keeps its object across scene loads,
// a later one destroys its own object at creation, before any other of its calls run.
//
//   void CoreData::Awake() {
//     if (!engine::KeepSingleton(instance, this)) return;
//     ...
//   }
//   void CoreData::OnDestroy() { engine::ReleaseSingleton(instance, this); }
#pragma once
#include "platform/Object.h"

namespace engine {

// True when `self` is (now) the instance; false when it destroyed its own object.
template <typename T>
bool KeepSingleton(T*& instance, T* self) {
  if (instance && instance != self) {
    Destroy(self->gameObject());
    return false;
  }
  instance = self;
  self->gameObject()->DontDestroyOnLoad();
  return true;
}

// Clears `instance` when `self` is it; true when it was.
template <typename T>
bool ReleaseSingleton(T*& instance, const T* self) {
  if (instance != self) return false;
  instance = nullptr;
  return true;
}

}  // namespace engine

// Scenes: registering, loading by name or build index, activating a held load.
#include "platform/Engine.h"

#include <algorithm>

#include "platform/Log.h"

namespace engine {

// ---------------------------------------------------------------- World: scenes

void World::RegisterScene(const std::string& name, std::function<void()> builder, int buildIndex) {
  scenes_[name] = SceneEntry{std::move(builder), buildIndex};
}

bool World::HasScene(const std::string& name) { return scenes_.count(name) > 0; }

void World::ClearScenes() {
  scenes_.clear();
  activeScene_.clear();
  pendingScene_.reset();
}


void World::LoadScene(const std::string& name) {
  auto op = LoadSceneAsync(name);
  if (op) op->allowSceneActivation = true;
}

std::shared_ptr<AsyncOperation> World::LoadSceneAsync(const std::string& name) {
  if (!scenes_.count(name)) {
    LogError("LoadScene: no scene named '" + name + "'");
    return nullptr;
  }
  auto op = std::make_shared<AsyncOperation>();
  op->scene = name;
  op->progress = 0.9f;
  // Only one load is pending at a time: a newer request takes the place of an older one, whose
  // operation ActivatePendingScene then never completes.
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
  // Taken out before the builder runs, so a load requested while building or destroying stays
  // pending for the next call.
  auto op = std::move(pendingScene_);
  pendingScene_.reset();
  // The old roots are collected before the builder adds new ones, so the new scene's objects are
  // not destroyed with them.
  std::vector<GameObject*> old;
  for (GameObject* g : roots_)
    if (!g->dontDestroy_) old.push_back(g);
  ++sceneGeneration_;
  {
    BuildScope scope;
    scenes_[op->scene].builder();
  }
  {
    DestroyBatch batch;
    // The builder or an earlier destruction may have removed an object or marked it to survive, so
    // both are checked again, with all_ first because g may no longer be valid to dereference.
    for (GameObject* g : old)
      if (all_.count(g) && !g->dontDestroy_) DestroyNow(g);
  }
  CompactBehaviours();
  activeScene_ = op->scene;
  // The operation is completed before the event, so listeners see isDone and the new active scene.
  op->progress = 1;
  op->isDone = true;
  sceneLoaded.Invoke(activeScene_);
}

}  // namespace engine

// The frame loop, time, scenes and resources.
//
// One frame, in order:
//   1. time advances (game time by frame time x time scale; real time unscaled)
//   2. the Input hooks run (pointer and keys of this frame)
//   3. Start of components that became active since the last frame
//   4. Update of every active, enabled component
//   5. frame tasks resume (next frame, seconds, conditions)
//   6. the Physics hooks run (motion, then contacts)
//   7. LateUpdate
//   8. the Render hooks run
//   9. end-of-frame waits resume (after drawing)
//  10. the EndFrame hooks run (audio clock, captures)
//  11. destroyed objects go; a pending scene load is activated
// The order among components within a phase is not fixed.
#pragma once
#include <any>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/Context.h"
#include "platform/Event.h"
#include "platform/Object.h"

namespace engine {

class Time {
 public:
  static float time() { return static_cast<float>(gameTime_); }
  static double timeAsDouble() { return gameTime_; }
  static float deltaTime() { return deltaTime_; }
  static float unscaledTime() { return static_cast<float>(realTime_); }
  static double unscaledTimeAsDouble() { return realTime_; }
  static float unscaledDeltaTime() { return unscaledDeltaTime_; }
  static float realtimeSinceStartup() { return static_cast<float>(realTime_); }
  static float timeScale() { return timeScale_; }
  static void SetTimeScale(float s) { timeScale_ = s < 0 ? 0 : s; }
  static long long frameCount() { return frameCount_; }
  // A forced rate makes every frame exactly 1/rate seconds of real time (0 = measured).
  static void SetFixedFrameRate(int fps) { fixedRate_ = fps; }
  static int fixedFrameRate() { return fixedRate_; }

 private:
  friend class World;
  // Compensated sums: a day of 1/60 s steps stays exact to the last bit instead of
  // drifting by microseconds.
  static void Add(double& sum, double& carry, double step) {
    const double y = step - carry;
    const double t = sum + y;
    carry = (t - sum) - y;
    sum = t;
  }
  static inline double gameTime_ = 0, realTime_ = 0, gameCarry_ = 0, realCarry_ = 0;
  static inline float deltaTime_ = 0, unscaledDeltaTime_ = 0, timeScale_ = 1;
  static inline long long frameCount_ = 0;
  static inline int fixedRate_ = 0;
};

// Input: events and the pointer; Ui: the screen stack's back key and offers (after the
// frame's Start calls, before Update); then physics, drawing and the frame's end.
enum class Phase { Input, Ui, Physics, Render, EndFrame, Count };

// A background scene load. While allowSceneActivation is false the load holds at
// progress 0.9 and the old scene keeps running.
struct AsyncOperation {
  bool allowSceneActivation = true;
  bool isDone = false;
  float progress = 0;
  std::string scene;
};

class World {
 public:
  // Runs one frame. `realDelta` is the measured real time since the last frame; it is
  // ignored when a fixed frame rate is set.
  static void Frame(double realDelta);
  // Destroys every object and task and resets time (tests, shutdown).
  static void Reset();

  static void AddHook(Phase phase, std::function<void()> fn);
  static void ClearHooks();

  // Scenes: a builder creates the scene's objects.
  static void RegisterScene(const std::string& name, std::function<void()> builder, int buildIndex = -1);
  static bool HasScene(const std::string& name);
  // Forgets every registered scene (a full context reset).
  static void ClearScenes();
  // Replaces the scene at the end of this frame.
  static void LoadScene(const std::string& name);
  static void LoadScene(int buildIndex);
  static std::shared_ptr<AsyncOperation> LoadSceneAsync(const std::string& name);
  static std::shared_ptr<AsyncOperation> LoadSceneAsync(int buildIndex);
  static const std::string& activeScene() { return activeScene_; }
  static Event<const std::string&> sceneLoaded;

  static const std::vector<GameObject*>& roots() { return roots_; }
  static std::size_t objectCount() { return all_.size(); }
  // Bumped whenever the tree's shape changes: an object made, re-parented, re-ordered or
  // destroyed, a component added or destroyed. Caches of the tree compare it; switching
  // objects or components on and off does not bump it.
  static std::uint64_t structureVersion() { return structure_; }
  // Bumped whenever a component may start or stop being live: started, switched on or off
  // (itself or an object above), destroyed. Equal values mean the same live components.
  static std::uint64_t activityVersion() { return activity_; }

  // While a build scope is open, Awake/OnEnable of new components wait until the
  // outermost scope closes, so builders can set fields first (as a template would).
  class BuildScope {
   public:
    BuildScope();
    ~BuildScope();
    BuildScope(const BuildScope&) = delete;
    BuildScope& operator=(const BuildScope&) = delete;
  };

 private:
  friend class GameObject;
  friend class Component;
  friend class Transform;
  friend void Destroy(GameObject*);
  friend void Destroy(Component*);
  friend void DestroyImmediate(GameObject*);
  friend bool IsAlive(const GameObject*);
  friend GameObject* Resolve(ObjectHandle);
  friend void detail::SetWait(TaskState*, std::coroutine_handle<>, WaitKind);

  static inline std::uint64_t structure_ = 0;
  static void Register(GameObject* g);
  static void OnAttach(Component* c);
  static void RefreshActive(GameObject* g);
  static void Activate(GameObject* g, bool active);
  static void ResumeTasks(bool endOfFrame);
  // Resumes `s` when its wait is over; stops it when its owner is gone or switched off.
  static void Visit(TaskState* s, bool endOfFrame);
  static void Resume(TaskState* s);
  static void FinishTask(TaskState* s);
  static void CancelTasksOf(Component* c);
  static void DestroyNow(GameObject* g);
  static void DisableTree(GameObject* g);
  static void FlushDestroyed();
  static void ActivatePendingScene();
  static void FlushAwake();
  static TaskHandle Start(Component* owner, Task task);
  static void Stop(std::uint64_t id);
  static bool Running(std::uint64_t id);

  static inline std::vector<GameObject*> roots_;
  static inline std::unordered_set<const GameObject*> all_;
  // The handles' slots: an object's slot holds it until it is destroyed, then counts a new
  // generation and waits in the free list for the next object. Never shrunk or reset, so a
  // handle from before a context reset stays stale too.
  struct Slot {
    GameObject* object = nullptr;
    std::uint32_t generation = 0;
  };
  static inline std::vector<Slot> slots_;
  static inline std::vector<std::uint32_t> freeSlots_;
  static ObjectHandle TakeSlot(GameObject* g);
  static void FreeSlot(GameObject* g);
  // The components whose Update / LateUpdate the frame calls, in order of attachment: all
  // but those of classes seen to leave it empty. Null once destroyed, until compacted.
  struct Behaviour {
    Component* c;
  };
  struct Calls {
    std::vector<Behaviour> list;
    // The entries of `list` that were started, live and active when activity_ was `dueAt`.
    std::vector<std::uint32_t> due;
    std::uint64_t dueAt;  // 0: not yet made (the lists are static: zero at start, and Calls{} on reset)
  };
  static inline Calls updaters_, lateUpdaters_;
  static inline bool behaviourHoles_ = false;  // a null is waiting in one of the lists
  static inline int callDepth_ = 0;            // inside CallAll: the lists keep their places
  // Bumped whenever a component may start or stop being called in the frame: started,
  // switched on or off (itself or an object above), destroyed.
  static inline std::uint64_t activity_ = 1;
  struct EmptyCalls {
    bool update = false, late = false;
  };
  static inline std::unordered_map<std::type_index, EmptyCalls> emptyClasses_;
  // Calls Update or LateUpdate on every started, live, active component of the list.
  static void CallAll(Calls& calls, bool EmptyCalls::*empty, void (Component::*call)());
  // Drops the class of `c` from the list for good.
  static void LearnEmpty(const Component* c, std::vector<Behaviour>& list, bool EmptyCalls::*empty);
  // Nulls `c` (or every destroyed part) in both lists; compacts them.
  template <typename Dead>
  static void ForgetBehaviours(Dead dead) {
    for (auto* calls : {&updaters_, &lateUpdaters_})
      for (Behaviour& b : calls->list)
        if (b.c && dead(b.c)) {
          b.c = nullptr;
          behaviourHoles_ = true;
        }
  }
  static void CompactBehaviours();
  static inline std::vector<Component*> startQueue_;
  static inline std::vector<GameObject*> destroyQueue_;
  static inline std::vector<Component*> destroyComponentQueue_;
  static inline std::vector<GameObject*> awakeQueue_;
  // Objects destroyed by the DestroyNow call in progress: their components leave the
  // frame lists in one pass and the memory goes when the outermost call returns.
  static inline int destroyDepth_ = 0;
  static inline std::vector<GameObject*> destroyedObjects_;
  static inline std::unordered_set<const void*> destroyedParts_;
  static void ReleaseDestroyed();
  // Holds the release of destroyed objects until a whole batch is destroyed.
  struct DestroyBatch {
    DestroyBatch() { ++destroyDepth_; }
    ~DestroyBatch() {
      if (--destroyDepth_ == 0) ReleaseDestroyed();
    }
    DestroyBatch(const DestroyBatch&) = delete;
    DestroyBatch& operator=(const DestroyBatch&) = delete;
  };
  static inline int buildDepth_ = 0;
  static inline std::map<std::uint64_t, std::unique_ptr<TaskState>> tasks_;
  static inline std::uint64_t nextTask_ = 0;
  static inline std::uint64_t tasksErased_ = 0;  // bumped by every removal from tasks_
  static inline std::vector<std::function<void()>> hooks_[static_cast<int>(Phase::Count)];
  struct SceneEntry {
    std::function<void()> builder;
    int buildIndex;
  };
  static inline std::map<std::string, SceneEntry> scenes_;
  static inline std::string activeScene_;
  static inline std::shared_ptr<AsyncOperation> pendingScene_;
  static inline int sceneGeneration_ = 0;
  static inline bool inEndOfFramePhase_ = false;
};

// Resources looked up by path: object templates (builders), text files under
// assets/Resources, and typed assets registered in code.
class Resources {
 public:
  using Builder = std::function<GameObject*()>;
  static void RegisterTemplate(const std::string& path, Builder builder);
  static bool HasTemplate(const std::string& path);
  // The registered template paths that start with `prefix`, sorted.
  static std::vector<std::string> TemplatePaths(const std::string& prefix = "");
  // Builds a fresh copy of the template (nullptr and a log line when unknown).
  static GameObject* Instantiate(const std::string& path, Transform* parent = nullptr);

  // Text of assets/Resources/<path> (tries the path as given, then with .csv, .txt, .json).
  static std::optional<std::string> LoadText(const std::string& path);

  template <typename T>
  static void Register(const std::string& path, std::shared_ptr<T> asset) {
    assets_[path] = std::move(asset);
  }
  template <typename T>
  static std::shared_ptr<T> Get(const std::string& path) {
    auto it = assets_.find(path);
    if (it == assets_.end()) return nullptr;
    if (auto p = std::any_cast<std::shared_ptr<T>>(&it->second)) return *p;
    return nullptr;
  }
  static void Clear();

 private:
  static inline std::map<std::string, Builder> templates_;
  static inline std::map<std::string, std::any> assets_;
};

// Here rather than in a source file: every program that uses the world links this.
// Objects and tasks first (their OnDestroy may still read the game's state), then the
// frame hooks and scene registrations; templates are registered again by whoever builds
// with them; the clock last.
inline ResetHook worldReset{"World", [] {
  World::Reset();
  World::ClearHooks();
  World::ClearScenes();
}, ResetStage::Objects};
inline ResetHook resourcesReset{"Resources", [] { Resources::Clear(); }, ResetStage::Engine};
inline ResetHook timeReset{"Time", [] {
  Time::SetFixedFrameRate(0);
  Time::SetTimeScale(1);
}, ResetStage::Last};

}  // namespace engine

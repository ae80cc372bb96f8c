// Scene objects and components.
//
// A GameObject has a name, a tag, an active flag, a transform (local position, rotation,
// scale; a parent and ordered children) and components. Components receive the lifecycle
// calls below; their meaning is fixed (see the frame loop in Engine.h):
//   Awake      once, when created (or when its object first becomes active in the hierarchy)
//   OnEnable   each time it becomes active and enabled
//   Start      once, at the start of the next frame after it became active
//   Update     each frame while active and enabled
//   LateUpdate each frame, after tasks and contacts
//   OnDisable  each time it stops being active and enabled
//   OnDestroy  once, when its object (or itself) is destroyed at the end of a frame
//   OnTriggerEnter/Exit, OnCollisionEnter: contacts, reported after the frame's motion
#pragma once
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "platform/Math.h"
#include "platform/Task.h"

namespace engine {

class GameObject;
class Component;
class Collider;
struct Collision;
void Destroy(GameObject* obj);
void Destroy(Component* c);
bool IsAlive(const GameObject* obj);

// A reference to an object that may outlive it: the object's slot in the world and the
// slot's generation. A slot is reused for later objects with a new generation, so a handle
// to a destroyed object reads as gone even when a new object took its slot or its memory.
// Keep a handle, not a pointer, for anything held past the frame it was found in.
struct ObjectHandle {
  std::uint32_t index = 0;
  std::uint32_t generation = 0;  // 0: no object
  explicit operator bool() const { return generation != 0; }
  friend bool operator==(ObjectHandle a, ObjectHandle b) { return a.index == b.index && a.generation == b.generation; }
};
// The object of `h`; null when it is destroyed (or being destroyed) or `h` is empty.
GameObject* Resolve(ObjectHandle h);
inline bool IsAlive(ObjectHandle h) { return Resolve(h) != nullptr; }

class Transform {
 public:
  Vector3 localPosition{0, 0, 0};
  Quaternion localRotation{1, 0, 0, 0};
  Vector3 localScale{1, 1, 1};

  GameObject* gameObject() const { return owner_; }
  Transform* parent() const { return parent_; }
  // Re-parents; with worldPositionStays the world position, rotation and scale are kept.
  void SetParent(Transform* parent, bool worldPositionStays = true);
  int childCount() const { return static_cast<int>(children_.size()); }
  Transform* GetChild(int i) const;
  const std::vector<Transform*>& children() const { return children_; }
  int GetSiblingIndex() const;
  void SetSiblingIndex(int index);
  void SetAsLastSibling();
  void SetAsFirstSibling() { SetSiblingIndex(0); }
  // "A/B/C": a path of child names below this transform (first match at each level).
  Transform* Find(const std::string& path) const;

  Matrix4 localMatrix() const;
  Matrix4 localToWorldMatrix() const;
  // Changes whenever the world matrix may have: equal values mean an unchanged placement.
  std::uint64_t worldVersion() const {
    RefreshWorld();
    return worldVersion_;
  }
  Matrix4 worldToLocalMatrix() const { return glm::inverse(localToWorldMatrix()); }
  Vector3 position() const { return Vector3(RefreshWorld()[3]); }
  void SetPosition(const Vector3& p);
  Quaternion rotation() const;
  void SetRotation(const Quaternion& q);
  Vector3 lossyScale() const;
  Vector3 localEulerAngles() const;
  void SetLocalEulerAngles(const Vector3& e) { localRotation = Euler(e); }
  Vector3 eulerAngles() const;
  void SetEulerAngles(const Vector3& e) { SetRotation(Euler(e)); }
  Vector3 forward() const { return rotation() * Vector3(0, 0, 1); }
  Vector3 right() const { return rotation() * Vector3(1, 0, 0); }
  Vector3 up() const { return rotation() * Vector3(0, 1, 0); }
  Vector3 TransformPoint(const Vector3& p) const;
  Vector3 InverseTransformPoint(const Vector3& p) const;
  void Translate(const Vector3& d) { localPosition += d; }
  // Rotates about the local axes by Euler degrees.
  void Rotate(const Vector3& eulerDegrees) { localRotation = localRotation * Euler(eulerDegrees); }

 private:
  friend class GameObject;
  friend class World;
  friend void Destroy(GameObject*);
  friend void Destroy(Component*);
  friend bool IsAlive(const GameObject*);
  GameObject* owner_ = nullptr;
  Transform* parent_ = nullptr;
  std::vector<Transform*> children_;

  // The local fields are public and written directly, so the caches compare their values:
  // the local matrix is rebuilt when they differ from the ones it was built from, and takes
  // a fresh stamp. The world matrix keeps the largest stamp along the parent chain (and the
  // count of re-parentings) it was built with; a rebuilt local anywhere above makes it stale.
  // The checks are inline: a frame makes many, nearly all of unchanged chains.
  std::uint64_t RefreshLocal() const {
    // Bitwise, so that -0 and NaN rebuild like any other change. One test for the three:
    // they rarely change.
    if (localStamp_ && (SameBits(localPosition, builtPosition_) & SameBits(localRotation, builtRotation_) &
                        SameBits(localScale, builtScale_)))
      return localStamp_;
    return RebuildLocal();
  }
  const Matrix4& RefreshWorld() const {
    std::uint64_t newest = RefreshLocal();
    for (const Transform* p = parent_; p; p = p->parent_) newest = std::max(newest, p->RefreshLocal());
    if (newest != worldStamp_ || worldMoves_ != moves_ || !worldVersion_) RebuildWorld(newest);
    return world_;
  }
  std::uint64_t RebuildLocal() const;
  void RebuildWorld(std::uint64_t newest) const;
  // What the checks read first, together.
  mutable Vector3 builtPosition_{0, 0, 0};
  mutable Quaternion builtRotation_{1, 0, 0, 0};
  mutable Vector3 builtScale_{1, 1, 1};
  mutable std::uint64_t localStamp_ = 0;  // 0: never built
  mutable std::uint64_t worldStamp_ = 0;
  mutable std::uint64_t worldMoves_ = 0;
  mutable std::uint64_t worldVersion_ = 0;
  mutable Matrix4 local_{1.0f};
  mutable Matrix4 world_{1.0f};
  static inline std::uint64_t stamps_ = 0;
  static inline std::uint64_t moves_ = 0;  // re-parentings anywhere
};

class GameObject {
 public:
  std::string name;
  std::string tag = "Untagged";
  int layer = 0;

  // New objects start active, at the root of the current scene.
  explicit GameObject(std::string name = "GameObject", Transform* parent = nullptr);
  GameObject(const GameObject&) = delete;
  GameObject& operator=(const GameObject&) = delete;

  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }
  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  void SetActive(bool active);
  bool CompareTag(const std::string& t) const { return tag == t; }
  bool IsDestroyed() const { return destroyed_; }
  // This object's handle (see ObjectHandle).
  ObjectHandle handle() const { return handle_; }

  template <typename T, typename... Args>
  T* AddComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>);
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = c.get();
    Attach(std::move(c));
    return raw;
  }
  template <typename T>
  T* GetComponent() const {
    for (auto& c : components_)
      if (auto* t = As<T>(c.get()); t && !IsComponentDestroyed(c.get())) return t;
    return nullptr;
  }
  template <typename T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    if ((includeInactive || activeInHierarchy()))
      if (T* t = GetComponent<T>()) return t;
    for (Transform* ch : transform_.children())
      if (T* t = ch->gameObject()->GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
  }
  template <typename T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
    std::vector<T*> out;
    CollectInChildren<T>(out, includeInactive);
    return out;
  }
  template <typename T>
  T* GetComponentInParent() const {
    for (const GameObject* g = this; g; g = g->transform_.parent() ? g->transform_.parent()->gameObject() : nullptr)
      if (T* t = g->GetComponent<T>()) return t;
    return nullptr;
  }
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  // Marks this object to survive scene loads (only root objects survive; a child is
  // moved to the root).
  void DontDestroyOnLoad();
  bool survivesSceneLoad() const { return dontDestroy_; }

  // Contact dispatch (used by the physics layer).
  void SendTriggerEnter(Collider& other);
  void SendTriggerExit(Collider& other);
  void SendCollisionEnter(Collision& c);

 private:
  friend class World;
  friend class Transform;
  friend class Component;
  friend void Destroy(GameObject*);
  friend void Destroy(Component*);
  friend bool IsAlive(const GameObject*);
  friend GameObject* Resolve(ObjectHandle);
  ~GameObject();
  void Attach(std::unique_ptr<Component> c);
  static bool IsComponentDestroyed(const Component* c);
  // `c` as a T, or null. A component of exactly the class T (the usual case) is known by its
  // type's address, without the walk of a cast; any other goes through the cast.
  template <typename T, typename C>
  static T* As(C* c) {
    if (&typeid(*c) == &typeid(T)) return static_cast<T*>(c);
    return dynamic_cast<T*>(c);
  }
  // Recomputes activeInHierarchy_ for this object and its subtree (after a switch or a move).
  void RefreshHierarchyActive();
  template <typename T>
  void CollectInChildren(std::vector<T*>& out, bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy()) return;
    for (auto& c : components_)
      if (auto* t = As<T>(c.get()); t && !IsComponentDestroyed(c.get())) out.push_back(t);
    for (Transform* ch : transform_.children())
      ch->gameObject()->CollectInChildren<T>(out, includeInactive);
  }

  Transform transform_;
  std::vector<std::unique_ptr<Component>> components_;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = true;  // activeSelf_ of this object and every ancestor
  bool dontDestroy_ = false;
  bool destroyed_ = false;
  ObjectHandle handle_;
  bool wasActive_ = false;  // last known active-in-hierarchy state
  int scene_ = 0;           // scene generation the object was built in
};

class Component {
 public:
  virtual ~Component() = default;

  GameObject* gameObject() const { return owner_; }
  Transform& transform() const { return owner_->transform(); }
  bool enabled() const { return enabled_; }
  void SetEnabled(bool on);
  bool isActiveAndEnabled() const { return enabled_ && owner_ && owner_->activeInHierarchy(); }
  bool IsDestroyed() const { return destroyed_ || (owner_ && owner_->IsDestroyed()); }

  // Starts a frame task owned by this component; it runs at once up to its first wait.
  TaskHandle StartTask(Task task);
  void StopTask(TaskHandle& handle);
  void StopAllTasks();
  bool IsTaskRunning(const TaskHandle& handle) const;

  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  // The frame loop stops calling these on a component whose class leaves them as they are.
  virtual void Update() { emptyCall_ = this; }
  virtual void LateUpdate() { emptyCall_ = this; }
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnTriggerEnter(Collider& other) {}
  virtual void OnTriggerExit(Collider& other) {}
  virtual void OnCollisionEnter(Collision& collision) {}

 private:
  friend class GameObject;
  friend class World;
  friend void Destroy(GameObject*);
  friend void Destroy(Component*);
  friend bool IsAlive(const GameObject*);
  GameObject* owner_ = nullptr;
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool enabledCalled_ = false;  // OnEnable ran without a matching OnDisable
  bool destroyed_ = false;
  bool startQueued_ = false;
  static inline const Component* emptyCall_ = nullptr;  // set by the empty Update/LateUpdate
};

// Destroys the object (with its children) or component at the end of the current frame.
void Destroy(GameObject* obj);
void Destroy(Component* c);
// Destroys at once (tests and scene teardown only).
void DestroyImmediate(GameObject* obj);
// True while `obj` exists and is not marked for destruction.
bool IsAlive(const GameObject* obj);
// First root-level or nested object with this name among active objects.
GameObject* FindObject(const std::string& name);

}  // namespace engine

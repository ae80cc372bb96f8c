// Physics: trigger volumes and solid colliders (boxes and spheres), rigid bodies with
// velocity and gravity, one global gravity vector.
//
// One step per frame, in the frame's Physics phase (after Update and frame tasks; a frame
// longer than 1/20 s takes several steps of at most 1/60 s, each with its contacts):
//   1. every awake, non-kinematic body moves exactly along its ballistic path for the
//      frame time: position += v*dt + 1/2*g*dt^2, then v += g*dt (g = Physics::gravity when
//      the body uses gravity, else zero). A body whose solid collider would enter a solid
//      collider is stopped at the contact (see OnCollisionEnter below).
//   2. contacts of this motion are reported: a trigger volume reports "enter" in the first
//      step in which it overlaps another collider and "leave" in the first step in which it
//      no longer does, also when either is switched off or destroyed. Both objects of a
//      pair are told (and a body's object for the colliders of its children).
// A frame time of 0 (time scale 0, paused) moves nothing but still reports contacts.
// Destroying takes effect at the end of the frame: a volume destroyed during a frame
// reports its leaves in that frame's step (before it) or just before it goes (after it),
// while it can still be read. Volumes that go with a scene change, World::Reset or
// DestroyImmediate leave silently.
//
// Shapes are tested as world-aligned boxes (the bounds of a rotated box) and spheres
// scaled by the largest axis of the object's world scale. Touching surfaces (distance
// exactly 0) do not overlap.
#pragma once
#include <vector>

#include "platform/Object.h"

namespace engine {

class Rigidbody;

// Axis-aligned bounds in world space.
struct Bounds {
  Vector3 min{0}, max{0};
  Vector3 center() const { return (min + max) * 0.5f; }
  Vector3 size() const { return max - min; }
};

// A volume on an object. With isTrigger it reports enter/leave and lets everything pass;
// without, it is solid: a body's solid collider that strikes it stops there.
class Collider : public Component {
 public:
  enum class Shape { Box, Sphere };
  const Shape shape;
  explicit Collider(Shape s) : shape(s) {}

  bool isTrigger = false;
  Vector3 center{0, 0, 0};  // local offset from the object's origin

  // The body this collider moves with: a Rigidbody on its object or an ancestor.
  Rigidbody* attachedRigidbody() const;
  // World bounds at the transform's current place.
  virtual Bounds bounds() const = 0;
  // World centre of the shape.
  Vector3 worldCenter() const { return transform().TransformPoint(center); }

  void Awake() override;
  void OnDestroy() override;

 protected:
  // The last bounds, kept while the transform's world placement and the shape's centre and
  // extent (box size, or sphere radius in x) are the ones they were made from.
  template <typename Make>
  const Bounds& CachedBounds(const Vector3& extent, Make make) const;

 private:
  mutable Bounds bounds_;
  mutable Vector3 boundsCenter_{0}, boundsExtent_{0};
  mutable std::uint64_t boundsVersion_ = 0;
  // The last attachedRigidbody(), kept while the tree and the registered bodies stay.
  mutable Rigidbody* body_ = nullptr;
  mutable std::uint64_t bodyTree_ = ~std::uint64_t{0}, bodyList_ = 0;
};

class BoxCollider : public Collider {
 public:
  BoxCollider() : Collider(Shape::Box) {}
  Vector3 size{1, 1, 1};  // local size before the object's scale
  Bounds bounds() const override;
};

class SphereCollider : public Collider {
 public:
  SphereCollider() : Collider(Shape::Sphere) {}
  float radius = 0.5f;  // local radius before the object's scale
  Bounds bounds() const override;
  float worldRadius() const;
};

// A moving body. Its object (usually a root object) is moved by the physics step.
class Rigidbody : public Component {
 public:
  Vector3 velocity{0, 0, 0};
  bool useGravity = true;
  bool isKinematic = false;  // moved only by its owner's code; still reports contacts

  void Awake() override;
  void OnDestroy() override;
};

// What OnCollisionEnter receives: the other side of a solid contact.
struct Collision {
  Collider* collider = nullptr;    // the other collider
  Rigidbody* rigidbody = nullptr;  // the moving body of the contact (the same on both sides)
  GameObject* gameObject = nullptr;  // the other collider's object
  Vector3 relativeVelocity{0};     // the body's velocity at the moment of contact
};

class Physics {
 public:
  // The global gravity; each take-off of the ball rewrites it. Default (0, -9.81, 0).
  static Vector3 gravity;

  // Adds the step to the frame loop's Physics phase (once; colliders and bodies call it
  // when they wake). Tests that clear the world's hooks call Reset() first.
  static void Install();
  // Forgets every collider, body and contact and the installed step; gravity back to default.
  static void Reset();
  // One physics step of dt seconds (the installed hook passes Time::deltaTime()).
  static void Step(float dt);
  // Reports the leaves of contacts whose volume is marked for destruction (the frame's
  // end hook calls it).
  static void ReportDestroyed();

  // True when the two colliders' shapes overlap now.
  static bool Overlap(const Collider& a, const Collider& b);
  // Number of contact pairs currently overlapping (diagnostics and tests).
  static std::size_t contactCount();

 private:
  friend class Collider;
  friend class Rigidbody;
  static void Register(Collider* c);
  static void Unregister(Collider* c);
  static void Register(Rigidbody* b);
  static void Unregister(Rigidbody* b);
};

}  // namespace engine

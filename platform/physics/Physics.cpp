#include "platform/physics/Physics.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "platform/Context.h"
#include "platform/Engine.h"

namespace engine {

Vector3 Physics::gravity{0, -9.81f, 0};

static ResetHook physicsReset{"Physics", [] { Physics::Reset(); }, ResetStage::Engine};

namespace {

struct ColliderEntry {
  Collider* c;
  std::uint64_t id;  // registration order: gives every pair a stable order
};

struct Pair {
  std::uint64_t ia, ib;  // ia < ib
  Collider* a;
  Collider* b;
  bool operator<(const Pair& o) const { return ia != o.ia ? ia < o.ia : ib < o.ib; }
  bool operator==(const Pair& o) const { return ia == o.ia && ib == o.ib; }
};

struct State {
  std::vector<ColliderEntry> colliders;
  std::unordered_map<const Collider*, std::uint64_t> ids;
  std::vector<Rigidbody*> bodies;
  std::uint64_t bodiesVersion = 1;  // bumped when a body registers or leaves
  std::vector<Pair> contacts;  // trigger pairs overlapping after the last step, sorted
  std::vector<Pair> touching;  // solid pairs a body rests against, sorted
  std::uint64_t nextId = 0;
  bool installed = false;
  // The tree's version when ReportDestroyed last looked: only a destroy marks a volume, and
  // every destroy changes that version.
  std::uint64_t destroyCheckTree = ~std::uint64_t{0};
  // Bumped when a collider registers or leaves; with the world's activity it tells whether
  // the live colliders are the ones `active` holds.
  std::uint64_t registry = 0;
  std::uint64_t activeRegistry = ~std::uint64_t{0}, activeActivity = ~std::uint64_t{0};
  // The tree's and the bodies' versions when the bodies in `active` were read.
  std::uint64_t activeTree = ~std::uint64_t{0}, activeBodies = 0;
  // Scratch, kept to avoid allocations per step.
  struct Active {
    Collider* c;
    std::uint64_t id;
    Bounds b;
    Rigidbody* body;
    GameObject* object;
    bool trigger;
  };
  std::vector<Active> active;
  // Every registered collider, in the sweep's order of the last step (new ones last): the
  // next step's order is close to it, so it is sorted in a few moves.
  std::vector<ColliderEntry> sweepOrder;
  std::vector<ColliderEntry> idle;
  std::vector<Pair> next;
  std::vector<Pair> blocked, keep, exits, enters;
  std::vector<Rigidbody*> moving;
};

// Borrows a scratch vector, empty, for the length of a scope (a listener may step again).
template <typename T>
class Scratch {
 public:
  explicit Scratch(std::vector<T>& home) : home_(home), v_(std::move(home)) { v_.clear(); }
  ~Scratch() { home_ = std::move(v_); }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  std::vector<T>& operator*() { return v_; }
  std::vector<T>* operator->() { return &v_; }

 private:
  std::vector<T>& home_;
  std::vector<T> v_;
};

State& S() {
  static State s;
  return s;
}

bool Registered(const Collider* c) { return S().ids.count(c) > 0; }

Bounds BoxBounds(const Transform& t, const Vector3& center, const Vector3& size) {
  Matrix4 m = t.localToWorldMatrix();
  Vector3 c = Vector3(m * Vector4(center, 1.0f));
  Vector3 h = size * 0.5f;
  Vector3 e;
  for (int row = 0; row < 3; ++row)
    e[row] = std::abs(m[0][row]) * h.x + std::abs(m[1][row]) * h.y + std::abs(m[2][row]) * h.z;
  return Bounds{c - e, c + e};
}

bool BoxBox(const Bounds& a, const Bounds& b) {
  return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y &&
         a.min.z < b.max.z && b.min.z < a.max.z;
}

bool SphereBox(const Vector3& c, float r, const Bounds& b) {
  Vector3 q = glm::clamp(c, b.min, b.max);
  Vector3 d = c - q;
  return glm::dot(d, d) < r * r;
}

bool ShapesOverlap(const Collider& a, const Bounds& ab, const Collider& b, const Bounds& bb) {
  if (!BoxBox(ab, bb)) return false;
  auto* sa = a.shape == Collider::Shape::Sphere ? static_cast<const SphereCollider*>(&a) : nullptr;
  auto* sb = b.shape == Collider::Shape::Sphere ? static_cast<const SphereCollider*>(&b) : nullptr;
  if (sa && sb) {
    Vector3 d = sa->worldCenter() - sb->worldCenter();
    float r = sa->worldRadius() + sb->worldRadius();
    return glm::dot(d, d) < r * r;
  }
  if (sa) return SphereBox(sa->worldCenter(), sa->worldRadius(), bb);
  if (sb) return SphereBox(sb->worldCenter(), sb->worldRadius(), ab);
  return true;
}

Pair MakePair(Collider* a, std::uint64_t ia, Collider* b, std::uint64_t ib) {
  if (ia < ib) return Pair{ia, ib, a, b};
  return Pair{ib, ia, b, a};
}

bool Live(const Collider* c) { return c && !c->IsDestroyed() && c->isActiveAndEnabled(); }

// The objects that hear of a contact on collider `c`: its own and its body's, when apart.
template <typename F>
void ForReceivers(Collider* c, F&& f) {
  GameObject* own = c->gameObject();
  f(own);
  if (Rigidbody* body = c->attachedRigidbody()) {
    GameObject* bo = body->gameObject();
    if (bo != own) f(bo);
  }
}

void SendEnter(const Pair& p) {
  if (!Registered(p.a) || !Registered(p.b)) return;
  ForReceivers(p.a, [&](GameObject* g) { g->SendTriggerEnter(*p.b); });
  if (!Registered(p.a) || !Registered(p.b)) return;
  ForReceivers(p.b, [&](GameObject* g) { g->SendTriggerEnter(*p.a); });
}

void SendExit(const Pair& p) {
  if (!Registered(p.a) || !Registered(p.b)) return;
  ForReceivers(p.a, [&](GameObject* g) { g->SendTriggerExit(*p.b); });
  if (!Registered(p.a) || !Registered(p.b)) return;
  ForReceivers(p.b, [&](GameObject* g) { g->SendTriggerExit(*p.a); });
}

// Position of a ballistic path after time t.
Vector3 PathAt(const Vector3& p0, const Vector3& v, const Vector3& g, float t) {
  return p0 + v * t + 0.5f * g * (t * t);
}

void MoveBody(Rigidbody* body, float dt) {
  State& s = S();
  Transform& tr = body->transform();
  const Vector3 g = body->useGravity ? Physics::gravity : Vector3(0);
  const Vector3 p0 = tr.position();
  const Vector3 v0 = body->velocity;
  tr.SetPosition(PathAt(p0, v0, g, dt));
  body->velocity = v0 + g * dt;

  // Solid colliders of this body against solid colliders of the world.
  Scratch<Pair> blockedScratch(s.blocked);
  std::vector<Pair>& blocked = *blockedScratch;
  for (auto& own : s.colliders) {
    Collider* bc = own.c;
    if (bc->isTrigger || !Live(bc) || bc->attachedRigidbody() != body) continue;
    for (auto& other : s.colliders) {
      Collider* oc = other.c;
      if (oc == bc || oc->isTrigger || !Live(oc) || oc->attachedRigidbody() == body) continue;
      if (!ShapesOverlap(*bc, bc->bounds(), *oc, oc->bounds())) continue;
      // Was it already inside before the move? Then let it leave freely.
      Vector3 now = tr.position();
      tr.SetPosition(p0);
      bool before = ShapesOverlap(*bc, bc->bounds(), *oc, oc->bounds());
      if (before) {
        tr.SetPosition(now);
        continue;
      }
      // Stop at the contact: the last moment of the step at which the shapes are apart.
      float lo = 0, hi = dt;
      for (int i = 0; i < 20; ++i) {
        float mid = 0.5f * (lo + hi);
        tr.SetPosition(PathAt(p0, v0, g, mid));
        if (ShapesOverlap(*bc, bc->bounds(), *oc, oc->bounds()))
          hi = mid;
        else
          lo = mid;
      }
      tr.SetPosition(PathAt(p0, v0, g, lo));
      Vector3 vContact = v0 + g * lo;
      body->velocity = vContact;
      blocked.push_back(MakePair(bc, own.id, oc, other.id));
      Pair p = blocked.back();
      bool wasTouching = std::binary_search(s.touching.begin(), s.touching.end(), p);
      if (!wasTouching) {
        Collision toBody{oc, body, oc->gameObject(), vContact};
        Collision toSolid{bc, body, body->gameObject(), vContact};
        ForReceivers(bc, [&](GameObject* o) { o->SendCollisionEnter(toBody); });
        if (Registered(oc)) oc->gameObject()->SendCollisionEnter(toSolid);
      }
      // Stopped unless a listener gave it a new velocity.
      if (body->velocity == vContact) body->velocity = Vector3(0);
      break;
    }
  }
  std::sort(blocked.begin(), blocked.end());
  // A body that rests against a solid stays "touching" while it is blocked by it.
  Scratch<Pair> keepScratch(s.keep);
  std::vector<Pair>& keep = *keepScratch;
  for (const Pair& p : s.touching) {
    Rigidbody* ra = p.a->attachedRigidbody();
    Rigidbody* rb = p.b->attachedRigidbody();
    if (ra != body && rb != body) keep.push_back(p);
  }
  keep.insert(keep.end(), blocked.begin(), blocked.end());
  std::sort(keep.begin(), keep.end());
  s.touching.swap(keep);
}

}  // namespace

// ---------------------------------------------------------------- components

Rigidbody* Collider::attachedRigidbody() const {
  const State& s = S();
  // Marking a body for destruction changes the tree's version too.
  if (bodyTree_ == World::structureVersion() && bodyList_ == s.bodiesVersion) return body_;
  bodyTree_ = World::structureVersion();
  bodyList_ = s.bodiesVersion;
  body_ = nullptr;
  // The registered bodies are few: compare them with each ancestor, no casts. A body marked
  // for destruction no longer counts, though it is still registered.
  for (const Transform* t = &transform(); t && !body_; t = t->parent())
    for (Rigidbody* b : s.bodies)
      if (b->gameObject() == t->gameObject() && !b->IsDestroyed()) {
        body_ = b;
        break;
      }
  return body_;
}

void Collider::Awake() {
  Physics::Install();
  Physics::Register(this);
}

void Collider::OnDestroy() { Physics::Unregister(this); }

template <typename Make>
const Bounds& Collider::CachedBounds(const Vector3& extent, Make make) const {
  const std::uint64_t v = transform().worldVersion();
  if (v != boundsVersion_ || !SameBits(center, boundsCenter_) || !SameBits(extent, boundsExtent_)) {
    bounds_ = make();
    boundsVersion_ = v;
    boundsCenter_ = center;
    boundsExtent_ = extent;
  }
  return bounds_;
}

Bounds BoxCollider::bounds() const {
  return CachedBounds(size, [this] { return BoxBounds(transform(), center, size); });
}

float SphereCollider::worldRadius() const {
  Vector3 s = glm::abs(transform().lossyScale());
  return radius * std::max(s.x, std::max(s.y, s.z));
}

Bounds SphereCollider::bounds() const {
  return CachedBounds(Vector3(radius, 0, 0), [this] {
    Vector3 c = worldCenter();
    float r = worldRadius();
    return Bounds{c - Vector3(r), c + Vector3(r)};
  });
}

void Rigidbody::Awake() {
  Physics::Install();
  Physics::Register(this);
}

void Rigidbody::OnDestroy() { Physics::Unregister(this); }

// ---------------------------------------------------------------- Physics

void Physics::Install() {
  State& s = S();
  if (s.installed) return;
  s.installed = true;
  World::AddHook(Phase::Physics, [] {
    if (!S().installed) return;
    // A long frame (a hitch of the window's clock) moves in steps of at most 1/60 s,
    // each followed by its contacts, so a body cannot pass through a volume unseen.
    // Frames up to 1/20 s (every fixed rate of 20 Hz or more) take one step.
    const float dt = Time::deltaTime();
    const int steps = dt > 1.0f / 20 ? static_cast<int>(std::ceil(dt * 60.0f)) : 1;
    for (int i = 0; i < steps && S().installed; ++i) Step(dt / steps);
  });
  // Objects destroyed after the step go at the end of the frame: their leaves first.
  World::AddHook(Phase::EndFrame, [] {
    if (S().installed) ReportDestroyed();
  });
}

void Physics::Reset() {
  State& s = S();
  s.colliders.clear();
  s.sweepOrder.clear();
  s.ids.clear();
  s.bodies.clear();
  ++s.bodiesVersion;
  s.contacts.clear();
  s.touching.clear();
  s.destroyCheckTree = ~std::uint64_t{0};
  s.active.clear();
  ++s.registry;
  s.installed = false;
  gravity = Vector3(0, -9.81f, 0);
}

void Physics::Register(Collider* c) {
  State& s = S();
  if (s.ids.count(c)) return;
  std::uint64_t id = ++s.nextId;
  ++s.registry;
  s.ids[c] = id;
  s.colliders.push_back({c, id});
  s.sweepOrder.push_back({c, id});
}

void Physics::Unregister(Collider* c) {
  State& s = S();
  if (!s.ids.count(c)) return;
  // Its leaves were reported while it could still be read (see ReportDestroyed); what is
  // left here goes with a scene change or an immediate destroy, silently: the objects
  // around it are being taken apart too.
  auto involves = [c](const Pair& p) { return p.a == c || p.b == c; };
  s.contacts.erase(std::remove_if(s.contacts.begin(), s.contacts.end(), involves), s.contacts.end());
  s.touching.erase(std::remove_if(s.touching.begin(), s.touching.end(), involves), s.touching.end());
  s.ids.erase(c);
  ++s.registry;
  auto same = [c](const ColliderEntry& e) { return e.c == c; };
  s.colliders.erase(std::remove_if(s.colliders.begin(), s.colliders.end(), same), s.colliders.end());
  s.sweepOrder.erase(std::remove_if(s.sweepOrder.begin(), s.sweepOrder.end(), same), s.sweepOrder.end());
}

void Physics::ReportDestroyed() {
  State& s = S();
  // Read before the leaves: a listener that destroys more makes the next call look again.
  if (s.destroyCheckTree == World::structureVersion()) return;
  s.destroyCheckTree = World::structureVersion();
  auto gone = [](const Pair& p) { return p.a->IsDestroyed() || p.b->IsDestroyed(); };
  if (std::none_of(s.contacts.begin(), s.contacts.end(), gone)) return;
  std::vector<Pair> ended;
  std::vector<Pair> kept;
  for (const Pair& p : s.contacts) (gone(p) ? ended : kept).push_back(p);
  s.contacts = std::move(kept);
  for (const Pair& p : ended) SendExit(p);
}

void Physics::Register(Rigidbody* b) {
  auto& v = S().bodies;
  if (std::find(v.begin(), v.end(), b) == v.end()) v.push_back(b);
  ++S().bodiesVersion;
}

void Physics::Unregister(Rigidbody* b) {
  auto& v = S().bodies;
  v.erase(std::remove(v.begin(), v.end(), b), v.end());
  ++S().bodiesVersion;
}

bool Physics::Overlap(const Collider& a, const Collider& b) {
  return ShapesOverlap(a, a.bounds(), b, b.bounds());
}

std::size_t Physics::contactCount() { return S().contacts.size(); }

void Physics::Step(float dt) {
  State& s = S();

  // 1. Motion.
  if (dt > 0) {
    Scratch<Rigidbody*> bodies(s.moving);  // a listener may add or remove bodies
    bodies->assign(s.bodies.begin(), s.bodies.end());
    for (Rigidbody* b : *bodies) {
      if (std::find(s.bodies.begin(), s.bodies.end(), b) == s.bodies.end()) continue;
      if (b->IsDestroyed() || !b->isActiveAndEnabled() || b->isKinematic) continue;
      MoveBody(b, dt);
    }
  }

  // 2. Overlaps after the motion: sweep along z over the live colliders.
  // The pairs found do not depend on the order of equal starts.
  // Nothing below runs a listener, so the live set read here holds for the whole sweep.
  const std::uint64_t activity = World::activityVersion();
  if (s.activeActivity == activity && s.activeRegistry == s.registry) {
    // The colliders live at the last step, and only they, are live: their bounds and flags
    // are read again and the list sorted anew (the registry keeps the same set).
    // Each collider's body changes only with the tree or the registered bodies.
    const bool sameBodies = s.activeTree == World::structureVersion() && s.activeBodies == s.bodiesVersion;
    for (auto& a : s.active) {
      a.b = a.c->bounds();
      if (!sameBodies) a.body = a.c->attachedRigidbody();
      a.trigger = a.c->isTrigger;
    }
    for (std::size_t i = 1; i < s.active.size(); ++i)
      for (std::size_t j = i; j > 0 && s.active[j].b.min.z < s.active[j - 1].b.min.z; --j)
        std::swap(s.active[j], s.active[j - 1]);
  } else {
    s.active.clear();
    s.idle.clear();
    for (auto& e : s.sweepOrder) {
      if (!Live(e.c)) {
        s.idle.push_back(e);
        continue;
      }
      s.active.push_back({e.c, e.id, e.c->bounds(), e.c->attachedRigidbody(), e.c->gameObject(), e.c->isTrigger});
      // Insertion: the list was in this order last step, give or take what moved.
      for (std::size_t j = s.active.size() - 1; j > 0 && s.active[j].b.min.z < s.active[j - 1].b.min.z; --j)
        std::swap(s.active[j], s.active[j - 1]);
    }
    s.sweepOrder.clear();
    for (const auto& a : s.active) s.sweepOrder.push_back({a.c, a.id});
    s.sweepOrder.insert(s.sweepOrder.end(), s.idle.begin(), s.idle.end());
    s.activeActivity = activity;
    s.activeRegistry = s.registry;
  }
  s.activeTree = World::structureVersion();
  s.activeBodies = s.bodiesVersion;
  s.next.clear();
  // Read through locals: the pushes to s.next would make the compiler reload s.active.
  const State::Active* active = s.active.data();
  const std::size_t count = s.active.size();
  for (std::size_t i = 0; i < count; ++i) {
    const auto& A = active[i];
    const float endZ = A.b.max.z;
    for (std::size_t j = i + 1; j < count; ++j) {
      const auto& B = active[j];
      if (B.b.min.z >= endZ) break;
      // Every test is a filter, so their order does not change the pairs: the boxes first
      // (most pairs of the road's volumes fail on their heights), the rest after.
      if (!(B.b.min.y < A.b.max.y && A.b.min.y < B.b.max.y && A.b.min.x < B.b.max.x && B.b.min.x < A.b.max.x &&
            A.b.min.z < B.b.max.z))
        continue;
      if (!A.trigger && !B.trigger) continue;  // solids meet in the motion step
      if (A.object == B.object) continue;
      if (A.body && A.body == B.body) continue;  // parts of one body
      if (!ShapesOverlap(*A.c, A.b, *B.c, B.b)) continue;
      s.next.push_back(MakePair(A.c, A.id, B.c, B.id));
    }
  }
  std::sort(s.next.begin(), s.next.end());
  if (s.next == s.contacts) return;  // the usual step: nothing began or ended

  // 3. Differences with the last step: leaves first, then enters.
  Scratch<Pair> exits(s.exits), enters(s.enters);
  std::set_difference(s.contacts.begin(), s.contacts.end(), s.next.begin(), s.next.end(),
                      std::back_inserter(*exits));
  std::set_difference(s.next.begin(), s.next.end(), s.contacts.begin(), s.contacts.end(),
                      std::back_inserter(*enters));
  s.contacts.swap(s.next);
  for (const Pair& p : *exits) SendExit(p);
  for (const Pair& p : *enters) SendEnter(p);
}

}  // namespace engine

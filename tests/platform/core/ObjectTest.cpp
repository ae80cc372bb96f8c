/*
 * Drives the object world frame by frame and checks what it calls, in what order, and what stays
 * reachable afterwards. Most tests build objects with plain new, hand the fixture's log to
 * Recorder components, run Frames(n) and compare the log with an expected sequence. The world owns
 * the objects: tests end them through Destroy, DestroyImmediate or World::Reset, or leave them to
 * the fixture's teardown. Because Destroy only marks an object and a frame frees it, the point at
 * which Frames runs decides which pointers may still be read. The later tests cover active state
 * under re-parenting, changes made in the middle of an update, handles and the clock.
 */
#include "Fixture.h"

#include <algorithm>
#include <functional>
#include <utility>

using engine::GameObject;
using engine::Vector3;
using Log = std::vector<std::string>;

// Awake and OnEnable come from inside AddComponent, because the object is already active, while
// Start waits for the first frame and directly precedes the first Update. Comparing the whole log
// also catches surplus calls.
TEST_F(WorldTest, LifecycleOrderOfAnActiveObject) {

  auto* g = new GameObject("a");
  g->AddComponent<Recorder>(&log);
  EXPECT_EQ(log, (Log{"Awake", "OnEnable"}));
  Frames(1);
  EXPECT_EQ(log, (Log{"Awake", "OnEnable", "Start", "Update"}));
  // From here g counts as not alive, yet it may be dereferenced until the next Frames call. After
  // that call only the log is looked at.
  engine::Destroy(g);
  EXPECT_TRUE(g->IsDestroyed());
  EXPECT_FALSE(engine::IsAlive(g));
  EXPECT_EQ(g->name, "a") << "still readable until the frame ends";
  Frames(1);  // marked objects get no more Update calls
  EXPECT_EQ(log, (Log{"Awake", "OnEnable", "Start", "Update", "OnDisable", "OnDestroy"}));
}

// The child's own flag is on, but its parent is off, so adding the component and running two
// frames logs nothing. Switching the parent on delivers Awake and OnEnable within SetActive
// itself, before any frame runs; Start still waits for the frame.
TEST_F(WorldTest, ObjectCreatedInactiveAwakesWhenFirstActivated) {

  auto* parent = new GameObject("p");
  parent->SetActive(false);
  auto* child = new GameObject("c", &parent->transform());
  child->AddComponent<Recorder>(&log);
  Frames(2);
  EXPECT_TRUE(log.empty());
  EXPECT_TRUE(child->activeSelf());
  EXPECT_FALSE(child->activeInHierarchy());
  parent->SetActive(true);
  EXPECT_EQ(log, (Log{"Awake", "OnEnable"}));
  Frames(1);
  EXPECT_EQ(log, (Log{"Awake", "OnEnable", "Start", "Update"}));
  parent->SetActive(false);
  EXPECT_EQ(log.back(), "OnDisable");
  EXPECT_TRUE(child->activeSelf()) << "switching a parent off keeps the child's own flag";
}

TEST_F(WorldTest, BuildScopeDefersAwakeUntilFieldsAreSet) {
  struct Reads : engine::Component {
    int value = 0, seenInAwake = -1;
    void Awake() override { seenInAwake = value; }
  };
  Reads* r;
  {
    // Holds Awake back until the scope closes, after value has been set. Without it Awake would
    // run inside AddComponent and record 0; a result of -1 would mean that Awake never ran.
    engine::World::BuildScope scope;
    auto* g = new GameObject("t");
    r = g->AddComponent<Reads>();
    r->value = 7;
  }
  EXPECT_EQ(r->seenInAwake, 7);
}

// Start belongs to the first frame, and the object is already marked by then. The calls that did
// happen are still matched: Awake by OnDestroy, OnEnable by OnDisable.
TEST_F(WorldTest, ComponentCreatedAndDestroyedInOneFrameNeverStarts) {

  auto* g = new GameObject("a");
  g->AddComponent<Recorder>(&log);
  engine::Destroy(g);
  Frames(1);
  EXPECT_EQ(log, (Log{"Awake", "OnEnable", "OnDisable", "OnDestroy"}));
}

namespace {
// The first instance to awake claims the static pointer, and a later one destroys its own object
// instead. OnEnable and Start use log without a null check, so it has to be set inside a
// BuildScope, before these calls can come.
struct Single : engine::Component {
  static inline Single* instance = nullptr;
  Log* log = nullptr;
  void Awake() override {
    if (instance && instance != this) {
      engine::Destroy(gameObject());
      return;
    }
    instance = this;
    gameObject()->DontDestroyOnLoad();
  }
  void OnEnable() override { log->push_back("OnEnable"); }
  void Start() override { log->push_back("Start"); }
  void OnDestroy() override {
    // A duplicate gets OnDestroy too, so without this comparison its end would clear the pointer
    // to the surviving instance.
    if (instance == this) instance = nullptr;
  }
};
}  // namespace

TEST_F(WorldTest, DuplicateSingletonDestroysItselfBeforeOtherCalls) {

  // The scope closes as the lambda returns, after log is set, so Awake has run before the caller
  // gets the pointer. That makes the first object the owner by the time the second one awakes.
  auto make = [&] {
    engine::World::BuildScope scope;
    auto* g = new GameObject("s");
    g->AddComponent<Single>()->log = &log;
    return g;
  };
  GameObject* first = make();
  GameObject* second = make();
  Frames(1);
  // One OnEnable and one Start for two objects: the duplicate destroyed itself in Awake and got
  // neither.
  EXPECT_EQ(log, (Log{"OnEnable", "Start"}));
  EXPECT_TRUE(engine::IsAlive(first));
  // The frame may have freed this object, so its pointer is only looked up, not dereferenced.
  EXPECT_FALSE(engine::IsAlive(second));
  EXPECT_EQ(Single::instance, first->GetComponent<Single>());
  // Runs OnDestroy within the call, so the static pointer is null without another frame and does
  // not leak into a later test.
  engine::DestroyImmediate(first);
  EXPECT_EQ(Single::instance, nullptr);
}

TEST_F(WorldTest, TransformHierarchyAndFind) {
  auto* root = new GameObject("root");
  auto* a = new GameObject("Container", &root->transform());
  auto* b = new GameObject("Square", &a->transform());
  root->transform().localPosition = Vector3(1, 0, 0);
  root->transform().localScale = Vector3(2, 2, 2);
  a->transform().localPosition = Vector3(0, 1, 0);
  b->transform().localPosition = Vector3(0, 0, 1);
  EXPECT_EQ(root->transform().Find("Container/Square"), &b->transform());
  EXPECT_EQ(root->transform().Find("Container/Nope"), nullptr);
  // Worked from the inside out: (0,0,1) plus the container's (0,1,0) is (0,1,1), the root's scale
  // of 2 makes it (0,2,2), and the root's position gives (1,2,2).
  Vector3 p = b->transform().position();
  EXPECT_NEAR(p.x, 1, 1e-5);
  EXPECT_NEAR(p.y, 2, 1e-5);
  EXPECT_NEAR(p.z, 2, 1e-5);
  // With true the local position is recomputed to keep the world position. Without a parent the
  // two are equal, so local z goes from 1 to 2.
  b->transform().SetParent(nullptr, true);
  EXPECT_NEAR(b->transform().localPosition.z, 2, 1e-5) << "world position kept on re-parenting";
  b->transform().SetPosition(Vector3(5, 6, 7));
  EXPECT_EQ(b->transform().localPosition, Vector3(5, 6, 7));
  // With false the local numbers stay and the world position moves instead, here from (5,6,7) to
  // (11,14,14).
  b->transform().SetParent(&a->transform(), false);
  EXPECT_EQ(b->transform().localPosition, Vector3(5, 6, 7));
  EXPECT_EQ(a->transform().childCount(), 1);
}

TEST_F(WorldTest, EulerAnglesRoundTrip) {
  struct Case { float x, y, z; };
  for (Case c : {Case{0, 90, 0}, Case{30, 0, 0}, Case{0, 0, 45}, Case{10, 20, 30}, Case{350, 180, 5}}) {
    auto* g = new GameObject("r");
    g->transform().SetLocalEulerAngles(Vector3(c.x, c.y, c.z));
    Vector3 back = g->transform().localEulerAngles();
    // Compares rotations rather than angles, since several angle triples describe the same
    // rotation. The absolute value below is needed because q and -q are also the same rotation,
    // with a dot product of -1.
    glm::quat q1 = g->transform().localRotation, q2 = engine::Euler(back);
    EXPECT_NEAR(std::abs(glm::dot(q1, q2)), 1.0f, 1e-4) << c.x << "," << c.y << "," << c.z;
  }
}

TEST_F(WorldTest, DestroyingAParentTakesItsChildrenAtFrameEnd) {

  auto* p = new GameObject("p");
  auto* c = new GameObject("c", &p->transform());
  c->AddComponent<Recorder>(&log, "child");
  p->AddComponent<Recorder>(&log, "parent");
  Frames(1);
  log.clear();
  engine::Destroy(p);
  // Only the parent was passed to Destroy, but the child counts as gone at once as well.
  EXPECT_FALSE(engine::IsAlive(c));
  Frames(1);
  EXPECT_EQ(engine::World::objectCount(), 0u);
  EXPECT_NE(std::find(log.begin(), log.end(), "child:OnDestroy"), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "parent:OnDestroy"), log.end());
}

TEST_F(WorldTest, DisabledComponentSkipsUpdateButKeepsObjectActive) {

  auto* g = new GameObject("a");
  auto* r = g->AddComponent<Recorder>(&log);
  Frames(1);
  r->SetEnabled(false);
  // Cleared after the switch, so whatever SetEnabled(false) logs itself is not part of the check.
  // Switching on again later brings OnEnable and Update, but no second Awake or Start.
  log.clear();
  Frames(2);
  EXPECT_TRUE(log.empty());
  r->SetEnabled(true);
  Frames(1);
  EXPECT_EQ(log, (Log{"OnEnable", "Update"}));
}

// 60 frames make 1 s. The next 30 at scale 0 add nothing to game time but 0.5 s to real time,
// giving 1.5. The last 30 at scale 2 add 1 s of game time, giving 2.0. The frame count includes
// the stopped frames: 60 + 30 + 30 = 120.
TEST_F(WorldTest, TimeScaleAffectsGameTimeOnly) {
  Frames(60);
  EXPECT_NEAR(engine::Time::time(), 1.0, 1e-6);
  engine::Time::SetTimeScale(0);
  Frames(30);
  EXPECT_NEAR(engine::Time::time(), 1.0, 1e-6);
  EXPECT_EQ(engine::Time::deltaTime(), 0.0f);
  EXPECT_NEAR(engine::Time::unscaledTime(), 1.5, 1e-6);
  engine::Time::SetTimeScale(2);
  Frames(30);
  EXPECT_NEAR(engine::Time::time(), 2.0, 1e-6);
  EXPECT_NEAR(engine::Time::deltaTime(), 2.0 / 60, 1e-6);
  EXPECT_EQ(engine::Time::frameCount(), 120);
}

// A parent's OnDisable may still reach its children when the tree is destroyed: the whole
// subtree is switched off, parents first, before anything is destroyed.
struct ReachesChild : engine::Component {
  engine::GameObject* child = nullptr;
  std::string* seen = nullptr;
  void OnDisable() override {
    // Reads the child's name, so the child's memory must still be there when the parent is
    // disabled, even if the child is already marked.
    if (child) *seen = child->name + (child->IsDestroyed() ? ":gone" : ":there");
  }
};

TEST_F(WorldTest, DestroyingATreeDisablesParentsBeforeChildrenGo) {
  std::string seen;
  auto* parent = new engine::GameObject("parent");
  auto* child = new engine::GameObject("child", &parent->transform());
  auto* r = parent->AddComponent<ReachesChild>();
  r->child = child;
  // The component keeps a pointer to this local string, so the tree has to be destroyed before the
  // test returns.
  r->seen = &seen;
  child->AddComponent<Recorder>(&log, "child");
  Frames(1);
  engine::Destroy(parent);
  Frames(1);
  EXPECT_EQ(seen, "child:gone");  // marked for destruction, but still readable
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2], "child:OnDisable");
  EXPECT_EQ(log.back(), "child:OnDestroy");

  // The same at teardown (World::Reset destroys every root at once).
  std::string seen2;
  auto* p2 = new engine::GameObject("p2");
  auto* c2 = new engine::GameObject("c2", &p2->transform());
  auto* r2 = p2->AddComponent<ReachesChild>();
  r2->child = c2;
  r2->seen = &seen2;
  Frames(1);
  engine::World::Reset();
  // Reset has not marked the child when the parent's OnDisable runs, hence "there", whereas
  // Destroy marks the whole tree first and gives "gone".
  EXPECT_EQ(seen2, "c2:there");
}

namespace {
// activeInHierarchy by its definition: this object and every ancestor switched on.
bool ActiveByWalk(const GameObject* g) {
  // Starts at the object itself and reads only the activeSelf flags, so the answer does not depend
  // on the activeInHierarchy it is compared with.
  for (const engine::Transform* t = &g->transform(); t; t = t->parent())
    if (!t->gameObject()->activeSelf()) return false;
  return true;
}
}  // namespace

TEST_F(WorldTest, ActiveInHierarchyFollowsSwitchesAndMovesAnywhereAbove) {
  auto* a = new GameObject("a");
  auto* b = new GameObject("b", &a->transform());
  auto* c = new GameObject("c", &b->transform());
  auto* off = new GameObject("off");
  off->SetActive(false);
  std::vector<GameObject*> all{a, b, c, off};
  struct Step {
    const char* what;
    std::function<void()> run;
  };
  // The steps build on each other, so their order matters: each starts from the state the one
  // before it left. One of them adds an object to the list, which is fine because the list is not
  // being iterated while a step runs.
  const Step steps[] = {
      {"grandparent off", [&] { a->SetActive(false); }},
      {"parent off too", [&] { b->SetActive(false); }},
      {"grandparent on, parent still off", [&] { a->SetActive(true); }},
      {"parent on", [&] { b->SetActive(true); }},
      {"moved under an inactive object", [&] { c->transform().SetParent(&off->transform(), false); }},
      {"made under an inactive object", [&] { all.push_back(new GameObject("d", &c->transform())); }},
      {"the inactive object switched on", [&] { off->SetActive(true); }},
      {"the whole branch moved under a switched-off tree",
       [&] {
         // By now the moved branch has all its own flags on, so it turns inactive only through
         // this ancestor two levels up, and active again once it is back at the root.
         a->SetActive(false);
         off->transform().SetParent(&b->transform(), true);
       }},
      {"back to the root", [&] { off->transform().SetParent(nullptr, true); }},
  };
  for (const Step& s : steps) {
    s.run();
    for (GameObject* g : all) EXPECT_EQ(g->activeInHierarchy(), ActiveByWalk(g)) << s.what << ": " << g->name;
  }
}

// The frame loop stops calling the empty Update/LateUpdate of a class, never one it overrides
// (also through a base class, or only one of the two), and one switched off and on again.
TEST_F(WorldTest, UpdatesReachEveryOverrideAcrossFramesAndSwitches) {
  struct LateOnly : engine::Component {
    int* n;
    explicit LateOnly(int* c) : n(c) {}
    void LateUpdate() override { ++*n; }
  };
  struct Inherited : Recorder {
    using Recorder::Recorder;
  };
  struct Plain : engine::Component {};
  int late = 0;
  auto* g = new GameObject("g");
  g->AddComponent<Plain>();
  auto* lo = g->AddComponent<LateOnly>(&late);
  auto* in = g->AddComponent<Inherited>(&log, "in");
  Frames(3);
  lo->SetEnabled(false);
  in->SetEnabled(false);
  Frames(2);
  lo->SetEnabled(true);
  in->SetEnabled(true);
  Frames(2);
  // Three frames before the switch, none while off and two after it make 5, for LateUpdate as for
  // the inherited Update.
  EXPECT_EQ(late, 5);
  EXPECT_EQ(std::count(log.begin(), log.end(), "in:Update"), 5);
}

// What one component's Update does to the others reaches them in the same phase: one
// switched on again later in the order runs this frame, one switched off, destroyed (also at
// once) or switched off with its object does not, and the ones after it still run.
TEST_F(WorldTest, ChangesMadeDuringUpdateReachTheRestOfThePhase) {
  struct Poke : engine::Component {
    std::function<void()> act;
    void Update() override {
      // Empties act before calling it, so the action runs in one frame only and later updates do
      // nothing.
      if (act) std::exchange(act, nullptr)();
    }
  };
  struct Case {
    const char* what;
    std::function<void(Recorder* target, GameObject* holder)> act;
    bool targetRunsThisFrame;
  };
  const std::vector<Case> cases = {
      {"switched on again", [](Recorder* t, GameObject*) { t->SetEnabled(true); }, true},
      {"switched off", [](Recorder* t, GameObject*) { t->SetEnabled(false); }, false},
      {"object switched off", [](Recorder*, GameObject* h) { h->SetActive(false); }, false},
      {"destroyed", [](Recorder* t, GameObject*) { engine::Destroy(t); }, false},
      {"destroyed at once", [](Recorder*, GameObject* h) { engine::DestroyImmediate(h); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine::World::Reset();
    log.clear();
    // Created first so that its Update comes before those of target and after; the action then
    // hits the phase while both are still to be called.
    auto* poke = (new GameObject("poke"))->AddComponent<Poke>();
    auto* holder = new GameObject("holder");
    auto* target = holder->AddComponent<Recorder>(&log, "target");
    auto* after = (new GameObject("after"))->AddComponent<Recorder>(&log, "after");
    Frames(2);  // all started and called once
    // The case that switches the target on needs it off beforehand; the extra frame lets that take
    // effect before the log is cleared.
    if (c.targetRunsThisFrame) target->SetEnabled(false);
    Frames(1);
    log.clear();
    // Captures the loop's locals by reference, so it must be used up within this iteration, which
    // the next frame does.
    poke->act = [&] { c.act(target, holder); };
    Frames(1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "target:Update"), c.targetRunsThisFrame ? 1 : 0);
    // Exactly one call shows that changing the target neither skips the component behind it nor
    // calls it twice.
    EXPECT_EQ(std::count(log.begin(), log.end(), "after:Update"), 1);
    (void)after;
  }
}

// A handle outlives its object: once the object is gone the handle reads as gone, even after
// a new object took the same slot and (where the allocator hands it back) the same memory,
// which an address alone cannot tell from the old object.
TEST_F(WorldTest, AHandleToADestroyedObjectReadsAsGoneAfterItsSlotAndMemoryAreReused) {
  auto* old = new GameObject("old");
  const engine::ObjectHandle h = old->handle();
  ASSERT_TRUE(h);
  EXPECT_EQ(engine::Resolve(h), old);
  EXPECT_FALSE(engine::IsAlive(engine::ObjectHandle{})) << "the empty handle is no object";
  // Kept only to compare addresses; the old object is not dereferenced once the frame has freed
  // it.
  const void* oldAddress = old;
  engine::Destroy(old);
  EXPECT_FALSE(engine::IsAlive(h)) << "gone from the call on, before the frame frees it";
  Frames(1);
  // New objects until one sits where the old one was (the allocator usually hands the
  // block straight back; a sanitizer's quarantine does not).
  std::vector<GameObject*> made;
  GameObject* reused = nullptr;
  for (int i = 0; i < 64 && !reused; ++i) {
    made.push_back(new GameObject("new"));
    if (static_cast<const void*>(made.back()) == oldAddress) reused = made.back();
  }
  // Slot and memory are looked for separately, since the object that took the slot need not be the
  // one that got the old address.
  GameObject* inSlot = nullptr;
  for (GameObject* g : made)
    if (g->handle().index == h.index) inSlot = g;
  ASSERT_NE(inSlot, nullptr) << "the freed slot is taken again";
  // The index is the same, so the generation is what tells the old handle from the new one.
  EXPECT_NE(inSlot->handle().generation, h.generation);
  EXPECT_EQ(engine::Resolve(inSlot->handle()), inSlot);
  EXPECT_FALSE(engine::IsAlive(h));
  EXPECT_EQ(engine::Resolve(h), nullptr);
  if (reused) {
    EXPECT_TRUE(engine::IsAlive(reused)) << "by address the new object passes for the old one";
    EXPECT_FALSE(engine::IsAlive(h)) << "by handle it does not";
  }
}

// Game and real time are sums of frame steps kept exact: an hour of 1/60 s frames is an
// hour to the last bit, at any time scale that the steps add up under.
TEST_F(WorldTest, TimeSummedOverAnHourOfFramesIsExact) {
  engine::Time::SetFixedFrameRate(60);
  // The step comes from the fixed rate, not from the 0 passed in: 216000 frames of 1/60 s. As 1/60
  // has no exact binary form, simply adding it up in a double would drift, and the comparisons
  // below allow no tolerance.
  for (int i = 0; i < 60 * 3600; ++i) engine::World::Frame(0);
  EXPECT_EQ(engine::Time::timeAsDouble(), 3600.0);
  EXPECT_EQ(engine::Time::unscaledTimeAsDouble(), 3600.0);
  engine::Time::SetTimeScale(0.5f);
  for (int i = 0; i < 60 * 3600; ++i) engine::World::Frame(0);
  // The second hour counts half in game time, 3600 + 1800 = 5400, and in full in real time, 7200.
  EXPECT_EQ(engine::Time::timeAsDouble(), 5400.0);
  EXPECT_EQ(engine::Time::unscaledTimeAsDouble(), 7200.0);
}

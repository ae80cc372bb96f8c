/*
 * Drives the physics step through whole world frames and checks motion, overlap of volumes and the
 * enter, leave and strike events. MakeBall gives a sphere with a body and MakeBox a box without
 * one, so a test states its scene in a few lines. Listener components write what they hear, with
 * the frame number, into the fixture's log, and most event checks compare that log as a whole. The
 * expected frames follow from a fixed step of 1/60 second, except in the test of a long frame, and
 * from a frame count that begins anew with each reset of the context.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/Context.h"
#include "platform/Engine.h"
#include "platform/physics/Physics.h"

using engine::BoxCollider;
using engine::Collider;
using engine::Collision;
using engine::GameObject;
using engine::Physics;
using engine::Rigidbody;
using engine::SphereCollider;
using engine::Vector3;

namespace {

class PhysicsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The logged frame numbers rely on this reset: the first frame of a test must count as frame
    // 1.
    engine::Context::Reset();
    engine::Time::SetFixedFrameRate(60);
    engine::Time::SetTimeScale(1);
  }
  void TearDown() override {
    engine::Context::Reset();
  }
  static void Frames(int n) {
    for (int i = 0; i < n; ++i) engine::World::Frame(1.0 / 60);
  }
  std::vector<std::string> log;
};

// Writes "<frame> enter|leave|strike <other>" for every contact its object hears.
struct Listener : engine::Component {
  // Several listeners share one log, so it also shows the order of events between objects. It
  // belongs to the fixture and outlives them.
  std::vector<std::string>* log;
  std::string who;
  // Taken inside the enter callback, to show where the object was when the event was told and not
  // where the frame left it.
  Vector3 seenPosition{0};
  bool bounce = false;
  Listener(std::vector<std::string>* l, std::string w) : log(l), who(std::move(w)) {}
  std::string Stamp() const { return std::to_string(engine::Time::frameCount()) + " " + who; }
  void OnTriggerEnter(Collider& other) override {
    seenPosition = transform().position();
    log->push_back(Stamp() + " enter " + other.gameObject()->name);
  }
  void OnTriggerExit(Collider& other) override {
    log->push_back(Stamp() + " leave " + other.gameObject()->name);
  }
  void OnCollisionEnter(Collision& c) override {
    log->push_back(Stamp() + " strike " + c.gameObject->name);
    // The body is that of the other side and is null for an object without one. It still holds the
    // incoming velocity here, so 30 becomes -30.
    if (bounce && c.rigidbody) c.rigidbody->velocity = -c.rigidbody->velocity;
  }
};

// The ball is one unit across, and a test sets Physics::gravity when its motion matters. With no
// parent, its local position is its world position.
GameObject* MakeBall(Vector3 at, Vector3 v, bool trigger = true) {
  auto* g = new GameObject("Ball");
  g->tag = "Ball";
  g->transform().localPosition = at;
  auto* rb = g->AddComponent<Rigidbody>();
  rb->velocity = v;
  auto* sc = g->AddComponent<SphereCollider>();
  sc->radius = 0.5f;
  sc->isTrigger = trigger;
  return g;
}

// Without a body the box does not move by itself; code has to move it.
GameObject* MakeBox(const std::string& name, Vector3 at, Vector3 size, bool trigger = true) {
  auto* g = new GameObject(name);
  g->transform().localPosition = at;
  auto* bc = g->AddComponent<BoxCollider>();
  bc->size = size;
  bc->isTrigger = trigger;
  return g;
}

}  // namespace

TEST_F(PhysicsTest, BallisticMotionIsExactAtEveryFrame) {
  Physics::gravity = Vector3(0, -20, 0);
  GameObject* ball = MakeBall(Vector3(0, 1, 0), Vector3(0, 10, 3));
  auto* rb = ball->GetComponent<Rigidbody>();
  for (int n = 1; n <= 60; ++n) {
    Frames(1);
    double t = n / 60.0;
    Vector3 p = ball->transform().position();
    // Half of gravity 20 gives the 10 before t squared. Adding the new velocity at each step
    // instead of the exact path would be off by 20 * 1 / 120, about 0.17, after one second, far
    // beyond the tolerance.
    EXPECT_NEAR(p.y, 1 + 10 * t - 10 * t * t, 2e-4) << "frame " << n;
    EXPECT_NEAR(p.z, 3 * t, 2e-4);
    EXPECT_NEAR(rb->velocity.y, 10 - 20 * t, 2e-4);
  }
  EXPECT_NEAR(ball->transform().position().y, 1.0f, 2e-4) << "back at take-off height after 2v/g";

  rb->useGravity = false;
  rb->velocity = Vector3(0, 6, 0);
  Vector3 before = ball->transform().position();
  Frames(30);
  // 30 frames are half a second, so 6 units per second give 3.
  EXPECT_NEAR(ball->transform().position().y - before.y, 3.0f, 1e-4) << "no gravity: straight line";
}

TEST_F(PhysicsTest, GravityIsReadAtEveryStep) {
  GameObject* ball = MakeBall(Vector3(0), Vector3(0));
  auto* rb = ball->GetComponent<Rigidbody>();
  Physics::gravity = Vector3(0, -60, 0);
  Frames(1);
  // One step adds gravity / 60, so -60 gives -1. The next step adds 120 / 60 = 2 and ends at 1; a
  // gravity kept from the first step would give -2.
  EXPECT_NEAR(rb->velocity.y, -1.0f, 1e-5);
  Physics::gravity = Vector3(0, 120, 0);  // rewritten mid-flight, as each take-off does
  Frames(1);
  EXPECT_NEAR(rb->velocity.y, 1.0f, 1e-5);
}

TEST_F(PhysicsTest, PausedTimeMovesNothing) {
  GameObject* ball = MakeBall(Vector3(0, 5, 0), Vector3(0, 1, 1));
  engine::Time::SetTimeScale(0);
  Frames(10);
  // Exact equality, since a step of no time must not even round the position.
  EXPECT_EQ(ball->transform().position(), Vector3(0, 5, 0));
  engine::Time::SetTimeScale(1);
  Frames(1);
  EXPECT_NE(ball->transform().position(), Vector3(0, 5, 0));
}

TEST_F(PhysicsTest, TriggerEnterAndLeaveAreReportedAfterTheMotionToBothSides) {
  Physics::gravity = Vector3(0);
  // At 1.2 units per frame the ball's leading edge passes the box's near face (z = 9.5)
  // between frames 7 and 8, and its trailing edge clears the far face between 9 and 10.
  GameObject* ball = MakeBall(Vector3(0, 0, 0), Vector3(0, 0, 72));
  auto* ballL = ball->AddComponent<Listener>(&log, "ball");
  GameObject* box = MakeBox("Tile", Vector3(0, 0, 10), Vector3(1, 1, 1));
  box->tag = "Block";
  box->AddComponent<Listener>(&log, "tile");
  // In frame 7 the ball's centre is at 8.4 and its front at 8.9. In frame 8 they are at 9.6 and
  // 10.1, past the face at 9.5. In frame 9 its back is at 10.3, still short of 10.5, and in frame
  // 10 at 11.5.
  Frames(12);
  ASSERT_EQ(log.size(), 4u) << ::testing::PrintToString(log);
  EXPECT_EQ(log[0], "8 ball enter Tile");
  EXPECT_EQ(log[1], "8 tile enter Ball");
  EXPECT_EQ(log[2], "10 ball leave Tile");
  EXPECT_EQ(log[3], "10 tile leave Ball");
  EXPECT_NEAR(ballL->seenPosition.z, 9.6f, 1e-3) << "the listener sees the position after the motion";
}

TEST_F(PhysicsTest, LeaveIsReportedWhenAVolumeIsSwitchedOffOrDestroyed) {
  Physics::gravity = Vector3(0);
  GameObject* ball = MakeBall(Vector3(0), Vector3(0));
  ball->AddComponent<Listener>(&log, "ball");
  GameObject* a = MakeBox("A", Vector3(0), Vector3(2));
  GameObject* b = MakeBox("B", Vector3(0), Vector3(2));
  // Two frames but one enter for each box: a contact that lasts is not reported again.
  Frames(2);
  ASSERT_EQ(log, (std::vector<std::string>{"1 ball enter A", "1 ball enter B"}));
  log.clear();
  a->SetActive(false);
  Frames(1);
  EXPECT_EQ(log, (std::vector<std::string>{"3 ball leave A"}));
  log.clear();
  a->SetActive(true);
  Frames(1);
  EXPECT_EQ(log, (std::vector<std::string>{"4 ball enter A"}));
  log.clear();
  engine::Destroy(b);
  Frames(1);
  EXPECT_EQ(log, (std::vector<std::string>{"5 ball leave B"}));
  // The ball and A are the one pair left.
  EXPECT_EQ(Physics::contactCount(), 1u);
}

TEST_F(PhysicsTest, AVolumeDestroyedLateInAFrameLeavesBeforeItGoes) {
  Physics::gravity = Vector3(0);
  // LateUpdate comes after the step that found the contact, so the leave has to be told between
  // this call and the end of the same frame.
  struct DestroyLate : engine::Component {
    bool armed = false;
    void LateUpdate() override {
      if (armed) engine::Destroy(gameObject());
    }
  };
  GameObject* ball = MakeBall(Vector3(0), Vector3(0));
  ball->AddComponent<Listener>(&log, "ball");
  GameObject* box = MakeBox("Zone", Vector3(0), Vector3(2));
  auto* killer = box->AddComponent<DestroyLate>();
  auto* part = new GameObject("Part", &box->transform());  // readable until the very end
  Frames(1);
  // Armed after the first frame, so that there is a contact to leave.
  killer->armed = true;
  std::string partName;
  struct ReadsParent : engine::Component {
    std::string* out;
    // The result goes out through a pointer to the test's own string, which stays readable after
    // the component is gone.
    explicit ReadsParent(std::string* o) : out(o) {}
    void OnTriggerExit(Collider& other) override {
      *out = other.transform().GetChild(0)->gameObject()->name;
    }
  };
  ball->AddComponent<ReadsParent>(&partName);
  Frames(2);
  EXPECT_EQ(log, (std::vector<std::string>{"1 ball enter Zone", "2 ball leave Zone"}));
  EXPECT_EQ(partName, "Part") << "the leaving volume's children still exist";
  (void)part;
  // Objects that go with a world reset leave silently.
  MakeBox("Other", Vector3(0), Vector3(2));
  Frames(1);
  // The enter of Other is dropped first, so an empty log at the end means that the reset itself
  // reported nothing.
  log.clear();
  engine::World::Reset();
  EXPECT_TRUE(log.empty());
}

TEST_F(PhysicsTest, AVolumeMovedByCodeMeetsStaticVolumes) {
  // Neither side has a body: the collector behind the ball is moved by its owner.
  GameObject* collector = MakeBox("Collector", Vector3(0, 0, -5), Vector3(10, 10, 1));
  collector->AddComponent<Listener>(&log, "collector");
  MakeBox("Square", Vector3(0, 0, 0), Vector3(2, 0.5f, 2));
  for (int i = 0; i < 10; ++i) {
    collector->transform().localPosition.z += 1;
    Frames(1);
  }
  EXPECT_EQ(log, (std::vector<std::string>{"4 collector enter Square", "7 collector leave Square"}));
}

TEST_F(PhysicsTest, ChildCollidersReportToTheirBodyToo) {
  Physics::gravity = Vector3(0);
  // The parent has the body and the listener but no volume; the sphere sits on the child. The
  // event must therefore travel from the volume to the object of its body.
  auto* ball = new GameObject("Ball");
  ball->AddComponent<Rigidbody>();
  ball->AddComponent<Listener>(&log, "body");
  auto* part = new GameObject("Part", &ball->transform());
  part->AddComponent<SphereCollider>()->isTrigger = true;
  MakeBox("Zone", Vector3(0), Vector3(4));
  Frames(1);
  EXPECT_EQ(log, (std::vector<std::string>{"1 body enter Zone"}));
}

TEST_F(PhysicsTest, ShapesThatOnlyTouchDoNotOverlap) {
  struct Case {
    Vector3 sphereAt;
    Vector3 boxAt;
    bool overlap;
  };
  // The box's edge is at (0.5, 0.5) and the radius is 0.5. A sphere at 0.9, 0.9 is 0.57 away from
  // that edge although its bounds cross the box, so comparing bounds alone would be wrong. At 0.7,
  // 0.7 the distance is 0.28.
  const Case cases[] = {
      {{0, 1.0f, 0}, {0, 0, 0}, false},     // sphere resting exactly on the top face
      {{0, 0.99f, 0}, {0, 0, 0}, true},     // just inside
      {{0.9f, 0.9f, 0}, {0, 0, 0}, false},  // near the edge but outside the rounded corner
      {{0.7f, 0.7f, 0}, {0, 0, 0}, true},
      {{0, 0, 0}, {0, 0, 0}, true},  // centre inside
  };
  for (const Case& c : cases) {
    auto* s = new GameObject("s");
    s->transform().localPosition = c.sphereAt;
    auto* sc = s->AddComponent<SphereCollider>();
    auto* b = MakeBox("b", c.boxAt, Vector3(1));
    EXPECT_EQ(Physics::Overlap(*sc, *b->GetComponent<BoxCollider>()), c.overlap)
        << c.sphereAt.x << "," << c.sphereAt.y;
    // Removed at once because no frame runs in this loop.
    engine::DestroyImmediate(s);
    engine::DestroyImmediate(b);
  }
  // Scale applies: a box scaled by 4 in x reaches 2 units from its centre.
  auto* s = new GameObject("s");
  // The sphere reaches in to 1.9, inside the scaled half width of 2. Without the scale the box
  // would end at 0.5.
  s->transform().localPosition = Vector3(2.4f, 0, 0);
  auto* sc = s->AddComponent<SphereCollider>();
  auto* b = MakeBox("b", Vector3(0), Vector3(1));
  b->transform().localScale = Vector3(4, 1, 1);
  EXPECT_TRUE(Physics::Overlap(*sc, *b->GetComponent<BoxCollider>()));
}

TEST_F(PhysicsTest, TheFrameStepPairsExactlyTheVolumesThatOverlap) {
  struct Case {
    const char* what;
    Vector3 at, size;  // of the second box; the first is a unit box at the origin
    bool overlap;
  };
  // Touching faces do not count. A flat box counts when it lies strictly inside the other, as
  // across the middle, but not on its face. The long boxes overlap the first one over its full
  // depth in z, so there the answer rests on x and y.
  const Case cases[] = {
      {"overlapping", {0.5f, 0.5f, 0.5f}, {1, 1, 1}, true},
      {"inside", {0, 0, 0}, {0.2f, 0.2f, 0.2f}, true},
      {"apart in x", {1.5f, 0, 0}, {1, 1, 1}, false},
      {"touching in x", {-1, 0, 0}, {1, 1, 1}, false},
      {"above", {0, 1.5f, 0}, {1, 1, 1}, false},
      {"touching from below", {0, -1, 0}, {1, 1, 1}, false},
      {"apart in z", {0, 0, 1.5f}, {1, 1, 1}, false},
      {"touching in z", {0, 0, -1}, {1, 1, 1}, false},
      {"flat, at the near face", {0, 0, -0.5f}, {1, 1, 0}, false},
      {"flat, across the middle", {0, 0, 0}, {1, 0, 1}, true},
      {"long along z, beside", {0, 2, 0}, {1, 1, 40}, false},
      {"long along z, through", {0.5f, 0, 0}, {1, 1, 40}, true},
  };
  for (const Case& c : cases) {
    GameObject* a = MakeBox("a", Vector3(0), Vector3(1));
    GameObject* b = MakeBox("b", c.at, c.size);
    // One frame is enough for a new pair to be found, and both boxes are triggers without a body.
    Frames(1);
    EXPECT_EQ(Physics::contactCount(), c.overlap ? 1u : 0u) << c.what;
    engine::DestroyImmediate(a);
    engine::DestroyImmediate(b);
  }
}

TEST_F(PhysicsTest, AChangeBetweenStepsToWhatIsLiveIsSeenAtTheNextStep) {
  struct Case {
    const char* what;
    std::function<void(GameObject* a, GameObject* b)> change;
    // Pairs expected after the step that follows the change, not the difference from before.
    std::size_t contacts;
  };
  auto collider = [](GameObject* g) { return g->GetComponent<BoxCollider>(); };
  // With a third box at 0.2 all three overlap each other, which makes 3 pairs. Two solid boxes
  // without a body form no contact, so making both solid gives 0. Disabling and enabling between
  // two steps must leave the pair as it was.
  const Case cases[] = {
      {"nothing", [](GameObject*, GameObject*) {}, 1},
      {"collider disabled", [&](GameObject* a, GameObject*) { collider(a)->SetEnabled(false); }, 0},
      {"disabled and enabled again",
       [&](GameObject* a, GameObject*) {
         collider(a)->SetEnabled(false);
         collider(a)->SetEnabled(true);
       },
       1},
      {"object switched off", [](GameObject*, GameObject* b) { b->SetActive(false); }, 0},
      {"both made solid",
       [&](GameObject* a, GameObject* b) {
         collider(a)->isTrigger = false;
         collider(b)->isTrigger = false;
       },
       0},
      {"a third volume joins", [](GameObject*, GameObject*) { MakeBox("c", Vector3(0, 0, 0.2f), Vector3(1)); }, 3},
      {"one destroyed", [](GameObject* a, GameObject*) { engine::Destroy(a); }, 0},
  };
  for (const Case& c : cases) {
    GameObject* a = MakeBox("a", Vector3(0), Vector3(1));
    GameObject* b = MakeBox("b", Vector3(0, 0, 0.5f), Vector3(1));
    // The second frame makes the pair one that the step already knows when the change comes.
    Frames(2);
    ASSERT_EQ(Physics::contactCount(), 1u) << c.what;
    c.change(a, b);
    Frames(1);
    // The scene is then cleared through the list of roots, because a case may have added or
    // destroyed objects that a and b do not cover.
    EXPECT_EQ(Physics::contactCount(), c.contacts) << c.what;
    while (!engine::World::roots().empty()) engine::DestroyImmediate(engine::World::roots().back());
  }
}

TEST_F(PhysicsTest, ABodyThatStrikesASolidStopsAtTheContact) {
  Physics::gravity = Vector3(0, -10, 0);
  GameObject* ball = MakeBall(Vector3(0, 3, 0), Vector3(0), /*trigger=*/false);
  ball->AddComponent<Listener>(&log, "ball");
  GameObject* wall = MakeBox("Floor", Vector3(0, 0, 0), Vector3(10, 1, 10), /*trigger=*/false);
  wall->AddComponent<Listener>(&log, "floor");
  // The ball falls 2 units at gravity 10, which takes about 0.63 seconds or 38 frames. The rest of
  // the 90 frames it lies on the floor, where gravity must cause neither new strikes nor speed.
  Frames(90);
  ASSERT_EQ(log.size(), 2u) << "one strike, reported to both sides, however long it rests";
  EXPECT_NE(log[0].find("ball strike Floor"), std::string::npos);
  EXPECT_NE(log[1].find("floor strike Ball"), std::string::npos);
  EXPECT_NEAR(ball->transform().position().y, 1.0f, 1e-3) << "resting on the floor's top (0.5 + radius)";
  // Exactly zero, so the pull of gravity does not gather in the velocity while the ball rests.
  EXPECT_EQ(ball->GetComponent<Rigidbody>()->velocity, Vector3(0));
}

TEST_F(PhysicsTest, AStrikeListenerCanBounceTheBodyBack) {
  Physics::gravity = Vector3(0);
  GameObject* ball = MakeBall(Vector3(0, 0, 0), Vector3(0, 0, 30), /*trigger=*/false);
  GameObject* wall = MakeBox("Wall", Vector3(0, 0, 5), Vector3(10, 10, 1), /*trigger=*/false);
  auto* l = wall->AddComponent<Listener>(&log, "wall");
  l->bounce = true;
  // The wall's near face is at 4.5, so the ball's centre meets it at 4.0, after about 8 frames of
  // 0.5 units. The frames left carry it back.
  Frames(10);
  ASSERT_EQ(log.size(), 1u);
  // The step must keep the velocity that the listener set and not stop the body afterwards.
  EXPECT_EQ(ball->GetComponent<Rigidbody>()->velocity, Vector3(0, 0, -30));
  EXPECT_LT(ball->transform().position().z, 4.0f) << "moving away from the wall";
}

TEST_F(PhysicsTest, ALongFrameMovesInShortStepsAndSeesWhatItPasses) {
  Physics::gravity = Vector3(0, -20, 0);
  engine::Time::SetFixedFrameRate(0);  // measured frame times, as with a window
  GameObject* ball = MakeBall(Vector3(0, 0, 0), Vector3(0, 3, 30));
  ball->AddComponent<Listener>(&log, "ball");
  MakeBox("Tile", Vector3(0, 0.3f, 3), Vector3(1, 1, 1));
  // This leaves the ball at z 0.5 with its front at 1.0, short of the tile's face at 2.5.
  engine::World::Frame(1.0 / 60);  // frame 1: Start, one ordinary step
  log.clear();
  Vector3 p0 = ball->transform().position();
  float vy0 = ball->GetComponent<Rigidbody>()->velocity.y;
  // In one jump the ball would land at 9.5 and miss the tile. Both events carry frame 2, so the
  // shorter steps lie inside one frame.
  engine::World::Frame(0.3);  // a hitch: 9 units forward in one frame, through the tile
  EXPECT_EQ(log, (std::vector<std::string>{"2 ball enter Tile", "2 ball leave Tile"}));
  // The steps add up to the same exact ballistic path.
  Vector3 p = ball->transform().position();
  EXPECT_NEAR(p.z - p0.z, 9.0f, 1e-4);
  // Half of gravity is 10, and 0.3 squared is 0.09.
  EXPECT_NEAR(p.y - p0.y, vy0 * 0.3f - 10 * 0.09f, 1e-4);
}

// Every way a static volume's world shape can change between steps, each after steps that
// saw it apart from a resting ball at the origin: the next step must see the new shape.
TEST_F(PhysicsTest, AStaticVolumeIsSeenWhereverItsPlacementOrShapeWasChanged) {
  Physics::gravity = Vector3(0);
  struct Case {
    const char* what;
    Vector3 parentAt, zoneAt;  // the zone (a unit box) sits under Parent, under Top
    // A plain function pointer, so the changes below can capture nothing and reach other objects
    // through the tree.
    void (*change)(GameObject* parent, GameObject* zone);
  };
  const Vector3 x2(2, 0, 0);
  // At x 2 the zone begins at 1.5 and the ball ends at 0.5. Scaling the parent by 0.25 puts the
  // zone's centre at 0.5 and its face at 0.375. Turning the parent at 2 by 180 degrees brings the
  // zone from 4 to 0. Leaving a parent at 3 with the local position kept brings it from 3.2 to
  // 0.2. The box grown to 4 reaches from 0 to 4.
  const Case cases[] = {
      {"parent moved", Vector3(0), x2, [](GameObject* p, GameObject*) { p->transform().localPosition.x = -2; }},
      {"grandparent moved", Vector3(0), x2,
       [](GameObject* p, GameObject*) { p->transform().parent()->localPosition.x = -2; }},
      {"parent scaled", Vector3(0), x2, [](GameObject* p, GameObject*) { p->transform().localScale = Vector3(0.25f); }},
      {"parent turned", x2, x2,
       [](GameObject* p, GameObject*) { p->transform().SetLocalEulerAngles(Vector3(0, 0, 180)); }},
      {"moved out of its parent", Vector3(3, 0, 0), Vector3(0.2f, 0, 0),
       [](GameObject*, GameObject* z) { z->transform().SetParent(nullptr, false); }},
      {"moved under an older parent", Vector3(3, 0, 0), Vector3(0.2f, 0, 0),
       [](GameObject* p, GameObject* z) { z->transform().SetParent(p->transform().parent(), false); }},
      {"box grown", Vector3(0), x2,
       [](GameObject*, GameObject* z) { z->GetComponent<BoxCollider>()->size = Vector3(4, 1, 1); }},
      {"box centre moved", Vector3(0), x2,
       [](GameObject*, GameObject* z) { z->GetComponent<BoxCollider>()->center = Vector3(-2, 0, 0); }},
  };
  for (const Case& c : cases) {
    // The frame count starts over for each case, so the enter is expected in frame 4 every time:
    // three frames apart and one after the change.
    engine::Context::Reset();
    engine::Time::SetFixedFrameRate(60);
    log.clear();
    GameObject* ball = MakeBall(Vector3(0), Vector3(0));
    ball->AddComponent<Listener>(&log, "ball");
    auto* top = new GameObject("Top");
    auto* parent = new GameObject("Parent", &top->transform());
    parent->transform().localPosition = c.parentAt;
    GameObject* zone = MakeBox("Zone", Vector3(0), Vector3(1));
    // False keeps the local position, which the next line then sets within the parent.
    zone->transform().SetParent(&parent->transform(), false);
    zone->transform().localPosition = c.zoneAt;
    Frames(3);
    ASSERT_TRUE(log.empty()) << c.what << ": " << ::testing::PrintToString(log);
    c.change(parent, zone);
    Frames(1);
    EXPECT_EQ(log, (std::vector<std::string>{"4 ball enter Zone"})) << c.what;
  }
}

// A volume's world bounds and its body follow what happened while it was switched off.
TEST_F(PhysicsTest, AVolumeSwitchedOffThenMovedMeetsWhatIsAtItsNewPlaceWhenBack) {
  Physics::gravity = Vector3(0);
  GameObject* ball = MakeBall(Vector3(0), Vector3(0));
  ball->AddComponent<Listener>(&log, "ball");
  GameObject* zone = MakeBox("Zone", Vector3(0), Vector3(2));
  auto* box = zone->GetComponent<BoxCollider>();
  Frames(1);
  box->SetEnabled(false);
  zone->transform().localPosition = Vector3(10, 0, 0);
  Frames(2);
  box->SetEnabled(true);
  // Frames 4 and 5. The zone is back but lies from 9 to 11, so bounds kept from before it was
  // switched off would show as a false enter here.
  Frames(2);
  zone->transform().localPosition = Vector3(0.5f, 0, 0);
  // Switched off before a frame sees the new place, so frame 6 reports nothing and the enter waits
  // for frame 7.
  zone->SetActive(false);
  Frames(1);
  zone->SetActive(true);
  Frames(1);
  EXPECT_EQ(log, (std::vector<std::string>{"1 ball enter Zone", "2 ball leave Zone", "7 ball enter Zone"}));
}

// The body a volume belongs to follows re-parenting and a body added or destroyed later.
TEST_F(PhysicsTest, AVolumeJoinsAndLeavesABodyAsTheTreeChanges) {
  Physics::gravity = Vector3(0);
  GameObject* ball = MakeBall(Vector3(0), Vector3(0));
  ball->AddComponent<Listener>(&log, "ball");
  GameObject* zone = MakeBox("Zone", Vector3(0), Vector3(2));
  Frames(1);
  // True keeps the world position, so the shapes overlap throughout and events can come just from
  // a change of body.
  zone->transform().SetParent(&ball->transform(), true);  // now a part of the ball's body
  Frames(1);
  zone->transform().SetParent(nullptr, true);
  Frames(1);
  auto* own = zone->AddComponent<Rigidbody>();  // its own body, resting
  own->useGravity = false;
  Frames(1);
  // Back under the ball, but with a body of its own the zone stays a separate side. The contact
  // from frame 3 lasts, so nothing is logged.
  zone->transform().SetParent(&ball->transform(), true);
  Frames(1);
  engine::Destroy(ball->GetComponent<Rigidbody>());  // the zone keeps its own body
  Frames(1);
  engine::Destroy(own);  // no body left: the ball's sphere and the zone are one object's tree
  Frames(2);
  // Under the ball the zone is a part of its body (the ball hears that as the body of both);
  // with a body of its own, or with none left, it meets the ball's sphere again.
  EXPECT_EQ(log, (std::vector<std::string>{"1 ball enter Zone", "2 ball leave Zone", "2 ball leave Ball",
                                           "3 ball enter Zone"}));
  EXPECT_EQ(Physics::contactCount(), 1u);

  // A body that wakes with its object (no change to the tree) is found at once.
  auto* carrier = new GameObject("Carrier");
  auto* part = new GameObject("Part", &carrier->transform());
  auto* sphere = part->AddComponent<SphereCollider>();
  carrier->SetActive(false);
  auto* later = carrier->AddComponent<Rigidbody>();
  EXPECT_EQ(sphere->attachedRigidbody(), nullptr) << "asleep: not registered yet";
  carrier->SetActive(true);
  EXPECT_EQ(sphere->attachedRigidbody(), later);
}

// A listener destroys another volume the ball is entering in the same step, then one at once.
TEST_F(PhysicsTest, AVolumeDestroyedByAContactListenerLeavesOnceAndIsForgotten) {
  Physics::gravity = Vector3(0);
  struct Destroyer : engine::Component {
    GameObject* victim = nullptr;
    bool now = false;
    void OnTriggerEnter(Collider& other) override {
      // It acts once, on the enter of A, and then forgets the victim, so a later enter does not
      // use a pointer to a destroyed object.
      if (!victim || other.gameObject()->name != "A") return;
      if (now) engine::DestroyImmediate(victim);
      else engine::Destroy(victim);
      victim = nullptr;
    }
  };
  for (bool now : {false, true}) {
    engine::Context::Reset();
    engine::Time::SetFixedFrameRate(60);
    log.clear();
    GameObject* ball = MakeBall(Vector3(0), Vector3(0));
    auto* d = ball->AddComponent<Destroyer>();
    ball->AddComponent<Listener>(&log, "ball");
    GameObject* a = MakeBox("A", Vector3(0), Vector3(2));
    GameObject* b = MakeBox("B", Vector3(0), Vector3(2));
    // Both boxes start out of reach and are moved in together, so both enters fall in one step and
    // B is still waiting its turn when A's is told.
    a->transform().localPosition.x = 10;
    b->transform().localPosition.x = 10;
    Frames(1);
    d->victim = b;
    d->now = now;
    a->transform().localPosition.x = 0;
    b->transform().localPosition.x = 0;
    Frames(3);
    // Destroyed at once, B is gone before its enter is told, and so it has no leave either.
    // Destroyed at the frame's end, it enters first and then leaves in the same frame.
    const std::vector<std::string> want =
        now ? std::vector<std::string>{"2 ball enter A"}
            : std::vector<std::string>{"2 ball enter A", "2 ball enter B", "2 ball leave B"};
    EXPECT_EQ(log, want) << (now ? "destroyed at once" : "destroyed at the frame's end");
    EXPECT_EQ(Physics::contactCount(), 1u);
    // The ball moves on: the surviving pair still ends normally.
    ball->transform().localPosition.x = 10;
    // One frame, three more and this one make frame 5.
    Frames(1);
    EXPECT_EQ(log.back(), "5 ball leave A");
  }
}

/*
 * Drives scene loading and template building through World and Resources, stepping frames by hand.
 * A load is only a request: the tests run at least one frame before they look at the active scene
 * or its objects. Scene builders create their objects with plain new, and the checks find them
 * again by name.
 */
#include "Fixture.h"

using engine::GameObject;
using engine::World;
using Log = std::vector<std::string>;

TEST_F(WorldTest, LoadingASceneReplacesAllButSurvivors) {

  World::RegisterScene("A", [&] { (new GameObject("a-obj"))->AddComponent<Recorder>(&log, "a"); });
  World::RegisterScene("B", [&] { (new GameObject("b-obj"))->AddComponent<Recorder>(&log, "b"); });
  auto* keeper = new GameObject("keeper");
  // Marks the object as a survivor; it has to be alive after both scene changes.
  keeper->DontDestroyOnLoad();
  std::vector<std::string> loaded;
  // The handler records which scene objects exist at the moment of the call. After the second load
  // the entry must be "loaded:b"; "loaded:ab" would mean that the old scene was still there.
  World::sceneLoaded.Add([&](const std::string& s) {
    loaded.push_back(s);
    // The new scene is built and the old one gone when the notification comes.
    log.push_back(std::string("loaded:") + (engine::FindObject("a-obj") ? "a" : "") +
                  (engine::FindObject("b-obj") ? "b" : ""));
  });
  World::LoadScene("A");
  Frames(1);
  EXPECT_EQ(World::activeScene(), "A");
  World::LoadScene("B");
  Frames(1);
  EXPECT_EQ(World::activeScene(), "B");
  EXPECT_EQ(loaded, (Log{"A", "B"}));
  EXPECT_EQ(log.back(), "loaded:b");
  EXPECT_TRUE(std::find(log.begin(), log.end(), "a:OnDestroy") != log.end());
  EXPECT_TRUE(engine::IsAlive(keeper));
  EXPECT_EQ(engine::FindObject("a-obj"), nullptr);
}

TEST_F(WorldTest, BackgroundLoadHoldsUntilActivationIsAllowed) {
  World::RegisterScene("Old", [] { new GameObject("old"); });
  World::RegisterScene("New", [] { new GameObject("new"); });
  World::LoadScene("Old");
  Frames(1);
  auto op = World::LoadSceneAsync("New");
  ASSERT_TRUE(op);
  op->allowSceneActivation = false;
  // Several frames show that the load really waits: progress stops at 0.9 and isDone stays false
  // for as long as activation is held back.
  Frames(5);
  EXPECT_FALSE(op->isDone);
  EXPECT_FLOAT_EQ(op->progress, 0.9f);
  EXPECT_NE(engine::FindObject("old"), nullptr) << "the old scene keeps running";
  EXPECT_EQ(engine::FindObject("new"), nullptr) << "nothing of the new scene is built";
  op->allowSceneActivation = true;
  // A single frame is enough to remove the old scene, build the new one and mark the operation
  // done.
  Frames(1);
  EXPECT_TRUE(op->isDone);
  EXPECT_EQ(engine::FindObject("old"), nullptr);
  EXPECT_NE(engine::FindObject("new"), nullptr);
}

TEST_F(WorldTest, UnknownSceneIsRefused) {
  EXPECT_EQ(World::LoadSceneAsync("Nowhere"), nullptr);
  // The 3 is the scene's index, which lets the next line load it by number and not by name.
  World::RegisterScene("Indexed", [] {}, 3);
  auto op = World::LoadSceneAsync(3);
  ASSERT_TRUE(op);
  Frames(1);
  EXPECT_EQ(World::activeScene(), "Indexed");
}

TEST_F(WorldTest, TemplatesBuildFreshCopiesUnderTheParent) {
  engine::Resources::RegisterTemplate("Prefabs/Thing", [] {
    auto* g = new GameObject("Thing");
    new GameObject("Child", &g->transform());
    return g;
  });
  auto* parent = new GameObject("root");
  auto* a = engine::Resources::Instantiate("Prefabs/Thing", &parent->transform());
  auto* b = engine::Resources::Instantiate("Prefabs/Thing", &parent->transform());
  ASSERT_NE(a, nullptr);
  EXPECT_NE(a, b);
  // Counts direct children only: the two copies make 2, and the "Child" inside each is not added.
  EXPECT_EQ(parent->transform().childCount(), 2);
  EXPECT_NE(a->transform().Find("Child"), nullptr);
  EXPECT_EQ(engine::Resources::Instantiate("Prefabs/Missing"), nullptr);
  // Templates are registered for the whole process, so they are removed here to keep them out of
  // other tests.
  engine::Resources::Clear();
}

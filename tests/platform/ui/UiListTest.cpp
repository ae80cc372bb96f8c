// The event system's flat lists of canvas objects follow every change of the tree:
// each case lays a canvas out once (so its list is made), changes the tree, and checks the
// next layout against the tree as it now stands.
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/Graphic.h"
#include "tests/platform/ui/UiFixture.h"

using engine::GameObject;
using engine::UINode;

namespace {

// Reduces a layout to object names in list order, so that a case can state the whole order as
// plain strings.
std::vector<std::string> Names(const std::vector<UINode>& nodes) {
  std::vector<std::string> out;
  for (const UINode& n : nodes) out.push_back(n.object->name);
  return out;
}

// Lists what the nodes draw as "name:kind". A node with no drawables adds nothing, which is why
// the canvas appears among the names but not here, and a node with several adds one entry for
// each.
std::vector<std::string> Drawn(const std::vector<UINode>& nodes) {
  std::vector<std::string> out;
  for (const UINode& n : nodes)
    for (int i = 0; i < n.drawCount; ++i)
      out.push_back(n.object->name + (n.draws[i].kind == engine::UIDrawable::Kind::Text ? ":text" : ":image"));
  return out;
}

// One change of the tree and the layout expected after it. The lambda gets the objects as raw
// pointers and may destroy them, so the test doesn't touch them once it has run.
struct TreeCase {
  const char* name;
  // Changes the tree built by the fixture: a, b under the canvas; c under a.
  std::function<void(GameObject* canvas, GameObject* a, GameObject* b, GameObject* c)> change;
  std::vector<std::string> nodes;  // expected draw order after the change
  // Expected drawables in the same order, each as "name:image" or "name:text".
  std::vector<std::string> drawn;
};

class UiTreeCases : public UiTest, public ::testing::WithParamInterface<TreeCase> {};

TEST_P(UiTreeCases, TheNextLayoutSeesTheChangedTree) {
  const TreeCase& tc = GetParam();
  auto* a = new GameObject("a", &canvasObj->transform());
  auto* b = new GameObject("b", &canvasObj->transform());
  auto* c = new GameObject("c", &a->transform());
  a->AddComponent<engine::Image>();
  c->AddComponent<engine::Text>();
  // This call has two jobs: it makes the list that the change must then invalidate, and it fixes
  // the starting order. That order is depth first, so c comes before b because it sits under a.
  ASSERT_EQ(Names(engine::EventSystem::Layout(canvas)), (std::vector<std::string>{"Canvas", "a", "c", "b"}));
  tc.change(canvasObj, a, b, c);
  // No frame is stepped between the change and this call, so the list has to notice the change by
  // itself.
  const auto& nodes = engine::EventSystem::Layout(canvas);
  EXPECT_EQ(Names(nodes), tc.nodes) << tc.name;
  EXPECT_EQ(Drawn(nodes), tc.drawn) << tc.name;
}

INSTANTIATE_TEST_SUITE_P(
    Changes, UiTreeCases,
    ::testing::Values(
        TreeCase{"nothing", [](GameObject*, GameObject*, GameObject*, GameObject*) {},
                 {"Canvas", "a", "c", "b"}, {"a:image", "c:text"}},
        TreeCase{"a new child", [](GameObject*, GameObject*, GameObject* b, GameObject*) { new GameObject("d", &b->transform()); },
                 {"Canvas", "a", "c", "b", "d"}, {"a:image", "c:text"}},
        TreeCase{"re-parented", [](GameObject*, GameObject*, GameObject* b, GameObject* c) { c->transform().SetParent(&b->transform()); },
                 {"Canvas", "a", "b", "c"}, {"a:image", "c:text"}},
        TreeCase{"moved first", [](GameObject*, GameObject*, GameObject* b, GameObject*) { b->transform().SetSiblingIndex(0); },
                 {"Canvas", "b", "a", "c"}, {"a:image", "c:text"}},
        TreeCase{"switched off (subtree skipped)", [](GameObject*, GameObject* a, GameObject*, GameObject*) { a->SetActive(false); },
                 {"Canvas", "b"}, {}},
        TreeCase{"a component added", [](GameObject*, GameObject*, GameObject* b, GameObject*) { b->AddComponent<engine::Image>(); },
                 {"Canvas", "a", "c", "b"}, {"a:image", "c:text", "b:image"}},
        TreeCase{"a component destroyed", [](GameObject*, GameObject* a, GameObject*, GameObject*) {
                   // A destroyed component is gone from the very next layout, without a frame in
                   // between; its object stays in the list as a node that draws nothing.
                   engine::Destroy(a->GetComponent<engine::Image>());
                 },
                 {"Canvas", "a", "c", "b"}, {"c:text"}},
        TreeCase{"an object destroyed at the end of the frame", [](GameObject*, GameObject* a, GameObject*, GameObject*) {
                   engine::Destroy(a);
                   // Destroying an object takes effect when the frame ends, so this case steps one
                   // itself. Its child c disappears along with it.
                   engine::World::Frame(1.0 / 60);
                 },
                 {"Canvas", "b"}, {}}),
    [](const auto& info) {
      std::string n = info.param.name;
      // Test names may hold only letters, digits and underscores, so "a new child" becomes
      // "a_new_child". The cast matters because isalnum is undefined for negative char values.
      for (char& ch : n) if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

TEST_F(UiTest, CanvasesFollowTheTreeAndTheirSwitches) {
  auto* inner = new GameObject("inner", &canvasObj->transform());
  auto* nested = inner->AddComponent<engine::Canvas>();
  auto* other = (new GameObject("other"))->AddComponent<engine::Canvas>();
  // Canvases come back sorted by this value, lowest first, so this one precedes the fixture's
  // canvas although it was made later.
  other->sortingOrder = -1;
  EXPECT_EQ(engine::EventSystem::Canvases(), (std::vector<engine::Canvas*>{other, canvas}))
      << "a nested canvas draws with its root";
  // Only the component is switched off here. The object stays active, so the nested canvas below
  // it is still alive and moves up to be a root; switching the parent on again takes it back out
  // of the list.
  canvas->SetEnabled(false);
  EXPECT_EQ(engine::EventSystem::Canvases(), (std::vector<engine::Canvas*>{other, nested}))
      << "under a switched-off canvas the nested one is a root";
  canvas->SetEnabled(true);
  // Deactivating the object drops its canvas just as switching off the component would.
  other->gameObject()->SetActive(false);
  EXPECT_EQ(engine::EventSystem::Canvases(), (std::vector<engine::Canvas*>{canvas}));
  // Made after the list has been read several times, so it shows that new canvases are picked up
  // too.
  auto* late = (new GameObject("late"))->AddComponent<engine::Canvas>();
  late->sortingOrder = 5;
  EXPECT_EQ(engine::EventSystem::Canvases(), (std::vector<engine::Canvas*>{canvas, late}));
}

TEST_F(UiTest, ARaycastFindsAGraphicAddedAfterTheFirstLayout) {
  auto* rt = Rect("button", nullptr, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {100, 100}, {0, 0});
  const engine::Vector2 centre(360, 640);
  // The middle of the 720 x 1280 screen lies inside the rect, yet a rect without a graphic can't
  // be hit. The call also builds the list before the image exists, which is the state the second
  // raycast has to get past.
  EXPECT_EQ(engine::EventSystem::Raycast(centre), nullptr);
  rt->gameObject()->AddComponent<engine::Image>();
  EXPECT_EQ(engine::EventSystem::Raycast(centre), rt->gameObject());
}

}  // namespace

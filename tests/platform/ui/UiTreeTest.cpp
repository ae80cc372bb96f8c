// The UI tree as a test driver reads it: which elements show, where (canvas units from the
// top left), with what text, and whether a tap at their centre clicks a button.
#include <algorithm>
#include <optional>

#include "platform/Engine.h"
#include "platform/ui/Button.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/UiTree.h"
#include "tests/platform/ui/UiFixture.h"

using engine::UIElement;
using engine::UiTree;
using engine::Vector2;

// Builds a small canvas with a card, two buttons and a title, then checks what UiTree reports
// about it. Each test changes the scene if it needs to, runs Frame(), and then reads the tree
// through Collect, FindTapTarget, ButtonAt or Dump. The expected rectangles are in canvas units
// with y running down, while the RectTransform positions that produce them have y running up. The
// fixture keeps pointers to the card and the buttons so that a test can alter them before the next
// frame.
class UiTreeTest : public UiTest {
 protected:
  // The base SetUp has to run first, because Rect() with a null parent hangs the new object under
  // the canvas created there.
  void SetUp() override {
    UiTest::SetUp();
    // The scene builds nothing; it has to be registered so that the dump test can load it by name.
    engine::World::RegisterScene("Menu", [] {});
    card = Rect("Card", nullptr, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {400, 300}, {0, 0});
    card->gameObject()->AddComponent<engine::Image>();
    // The blanks around the label are deliberate: the tests expect the reported text to be trimmed
    // to "Play".
    play = AddButton("Play", &card->transform(), {0, 60}, "  Play  ");
    off = AddButton("Off", &card->transform(), {0, -80}, "Off");
    off->interactable = false;
    auto* title = Rect("Title", nullptr, {0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {600, 100}, {0, -20});
    // The colour tags and the trailing blank must both be gone when the tree reports this text as
    // "Hello".
    title->gameObject()->AddComponent<engine::Text>()->text = "<color=#FF0000>Hello</color> ";
  }
  // A button with an image and a text child that fills it.
  engine::Button* AddButton(const std::string& name, engine::Transform* parent, Vector2 pos, const std::string& label) {
    auto* rt = Rect(name, parent, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {200, 100}, pos);
    rt->gameObject()->AddComponent<engine::Image>();
    auto* b = rt->gameObject()->AddComponent<engine::Button>();
    // Anchors from (0, 0) to (1, 1) with a zero sizeDelta make the label exactly as large as its
    // button, so both report the same rectangle.
    auto* t = Rect("Label", &rt->transform(), {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    t->gameObject()->AddComponent<engine::Text>()->text = label;
    return b;
  }
  // Returns a copy of the first element with this path, so the result stays valid even when the
  // list passed in is a temporary.
  static std::optional<UIElement> Find(const std::vector<UIElement>& all, const std::string& path) {
    for (const UIElement& e : all)
      if (e.path == path) return e;
    return std::nullopt;
  }
  engine::RectTransform* card = nullptr;
  engine::Button* play = nullptr;
  engine::Button* off = nullptr;
};

TEST_F(UiTreeTest, ElementsCarryPathTextTopLeftRectAndInteractable) {
  Frame();
  auto all = UiTree::Collect(true);
  struct Want {
    const char* path;
    const char* text;
    float x, y, w, h;
    bool interactable;
  };
  // The rectangles follow from the 720 x 1280 canvas. The card is centred, so its left edge is 360
  // - 200 = 160 and its top 640 - 150 = 490. Play sits 60 above the card's centre, so its own
  // centre is at y 580 and its top at 530. Off sits 80 below, with its centre at 720 and its top
  // at 670.
  const Want wants[] = {
      {"Canvas/Card", "", 160, 490, 400, 300, false},
      {"Canvas/Card/Play", "", 260, 530, 200, 100, true},
      {"Canvas/Card/Play/Label", "Play", 260, 530, 200, 100, true},  // trimmed
      {"Canvas/Card/Off/Label", "Off", 260, 670, 200, 100, false},   // a disabled button
      {"Canvas/Title", "Hello", 60, 20, 600, 100, false},            // tags stripped
  };
  for (const Want& w : wants) {
    SCOPED_TRACE(w.path);
    auto e = Find(all, w.path);
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->text, w.text);
    EXPECT_FLOAT_EQ(e->x, w.x);
    EXPECT_FLOAT_EQ(e->y, w.y);
    EXPECT_FLOAT_EQ(e->width, w.w);
    EXPECT_FLOAT_EQ(e->height, w.h);
    EXPECT_EQ(e->interactable, w.interactable);
  }
  // Draw order: parents before children, later siblings after.
  auto at = [&](const char* p) {
    // Gives the index of a path in the collected list; a path that is not found gives the size of
    // the list.
    return std::find_if(all.begin(), all.end(), [&](const UIElement& e) { return e.path == p; }) - all.begin();
  };
  EXPECT_LT(at("Canvas/Card"), at("Canvas/Card/Play"));
  EXPECT_LT(at("Canvas/Card/Play/Label"), at("Canvas/Card/Off"));
}

// Each object here is left out for a different reason, and all of them carry a graphic, so a
// missing one is not simply an object without content.
TEST_F(UiTreeTest, HiddenFadedMaskedAndEmptyElementsAreLeftOut) {
  auto* gone = Rect("Inactive", nullptr, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {100, 100}, {0, 300});
  gone->gameObject()->AddComponent<engine::Text>()->text = "Inactive";
  gone->gameObject()->SetActive(false);
  auto* faded = Rect("Faded", nullptr, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {100, 100}, {0, 300});
  faded->gameObject()->AddComponent<engine::CanvasGroup>()->alpha = 0;
  faded->gameObject()->AddComponent<engine::Text>()->text = "Faded";
  // The image's own alpha is zero here, whereas Faded is hidden through its CanvasGroup.
  auto* clear = Rect("Clear", nullptr, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {100, 100}, {0, 300});
  clear->gameObject()->AddComponent<engine::Image>()->color.a = 0;
  auto* blank = Rect("Blank", nullptr, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {100, 100}, {0, 300});
  // With the tags stripped and the blanks trimmed nothing is left of this text.
  blank->gameObject()->AddComponent<engine::Text>()->text = "  <b></b> ";
  // The centre lies at x 360 + 900 = 1260, so the left edge at 1210 is already beyond the canvas
  // width of 720.
  auto* off = Rect("OffCanvas", nullptr, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {100, 100}, {900, 0});
  off->gameObject()->AddComponent<engine::Text>()->text = "OffCanvas";
  auto* view = Rect("View", nullptr, {0.5f, 0}, {0.5f, 0}, {0.5f, 0}, {300, 100}, {0, 0});
  view->gameObject()->AddComponent<engine::RectMask>();
  // The mask covers the lowest 100 units of the canvas. The row's centre is 200 above the mask's
  // centre at 50, so it spans 225 to 275 from the bottom and lies wholly outside the mask, though
  // still on the canvas.
  auto* row = Rect("Row", &view->transform(), {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {100, 50}, {0, 200});
  row->gameObject()->AddComponent<engine::Text>()->text = "Scrolled away";
  Frame();
  auto all = UiTree::Collect();
  for (const char* p : {"Canvas/Inactive", "Canvas/Faded", "Canvas/Clear", "Canvas/Blank", "Canvas/OffCanvas",
                        "Canvas/View/Row"})
    EXPECT_FALSE(Find(all, p).has_value()) << p;
  // A visible label must still be found, otherwise an empty list would satisfy the checks above.
  EXPECT_TRUE(Find(all, "Canvas/Card/Play/Label").has_value());
  EXPECT_FALSE(UiTree::IsTextVisible("Faded"));
  // A leading blank in the text asked for does not prevent the match.
  EXPECT_TRUE(UiTree::IsTextVisible(" Play"));
}

TEST_F(UiTreeTest, TapTargetIsTheButtonAroundTheTextUnlessItCannotTakeTheTap) {
  Frame();
  auto target = UiTree::FindTapTarget("Play");
  ASSERT_TRUE(target.has_value());
  // The target is the centre of Play: 260 + 200 / 2 = 360 and 530 + 100 / 2 = 580.
  EXPECT_FLOAT_EQ(target->x, 360);
  EXPECT_FLOAT_EQ(target->y, 580);
  EXPECT_FALSE(UiTree::FindTapTarget("Off").has_value());    // disabled
  EXPECT_FALSE(UiTree::FindTapTarget("Hello").has_value());  // no button under it
  // The start of a label is not enough to find a tap target.
  EXPECT_FALSE(UiTree::FindTapTarget("Pla").has_value());

  // A group that is not interactable, then a full-screen cover, take it away.
  auto* group = card->gameObject()->AddComponent<engine::CanvasGroup>();
  // The group sits on the card, so the button loses the tap through its parent while its own
  // interactable flag stays set.
  group->interactable = false;
  Frame();
  EXPECT_FALSE(UiTree::FindTapTarget("Play").has_value());
  // Restored first, so that the cover alone accounts for the next refusal.
  group->interactable = true;
  // Created last under the canvas, the cover is drawn over the card; its stretched anchors make it
  // fill the screen. Being half transparent does not let taps through.
  auto* cover = Rect("Cover", nullptr, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  cover->gameObject()->AddComponent<engine::Image>()->color.a = 0.5f;
  Frame();
  EXPECT_FALSE(UiTree::FindTapTarget("Play").has_value());
  // A cover that is itself a button (an advert closed by a tap) takes every tap, but the
  // texts under it are not its own: neither tap targets nor interactable. Its text is.
  cover->gameObject()->AddComponent<engine::Button>();
  auto* hint = Rect("Hint", &cover->transform(), {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {300, 80}, {0, -300});
  hint->gameObject()->AddComponent<engine::Text>()->text = "Tap to close";
  Frame();
  // The point (10, 10) lies outside the card, which starts at (160, 490), so only the cover can
  // answer there.
  EXPECT_EQ(UiTree::ButtonAt({10, 10}), cover->gameObject()->GetComponent<engine::Button>());
  EXPECT_TRUE(UiTree::FindTapTarget("Tap to close").has_value());
  for (const char* under : {"Hello", "Play"}) EXPECT_FALSE(UiTree::FindTapTarget(under).has_value()) << under;
  const auto all = UiTree::Collect(true);
  EXPECT_FALSE(Find(all, "Canvas/Card/Play/Label")->interactable);
  EXPECT_FALSE(Find(all, "Canvas/Card/Play")->interactable);
  EXPECT_TRUE(Find(all, "Canvas/Cover/Hint")->interactable);
  EXPECT_TRUE(Find(all, "Canvas/Cover")->interactable);
}

// The canvas keeps its 720 x 1280 units on a 360 x 640 screen, so one unit is half a pixel and the
// reported rectangle is the same as on the larger screen.
TEST_F(UiTreeTest, ASmallerScreenGivesTheSameCanvasNumbersAndHalfThePixels) {
  engine::Screen::SetSize(360, 640);
  Frame();
  auto e = Find(UiTree::Collect(), "Canvas/Card/Play");
  ASSERT_TRUE(e.has_value());
  EXPECT_FLOAT_EQ(e->x, 260);
  EXPECT_FLOAT_EQ(e->y, 530);
  EXPECT_FLOAT_EQ(e->width, 200);
  // Screen y counts from the bottom: 590 units from the top are 295 pixels, which gives 640 - 295
  // = 345. FromScreen must undo both the scale and the flip.
  Vector2 px = UiTree::ToScreen({360, 590});
  EXPECT_FLOAT_EQ(px.x, 180);
  EXPECT_FLOAT_EQ(px.y, 640 - 295);
  Vector2 back = UiTree::FromScreen(px);
  EXPECT_FLOAT_EQ(back.x, 360);
  EXPECT_FLOAT_EQ(back.y, 590);
}

TEST_F(UiTreeTest, DumpNamesTheSceneAndListsEveryElement) {
  // Without this the canvas would go away with the old scene, and the dump would have no elements
  // to list.
  canvasObj->DontDestroyOnLoad();
  engine::World::LoadScene("Menu");
  Frame();
  engine::Json tree = UiTree::Dump();
  EXPECT_EQ(tree.value("scene", ""), "Menu");
  ASSERT_TRUE(tree["elements"].is_array());
  ASSERT_EQ(tree["elements"].size(), UiTree::Collect().size());
  // Elements come in draw order, so the card is at 0, Play at 1 and its label at 2.
  const engine::Json& label = tree["elements"][2];
  EXPECT_EQ(label["path"], "Canvas/Card/Play/Label");
  EXPECT_EQ(label["text"], "Play");
  EXPECT_EQ(label["rect"], engine::Json::parse("[260, 530, 200, 100]"));
  EXPECT_EQ(label["interactable"], true);
}

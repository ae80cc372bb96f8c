/*
 * Checks how anchors, pivot, size, offset, scale and rotation turn into rectangles on the canvas,
 * and how the canvas follows the screen's size. The tests build rects with the fixture's helper,
 * run EventSystem::LayoutAll and then read CanvasRect; after a move or a new screen size the
 * layout has to run again before the result is read. The expected numbers assume a canvas of
 * 720x1280 unless a test sets another size, with the origin at the bottom left and y upwards.
 */
#include "tests/platform/ui/UiFixture.h"

using engine::Vector2;

// On an axis where both anchors are equal, size is the length itself; where they differ, it is
// added to the span between them. pos moves the pivot away from the anchor, and x and y are the
// bottom left corner expected.
struct LayoutCase {
  const char* name;
  Vector2 aMin, aMax, pivot, size, pos;
  float scale;
  float x, y, w, h;  // expected canvas rectangle
};

class LayoutCases : public UiTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(LayoutCases, ResolvesToTheCanvasRectangle) {
  const LayoutCase& c = GetParam();
  auto* rt = Rect("r", nullptr, c.aMin, c.aMax, c.pivot, c.size, c.pos);
  rt->transform().localScale = engine::Vector3(c.scale, c.scale, 1);
  engine::EventSystem::LayoutAll();
  engine::Rect r = rt->CanvasRect();
  EXPECT_NEAR(r.x, c.x, 1e-3) << c.name;
  EXPECT_NEAR(r.y, c.y, 1e-3) << c.name;
  EXPECT_NEAR(r.width, c.w, 1e-3) << c.name;
  EXPECT_NEAR(r.height, c.h, 1e-3) << c.name;
}

// The top bar hangs from (360, 1280): its pivot is its top edge, 40 down at 1240, so it starts at
// 1150 and at x 360 - 300 = 60. The stretched one is 720 - 40 = 680 wide. Scaling keeps the pivot
// in place: 100 doubled about (360, 640) starts at (260, 540).
INSTANTIATE_TEST_SUITE_P(
    Anchors, LayoutCases,
    ::testing::Values(
        LayoutCase{"centre", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {100, 50}, {0, 0}, 1, 310, 615, 100, 50},
        LayoutCase{"top bar", {0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {600, 90}, {0, -40}, 1, 60, 1150, 600, 90},
        LayoutCase{"bottom left", {0, 0}, {0, 0}, {0, 0}, {10, 10}, {5, 6}, 1, 5, 6, 10, 10},
        LayoutCase{"top right pivot", {1, 1}, {1, 1}, {1, 1}, {80, 40}, {-20, -10}, 1, 620, 1230, 80, 40},
        LayoutCase{"stretch width", {0, 0.5f}, {1, 0.5f}, {0.5f, 0.5f}, {-40, 100}, {0, 0}, 1, 20, 590, 680, 100},
        LayoutCase{"scaled about pivot", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {100, 100}, {0, 0}, 2, 260, 540, 200,
                   200},
        LayoutCase{"scaled about a corner pivot", {0, 0}, {0, 0}, {0, 0}, {100, 100}, {0, 0}, 0.5f, 0, 0, 50, 50}));

TEST_F(UiTest, StretchInsetsMeasureFromEachEdge) {
  auto* rt = Rect("s", nullptr, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {1, 1}, {0, 0});
  // The insets are left, bottom, right and top, and they replace the anchors and size given above:
  // 720 - 10 - 30 = 680 wide and 1280 - 20 - 40 = 1220 high.
  rt->Stretch(10, 20, 30, 40);
  engine::EventSystem::LayoutAll();
  engine::Rect r = rt->CanvasRect();
  EXPECT_FLOAT_EQ(r.x, 10);
  EXPECT_FLOAT_EQ(r.y, 20);
  EXPECT_FLOAT_EQ(r.width, 680);
  EXPECT_FLOAT_EQ(r.height, 1220);
}

TEST_F(UiTest, ChildrenLayOutInsideTheirParentAndFollowItsMoves) {
  auto* parent = Rect("p", nullptr, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {200, 200}, {0, 0});
  auto* child = Rect("c", &parent->transform(), {0, 0}, {1, 0.5f}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  // A plain object (no RectTransform) in between fills its parent.
  auto* plain = new engine::GameObject("plain", &parent->transform());
  auto* grandchild = Rect("g", &plain->transform(), {1, 1}, {1, 1}, {1, 1}, {20, 20}, {0, 0});
  engine::EventSystem::LayoutAll();
  // The parent covers 260 to 460 across and 540 to 740 up. The child takes its full width and
  // lower half; the grandchild sits in the top right corner, at 460 - 20 = 440 and 740 - 20 = 720.
  engine::Rect r = child->CanvasRect();
  EXPECT_FLOAT_EQ(r.x, 260);
  EXPECT_FLOAT_EQ(r.y, 540);
  EXPECT_FLOAT_EQ(r.width, 200);
  EXPECT_FLOAT_EQ(r.height, 100);
  EXPECT_FLOAT_EQ(grandchild->CanvasRect().x, 440);
  EXPECT_FLOAT_EQ(grandchild->CanvasRect().y, 720);

  parent->SetAnchoredPosition({0, 820});  // where a popup window slides from
  engine::EventSystem::LayoutAll();
  EXPECT_FLOAT_EQ(child->CanvasRect().y, 540 + 820);
}

TEST_F(UiTest, CanvasIsTheReferenceWidthScaledByTheScreenWidth) {
  struct Case {
    int w, h;
    float canvasH, scale;
  } cases[] = {{720, 1280, 1280, 1}, {1080, 1920, 1280, 1.5f}, {720, 1600, 1600, 1}, {360, 480, 960, 0.5f}};
  // The scale is the screen's width over 720, and the canvas height is the screen's height divided
  // by it: 360x480 gives 0.5 and 960.
  for (const Case& c : cases) {
    engine::Screen::SetSize(c.w, c.h);
    EXPECT_FLOAT_EQ(engine::Canvas::Size().x, 720) << c.w << "x" << c.h;
    EXPECT_FLOAT_EQ(engine::Canvas::Size().y, c.canvasH) << c.w << "x" << c.h;
    EXPECT_FLOAT_EQ(engine::Canvas::ScaleFactor(c.w), c.scale);
    Vector2 back = engine::Canvas::ScreenToCanvas(engine::Canvas::CanvasToScreen({100, 200}));
    EXPECT_NEAR(back.x, 100, 1e-4);
    EXPECT_NEAR(back.y, 200, 1e-4);
  }
  // A top-anchored bar stays at the top of a taller screen.
  engine::Screen::SetSize(720, 1600);
  auto* bar = Rect("bar", nullptr, {0, 1}, {1, 1}, {0.5f, 1}, {0, 100}, {0, 0});
  engine::EventSystem::LayoutAll();
  EXPECT_FLOAT_EQ(bar->CanvasRect().y + bar->CanvasRect().height, 1600);
}

// CanvasRect gives the upright box around the turned rect, so a quarter turn swaps width and
// height.
TEST_F(UiTest, ARotatedRectReportsItsBoundsAndMapsPointsBack) {
  auto* rt = Rect("r", nullptr, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {200, 100}, {0, 0});
  rt->transform().SetLocalEulerAngles({0, 0, 90});
  engine::EventSystem::LayoutAll();
  engine::Rect r = rt->CanvasRect();
  EXPECT_NEAR(r.width, 100, 1e-3);
  EXPECT_NEAR(r.height, 200, 1e-3);
  // A point 90 above the centre lies along the rect's long side after the turn, so it comes back
  // as 90 on local x. Only the distance is checked, not the direction.
  Vector2 local = rt->CanvasToLocal({360, 640 + 90});
  EXPECT_NEAR(std::abs(local.x), 90, 1e-3);
  EXPECT_NEAR(local.y, 0, 1e-3);
}

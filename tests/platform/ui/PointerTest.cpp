/*
 * Plays pointer presses, moves and releases into small scenes and checks which button counts a
 * click and where a scrolled list ends up. Each injected event is followed by one frame, so its
 * effect can be read on the next line. Points are canvas units on a 720 by 1280 canvas with y
 * growing upwards, so {360, 640} is its centre. The scroll tests use the same helpers on a row
 * button inside a masked list.
 */
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/ScrollRect.h"
#include "tests/platform/ui/UiFixture.h"

using engine::Input;
using engine::Vector2;

class PointerTest : public UiTest {
 protected:
  // Everything is anchored to the parent's centre, so a 200 by 100 button at {0, 0} on the canvas
  // covers x 260 to 460 and y 590 to 690. The click handler keeps the bare pointer, so the counter
  // must outlive every click the button can still receive.
  engine::Button* MakeButton(const std::string& name, engine::Transform* parent, Vector2 size, Vector2 pos, int* clicks) {
    auto* rt = Rect(name, parent, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, size, pos);
    rt->gameObject()->AddComponent<engine::Image>();
    auto* b = rt->gameObject()->AddComponent<engine::Button>();
    b->onClick += [clicks] { ++*clicks; };
    return b;
  }
  void Down(Vector2 c) { Input::InjectPointerDown(Px(c)); Frame(); }
  void Move(Vector2 c) { Input::InjectPointerMove(Px(c)); Frame(); }
  void Up(Vector2 c) { Input::InjectPointerUp(Px(c)); Frame(); }
};

TEST_F(PointerTest, ATapOnAButtonClicksItOnce) {
  int clicks = 0;
  MakeButton("Play", nullptr, {200, 100}, {0, 0}, &clicks);
  Frame();
  Down({360, 640});
  EXPECT_EQ(clicks, 0);
  Up({362, 641});
  EXPECT_EQ(clicks, 1);
  Down({100, 100});  // outside
  Up({100, 100});
  EXPECT_EQ(clicks, 1);
}

TEST_F(PointerTest, ReleasingOutsideOrOnADisabledButtonDoesNotClick) {
  int clicks = 0;
  auto* b = MakeButton("Play", nullptr, {200, 100}, {0, 0}, &clicks);
  Frame();
  Down({360, 640});
  EXPECT_TRUE(b->pressed());
  Up({360, 900});
  EXPECT_EQ(clicks, 0);
  EXPECT_FALSE(b->pressed());
  b->interactable = false;
  Down({360, 640});
  Up({360, 640});
  EXPECT_EQ(clicks, 0);
}

TEST_F(PointerTest, TheTopmostTargetTakesThePointerUnlessItsGroupLetsItThrough) {
  int below = 0, above = 0;
  MakeButton("Below", nullptr, {300, 300}, {0, 0}, &below);
  auto* top = MakeButton("Above", nullptr, {300, 300}, {0, 0}, &above);  // later sibling: on top
  Frame();
  Down({360, 640});
  Up({360, 640});
  EXPECT_EQ(above, 1);
  EXPECT_EQ(below, 0);
  // The two buttons cover the same square, so only the group on the upper one can change who gets
  // the tap. Without blocksRaycasts the pointer passes through to the button below.
  auto* group = top->gameObject()->AddComponent<engine::CanvasGroup>();
  group->blocksRaycasts = false;
  Down({360, 640});
  Up({360, 640});
  EXPECT_EQ(above, 1);
  EXPECT_EQ(below, 1);
  group->blocksRaycasts = true;
  group->interactable = false;  // hit, but not pressable
  Down({360, 640});
  Up({360, 640});
  EXPECT_EQ(above, 1);
  EXPECT_EQ(below, 1);
}

TEST_F(PointerTest, HigherCanvasesAreHitFirst) {
  int low = 0, high = 0;
  MakeButton("Low", nullptr, {300, 300}, {0, 0}, &low);
  auto* over = new engine::GameObject("Over");
  over->AddComponent<engine::Canvas>()->sortingOrder = 5;
  MakeButton("High", &over->transform(), {300, 300}, {0, 0}, &high);
  canvas->sortingOrder = 10;
  Frame();
  Down({360, 640});
  Up({360, 640});
  EXPECT_EQ(low, 1);
  EXPECT_EQ(high, 0);
}

class ScrollTest : public PointerTest {
 protected:
  engine::ScrollRect* scroll = nullptr;
  engine::RectTransform* content = nullptr;
  int clicks = 0;
  void SetUp() override {
    PointerTest::SetUp();
    // A 600-high viewport at the screen's centre over a 2000-high list.
    auto* view = Rect("View", nullptr, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {720, 600}, {0, 0});
    view->gameObject()->AddComponent<engine::Image>();
    view->gameObject()->AddComponent<engine::RectMask>();
    // Anchored to the view's top edge with its pivot at its own top, the content hangs down from y
    // 940 and is as wide as the view. An anchored y of 0 shows the start of the list, and 2000 -
    // 600 = 1400 shows its end.
    content = Rect("Content", &view->transform(), {0, 1}, {1, 1}, {0.5f, 1}, {0, 2000}, {0, 0});
    // The row is placed from the content's centre, which lies at 940 - 1000 = -60, so an offset of
    // 700 puts it at y 640.
    MakeButton("Row", &content->transform(), {700, 100}, {0, 700}, &clicks);  // at the view's centre
    scroll = view->gameObject()->AddComponent<engine::ScrollRect>();
    scroll->content = content;
    Frame();
  }
  float Y() const { return content->anchoredPosition().y; }
};

// The content follows the pointer by ten steps of 20, so the row moves from 640 to 840 and is
// still under the pointer at the release. The missing click therefore comes from the drag and not
// from a miss.
TEST_F(ScrollTest, DragMovesTheContentWithThePointerAndCancelsTheButton) {
  Down({360, 640});
  for (int i = 1; i <= 10; ++i) Move({360, 640.0f + 20 * i});
  EXPECT_NEAR(Y(), 200, 1e-3);
  EXPECT_TRUE(scroll->dragging());
  Up({360, 840});
  EXPECT_EQ(clicks, 0);
  EXPECT_FALSE(scroll->dragging());
}

TEST_F(ScrollTest, AFlickKeepsMovingThenDecaysToRest) {
  Down({360, 500});
  for (int i = 1; i <= 6; ++i) Move({360, 500.0f + 30 * i});  // 1800 units per second
  Up({360, 680});
  float atRelease = Y();
  EXPECT_GT(scroll->velocity.y, 1000);
  Frame();
  float v1 = scroll->velocity.y;
  // Thirty frames are half a second. From 1800 units per second the list coasts about 1800 / 2 =
  // 900 units in all, as -ln 0.135 is about 2, so from 180 it stops short of 1400 and the edge
  // does not disturb the measured decay.
  for (int i = 0; i < 30; ++i) Frame();
  float half = Y();
  EXPECT_GT(half, atRelease + 100);
  // Velocity decays by decelerationRate per second: 0.135 after 1 s, in half a second ~0.37.
  EXPECT_NEAR(scroll->velocity.y / v1, std::pow(0.135f, 0.5f), 0.05f);
  // Pure exponential decay would only approach zero, so the exact comparisons below need the
  // velocity to be cut to 0 once it is small.
  for (int i = 0; i < 600; ++i) Frame();
  EXPECT_EQ(scroll->velocity.y, 0);
  float rest = Y();
  Frame();
  EXPECT_EQ(Y(), rest);
  EXPECT_LE(rest, 1400 + 0.5f);  // never past the end for long
}

TEST_F(ScrollTest, PullingPastAnEdgeSpringsBack) {
  Down({360, 640});
  for (int i = 1; i <= 10; ++i) Move({360, 640.0f - 30 * i});  // pull down past the top
  float pulled = Y();
  EXPECT_LT(pulled, 0);
  EXPECT_GT(pulled, -300);  // rubber band: less than the pointer moved
  Up({360, 340});
  for (int i = 0; i < 60; ++i) Frame();
  EXPECT_NEAR(Y(), 0, 0.5f);
  EXPECT_EQ(scroll->BoundsOffset(), Vector2(0));
}

// 1 is the top and 0 the bottom, against the direction of the anchored y: y = (1 - n) * 1400, so
// 0.5 gives 700. No frame runs before Y() is read, so the setter has to move the content at once.
TEST_F(ScrollTest, NormalizedPositionSpansTheScrollRange) {
  scroll->SetVerticalNormalizedPosition(0);  // bottom shown
  EXPECT_NEAR(Y(), 1400, 1e-3);
  EXPECT_NEAR(scroll->verticalNormalizedPosition(), 0, 1e-4);
  scroll->SetVerticalNormalizedPosition(1);
  EXPECT_NEAR(Y(), 0, 1e-3);
  scroll->SetVerticalNormalizedPosition(0.5f);
  EXPECT_NEAR(Y(), 700, 1e-3);
}

TEST_F(ScrollTest, ClippedRowsOutsideTheViewportTakeNoTaps) {
  content->SetAnchoredPosition({0, 800});  // the row moves up out of the view
  Frame();
  Down({360, 640 + 400});
  Up({360, 640 + 400});
  EXPECT_EQ(clicks, 0);
  content->SetAnchoredPosition({0, 0});
  Frame();
  Down({360, 640});
  Up({360, 640});
  EXPECT_EQ(clicks, 1);
}

TEST_F(PointerTest, AReservedBannerStripTakesTheBottomAndTheScreensAreDrawnWholeAboveIt) {
  int clicks = 0;
  // A button along the bottom edge of the screen, 100 units tall.
  auto* rt = Rect("Bottom", nullptr, {0.5f, 0}, {0.5f, 0}, {0.5f, 0}, {200, 100}, {0, 0});
  rt->gameObject()->AddComponent<engine::Image>();
  rt->gameObject()->AddComponent<engine::Button>()->onClick += [&clicks] { ++clicks; };
  // The canvas that draws the strip is laid out on the whole screen.
  int stripClicks = 0;
  auto* stripObj = new engine::GameObject("Strip");
  auto* stripCanvas = stripObj->AddComponent<engine::Canvas>();
  stripCanvas->sortingOrder = 10;
  stripCanvas->drawsReservedStrip = true;
  auto* strip = Rect("Banner", &stripObj->transform(), {0.5f, 0}, {0.5f, 0}, {0.5f, 0}, {720, 40}, {0, 0});
  strip->gameObject()->AddComponent<engine::Image>();
  strip->gameObject()->AddComponent<engine::Button>()->onClick += [&stripClicks] { ++stripClicks; };
  // This value is static and would reach into later tests, so it is put back to 0 below. Only
  // EXPECT checks stand in between, and they let the test run on after a failure.
  engine::Canvas::reservedBottom = 80;
  Frame();
  Down({360, 50});  // inside the strip, above the banner's own 40 units: nobody's
  Up({360, 50});
  Down({360, 20});  // the banner
  Up({360, 20});
  EXPECT_EQ(stripClicks, 1);
  EXPECT_EQ(clicks, 0);
  // The button now lies above the strip, scaled by (1280 - 80) / 1280.
  Down({360, 160});
  Up({360, 160});
  EXPECT_EQ(clicks, 1);
  // Scaled by 0.9375, the button is 93.75 tall and spans 80 to 173.75, so 160 hits it and 177.75,
  // four units above its top, misses.
  Down({360, 80 + 100 * 0.9375f + 4});
  Up({360, 80 + 100 * 0.9375f + 4});
  EXPECT_EQ(clicks, 1);
  // Without the strip the screen is whole again.
  engine::Canvas::reservedBottom = 0;
  Frame();
  Down({360, 50});
  Up({360, 50});
  EXPECT_EQ(clicks, 2);
}

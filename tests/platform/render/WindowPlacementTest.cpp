// Where a window without a forced size opens, and the game's column inside a window.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/render/Window.h"
#include "tests/support/Process.h"

using engine::Window;
using engine::WindowPlacement;

// The shape is 9:16 with fractions dropped, and the spare room is halved. An area 1053 high gives
// 1053 * 9 / 16 = 592 wide at x = (1920 - 592) / 2 = 664; one 600 wide gives 1066 high at y =
// (1600 - 1066) / 2 = 267.
TEST(WindowPlacement, TheLargestPortraitThatFitsTheUsableAreaCentred) {
  struct Case {
    const char* name;
    std::vector<WindowPlacement> usable;
    WindowPlacement expected;
  };
  const Case cases[] = {
      {"1080p with a top panel", {{0, 27, 1920, 1053}}, {664, 27, 592, 1053}},
      {"portrait monitor", {{0, 0, 1080, 1920}}, {0, 0, 1080, 1920}},
      {"narrow and tall: width bounds it", {{100, 0, 600, 1600}}, {100, 267, 600, 1066}},
      {"second display first in the list", {{1920, 0, 2560, 1440}}, {1920 + 875, 0, 810, 1440}},
      {"no display known", {}, {0, 0, 720, 1280}},
  };
  for (const Case& c : cases) EXPECT_EQ(Window::Place(c.usable, nullptr), c.expected) << c.name;
}

// The x of 2000 lies in the second area, which spans 1920 to 3200, so that placement comes back
// unchanged. An x of 4000 lies in neither, and 20 x 20 is too small to reuse although it is on the
// first display; both give the same result as no saved placement.
TEST(WindowPlacement, ARememberedPlacementIsReusedOnlyOnAConnectedDisplay) {
  const std::vector<WindowPlacement> two = {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
  const WindowPlacement onSecond{2000, 100, 500, 880};
  EXPECT_EQ(Window::Place(two, &onSecond), onSecond);
  const WindowPlacement gone{4000, 100, 500, 880};  // that display is unplugged
  EXPECT_EQ(Window::Place(two, &gone), Window::Place(two, nullptr));
  const WindowPlacement tiny{10, 10, 20, 20};
  EXPECT_EQ(Window::Place(two, &tiny), Window::Place(two, nullptr));
}

TEST(WindowPlacement, ARememberedWindowIsBroughtWhollyIntoItsArea) {
  const std::vector<WindowPlacement> usable = {{0, 27, 1920, 1053}, {1920, 0, 1280, 1024}};
  struct Case {
    const char* name;
    WindowPlacement saved, expected;
  };
  // On the second display 2900 + 500 passes the right edge at 3200, so x becomes 2700, and 300 +
  // 880 passes 1024, so y becomes 144. A height of 1400 shrinks to 1053 while the width stays.
  const Case cases[] = {
      {"inside: kept", {100, 100, 500, 880}, {100, 100, 500, 880}},
      {"under the top panel", {100, 10, 500, 880}, {100, 27, 500, 880}},
      {"past the right edge of the second display", {2900, 300, 500, 880}, {2700, 144, 500, 880}},
      {"taller than its area", {300, 200, 500, 1400}, {300, 27, 500, 1053}},
      {"a full screen's size kept by mistake", {656, 0, 1920, 1080}, Window::Place(usable, nullptr)},
  };
  for (const Case& c : cases) EXPECT_EQ(Window::Place(usable, &c.saved), c.expected) << c.name;
}

TEST(WindowPlacement, ThePlacementFileRoundTripsAndBadFilesAreIgnored) {
  testsupport::TempDir dir("qv-place");
  const WindowPlacement p{12, -30, 600, 1066};
  ASSERT_TRUE(Window::WritePlacement(dir / "window.json", p));
  WindowPlacement back;
  ASSERT_TRUE(Window::ReadPlacement(dir / "window.json", back));
  EXPECT_EQ(back, p);
  for (const char* bad : {"", "{", "[]", "{\"x\":1,\"y\":2,\"width\":3}", "{\"x\":1,\"y\":2,\"width\":\"a\",\"height\":4}"}) {
    std::ofstream(dir / "bad.json", std::ios::trunc) << bad;
    // Filled with known values first: a reader that stored x and y before it missed the height
    // would be caught.
    WindowPlacement out{1, 2, 3, 4};
    EXPECT_FALSE(Window::ReadPlacement(dir / "bad.json", out)) << bad;
    EXPECT_EQ(out, (WindowPlacement{1, 2, 3, 4})) << bad;
  }
  EXPECT_FALSE(Window::ReadPlacement(dir / "missing.json", back));
}

TEST(WindowColumn, NineBySixteenAtMostCentredAndFullHeight) {
  struct Case {
    int w, h, x, width;
  };
  // The width is rounded here, not cut: 1080 * 9 / 16 = 607.5 gives 608. A window narrower than
  // 9:16 keeps its whole width.
  const Case cases[] = {{720, 1280, 0, 720}, {1280, 720, 437, 405}, {1920, 1080, 656, 608}, {720, 1600, 0, 720},
                        {300, 1280, 0, 300}, {0, 0, 0, 0}};
  for (const Case& c : cases) {
    engine::Column col = engine::ColumnFor(c.w, c.h);
    EXPECT_EQ(col.x, c.x) << c.w << "x" << c.h;
    EXPECT_EQ(col.width, c.width) << c.w << "x" << c.h;
    EXPECT_EQ(col.height, c.h) << c.w << "x" << c.h;
    EXPECT_EQ(col.y, 0);
  }
}

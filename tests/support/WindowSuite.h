// A base for test suites that draw in a real window: the suite starts a virtual display
// (Xvfb, or SDL's offscreen driver), opens the window in this process and captures its
// frames as pictures. A suite that runs the game as a child program instead starts the
// display alone (StartDisplay in its own SetUpTestSuite) and hands DisplayEnv() to it.
#pragma once
#include <gtest/gtest.h>
#include <stb_image.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/render/Window.h"
#include "tests/support/Xvfb.h"

namespace testsupport {

// An RGB picture, rows from the top.
struct Shot {
  int w = 0, h = 0;
  std::vector<unsigned char> px;

  // Empty when the file cannot be read as a picture.
  static Shot Load(const std::string& path) {
    Shot s;
    int n = 0;
    unsigned char* d = stbi_load(path.c_str(), &s.w, &s.h, &n, 3);
    if (!d) return Shot{};
    s.px.assign(d, d + static_cast<size_t>(s.w) * s.h * 3);
    stbi_image_free(d);
    return s;
  }
  const unsigned char* at(int x, int y) const { return &px[(static_cast<size_t>(y) * w + x) * 3]; }
  float Lum(int x, int y) const {
    const unsigned char* p = at(x, y);
    return 0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2];
  }
  double MeanLum() const {
    double s = 0;
    for (size_t i = 0; i + 2 < px.size(); i += 3) s += 0.299 * px[i] + 0.587 * px[i + 1] + 0.114 * px[i + 2];
    return s / (px.size() / 3.0);
  }
  // Pixels in a box that pass a test.
  template <typename F>
  int Count(int x0, int y0, int x1, int y1, F f) const {
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(h, y1); ++y)
      for (int x = std::max(0, x0); x < std::min(w, x1); ++x)
        if (f(at(x, y))) ++n;
    return n;
  }
};

template <class Base = ::testing::Test>
class WindowSuite : public Base {
 protected:
  static constexpr int kWidth = 720, kHeight = 1280;

  static void SetUpTestSuite() {
    StartDisplay();
    display_->Export();
    windowed_ = true;
    opened_ = engine::Window::Open(kWidth, kHeight, "test");
  }
  static void TearDownTestSuite() {
    if (opened_) engine::Window::Close();
    opened_ = windowed_ = false;
    delete display_;
    display_ = nullptr;
  }
  void SetUp() override {
    if (windowed_ && !opened_) GTEST_SKIP() << "no window could be opened";
    Base::SetUp();
  }

  static void StartDisplay() { display_ = new Display(); }
  // The variables a child program needs to open its window on the display.
  static std::vector<std::string> DisplayEnv() { return display_->Vars(); }
  // The window's current frame, written to `path` and read back.
  static Shot Capture(const std::string& path) {
    EXPECT_TRUE(engine::Window::Capture(path)) << path;
    return Shot::Load(path);
  }

  inline static Display* display_ = nullptr;
  inline static bool windowed_ = false;  // the window opens in this process
  inline static bool opened_ = false;
};

}  // namespace testsupport

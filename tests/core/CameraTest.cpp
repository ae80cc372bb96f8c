// The camera keeps the ball in view: an auto-play run of a shipped song into the third
// endless lap, the ball projected through the main camera every frame on a 9:16 column.
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "tests/core/RunFixture.h"
#include "platform/Application.h"

namespace {

// The ball's outline (its centre and its sides) in column pixels.
struct Extent {
  float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
  void Add(Vector3 s) {
    minX = std::min(minX, s.x);
    maxX = std::max(maxX, s.x);
    minY = std::min(minY, s.y);
    maxY = std::max(maxY, s.y);
  }
};

class CameraView : public RunWorld {};

TEST_F(CameraView, TheBallStaysInViewIntoTheThirdEndlessLap) {
  engine::Screen::SetSize(720, 1280);
  engine::Application::SetHeadless(true);
  scenes::InstallProgramPlayer(true, std::chrono::steady_clock::now());
  scenes::StartPlay("");
  const float marginX = 0.04f * 720, marginY = 0.04f * 1280;
  Extent all;
  int liveFrames = 0, outside = 0;
  // Through the whole third endless lap (the lap count turns 4 when it ends).
  for (int f = 0; f < 60 * 900 && !(Ball::b && Ball::b->endlessMode >= 4); ++f) {
    Frames(1);
    if (!GameController::IsLive() || !Ball::b) continue;
    engine::Camera* cam = engine::Camera::main();
    ASSERT_TRUE(cam);
    ++liveFrames;
    Vector3 c = Ball::b->transCache->position();
    const float r = Ball::b->gameObject()->GetComponent<engine::SphereCollider>()->radius;
    Extent e;
    for (Vector3 d : {Vector3(0), Vector3(r, 0, 0), Vector3(-r, 0, 0), Vector3(0, r, 0), Vector3(0, -r, 0)})
      e.Add(cam->WorldToScreenPoint(c + d));
    all.Add({e.minX, e.minY, 0});
    all.Add({e.maxX, e.maxY, 0});
    if (e.minX < marginX || e.maxX > 720 - marginX || e.minY < marginY || e.maxY > 1280 - marginY) ++outside;
  }
  std::printf("ball on screen: x %.0f..%.0f y %.0f..%.0f over %d frames\n", all.minX, all.maxX, all.minY, all.maxY,
              liveFrames);
  ASSERT_TRUE(Ball::b);
  EXPECT_GE(Ball::b->endlessMode, 4) << "the run should get through the third endless lap";
  EXPECT_TRUE(GameController::IsLive()) << "auto-play never falls";
  EXPECT_EQ(outside, 0) << "frames with the ball outside the view's margin";
}

}  // namespace

/*
 * Drives eases and tweens frame by frame and compares the resulting positions and alphas with
 * values worked out by hand. The ease checks call the functions directly; the others start a tween
 * on a UI object, then step the world through the fixture's Frame, at 1/60 s a call. Frame counts
 * are therefore durations: 30 frames are half a second. Setting the time scale to 0 separates
 * tweens on game time from those on real time, and since that scale is global, the tests set it
 * back to 1.
 */
#include "platform/ui/Tween.h"

#include <cmath>

#include "platform/ui/Graphic.h"
#include "tests/platform/ui/UiFixture.h"

using engine::Ease;

TEST(Eases, StartAtZeroEndAtOneAndMatchTheirFormulas) {
  const Ease all[] = {Ease::Linear, Ease::InQuad,  Ease::OutQuad,   Ease::InOutQuad, Ease::InCubic, Ease::OutCubic,
                      Ease::InOutCubic, Ease::InExpo, Ease::OutExpo, Ease::InOutExpo, Ease::OutBack, Ease::InBack,
                      Ease::Spring};
  for (Ease e : all) {
    // The ends need care for the exponential curves: plain 1 - 2^(-10t) gives about 0.99902 at t =
    // 1, far outside this tolerance, so an ease has to land on exactly 0 and 1.
    EXPECT_NEAR(engine::Evaluate(e, 0), 0, 1e-6) << static_cast<int>(e);
    EXPECT_NEAR(engine::Evaluate(e, 1), 1, 1e-6) << static_cast<int>(e);
    EXPECT_NEAR(engine::Evaluate(e, 2), 1, 1e-6) << "clamped above";
  }
  EXPECT_FLOAT_EQ(engine::Evaluate(Ease::OutExpo, 0.5f), 1 - std::pow(2.0f, -5.0f));
  EXPECT_FLOAT_EQ(engine::Evaluate(Ease::InExpo, 0.5f), std::pow(2.0f, -5.0f));
  EXPECT_FLOAT_EQ(engine::Evaluate(Ease::InOutExpo, 0.5f), 0.5f);
  // The exponential eases rise monotonically.
  float prevOut = 0, prevIn = 0;
  for (int i = 1; i <= 100; ++i) {
    float t = i / 100.0f;
    EXPECT_GE(engine::Evaluate(Ease::OutExpo, t), prevOut);
    EXPECT_GE(engine::Evaluate(Ease::InExpo, t), prevIn);
    prevOut = engine::Evaluate(Ease::OutExpo, t);
    prevIn = engine::Evaluate(Ease::InExpo, t);
  }
  // The arguments are start, end and t: halfway from 10 to 20 gives 10 + 10 * 0.96875 = 19.6875.
  EXPECT_FLOAT_EQ(engine::EaseOutExpo(10, 20, 0.5f), 10 + 10 * (1 - std::pow(2.0f, -5.0f)));
}

TEST(Eases, NamesMapToTheirCurves) {
  EXPECT_EQ(engine::EaseByName("easeOutExpo"), Ease::OutExpo);
  EXPECT_EQ(engine::EaseByName("easeInExpo"), Ease::InExpo);
  EXPECT_EQ(engine::EaseByName("easeInOutExpo"), Ease::InOutExpo);
  EXPECT_EQ(engine::EaseByName("linear"), Ease::Linear);
  // An unknown name is no error; it falls back to the linear curve.
  EXPECT_EQ(engine::EaseByName("no such ease"), Ease::Linear);
}

class TweenTest : public UiTest {
 protected:
  engine::GameObject* window = nullptr;
  void SetUp() override {
    UiTest::SetUp();
    window = Rect("Window", nullptr, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {600, 800}, {0, 820})->gameObject();
    Frame();
  }
};

TEST_F(TweenTest, MoveReachesTheTargetOnTimeAndCallsBackOnce) {
  int done = 0;
  // Two frames are 0.033 s of 0.3 s, so t is 0.111 and 2^(-1.11) = 0.463 of the way is left: y is
  // near 380. The 30 frames after that run well past the end, which would expose a callback that
  // fires again.
  engine::Tween::MoveLocalY(window, 0, 0.3f, engine::EaseByName("easeOutExpo"), false, [&] { ++done; });
  Frame();
  Frame();
  // After two frames of motion, the window is where the ease puts it.
  float expected = 820 * (1 - engine::Evaluate(Ease::OutExpo, 2 / 60.0f / 0.3f));
  EXPECT_NEAR(window->transform().localPosition.y, expected, 0.5f);
  for (int i = 0; i < 30; ++i) Frame();
  EXPECT_FLOAT_EQ(window->transform().localPosition.y, 0);
  EXPECT_EQ(done, 1);
  EXPECT_FALSE(engine::Tween::IsTweening(window));
}

TEST_F(TweenTest, GameTimeTweensHoldWhilePausedAndRealTimeOnesGoOn) {
  auto* other = Rect("Other", nullptr, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {10, 10}, {0, 100})->gameObject();
  engine::Tween::MoveLocalY(window, 0, 0.5f, Ease::Linear, false);
  engine::Tween::MoveLocalY(other, 0, 0.5f, Ease::Linear, true);
  engine::Time::SetTimeScale(0);
  // 40 frames are 0.67 s, longer than both tweens. At scale 0 the game-time one has not left its
  // start, and it needs the second 40 frames at scale 1 to arrive.
  for (int i = 0; i < 40; ++i) Frame();
  EXPECT_FLOAT_EQ(window->transform().localPosition.y, 820);
  EXPECT_FLOAT_EQ(other->transform().localPosition.y, 0);
  engine::Time::SetTimeScale(1);
  for (int i = 0; i < 40; ++i) Frame();
  EXPECT_FLOAT_EQ(window->transform().localPosition.y, 0);
}

TEST_F(TweenTest, ANewMoveReplacesTheRunningOne) {
  int first = 0, second = 0;
  engine::Tween::MoveLocalY(window, 0, 1, Ease::Linear, false, [&] { ++first; });
  Frame();
  Frame();
  engine::Tween::MoveLocalY(window, 820, 0.2f, Ease::Linear, false, [&] { ++second; });
  // 90 frames are 1.5 s, past the full second of the first move, so a first tween that was still
  // alive would have called back by now.
  for (int i = 0; i < 90; ++i) Frame();
  EXPECT_FLOAT_EQ(window->transform().localPosition.y, 820);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
}

TEST_F(TweenTest, ShakeStaysWithinItsAmountAndReturnsToRest) {
  engine::Vector3 rest = window->transform().localPosition;
  engine::Tween::ShakePosition(window, {0.1f, 0.1f, 0}, 0.1f);
  Frame();
  bool moved = false;
  for (int i = 0; i < 12; ++i) {
    Frame();
    engine::Vector3 d = window->transform().localPosition - rest;
    EXPECT_LE(std::abs(d.x), 0.1f + 1e-5f);
    EXPECT_LE(std::abs(d.y), 0.1f + 1e-5f);
    EXPECT_FLOAT_EQ(d.z, 0);
    // Collected over the loop, because the shake lasts 0.1 s, about 6 frames, and the later passes
    // already find the window at rest.
    moved = moved || d.x != 0 || d.y != 0;
  }
  EXPECT_TRUE(moved);
  EXPECT_EQ(window->transform().localPosition, rest);
}

TEST_F(TweenTest, CrossFadeAlphaRunsOnRealTimeWhenAsked) {
  auto* img = window->AddComponent<engine::Image>();
  Frame();
  img->SetFadeAlpha(0);
  img->CrossFadeAlpha(1, 0.5f, true);
  engine::Time::SetTimeScale(0);
  for (int i = 0; i < 15; ++i) Frame();
  // 15 frames are 0.25 s, half of the fade. The tolerance of 0.04 leaves room for one frame's
  // step, which is 1/30.
  EXPECT_NEAR(img->fadeAlpha(), 0.5f, 0.04f);
  for (int i = 0; i < 20; ++i) Frame();
  EXPECT_FLOAT_EQ(img->fadeAlpha(), 1);
  EXPECT_FLOAT_EQ(img->color.a, 1);  // the colour itself is untouched
  img->CrossFadeAlpha(0, 0.5f, false);  // game time: frozen at scale 0
  for (int i = 0; i < 20; ++i) Frame();
  EXPECT_FLOAT_EQ(img->fadeAlpha(), 1);
  engine::Time::SetTimeScale(1);
}

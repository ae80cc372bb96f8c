#include <cmath>

#include "RunFixture.h"

namespace {

class BallTest : public RunWorld {
 protected:
  // A prepared run on evenly spaced notes, started without a tap.
  void StartRun(float gap = 0.5f, float bpm = 120) {
    Song(bpm);
    SetNotes(Even(200, gap));
    BuildScene();
    gc->GamePrepare();
    Frames(1);
    gc->game = GameStatus::LIVE;
    ball->RunBall();
  }
  // A landing on `tile` now, at `dx` from its centre, on schedule.
  bool LandOn(Platform* tile, float dx) {
    engine::Collider* volume = tile->sq->GetComponent<engine::BoxCollider>();
    Vector3 c = volume->worldCenter();
    ball->transform().SetPosition(Vector3(c.x + dx, -0.3f, c.z));
    ball->trustTime = 0;
    ball->beginTime = engine::Time::time();
    int before = gc->score;
    ball->OnTriggerEnter(*volume);
    return gc->score == before + 1;
  }
  // One of the three first tiles, which stand on the centre line (x = 0 exactly).
  Platform* Next() { return spawner->blockList[gc->score % 3]; }
};

}  // namespace

TEST_F(BallTest, PerfectMeansWithinThePerfectSizeAndStreaksCount) {
  StartRun();
  const float size = RemoteCfg::GetFloat(Key::Tile_PerfectSize);
  struct Step {
    float dx;
    int streak;
  };
  // The boundary counts as perfect; streaks flip sign on the first landing of the other kind.
  const Step steps[] = {{0, 1}, {size, 2}, {-size, 3}, {size + 0.01f, -1}, {1.0f, -2}, {0.1f, 1}, {-0.6f, -1}};
  for (const Step& s : steps) {
    ASSERT_TRUE(LandOn(Next(), s.dx));
    EXPECT_EQ(ball->perfectCount, s.streak) << "dx " << s.dx;
  }
  EXPECT_EQ(gc->perfectCountMax, 3);
  EXPECT_FLOAT_EQ(ball->transform().position().y, ball->ballPosition.y - 0.2f) << "snapped onto the tile";
}

TEST_F(BallTest, AChainOfPoorLandingsShrinksTheTilesAndStartsOver) {
  Set("Tile_BadTrigger", "3");
  StartRun();
  const Vector3 base = spawner->blockScaleCurrent;
  ASSERT_TRUE(LandOn(Next(), 1.0f));
  ASSERT_TRUE(LandOn(Next(), 1.0f));
  EXPECT_EQ(ball->perfectCount, -2);
  ASSERT_TRUE(LandOn(Next(), 1.0f));
  EXPECT_EQ(ball->perfectCount, 0);
  EXPECT_NEAR(spawner->blockScaleCurrent.x, base.x - RemoteCfg::GetFloat(Key::Tile_DeltaSize), 1e-4);
  Frames(30);  // the shrink is spread over about 0.2 s
  EXPECT_NEAR(spawner->blockList[0]->sq->transform().localScale.x, base.x - RemoteCfg::GetFloat(Key::Tile_DeltaSize), 0.02);
}

TEST_F(BallTest, AContactOutsideTheTrustWindowIsIgnored) {
  StartRun();
  engine::Collider* volume = Next()->sq->GetComponent<engine::BoxCollider>();
  // The next gap is 0.5 s; schedule the landing 0.75 s away (1.5 gaps).
  ball->trustTime = 0.25f;
  ball->beginTime = engine::Time::time();
  int note = spawner->currentJumpNote;
  ball->OnTriggerEnter(*volume);
  EXPECT_EQ(gc->score, 0);
  EXPECT_EQ(spawner->currentJumpNote, note) << "the note cursor steps back";
  EXPECT_FLOAT_EQ(ball->trustTime, 0.25f);
}

TEST_F(BallTest, ArcsPeakHigherForLongerGapsUpToTheCap) {
  Set("JumpHeight", "1");
  struct Case {
    float gap, bpm, apex;
  };
  // height = 1.4 sqrt(gap x bpm / 100), at most 1.3 (JumpHeight 1)
  const Case cases[] = {{1.0f, 100, 1.3f}, {0.5f, 100, 0.98995f}, {0.25f, 160, 0.88544f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gap);
    StartRun(c.gap, c.bpm);
    ASSERT_TRUE(LandOn(Next(), 0));
    float v = ball->rb->velocity.y, g = engine::Physics::gravity.y;
    EXPECT_NEAR(v * v / (2 * -g), c.apex, 1e-3) << "apex height";
    // The arc ends at the scheduled landing (aimed half a frame early).
    EXPECT_NEAR(2 * v / -g, c.gap - 0.5f / 60, 1e-4);
    RestartWorld();
    Set("JumpHeight", "1");
  }
}

TEST_F(BallTest, TheSpeedFactorStaysOneUntilTheSpeedUpAndJumpsWhenTheMusicIsBehind) {
  ASSERT_TRUE(LoadMusic());
  StartRun();
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(LandOn(Next(), 0));
  EXPECT_FLOAT_EQ(ball->timeScale, 1);
  EXPECT_FLOAT_EQ(SuperpoweredSDK::instance->audioSource->pitch(), 1);
  // A ramp that began after the music's position: the full step at once.
  ball->speedUpTime = spawner->GetMusicTime() + 10;
  ASSERT_TRUE(LandOn(Next(), 0));
  EXPECT_NEAR(ball->timeScale, RemoteCfg::GetFloat(Key::UpSpeedMax), 1e-5);
  EXPECT_NEAR(SuperpoweredSDK::instance->audioSource->pitch(), ball->timeScale, 1e-5);
  EXPECT_NEAR(ball->forwardSpeed, Ball::GetBalLSpeed() * ball->timeScale, 1e-4);
  // Never past the music player's fastest.
  ball->timeScaleRoot = 5;
  ASSERT_TRUE(LandOn(Next(), 0));
  EXPECT_FLOAT_EQ(ball->timeScale, Ball::kMaxTimeScale);
}

TEST_F(BallTest, AReviveKeepsTheSpeedTheLapAndTheTrail) {
  StartRun();
  ball->timeScale = 1.1f;
  ball->endlessMode = 2;
  gc->replayCount = 1;
  ball->EnableBall(spawner->blockList[0]->transform().position().z);
  EXPECT_FLOAT_EQ(ball->timeScale, 1.1f);
  EXPECT_EQ(ball->endlessMode, 2);
  gc->replayCount = 0;
  ball->EnableBall(spawner->blockList[0]->transform().position().z);
  EXPECT_FLOAT_EQ(ball->timeScale, 1);
  EXPECT_EQ(ball->endlessMode, 0);
}

TEST_F(BallTest, APausedGameHoldsTheBall) {
  StartRun();
  Frames(3);
  Vector3 before = ball->transform().position();
  engine::Time::SetTimeScale(0);
  Frames(20);
  EXPECT_EQ(ball->transform().position(), before);
  engine::Time::SetTimeScale(1);
  Frames(1);
  EXPECT_GT(ball->transform().position().z, before.z);
}

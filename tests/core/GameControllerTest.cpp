/*
 * Drives a whole scene through a run's life (prepare, start, end, revive, pause) and through
 * steering by finger, key and stick. Input is queued, frames are stepped, and then the controller,
 * the screens, the road, the ball and the music are read back. The tests that go through Ready()
 * share one order: load the music, set song and notes, build the scene, add the recorder, then let
 * Start prepare the run; the first tap makes it live. Remote settings, stored preferences and the
 * time scale act on the next step, so each test writes them just before the call they should
 * affect.
 */
#include <cmath>

#include "RunFixture.h"
#include "data/PlayerSettings.h"
#include "frontend/PopupUI.h"
#include "platform/ui/Graphic.h"

namespace {

class ControllerTest : public RunWorld {
 protected:
  // A scene whose music is loaded, prepared and waiting for the first tap.
  void Ready(float gap = 0.5f) {
    ASSERT_TRUE(LoadMusic());
    Song(120);
    SetNotes(Even(200, gap));
    // The song, the notes and the music come first, because preparing the run at Start depends on
    // them; without music it ends in a message instead of a run.
    BuildScene();
    (new GameObject("Recorder"))->AddComponent<RecordingSubscriber>(&events);
    Frames(2);  // Start: the controller prepares the run
  }
};

}  // namespace

// LoadMusic is left out on purpose, so the preparation at Start fails: the message comes up,
// spawnCount stays at -1 and a tap leaves the game at DIE. Once the music is loaded the same scene
// can still be used.
TEST_F(ControllerTest, ATapBeforeTheMusicIsReadyDoesNothing) {
  Song(120);
  SetNotes(Even(100, 0.5f));
  BuildScene();
  Frames(2);
  ASSERT_NE(MessagePopup::instance, nullptr) << "the message instead of a run";
  EXPECT_EQ(MessagePopup::instance->message->text, "Can't load the song");
  EXPECT_EQ(MessagePopup::instance->func, 1) << "closing it returns home";
  EXPECT_EQ(MessagePopup::instance->transform().parent(), &ui->transform()) << "on the play scene's screens";
  EXPECT_EQ(spawner->spawnCount, -1) << "no run prepared";
  Tap();
  EXPECT_EQ(gc->game, GameStatus::DIE);

  ASSERT_TRUE(LoadMusic());
  // Start has already run and failed, so the run is prepared by hand before the second tap.
  gc->GamePrepare();
  Tap();
  EXPECT_EQ(gc->game, GameStatus::LIVE);
  EXPECT_FALSE(ui->gameui->activeSelf()) << "the start screen hides when the run starts";
  EXPECT_TRUE(SuperpoweredSDK::instance->IsPlaying());
}

// Two taps start the music here, but only the first follows a fresh preparation. The second
// follows GameContinue, which raises replayCount instead, so PlayCount stays at 1.
TEST_F(ControllerTest, OnlyAFreshRunCountsAsAPlay) {
  Ready();
  Tap();
  EXPECT_EQ(engine::PlayerPrefs::GetInt("PlayCount", 0), 1);
  EXPECT_EQ(events, (std::vector<std::string>{"start"}));
  gc->GameStop();
  gc->GameContinue(1);
  Tap();
  EXPECT_EQ(gc->replayCount, 1);
  EXPECT_EQ(engine::PlayerPrefs::GetInt("PlayCount", 0), 1) << "a revived run is not a new play";
  EXPECT_EQ(events, (std::vector<std::string>{"start", "over", "continue", "start"}));
}

// Each row ends one run and checks which screen opens. In the first, score 12 reaches the minimum
// of 10 with 0 of 5 revives used, so the revive screen shows and no advert. With score 9 the game
// over screen and one interstitial come instead. In "revives used up" 2 of 2 are spent, so a score
// of 50 does not help.
TEST_F(ControllerTest, TheEndOfARunOffersARevivalOnlyWhenTheRulesAllow) {
  struct Case {
    const char* name;
    int maxReborn, minScore, score, replays;
    bool debug, allowFS;
    bool revive;
    int interstitials;
  };
  const Case cases[] = {
      {"allowed", 5, 10, 12, 0, false, true, true, 0},
      {"score too low", 5, 10, 9, 0, false, true, false, 1},
      {"no revives at all", 0, 10, 50, 0, false, true, false, 1},
      {"revives used up", 2, 10, 50, 2, false, true, false, 1},
      {"debug mode", 5, 10, 50, 0, true, true, false, 1},
      {"no advert allowed", 5, 10, 3, 0, false, false, false, 0},
  };
  Set("Ad_Enable_TutorialAd", "1");  // adverts available
  Ready();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Set("Reborn_MaxReborn", std::to_string(c.maxReborn));
    Set("Reborn_MinScore", std::to_string(c.minScore));
    Configuration::instance->isDebug = c.debug;
    // Set before GamePrepare, so the "revives used up" row relies on the preparation and the tap
    // leaving replayCount alone.
    gc->replayCount = c.replays;
    gc->GamePrepare();
    Tap();
    // Score and allowFS are written after the tap, right before the end, so nothing done while
    // preparing or starting the run can replace the row's values.
    gc->score = c.score;
    gc->allowFS = c.allowFS;
    interstitials = 0;
    // Cleared after the tap, otherwise the "start" event would stand before the "over" that is
    // expected alone.
    events.clear();
    gc->GameStop();
    EXPECT_EQ(gc->game, GameStatus::DIE);
    EXPECT_EQ(ui->continueui->activeSelf(), c.revive);
    EXPECT_EQ(ui->gameover->activeSelf(), !c.revive);
    EXPECT_EQ(interstitials, c.interstitials);
    EXPECT_EQ(events, (std::vector<std::string>{"over"}));
    EXPECT_FALSE(ball->gameObject()->activeSelf()) << "the road builder hides the ball";
    // Both screens are closed so that the next row sees only what its own GameStop opens.
    ui->continueui->SetActive(false);
    ui->gameover->SetActive(false);
  }
  // Four rows show an interstitial, yet the stored value ends at 1.
  EXPECT_EQ(engine::PlayerPrefs::GetInt("TutorialAd", 0), 1);
}

// GameContinue is first called while the run is still live. It counts the revive and shows the
// game screen, but places no tiles and sends no "continue" event. Only after GameStop does it
// rebuild the road.
TEST_F(ControllerTest, ALateReviveCountsButDoesNotRebuildTheRoad) {
  Ready();
  Tap();
  int placed = spawner->spawnCount;
  gc->GameContinue(2);
  EXPECT_EQ(gc->replayCount, 1);
  EXPECT_TRUE(ui->gameui->activeSelf());
  EXPECT_EQ(spawner->spawnCount, placed);
  EXPECT_TRUE(std::find(events.begin(), events.end(), "continue") == events.end());

  // A revive after the end rebuilds a straight road from the note last jumped from.
  gc->GameStop();
  // Read before GameContinue, which lays the road anew. The first tile must then carry this note's
  // index.
  int from = spawner->currentJumpNote - 1;
  gc->GameContinue(1);
  EXPECT_EQ(events.back(), "continue");
  EXPECT_EQ(spawner->blockList[0]->roadIndex, from);
  for (Platform* p : spawner->blockList) EXPECT_FLOAT_EQ(p->transform().position().x, 0);
}

TEST_F(ControllerTest, TheDragSteersTowardsWhereTheFingerIsAndStaysThere) {
  Ready(1.0f);
  Tap();
  Frames(2);
  engine::Input::QueuePointerDown(engine::Vector2(360, 600));
  Frames(1);
  // Read after the frame that handles the press, since the drag is measured from this centre.
  float centre = gc->centerX;
  engine::Input::QueuePointerMove(engine::Vector2(460, 600));
  Frames(1);
  // The finger moved 460 - 360 = 100 pixels. That distance is scaled by the finger speed and the
  // sensitivity in percent, then divided by the screen width.
  float expected = centre + 100 * RemoteCfg::GetFloat(Key::FingerSpeed) * settings::kDefaultSensitivity / 100.0f /
                                engine::Screen::width();
  EXPECT_NEAR(gc->destination, expected, 1e-4);
  // The destination is the centre plus the whole drag, not a sum over frames, so a finger held
  // still must not push it further.
  Frames(5);  // holding still
  EXPECT_NEAR(gc->destination, expected, 1e-4);
  engine::Input::QueuePointerUp(engine::Vector2(460, 600));
  Frames(1);
  float x = ball->transform().position().x;
  Frames(5);
  EXPECT_NEAR(gc->destination, expected, 1e-4) << "lifting keeps the last destination";
  EXPECT_GT(ball->transform().position().x, x) << "the ball glides on towards it";
}

// Compares how much of the way to the destination the ball covers at each rate. Sixty frames per
// second must lead by more than 0.05 of the way.
TEST_F(ControllerTest, TheSteeringGainDependsOnTheFrameRate) {
  // The same drag for a quarter second at 60 and at 30 frames per second.
  float covered[2];
  int rates[2] = {60, 30};
  for (int i = 0; i < 2; ++i) {
    engine::Time::SetFixedFrameRate(rates[i]);
    if (i == 1) {
      // The second rate needs a fresh world, because Ready() builds the whole scene again.
      RestartWorld();
    }
    Ready(1.0f);
    Tap();
    gc->destination = 3;
    gc->centerX = 0;
    float start = ball->transform().position().x;
    // Whole frames only: 60 / 4 gives 15, 30 / 4 gives 7.
    Frames(rates[i] / 4);
    // A fraction of the way, so the starting point does not matter: from 0 to 1.5 with the
    // destination at 3 is 0.5.
    covered[i] = (ball->transform().position().x - start) / (3 - start);
  }
  EXPECT_GT(covered[0], covered[1] + 0.05f) << covered[0] << " vs " << covered[1];
}

TEST_F(ControllerTest, PauseOnlyInTheAirAndAnyTapResumes) {
  Ready(1.0f);
  Tap();
  // On the tile (the landing snap puts the ball below the road's height): refused.
  Vector3 p = ball->transform().position();
  ball->transform().SetPosition(Vector3(p.x, spawner->blockPosition.y - 0.2f, p.z));
  gc->OnApplicationPause(true);
  EXPECT_FLOAT_EQ(engine::Time::timeScale(), 1);
  EXPECT_FALSE(ui->pauseui->activeSelf());
  // In the air.
  ball->transform().SetPosition(Vector3(p.x, 3, p.z));
  // Taken before the pause, because pauseTime must hold the position at the moment of the call,
  // while the music goes on fading.
  float music = SuperpoweredSDK::instance->GetPosition();
  gc->OnApplicationPause(true);
  EXPECT_FLOAT_EQ(engine::Time::timeScale(), 0);
  EXPECT_TRUE(ui->pauseui->activeSelf());
  EXPECT_NEAR(gc->pauseTime, music, 1e-4) << "read at once, before the fade ends";
  Vector3 held = ball->transform().position();
  // With the time scale at 0 the ball must not move at all, while the fade has to finish within
  // these frames.
  Frames(40);
  EXPECT_EQ(ball->transform().position(), held);
  EXPECT_FALSE(SuperpoweredSDK::instance->IsPlaying()) << "faded out on real time";
  Tap();
  EXPECT_FLOAT_EQ(engine::Time::timeScale(), 1);
  EXPECT_FALSE(ui->pauseui->activeSelf());
  EXPECT_TRUE(SuperpoweredSDK::instance->IsPlaying());
  EXPECT_NEAR(SuperpoweredSDK::instance->GetPosition(), gc->pauseTime, 0.05);
}

// Stored values are held between 50 and 200 percent when read: 20 counts as 50 and 500 as 200. At
// 200 percent the 20 pixel drag steers as far as 40 pixels would at 100.
TEST_F(ControllerTest, TheSensitivityScalesTheDragWithinItsRange) {
  struct Case {
    int stored;    // written to the store
    int expected;  // percent the drag uses
  };
  const Case cases[] = {{50, 50}, {100, 100}, {200, 200}, {20, 50}, {500, 200}};
  Ready(1.0f);
  Tap();
  Frames(2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    settings::SetSteerSensitivity(c.stored);
    EXPECT_EQ(settings::SteerSensitivity(), c.expected);
    engine::Input::QueuePointerDown(engine::Vector2(360, 600));
    Frames(1);
    // Read again for each case, since the destination left by the previous drag carries over; only
    // the difference from this centre is compared.
    const float centre = gc->centerX;
    engine::Input::QueuePointerMove(engine::Vector2(380, 600));
    Frames(1);
    EXPECT_NEAR(gc->destination - centre,
                20 * RemoteCfg::GetFloat(Key::FingerSpeed) * c.expected / 100.0f / engine::Screen::width(), 1e-4);
    engine::Input::QueuePointerUp(engine::Vector2(380, 600));
    Frames(1);
  }
  // A value the store cannot hold as the setting reads as the default.
  engine::PlayerPrefs::SetString("SteerSensitivity", "fast");
  EXPECT_EQ(settings::SteerSensitivity(), settings::kDefaultSensitivity);
}

// The frames stepped are half the rate (15, 30 or 60), so each case steers for half a second. A
// full key covers half of KeySteerSpeed(), and the stick at -0.5 a quarter of it to the left.
TEST_F(ControllerTest, KeysAndTheStickSteerAtASteadySpeedWhateverTheFrameRate) {
  // Half a second of steering at each rate: the same distance, the keys' speed per second.
  struct Case {
    const char* name;
    int fps;
    engine::Key key;  // Count: the stick instead
    float stick;
    float direction;  // of the expected travel, as a fraction of the full speed
  };
  const Case cases[] = {{"right key, 30 fps", 30, engine::Key::Right, 0, 1},
                        {"right key, 60 fps", 60, engine::Key::Right, 0, 1},
                        {"right key, 120 fps", 120, engine::Key::Right, 0, 1},
                        {"left key, 60 fps", 60, engine::Key::Left, 0, -1},
                        {"half stick left, 30 fps", 30, engine::Key::Count, -0.5f, -0.5f},
                        {"half stick left, 120 fps", 120, engine::Key::Count, -0.5f, -0.5f}};
  bool first = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine::Time::SetFixedFrameRate(c.fps);
    // The fixture's own world serves the first case; later ones need a new one before Ready()
    // builds its scene.
    if (!first) RestartWorld();
    first = false;
    Ready(1.0f);
    Tap();
    Frames(2);
    const float start = ball->transform().position().x;
    if (c.key != engine::Key::Count) engine::Input::QueueKey(c.key, true);
    else engine::Input::SetSteerAxis(c.stick);
    Frames(c.fps / 2);
    // Read before the release: the frame of the release steers no more.
    const float travelled = ball->transform().position().x - start;
    if (c.key != engine::Key::Count) engine::Input::QueueKey(c.key, false);
    engine::Input::SetSteerAxis(0);
    EXPECT_NEAR(travelled, c.direction * GameController::KeySteerSpeed() * 0.5f, 0.02f);
    // Key steering keeps the destination at the ball, so nothing is left to glide towards, unlike
    // after a drag.
    EXPECT_NEAR(gc->destination, ball->transform().position().x, 1e-4) << "no glide after a key";
    Frames(2);
  }
}

TEST_F(ControllerTest, ThePauseKeyPausesAndResumesAndAControllerComingOrGoingPauses) {
  Ready(1.0f);
  Tap();
  Frames(30);  // the ball above the road, where a pause is allowed
  engine::Input::QueueKey(engine::Key::Pause, true);
  // The press needs a frame of its own before the release is queued.
  Frames(1);
  engine::Input::QueueKey(engine::Key::Pause, false);
  EXPECT_EQ(engine::Time::timeScale(), 0.0f);
  EXPECT_TRUE(ui->pauseui->activeSelf());
  engine::Input::QueueKey(engine::Key::Pause, true);
  Frames(1);
  engine::Input::QueueKey(engine::Key::Pause, false);
  Frames(1);
  // The pause screen may count down before the run goes on.
  for (int i = 0; i < 300 && engine::Time::timeScale() == 0.0f; ++i) Frames(1);
  // The wait above is bounded at 300 frames, so a run that never resumes fails here instead of
  // hanging the test.
  ASSERT_EQ(engine::Time::timeScale(), 1.0f);
  Frames(30);
  engine::Input::InjectControllerChanged();
  // Update is called directly, so the controller change is handled without stepping a frame.
  gc->Update();
  EXPECT_EQ(engine::Time::timeScale(), 0.0f) << "a controller plugged in or out pauses the run";
}

// Enter takes the tap's place twice: first on the start screen, then on the pause screen. It is
// released in between, so the second press is a new one.
TEST_F(ControllerTest, EnterStartsTheRunAndResumesItAsATapDoes) {
  Ready(1.0f);
  engine::Input::QueueKey(engine::Key::Enter, true);
  Frames(1);
  engine::Input::QueueKey(engine::Key::Enter, false);
  Frames(1);
  ASSERT_EQ(gc->game, GameStatus::LIVE);
  Frames(30);
  gc->Pause();
  ASSERT_EQ(engine::Time::timeScale(), 0.0f);
  engine::Input::QueueKey(engine::Key::Enter, true);
  Frames(1);
  engine::Input::QueueKey(engine::Key::Enter, false);
  for (int i = 0; i < 300 && engine::Time::timeScale() == 0.0f; ++i) Frames(1);
  EXPECT_EQ(engine::Time::timeScale(), 1.0f);
}

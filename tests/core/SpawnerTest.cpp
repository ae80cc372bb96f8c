/*
 * Builds the play scene from hand-written notes and checks the road the spawner lays: note
 * preparation, tile positions, labels, stars, diamonds, grid layouts and background changes.
 * Settings, song and notes normally go in before BuildScene, because building prepares the note
 * list; tests that need an exact list replace it afterwards. GamePrepare lays the first fill, then
 * RecycleOldest moves the tile with the lowest road index to the front of the road, where
 * TileAt(spawnCount) finds it. Tests that build more than one scene call RestartWorld in between
 * and then set their tuning again.
 */
#include <cmath>
#include <map>
#include <set>

#include "RunFixture.h"

namespace {

struct PrepCase {
  const char* name;
  float bpm, startTime, shift;
  std::vector<float> notes;
  std::vector<float> expectTimes;  // the prepared list
  // Three spacers close each list, one first jump apart: in "thinning" the last note at 1.0 and a
  // first jump of 0.35 give 1.35, 1.7 and 2.05.
  std::vector<int> spacers;        // indices with nodeID -1
  // The delay is the time of the first prepared entry and the first jump is the gap to the second:
  // 0.6 and 1.0 give 0.6 and 0.4.
  float delay, firstJump;
};

}  // namespace

TEST_F(RunWorld, TheNoteListIsShiftedThinnedAndFramedBySpacers) {
  // At 120 beats per minute 0.6 beat is 0.3 s, so 0.35 survives the thinning while 0.1 goes. In
  // the shift case 0.02 stays and 1.0 becomes 0.97, which makes the first jump 0.95.
  const PrepCase cases[] = {
      // Thinning starts at the first note, also at 0: 0.1 is only 0.1 after it (< 0.6 beat).
      {"thinning", 120, 0, 0, {0.0f, 0.1f, 0.35f, 1.0f}, {0.0f, 0.35f, 1.0f, 1.35f, 1.7f, 2.05f}, {3, 4, 5}, 0.0f, 0.35f},
      // A chord at 0 keeps one note: the first jump is a whole beat, not 0.
      {"chord at 0", 120, 0, 0, {0.0f, 0.0f, 0.0f, 0.5f, 1.0f}, {0.0f, 0.5f, 1.0f, 1.5f, 2.0f, 2.5f}, {3, 4, 5}, 0.0f, 0.5f},
      {"0.04 apart at 0", 120, 0, 0, {0.0f, 0.04f, 0.5f, 1.0f}, {0.0f, 0.5f, 1.0f, 1.5f, 2.0f, 2.5f}, {3, 4, 5}, 0.0f, 0.5f},
      // A first note after 0 thins as it always did; the gap before it gets a spacer.
      {"0.04 apart later", 120, 0, 0, {1.0f, 1.04f, 1.5f, 2.0f}, {0.5f, 1.0f, 1.5f, 2.0f, 2.5f, 3.0f, 3.5f}, {0, 4, 5, 6}, 0.5f, 0.5f},
      // Second note 0.4 s after a first note at 1.0: a spacer at 0.6 starts the road.
      {"leading spacer", 120, 0, 0, {1.0f, 1.4f, 2.0f}, {0.6f, 1.0f, 1.4f, 2.0f, 2.4f, 2.8f, 3.2f}, {0, 4, 5, 6}, 0.6f, 0.4f},
      // The shift leaves notes within |shift| of the start alone.
      {"shift", 60, 0, -0.03f, {0.02f, 1.0f, 2.0f}, {0.02f, 0.97f, 1.97f, 2.92f, 3.87f, 4.82f}, {3, 4, 5}, 0.02f, 0.95f},
  };
  for (const PrepCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The restart must come before Set and SetNotes, which write through the singletons it creates
    // anew.
    RestartWorld();
    Set("Modify_MidiTime", std::to_string(c.shift));
    Song(c.bpm, c.startTime);
    SetNotes(c.notes);
    BuildScene();
    // A wrong size stops the test here, because the loop below indexes the list by the expected
    // count.
    ASSERT_EQ(Notes().size(), c.expectTimes.size());
    for (std::size_t i = 0; i < c.expectTimes.size(); ++i) {
      EXPECT_NEAR(Notes()[i].timeAppear, c.expectTimes[i], 1e-4) << "note " << i;
      // SetNotes gives its notes nodeID 60, so a -1 can only come from the preparation.
      bool spacer = std::find(c.spacers.begin(), c.spacers.end(), static_cast<int>(i)) != c.spacers.end();
      EXPECT_EQ(Notes()[i].nodeID == -1, spacer) << "note " << i;
    }
    EXPECT_NEAR(spawner->delayTime, c.delay, 1e-4);
    EXPECT_NEAR(spawner->firstJumpTime, c.firstJump, 1e-4);
  }
}

TEST_F(RunWorld, FewerThanTwoNotesLayTheRoadOnTheFixedBeat) {
  // The delay is the start time less one beat: 2.0 - 1.0 = 1.0. The single note is too few for an
  // interval and is dropped.
  Song(60, 2.0f);  // a beat is 1 s; a start after one beat loses a beat
  SetNotes({1.0f});
  BuildScene();
  EXPECT_TRUE(Notes().empty());
  EXPECT_NEAR(spawner->delayTime, 1.0f, 1e-6);
  gc->GamePrepare();
  const float span = RemoteCfg::GetFloat(Key::Tile_Span);
  // With no notes, tiles stand one Tile_Span apart, so tile 3 is at three spans, and the jump time
  // is the constant one.
  for (Platform* p : spawner->blockList)
    EXPECT_NEAR(p->transform().position().z, span * p->roadIndex, 1e-3);
  EXPECT_FLOAT_EQ(spawner->GetCurrentJumpTime(true), spawner->jumpTime);
}

TEST_F(RunWorld, JumpIntervalsFollowTheNotesAndWrapToTheFirstInterval) {
  Song(120);
  BuildScene();
  // Set after BuildScene so that no spacers are added. The intervals are 0.5 and 1.0; the third
  // counted call has no next note and wraps.
  SetNotes({1.0f, 1.5f, 2.5f});  // as prepared
  spawner->firstJumpTime = 0.5f;
  spawner->currentJumpNote = 0;
  EXPECT_FLOAT_EQ(spawner->GetCurrentJumpTime(true), 0.5f);
  EXPECT_FLOAT_EQ(spawner->GetCurrentJumpTime(false), 0.5f) << "without count: the same jump";
  EXPECT_FLOAT_EQ(spawner->GetCurrentJumpTime(true), 1.0f);
  EXPECT_FLOAT_EQ(spawner->GetCurrentJumpTime(true), 0.5f) << "wrapped: the first interval";
  EXPECT_EQ(spawner->currentJumpNote, 0);
  // At index 0 the decrease stays put, so the index never turns negative here.
  spawner->DecreaseJumpNote();
  EXPECT_EQ(spawner->currentJumpNote, 0);
}

TEST_F(RunWorld, MarksOfAHundredNoteSong) {
  Song(120);
  BuildScene();
  // Replacing the list after the build keeps it at exactly 100 notes; gamePrepare then works out
  // the marks again from that count.
  SetNotes(Even(100, 0.5f));
  spawner->gamePrepare();
  EXPECT_EQ(spawner->endlessTrigger, 100);
  // Marks fall at fifths of the list, without the end itself, and the stars at thirds rounded
  // down.
  EXPECT_EQ(spawner->percentTrigger, (std::vector<int>{20, 40, 60, 80}));
  EXPECT_EQ(spawner->starsTrigger, (std::vector<int>{33, 66, 99}));
}

TEST_F(RunWorld, TilesStandWhereTheirNotesFall) {
  Song(120);
  SetNotes(Even(40, 0.5f));
  BuildScene();
  gc->GamePrepare();
  // The count includes the spacers: 40 notes become 43, the last at 21.5 s.
  const int n = static_cast<int>(Notes().size());
  const float speed = Ball::GetBalLSpeed();
  const float lap = Notes().back().timeAppear + spawner->firstJumpTime - spawner->delayTime;
  // Delay and first jump are both 0.5 here, so a lap lasts 21.5 s. Tile 42 stands at 21.5 times
  // the speed and tile 43, the first note again, at 22 times: the spacing carries on over the
  // seam.
  auto expectedZ = [&](int k) {
    return speed * (Notes()[k % n].timeAppear + spawner->firstJumpTime - spawner->delayTime) +
           lap * speed * static_cast<float>(k / n);
  };
  std::set<int> seen;
  // The first fill, then recycling through the end of the list into the first lap.
  for (int step = 0; step < n + 10; ++step) {
    for (Platform* p : spawner->blockList) {
      // Most tiles stay in place between two recycles, so each road index is checked only the
      // first time it shows up.
      if (!seen.insert(p->roadIndex).second) continue;
      const int k = p->roadIndex;
      Vector3 at = p->transform().position();
      EXPECT_NEAR(at.z, expectedZ(k), 1e-2) << "tile " << k;
      // The first three tiles and the spacers lie on the centre line.
      if (k <= 2 || Notes()[k % n].nodeID == -1) {
        EXPECT_FLOAT_EQ(at.x, 0) << "tile " << k;
      }
      if (k == 3) {
        EXPECT_FLOAT_EQ(std::abs(at.x), spawner->distance_MinMax1[1]) << "the fourth tile: widest";
      }
    }
    RecycleOldest();
  }
  // Guards the loop itself: the road must have run past the end of the list, or the lap term was
  // never tested.
  EXPECT_GE(spawner->spawnCount, n + 5);
}

TEST_F(RunWorld, TheDistanceTableWidensWithTheSpawnCountBeforeEachPlacement) {
  Set("Distance_Interval", "20");
  Song(120);
  SetNotes(Even(400, 0.5f));
  BuildScene();
  gc->GamePrepare();
  float widest[4] = {0, 0, 0, 0};  // per stage of the index placed
  for (int i = 0; i < 300; ++i) {
    RecycleOldest();
    // spawnCount is the road index of the tile just laid.
    Platform* p = TileAt(spawner->spawnCount);
    ASSERT_NE(p, nullptr);
    int k = p->roadIndex;
    // The index less one is divided, so tile 20 still counts as stage 0 and tile 21 opens stage 1;
    // from 61 on it stays at stage 3.
    int stage = std::min(3, (k - 1) / 20);
    float x = std::abs(p->transform().position().x);
    widest[stage] = std::max(widest[stage], x);
  }
  EXPECT_LE(widest[0], spawner->distance_MinMax1[1] + 1e-4);
  // The lower bound shows that the wider table is really in use; upper bounds alone would also
  // pass if the road never widened.
  EXPECT_GT(widest[1], spawner->distance_MinMax1[1]) << "index 21 on: the second table";
  EXPECT_LE(widest[1], spawner->distance_MinMax2[1] + 1e-4);
  EXPECT_LE(widest[2], spawner->distance_MinMax3[1] + 1e-4);
  EXPECT_GT(widest[3], spawner->distance_MinMax3[1]);
}

TEST_F(RunWorld, LabelsAndStarsNeverShareATileAndNeverFallOnTheFirstFill) {
  Song(120);
  engine::PlayerPrefs::SetInt("bestscoretest_song.mp3", 33);  // the high-score label at index 33
  SetNotes(Even(97, 0.5f));  // 100 with the spacers: stars at 33, 66, 99
  BuildScene();
  gc->GamePrepare();
  for (Platform* p : spawner->blockList) EXPECT_FALSE(p->text->gameObject()->activeSelf()) << "first fill";
  std::map<int, std::string> labels;
  int starTile = -1;
  // Stopping at 70 covers the labels at 20, 33, 40 and 60 and the first star.
  while (spawner->spawnCount < 70) {
    RecycleOldest();
    Platform* p = TileAt(spawner->spawnCount);
    if (p->text->gameObject()->activeSelf()) labels[p->roadIndex] = p->text->text->text;
    StarManager* star = items->starManager;
    // The star hangs two levels below its tile, so its grandparent is compared; a star with no
    // parent gives null.
    engine::Transform* gp = star->transform().parent() ? star->transform().parent()->parent() : nullptr;
    if (star->IsActive() && gp == &p->transform() && starTile < 0) starTile = p->roadIndex;
  }
  EXPECT_EQ(labels[20], "20%");
  EXPECT_EQ(labels[33], "New high score!");
  EXPECT_EQ(labels[40], "40%");
  EXPECT_EQ(labels[60], "60%");
  EXPECT_EQ(starTile, 34) << "the first star moves off the labelled tile";
  // The trigger moves along with the star, from 33 to 34, so both name the same tile.
  EXPECT_EQ(spawner->starsTrigger[0], 34);
}

TEST_F(RunWorld, TheDiamondRidesOnlyOnUnmarkedTilesAfterTheFirstFill) {
  Set("Diamond_SpawnRate", "2");  // N = 2: one chance in two per tile
  Song(120);
  SetNotes(Even(200, 0.5f));
  BuildScene();
  gc->GamePrepare();
  GameObject* diamond = items->diamond;
  EXPECT_FALSE(diamond->activeSelf()) << "hidden while the road is first filled";
  int placed = 0;
  for (int i = 0; i < 150; ++i) {
    // Only a change from hidden to shown counts as a placement.
    bool before = diamond->activeSelf();
    RecycleOldest();
    Platform* p = TileAt(spawner->spawnCount);
    if (!before && diamond->activeSelf()) {
      ++placed;
      EXPECT_EQ(diamond->transform().parent(), p->sq->transform().parent());
      EXPECT_FALSE(p->text->gameObject()->activeSelf()) << "never on a labelled tile";
      diamond->SetActive(false);  // picked up
    }
  }
  // One chance in two over 150 tiles gives about 75 at best, so 20 leaves ample room for labelled
  // tiles and chance.
  EXPECT_GT(placed, 20);
}

TEST_F(RunWorld, LayoutsFollowTheStageOnlyWhenTheChallengeIsOpen) {
  Set("Distance_Interval", "20");
  struct Case {
    int spawnCount;
    GAME_PLAY open, closed;
  };
  // With an interval of 20 the layout changes at multiples of 20: plain, GRID2, plain, GRID3, then
  // round again, so 100 matches 20.
  const Case cases[] = {
      {19, GAME_PLAY::NORMAL, GAME_PLAY::NORMAL}, {20, GAME_PLAY::GRID2, GAME_PLAY::NORMAL},
      {39, GAME_PLAY::GRID2, GAME_PLAY::NORMAL},  {40, GAME_PLAY::NORMAL, GAME_PLAY::NORMAL},
      {60, GAME_PLAY::GRID3, GAME_PLAY::NORMAL},  {79, GAME_PLAY::GRID3, GAME_PLAY::NORMAL},
      {100, GAME_PLAY::GRID2, GAME_PLAY::NORMAL},
  };
  for (bool open : {true, false}) {
    // Written before BuildScene, which reads it together with the LOCK type to open the challenge
    // and fill the fake pool.
    engine::PlayerPrefs::SetInt("achie_UNLOCK_SONG_5", open ? 1 : 0);
    Song(120, 0, "LOCK");
    SetNotes(Even(50, 0.5f));
    BuildScene();
    EXPECT_EQ(spawner->isNewChallenge, open);
    EXPECT_EQ(spawner->cloneList.empty(), !open) << "the fake pool exists only with the challenge";
    for (const Case& c : cases) {
      spawner->spawnCount = c.spawnCount;
      spawner->onTransition = true;  // no background change in this test
      spawner->onGame();
      EXPECT_EQ(spawner->gamePlay, open ? c.open : c.closed) << c.spawnCount;
    }
    // The next pass needs a fresh world, and the interval must be set again for it.
    RestartWorld();
    Set("Distance_Interval", "20");
  }
}

TEST_F(RunWorld, InTheGridLayoutsOnlyTheFakesMove) {
  engine::PlayerPrefs::SetInt("achie_UNLOCK_SONG_5", 1);
  Set("Tile_Enable_MovingNewRule", "1");  // runs of moving tiles, whatever the song
  Set("Tile_MovingFrequency", "6");
  Song(120, 0, "LOCK");
  SetNotes(Even(300, 0.5f));
  BuildScene();
  gc->GamePrepare();
  gc->game = GameStatus::LIVE;
  int movingFakes = 0, rows = 0;
  for (GAME_PLAY layout : {GAME_PLAY::GRID2, GAME_PLAY::GRID3}) {
    spawner->gamePlay = layout;
    for (int i = 0; i < 60; ++i) {
      // Hiding the fakes first means that those active after the recycle belong to the new row
      // alone.
      for (Platform* c : spawner->cloneList) c->gameObject()->SetActive(false);
      RecycleOldest();
      Platform* p = TileAt(spawner->spawnCount);
      EXPECT_FALSE(p->isMoving) << "real tile " << p->roadIndex;
      int fakes = 0;
      for (Platform* c : spawner->cloneList) {
        if (!c->gameObject()->activeSelf()) continue;
        ++fakes;
        EXPECT_NEAR(c->flyEndPosition.z, p->flyEndPosition.z, 1e-3) << "a fake stands level with its tile";
        if (!c->fakeTiles.empty() || c->isMoving) ++movingFakes;
      }
      bool marked = p->text->gameObject()->activeSelf();
      // Labelled tiles are left out of the count of fakes; the total of rows below proves that
      // enough plain ones were seen.
      if (!marked) {
        EXPECT_EQ(fakes, layout == GAME_PLAY::GRID2 ? 1 : 2);
        ++rows;
      }
    }
  }
  EXPECT_GT(rows, 100);
  EXPECT_EQ(movingFakes, 0) << "fakes never slide (they may only swap)";
}

TEST_F(RunWorld, TheFirstBackgroundChangeComesAfterTheFirstFillPlusOneInterval) {
  Set("Distance_Interval", "10");
  Song(120);
  SetNotes(Even(100, 0.5f));
  BuildScene();
  gc->GamePrepare();
  // The first fill does not count towards the interval, so the change is due at blockTotal + 10,
  // not at 10.
  const int first = spawner->blockTotal + 10;
  for (int c = spawner->spawnCount; c < first; ++c) {
    spawner->spawnCount = c;
    spawner->onGame();
    EXPECT_FALSE(spawner->onTransition) << c;
  }
  spawner->spawnCount = first;
  // Saved first, because currentBg already names the new theme when the transition starts, while
  // the old one is checked as hidden after it ends.
  const int from = spawner->currentBg;
  spawner->onGame();
  EXPECT_TRUE(spawner->onTransition);
  EXPECT_NE(spawner->currentBg, from) << "the next theme became current";
  Frames(300);                              // 4 s of game time and more
  EXPECT_FALSE(spawner->onTransition);
  EXPECT_FALSE(spawner->skinSet[from].bg->activeSelf());
  EXPECT_TRUE(spawner->skinSet[spawner->currentBg].bg->activeSelf());
}

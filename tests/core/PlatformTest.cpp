/*
 * Checks how a road tile reacts to a hit, trades places with its fakes and picks its drawing
 * order. Options are set before Song and BuildScene, then a pool tile is hit with a given streak.
 * The effects of a hit are spread over the tile, the shared effects in items, the spawner's
 * burnPosition and the ball's speed-up state, so the tests read all of these.
 */
#include "RunFixture.h"
#include "data/PlayerSettings.h"

namespace {
// A tile of the pool with `n` fakes laid beside it, left to right.
std::vector<GameObject*> LayFakes(Spawner* s, Platform* tile, int n) {
  // Fakes stand 4 apart from x = -6, so three of them are at -6, -2 and 2. They are taken from the
  // front of cloneList, so a test that needs another fake must use index n or later.
  std::vector<GameObject*> fakes;
  for (int i = 0; i < n; ++i) {
    Platform* f = s->cloneList[i];
    f->gameObject()->SetActive(true);
    f->transform().SetPosition(Vector3(-6.0f + 4.0f * i, 0, 50));
    tile->AddFakeTiles(f->gameObject());
    fakes.push_back(f->gameObject());
  }
  return fakes;
}
}  // namespace

TEST_F(RunWorld, ATileWithoutColourMaterialsIsBlack) {
  Song(120);
  BuildScene();
  Platform* tile = spawner->blockList[0];
  // An empty list and a list whose first entry is null are separate cases, and both must give
  // opaque black.
  tile->ma.clear();
  EXPECT_EQ(tile->GetColor(), Color(0, 0, 0, 1));
  tile->ma.push_back(nullptr);
  EXPECT_EQ(tile->GetColor(), Color(0, 0, 0, 1));
}

TEST_F(RunWorld, SwapsWalkToAndFroOverTheFakes) {
  Set("Tile_Enable_SwapFakeTiles", "1");
  engine::PlayerPrefs::SetInt("achie_UNLOCK_SONG_5", 1);
  Song(120, 0, "LOCK");
  BuildScene();
  Platform* tile = spawner->blockList[1];
  tile->transform().SetPosition(Vector3(6, 0, 50));  // right of three fakes: slot 3
  std::vector<GameObject*> fakes = LayFakes(spawner, tile, 3);
  tile->Moving(false, true, true);
  ASSERT_EQ(tile->order, 3);
  ASSERT_TRUE(tile->forwardFake);
  GameObject* third = fakes[2];
  // The tile is in slot 3, past the last fake, and still walking right. It has to turn before it
  // swaps, so it trades with fake 2: the tile goes from x = 6 to 2 and the fake from 2 to 6.
  tile->SwitchPosition();
  EXPECT_FALSE(tile->forwardFake) << "at the right end the walk turns left";
  EXPECT_EQ(tile->fakeOrder, 2);
  EXPECT_FLOAT_EQ(tile->transform().position().x, 2.0f) << "took the third fake's place";
  EXPECT_FLOAT_EQ(third->transform().position().x, 6.0f);

  // With one fake every swap exchanges the two.
  Platform* other = spawner->blockList[2];
  other->transform().SetPosition(Vector3(0, 0, 80));
  // Clones 0 to 2 already serve as fakes of the first tile.
  Platform* f = spawner->cloneList[3];
  f->gameObject()->SetActive(true);
  f->transform().SetPosition(Vector3(5, 0, 80));
  other->AddFakeTiles(f->gameObject());
  // Starting from x = 0 against a fake at 5, the tile alternates 5, 0, 5.
  for (float expect : {5.0f, 0.0f, 5.0f}) {
    other->SwitchPosition();
    EXPECT_FLOAT_EQ(other->transform().position().x, expect);
  }
}

TEST_F(RunWorld, ThePerfectBurstGrowsWithTheStreak) {
  struct Case {
    bool neon;
    int trigger, streak, theme;
    bool shown;
    int particles;
    float multiplier;
  };
  // Without neon, the particle count is the streak minus (trigger - 3). For trigger 5, streak 4
  // gives 4 - 2 = 2, streak 7 gives 5, and streak 2 gives 0, so nothing shows.
  const Case cases[] = {
      {true, 6, 0, 0, true, 1, 3.0f},    // neon: one particle on every hit
      {false, 5, 4, 0, true, 2, 3.5f},   // two past trigger - 3
      {false, 5, 2, 0, false, 0, 0},     // not yet
      {false, 5, 7, 0, true, 5, 4.0f},
      {true, 6, 3, 8, false, 0, 0},      // theme 8 shows none
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "neon " << c.neon << " streak " << c.streak);
    Set("Enable_NeonTiles", c.neon ? "1" : "0");
    Set("Tile_PerfectTrigger", std::to_string(c.trigger));
    Song(120);
    BuildScene();
    // Set after the scene is built, so it overrides whatever theme the scene chose. The theme 8
    // case has neon on, which would otherwise show a burst on every hit.
    spawner->themeId = c.theme;
    Platform* tile = spawner->blockList[2];
    // Hidden beforehand, so that an active burst afterwards can come from nothing but this hit.
    tile->ps->gameObject()->SetActive(false);
    tile->Hit(c.streak);
    EXPECT_EQ(tile->ps->gameObject()->activeSelf(), c.shown);
    if (c.shown) {
      EXPECT_EQ(tile->ps->main.maxParticles, c.particles);
      EXPECT_FLOAT_EQ(tile->ps->sizeOverLifetime.sizeMultiplier, c.multiplier);
      EXPECT_TRUE(tile->ps->isPlaying());
    }
    RestartWorld();
    Set("Enable_NeonTiles", "1");
  }
}

TEST_F(RunWorld, WithReducedMotionAHitFlashesNoBurstOfLight) {
  Set("Enable_NeonTiles", "1");  // neon: a perfect burst on every hit
  Song(120);
  BuildScene();
  gc->GamePrepare();
  // The setting is switched with the scene already built, and switched back below without a
  // rebuild, so a hit must read its current value.
  settings::SetReduceMotion(true);
  Platform* tile = spawner->blockList[2];
  tile->ps->gameObject()->SetActive(false);
  tile->Hit(6);
  EXPECT_FALSE(tile->ps->gameObject()->activeSelf()) << "no perfect burst";
  EXPECT_FALSE(items->brustEffect->gameObject()->activeSelf()) << "no landing burst";
  EXPECT_FALSE(items->burnedEffect->gameObject()->activeSelf());
  // The tile still takes the hit: it darkens and sinks.
  EXPECT_FLOAT_EQ(spawner->burnPosition, tile->transform().position().z);
  // The same scene and the same streak of 6 now show the bursts, which proves that the setting
  // alone held them back.
  settings::SetReduceMotion(false);
  Platform* next = spawner->blockList[3];
  next->Hit(6);
  EXPECT_TRUE(next->ps->gameObject()->activeSelf());
  EXPECT_TRUE(items->brustEffect->gameObject()->activeSelf());
}

TEST_F(RunWorld, AHitInEndlessModeBurnsTheTile) {
  Song(120);
  BuildScene();
  gc->GamePrepare();
  Platform* tile = spawner->blockList[3];
  // A hit darkens the tile relative to its own colour, so the colour is read first: red falls to
  // 0.79 of this value.
  Color before = tile->GetColor();
  tile->Hit(0);
  EXPECT_TRUE(items->brustEffect->gameObject()->activeSelf());
  EXPECT_FALSE(items->burnedEffect->gameObject()->activeSelf());
  EXPECT_FLOAT_EQ(tile->topFire->color.a, 0.3f);
  EXPECT_NEAR(tile->GetColor().r, before.r * (1 - 0.21f), 1e-4) << "first play darkens by 0.21";

  // A nonzero lap count selects the burned look: the burned effect replaces the landing burst, the
  // top fire's alpha is 0.7 instead of 0.3, and the colour falls to 0.3 of its value.
  ball->endlessMode = 1;
  Platform* next = spawner->blockList[4];
  before = next->GetColor();
  next->Hit(0);
  EXPECT_TRUE(items->burnedEffect->gameObject()->activeSelf());
  EXPECT_FALSE(items->brustEffect->gameObject()->activeSelf());
  EXPECT_TRUE(next->topFire->gameObject()->activeSelf());
  EXPECT_FLOAT_EQ(next->topFire->color.a, 0.7f);
  EXPECT_NEAR(next->GetColor().b, before.b * (1 - 0.7f), 1e-4) << "endless darkens by 0.7";
  EXPECT_FLOAT_EQ(spawner->burnPosition, next->transform().position().z);
}

TEST_F(RunWorld, AHitTileSinksAndComesBack) {
  Song(120);
  BuildScene();
  gc->GamePrepare();
  Platform* tile = spawner->blockList[1];
  tile->Hit(0);
  // The dip and the return both fit in the 12 frames below (0.2 s). The lowest point may fall
  // between two frames, so the test asks for just over half the configured sag.
  float lowest = 0;
  for (int i = 0; i < 12; ++i) {
    Frames(1);
    lowest = std::min(lowest, tile->transform().position().y);
  }
  EXPECT_LT(lowest, -0.5f * RemoteCfg::GetFloat(Key::Tile_Sag));
  EXPECT_NEAR(tile->transform().position().y, 0.0f, 1e-4);
}

TEST_F(RunWorld, NeonSortingOrdersCycleWithinTheirBand) {
  Set("Enable_NeonTiles", "1");
  Song(120);
  BuildScene();
  // currentOrder is static and shared by the tiles, so it is set here to give a known start. Each
  // call steps down by 2, leaving room for the second sprite one above the first: call i gives 98
  // - 2i, so i = 24 gives 50 and the next call wraps to 100.
  Platform::currentOrder = 100;
  Platform* tile = spawner->blockList[0];
  std::vector<int> orders;
  for (int i = 0; i < 26; ++i) {
    tile->SetOrdering(false);
    orders.push_back(tile->sr[0]->sortingOrder);
  }
  EXPECT_EQ(orders.front(), 98);
  EXPECT_EQ(orders[24], 50);
  EXPECT_EQ(orders.back(), 100);
  EXPECT_EQ(tile->sr[1]->sortingOrder, 101);
  tile->SetOrdering(true);
  // 48 lies just under 50, the lowest order a real tile gets.
  EXPECT_EQ(tile->sr[0]->sortingOrder, 48) << "fakes draw below every real tile";
}

TEST_F(RunWorld, TheSpeedUpStartsOnceAtTheFirstHitAtOrPastItsCount) {
  // The ramp must start at a count at or above 30, not exactly 30, because landings can skip a
  // number. Hits after the start must not start it again, as that would move speedUpTime.
  Set("UpSpeedScore", "30");
  struct Case {
    std::vector<int> counts;  // spawnCount at each hit
    int startsAt;             // the hit that starts the ramp, or -1
  };
  const Case cases[] = {
      {{28, 29, 30, 31}, 2},
      {{28, 29, 31, 32}, 2},  // the landings skip 30
      {{25, 27, 29}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "starts at hit " << c.startsAt);
    Song(120);
    BuildScene();
    gc->GamePrepare();
    for (std::size_t i = 0; i < c.counts.size(); ++i) {
      spawner->spawnCount = c.counts[i];
      // The mark differs for each hit, so a changed speedUpTime can come from this hit alone.
      const float mark = -100.0f - static_cast<float>(i);  // UpSpeed overwrites it
      ball->speedUpTime = mark;
      spawner->blockList[1 + i]->Hit(0);
      EXPECT_EQ(ball->speedUpTime != mark, static_cast<int>(i) == c.startsAt) << "hit " << i;
    }
    RestartWorld();
    // Applied again after the restart, so the next case and the run after the loop still use a
    // count of 30.
    Set("UpSpeedScore", "30");
  }
  // A new run may start it again.
  Song(120);
  BuildScene();
  gc->GamePrepare();
  spawner->spawnCount = 31;
  spawner->blockList[1]->Hit(0);
  ASSERT_TRUE(ball->speedUpStarted);
  // GamePrepare has to clear speedUpStarted even though the scene is not rebuilt; otherwise the
  // hit below would leave speedUpTime at -5.
  gc->GamePrepare();
  EXPECT_FALSE(ball->speedUpStarted);
  spawner->spawnCount = 31;
  ball->speedUpTime = -5;
  spawner->blockList[2]->Hit(0);
  EXPECT_NE(ball->speedUpTime, -5);
}

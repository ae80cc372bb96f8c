/*
 * Drives pickups, the diamond counter, the camera rig, tile labels, the collector and the death
 * volume in a built scene. Tests mostly call the contact handlers directly with a chosen collider,
 * so no ball has to fly there, then step frames to let timed effects finish. Results are read from
 * the game controller's counts and status and from the visibility, text and position of scene
 * objects. Durations are counted in frames of 1/60 s.
 */
#include "RunFixture.h"
#include "data/PrefKeys.h"
#include "platform/Prefs.h"

namespace {
// A volume of an object named and tagged "Ball" (or `name`), for contacts called directly.
engine::SphereCollider* Volume(const std::string& name, const std::string& tag = "Ball") {
  auto* g = new GameObject(name);
  g->tag = tag;
  return g->AddComponent<engine::SphereCollider>();
}
}  // namespace

// Diamond sits on the pickup's first child, while the pickup itself is what gets hidden. The mesh
// therefore has to be enabled again by the time the parent goes inactive, or the next placement
// would show nothing.
TEST_F(RunWorld, ADiamondCountsOnceWhileItsBurstPlays) {
  Song(120);
  BuildScene();
  Frames(1);
  gc->GamePrepare();
  GameObject* pickup = items->diamond;
  pickup->SetActive(true);
  Frames(1);
  auto* diamond = pickup->transform().GetChild(0)->gameObject()->GetComponent<Diamond>();
  engine::SphereCollider* b = Volume("Ball");
  diamond->OnTriggerEnter(*b);
  // A second contact with no frame in between must not add to the count, since the burst of the
  // first is still playing.
  diamond->OnTriggerEnter(*b);
  EXPECT_EQ(gc->diamond, 1);
  EXPECT_FALSE(diamond->mesh->enabled());
  diamond->OnTriggerEnter(*Volume("Other", "Untagged"));
  EXPECT_EQ(gc->diamond, 1);
  // 40 frames are about 0.67 s, just past the 0.6 s burst.
  Frames(40);  // 0.6 s
  EXPECT_TRUE(diamond->mesh->enabled());
  EXPECT_FALSE(pickup->activeSelf()) << "the pickup hides after its burst";
}

TEST_F(RunWorld, ADiamondWhoseRunEndsDuringItsBurstCanBePickedUpInTheNextRun) {
  Song(120);
  BuildScene();
  Frames(1);
  gc->GamePrepare();
  // The pickup rides on a tile, as the road places it.
  GameObject* pickup = items->diamond;
  Platform* tile = spawner->blockList[3];
  pickup->SetActive(true);
  pickup->transform().SetParent(tile->sq->transform().parent(), false);
  Frames(1);
  auto* diamond = pickup->transform().GetChild(0)->gameObject()->GetComponent<Diamond>();
  engine::SphereCollider* b = Volume("Ball");
  diamond->OnTriggerEnter(*b);
  ASSERT_EQ(gc->diamond, 1);
  Frames(10);  // the ball falls and the run ends before the 0.6 s burst is over
  // Ten frames are about 0.17 s, so the run ends with the mesh still hidden and the pickup already
  // marked as taken. Both states must be cleared before it is placed again.
  spawner->gameOver();
  Frames(60);
  gc->GamePrepare();
  EXPECT_FALSE(pickup->activeSelf());
  pickup->SetActive(true);  // placed again on a later tile
  Frames(1);
  EXPECT_TRUE(diamond->mesh->enabled()) << "the diamond shows again";
  diamond->OnTriggerEnter(*b);
  // The count starts from 0 again in the new run: 2 would mean it was carried over, 0 that the
  // contact was still being ignored.
  EXPECT_EQ(gc->diamond, 1) << "and counts again";
}

TEST_F(RunWorld, TwoStarsShowLeftAndRightAndBurstOnEating) {
  Song(120);
  BuildScene();
  Frames(1);
  gc->GamePrepare();
  StarManager* stars = items->starManager;
  Platform* tile = spawner->blockList[4];
  // Two stars use the outer slots 0 and 2 at x = -1 and 1, and the middle slot stays off.
  stars->SetStars(2, tile->sq->transform().parent());
  EXPECT_TRUE(stars->stars[0]->activeSelf());
  EXPECT_FALSE(stars->stars[1]->activeSelf());
  EXPECT_TRUE(stars->stars[2]->activeSelf());
  EXPECT_EQ(stars->stars[0]->transform().localPosition, Vector3(-1, 0, 0));
  EXPECT_EQ(stars->stars[2]->transform().localPosition, Vector3(1, 0, 0));
  EXPECT_TRUE(stars->IsActive());
  // The tile under the group eats it when hit.
  tile->Hit(0);
  // One hit collects the whole group, so the count rises by 2, and the bursts play just in the
  // slots that held a star.
  EXPECT_EQ(gc->stars, 2);
  EXPECT_FALSE(stars->IsActive());
  EXPECT_TRUE(stars->effects[0]->isPlaying());
  EXPECT_FALSE(stars->effects[1]->isPlaying());
  EXPECT_TRUE(stars->effects[2]->isPlaying());
  EXPECT_EQ(stars->effects[2]->transform().localPosition, Vector3(1, 0, 0));
}

TEST_F(RunWorld, TheTopBarCountsDiamondsUpAndStoresThemAtOnce) {
  Song(120);
  BuildScene();
  Frames(1);
  // The stored amount and the label are set separately, so that the label has a known number to
  // count up from.
  CoreData::instance->SetDiamonds(10);
  topBar->diamiondText->text = "10";
  topBar->UpdateDiamond(0, Income_Type::NONE);
  // A plus sign is written for gains above zero, so a change of 0 reads "-0" and still shows the
  // label.
  EXPECT_EQ(topBar->diamondPlusText->text, "-0");
  EXPECT_TRUE(topBar->diamondPlusText->gameObject()->activeSelf());
  Frames(30);
  EXPECT_EQ(topBar->diamiondText->text, "10");

  CoreData::UpdateDiamond(12, Income_Type::COLLECT_DIAMOND);  // every visible change goes here
  EXPECT_EQ(CoreData::instance->GetDiamonds(), 22) << "stored at once";
  EXPECT_EQ(topBar->diamondPlusText->text, "+12");
  Frames(24);  // the flash (0.4 s)
  // The stored amount is already 22 here. The label lags on purpose: it holds the old number for
  // the 0.4 s flash and then counts.
  EXPECT_EQ(topBar->diamiondText->text, "10");
  Frames(20);  // about a quarter of a second of counting
  EXPECT_EQ(topBar->diamiondText->text, "22");

  // Hidden: the counting waits until the bar shows again.
  topBar->gameObject()->SetActive(false);
  // The bar is inactive, yet the amount must be stored at once: 22 - 5 = 17. The label catches up
  // after the bar is active again.
  topBar->UpdateDiamond(-5, Income_Type::NONE);
  EXPECT_EQ(CoreData::instance->GetDiamonds(), 17);
  Frames(30);
  topBar->gameObject()->SetActive(true);
  Frames(30);
  EXPECT_EQ(topBar->diamiondText->text, "17");
}

TEST_F(RunWorld, ThePausedCameraDriftsUntilTheBallSitsFourUnitsAhead) {
  Song(120);
  SetNotes(Even(100, 0.5f));
  BuildScene();
  Frames(1);
  gc->GamePrepare();
  gc->game = GameStatus::LIVE;
  ball->transform().SetPosition(Vector3(2, 0, 30));
  // With the time scale at 0 game time stands still, so the drift has to run on unscaled time. 600
  // frames give it 10 s to settle at z = 30 - 4 = 26 and x = 2.
  engine::Time::SetTimeScale(0);
  Frames(600);
  Vector3 cam = rig->transform().position();
  EXPECT_NEAR(cam.z, 30 - 4, 0.05);
  EXPECT_NEAR(cam.x, 2, 0.05);
  EXPECT_FLOAT_EQ(cam.y, 10) << "the height never changes";
  // The time scale is static engine state, so it is put back before the test ends.
  engine::Time::SetTimeScale(1);
}

// The label compares the object's name, unlike the diamond test above, where the stranger differs
// in both name and tag. Each call here gets one of the two right, to show which one counts.
TEST_F(RunWorld, AnyObjectNamedBallStartsALabelHidingEvenOutsideARun) {
  Song(120);
  BuildScene();
  Frames(1);
  LineBreak* label = spawner->blockList[2]->text;
  label->gameObject()->SetActive(true);
  Frames(1);
  Vector3 home = label->transform().localPosition;
  label->OnTriggerEnter(*Volume("Something", "Ball"));
  EXPECT_FALSE(label->isHiding) << "the name decides, not the tag";
  label->OnTriggerEnter(*Volume("Ball", "Untagged"));
  EXPECT_TRUE(label->isHiding);
  Frames(10);
  EXPECT_LT(label->transform().localPosition.z, home.z) << "it slides back";
  label->StartHide();  // a second request changes nothing
  Frames(30);
  EXPECT_FALSE(label->gameObject()->activeSelf());
  // The slide moves the label itself, so its local position has to be restored once it is hidden,
  // or a reused label would start from the wrong place.
  EXPECT_EQ(label->transform().localPosition, home);
}

TEST_F(RunWorld, TheCollectorRecyclesWhatItLeavesOnlyDuringARun) {
  Song(120);
  SetNotes(Even(100, 0.5f));
  BuildScene();
  Frames(1);
  gc->GamePrepare();
  auto* col = collector->GetComponent<Colletor>();
  engine::Collider* groundVolume = ground[1]->gameObject()->GetComponent<engine::BoxCollider>();
  float z = ground[1]->transform().localPosition.z;
  // GamePrepare leaves the game short of LIVE, so this exit must leave the ground piece where it
  // is. The same call is repeated after the status changes.
  col->OnTriggerExit(*groundVolume);
  EXPECT_FLOAT_EQ(ground[1]->transform().localPosition.z, z) << "not during a run: nothing";
  gc->game = GameStatus::LIVE;
  col->OnTriggerExit(*groundVolume);
  EXPECT_FLOAT_EQ(ground[1]->transform().localPosition.z, z + 160) << "five pieces of 40";
  auto* tree = new GameObject("Tree");
  tree->tag = "Tree";
  tree->transform().localPosition = Vector3(-16, 2, 10);
  col->OnTriggerExit(*tree->AddComponent<engine::BoxCollider>());
  // The tree has no parent, so its local and world positions agree: it goes from z = 10 to 130.
  EXPECT_FLOAT_EQ(tree->transform().position().z, 130);
  Platform* first = spawner->blockList[0];
  col->OnTriggerExit(*first->sq->GetComponent<engine::BoxCollider>());
  // The freed tile takes the index after the last one laid: with tiles 0 to blockTotal - 1 on the
  // road, that is blockTotal.
  EXPECT_EQ(first->roadIndex, spawner->blockTotal) << "laid again at the next note";
}

TEST_F(RunWorld, TheDeathVolumeEndsARunAndAnObstacleEndsItTwoSecondsLater) {
  engine::PlayerPrefs::SetInt(prefkeys::PlayCount, 5);  // no new player: no touch hint first
  ASSERT_TRUE(LoadMusic());
  Song(120);
  SetNotes(Even(100, 0.5f));
  BuildScene();
  Frames(2);
  Tap();
  ASSERT_EQ(gc->game, GameStatus::LIVE);
  // DeathZone is a child of the camera rig, so it travels along with the view. Its trigger handler
  // ends the run at once, while its collision handler goes through P_DIE first.
  auto* death = rig->transform().Find("DeathZone")->gameObject()->GetComponent<DeathTrigger>();
  engine::Collider* ballVolume = ball->gameObject()->GetComponent<engine::SphereCollider>();
  death->OnTriggerEnter(*ballVolume);
  EXPECT_EQ(gc->game, GameStatus::DIE);
  EXPECT_TRUE(ui->gameover->activeSelf()) << "score 0: straight to the end of the run";

  // A solid obstacle: bounced back, the run ends two seconds later.
  gc->GamePrepare();
  Tap();
  ASSERT_EQ(gc->game, GameStatus::LIVE);
  ball->rb->velocity = Vector3(0, 1, 5);
  engine::Collision hit;
  hit.gameObject = ball->gameObject();
  hit.rigidbody = ball->rb;
  death->OnCollisionEnter(hit);
  // The whole velocity is negated, the upward part too: (0, 1, 5) becomes (0, -1, -5).
  EXPECT_EQ(ball->rb->velocity, Vector3(0, -1, -5));
  EXPECT_EQ(gc->game, GameStatus::P_DIE);
  // After 60 frames (1 s) the run must still be waiting in P_DIE; 70 more make about 2.17 s, past
  // the two-second delay.
  Frames(60);
  EXPECT_EQ(gc->game, GameStatus::P_DIE);
  Frames(70);
  EXPECT_EQ(gc->game, GameStatus::DIE);
}

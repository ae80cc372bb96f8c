// Road builder: creation, note list preparation, pools, placement and recycling.
// (Timing, run events and theme changes are in SpawnerTiming.cpp.)
#include <algorithm>
#include <cmath>

#include "audio/SuperpoweredSDK.h"
#include "catalogue/RemoteFilesData.h"
#include "core/Ball.h"
#include "core/Follow.h"
#include "core/GameController.h"
#include "core/GameItems.h"
#include "core/HitShadowAnim.h"
#include "core/LineBreak.h"
#include "core/Platform.h"
#include "core/Spawner.h"
#include "core/StarManager.h"
#include "data/Configuration.h"
#include "data/CoreData.h"
#include "data/RemoteCfg.h"
#include "core/Localize.h"
#include "platform/Application.h"
#include "platform/Context.h"
#include "platform/Engine.h"
#include "platform/Random.h"
#include "platform/render/Animator.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/Renderer.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RectTransform.h"

using engine::Color;
using engine::GameObject;
using engine::Random;
using engine::Vector3;
using Key = RemoteCfg::Key;
using Quorvan::Data::NoteData;

// Lays a song's notes out as a road and keeps it going with a fixed pool of tiles. Awake reads the
// settings and the song, lets PrepareNotes edit the shared note list, then makes the pools; later
// steps there use earlier results. ResetGame lays the whole pool through generate, after which
// HitByColector sends one tile at a time back through Spawn, which puts it at the next road index.
// spawnCount, originZ and the trigger fields carry the state between these calls, so they must be
// set before tiles are laid.
static engine::ResetHook reset{"Spawner", [] { Spawner::s = nullptr; }};

namespace {
// The tolerance is absolute, in world units. Lanes and rows of tiles are recognised by it, so a
// fake must get the same z as its real tile.
bool Near(float a, float b) { return std::abs(a - b) < 1e-5f; }
int EndlessMode() { return Ball::b ? Ball::b->endlessMode : 0; }
}  // namespace

// Callers edit the returned list itself, not a copy. The fallback is emptied on each call, so
// nothing written into it reaches the next caller.
std::vector<NoteData>& Spawner::Notes() {
  static std::vector<NoteData> none;  // no catalogue store: a fixed-interval road
  if (RemoteFilesData::instance) return RemoteFilesData::instance->noteDatas;
  none.clear();
  return none;
}

void Spawner::Awake() {
  s = this;
  fixLatency = RemoteCfg::FixLatency();
  // 1. Distance tables.
  distance_MinMax1 = RemoteCfg::GetFloatArray(Key::Distance_MinMax1, ':', {1, 2});
  distance_MinMax2 = RemoteCfg::GetFloatArray(Key::Distance_MinMax2, ':', {1, 3});
  distance_MinMax3 = RemoteCfg::GetFloatArray(Key::Distance_MinMax3, ':', {1, 4});
  distance_MinMax4 = RemoteCfg::GetFloatArray(Key::Distance_MinMax4, ':', {1, 5});
  // GetMapPositions reads [0] and [1] unchecked, so short tables are padded here: {3} becomes {3,
  // 3} and an empty one {0, 0}.
  for (auto* d : {&distance_MinMax1, &distance_MinMax2, &distance_MinMax3, &distance_MinMax4})
    if (d->size() < 2) d->resize(2, d->empty() ? 0.0f : d->front());
  // 2. The song.
  song = CoreData::instance ? CoreData::instance->GetCurrentSong() : nullptr;
  // An empty item stands in for a missing song, so the reads of song below need no null checks.
  if (!song) song = std::make_shared<Item>();
  themeId = CoreData::GetSelectedTheme(song->path);
  isLocalSong = RemoteFilesData::IsLocalSong(song->path);
  // 3-5.
  blockTotal = RemoteCfg::GetInt(Key::Tile_Total);
  // Room for two fakes beside each pooled tile plus two spare, e.g. 22 for 10 tiles. The sum is
  // done in 64 bits because doubling a large setting could overflow an int.
  cloneTotal = static_cast<int>(std::min<long long>(2LL * blockTotal + 2, INT32_MAX));
  bmp = song->bmp;
  delayTime = song->startTime;
  isNewChallenge = CoreData::CheckNewChallenge();
  // Without the challenge onGame keeps the NORMAL layout, which lays no fakes, so no clones are
  // made.
  if (!isNewChallenge) cloneTotal = 0;
  if (song->type == "OPEN" && !isLocalSong) isNewChallenge = false;
  // Seconds per beat, 0.6 at a bmp of 100. PrepareNotes measures its smallest gap with it, so it
  // must be set first.
  jumpTime = 60.0f / bmp;
  // 6.
  PrepareNotes();
  // 7. Pools, made once for the scene.
  GameObject* prototype = Platform::GetDefault();
  if (prototype) {
    blockPosition = prototype->transform().position();
    engine::Destroy(prototype);
  }
  // Stops at the first tile that can't be made, so blockList may hold fewer than blockTotal tiles.
  for (int i = 0; i < blockTotal; ++i) {
    GameObject* g = engine::Resources::Instantiate(Platform::TemplatePath(Platform::type));
    if (!g) break;
    auto* p = g->GetComponent<Platform>();
    p->Make(false);
    blockList.push_back(p);
  }
  for (int i = 0; i < cloneTotal; ++i) {
    GameObject* g = engine::Resources::Instantiate(Platform::TemplatePath(Platform::type));
    if (!g) break;
    auto* p = g->GetComponent<Platform>();
    p->Make(true);
    p->SetOrdering(true);
    cloneList.push_back(p);
  }
  // 8. Tile sizes.
  if (!blockList.empty() && blockList[0]->sq) {
    Vector3 made = blockList[0]->sq->transform().localScale;
    blockScale = made;
    float tileSize = RemoteCfg::GetFloat(Key::Tile_Size);
    blockScale.x = tileSize;
    // Keeps the model's proportions: one made 4 wide and 2 deep gets a depth of 1.5 at a tile size
    // of 3.
    blockScale.z = made.x != 0 ? tileSize * made.z / made.x : made.z;
    // UpdateBlockSize leaves pooled tiles alone once they are this wide.
    scaleTextSize.x = std::max(distance_MinMax4[0], distance_MinMax4[1]) + made.x;
    scaleTextSize.y = made.y;
  }
  blockScaleCurrent = blockScale;
  // 9.
  float length = SuperpoweredSDK::instance ? SuperpoweredSDK::instance->musicLength : 0.0f;
  // Uses the delayTime that PrepareNotes may have moved, so it has to come after that call.
  fullTime = length - delayTime;
}

void Spawner::Start() {
  if (GameController::controller) GameController::controller->addSubcriber(this);
}

void Spawner::OnDestroy() {
  // Another Spawner may already have put itself in s, and its pointer must survive this one's end.
  if (s == this) s = nullptr;
}

// Works in place on the shared list and must run once per loaded list: a second run would shift
// the times again and add more spacers. It also sets firstJumpTime and delayTime, from which Spawn
// works out distances.
void Spawner::PrepareNotes() {
  std::vector<NoteData>& notes = Notes();
  // A single note gives no interval to jump by: the road is laid on the fixed beat.
  if (notes.size() < 2) notes.clear();
  if (notes.empty()) {
    if (delayTime > jumpTime) delayTime -= jumpTime;
    return;
  }
  // (a) Latency shift of the note file.
  float shift = RemoteCfg::GetFloat(Key::Modify_MidiTime);
  // Notes no later than the size of the shift stay put, so none falls below zero: with a shift of
  // -0.1, 0.5 becomes 0.4 but 0.05 stays.
  for (NoteData& n : notes)
    if (n.timeAppear > std::abs(shift)) n.timeAppear += shift;
  // (b) Thinning from the first note on: no two kept notes closer than 0.6 beat, also
  // when the first one lies at 0 (a chord at the start would stack its tiles).
  const float minGap = 0.6f * jumpTime;
  std::vector<NoteData> kept;
  kept.reserve(notes.size() + 4);
  for (const NoteData& n : notes) {
    // The gap is measured from the last kept note, not the last read one. With a gap of 0.36,
    // notes at 1.0, 1.2 and 1.4 leave 1.0 and 1.4.
    if (!kept.empty() && n.timeAppear - kept.back().timeAppear < minGap) continue;
    kept.push_back(n);
  }
  notes = std::move(kept);
  if (notes.size() < 2) {
    notes.clear();
    if (delayTime > jumpTime) delayTime -= jumpTime;
    return;
  }
  // (c)-(f) Spacer notes before the first note and after the last.
  firstJumpTime = std::max(notes[1].timeAppear - notes[0].timeAppear, minGap);
  // A spacer goes one first jump ahead of the first note if that time is above zero. Notes at 2.0
  // and 2.5 give a jump of 0.5, a spacer at 1.5 and so a delayTime of 1.5.
  float lead = notes[0].timeAppear - firstJumpTime;
  if (lead > 0) {
    NoteData spacer;
    spacer.timeAppear = lead;
    spacer.nodeID = -1;
    notes.insert(notes.begin(), spacer);
  }
  delayTime = notes[0].timeAppear;
  for (int i = 0; i < 3; ++i) {
    NoteData spacer;
    spacer.timeAppear = notes.back().timeAppear + firstJumpTime;
    spacer.nodeID = -1;
    notes.push_back(spacer);
  }
}

// Lists the sideways offsets Spawn may draw from. Spawn calls it before raising spawnCount, so the
// stage is that of the tile laid before. With an interval of 20, counts 0-19 use the first table,
// 20-39 the second, 40-59 the third and later ones the fourth; endless laps use the fourth from
// the start.
std::vector<float> Spawner::GetMapPositions() const {
  int interval = std::max(1, RemoteCfg::GetInt(Key::Distance_Interval));
  int stage = spawnCount / interval;
  float mn = 0, mx = 0;
  if (stage > 2 || EndlessMode() > 0) {
    mn = distance_MinMax4[0];
    mx = distance_MinMax4[1];
  } else if (stage == 2) {
    mn = distance_MinMax3[0];
    mx = distance_MinMax3[1];
  } else if (stage == 1) {
    mn = distance_MinMax2[0];
    mx = distance_MinMax2[1];
  } else if (stage == 0) {
    mn = distance_MinMax1[0];
    mx = distance_MinMax1[1];
  }
  if (gamePlay == GAME_PLAY::NORMAL) {
    float d = mx - mn;
    // Eight of the fourteen entries are mx, so an even draw favours the outer edge. Spawn supplies
    // the negative side by flipping the sign.
    return {0, mn, mn + 0.2f * d, mn + 0.4f * d, mn + 0.6f * d, mn + 0.8f * d, mx, mx, mx, mx, mx, mx, mx, mx};
  }
  float a = mx;
  float maxSize = RemoteCfg::GetFloat(Key::Tile_MaxSize);
  if (mx <= maxSize) a = maxSize + 0.1f;  // lanes never closer than a tile is wide
  return {-a, 0, a};
}

void Spawner::SetMovingTrigger(bool isSwap) {
  // In 64 bits: the trigger lies about `freq` tiles ahead, wherever in the int range.
  const long long freq = RemoteCfg::GetInt(Key::Tile_MovingFrequency);
  auto clamp = [](long long v) { return static_cast<int>(std::clamp<long long>(v, INT32_MIN, INT32_MAX)); };
  // The upper bound is excluded: at tile 40 with a frequency of 20 the trigger falls on 55 to 64.
  movingTrigger = clamp(spawnCount + static_cast<long long>(Random::Range(clamp(freq - 5), clamp(freq + 5))));
  int& counter = isSwap ? movingNumberSwap : movingNumber;
  // gamePrepare sets both counters to -1, so the first call gives a window of one tile (counter 0)
  // and later calls lengthen it by one up to the maximum.
  if (counter < RemoteCfg::GetInt(Key::Tile_MovingMaxNumber)) counter += 1;
}

// Rebuilds a pooled tile in place as the next tile of the road, for the first fill as well as for
// recycling. The index is raised first because distance, labels, stars and layout all depend on
// it; marks are settled before the tile is placed because they override its x and its movement.
void Spawner::Spawn(Platform* bl) {
  std::vector<NoteData>& notes = Notes();
  const int n = static_cast<int>(notes.size());
  // 1-2.
  std::vector<float> positions = GetMapPositions();
  const int count = static_cast<int>(positions.size());
  Vector3 at = bl->transform().position();
  const float y = at.y;
  // Starts again at 0 at the int limit, since a signed overflow would be undefined.
  spawnCount = spawnCount == INT32_MAX ? 0 : spawnCount + 1;
  const int k = spawnCount;
  bl->roadIndex = k;
  // 3. Distance along the road.
  // In double, from the road's start, then made relative to the moved origin.
  double road;
  if (n == 0) {
    road = static_cast<double>(RemoteCfg::GetFloat(Key::Tile_Span)) * k;
  } else {
    const double speed = Ball::GetBalLSpeed();
    // Seconds one lap adds. With delayTime 1.5, first jump 0.5 and last note 61.5 it is 60.5: the
    // last tile lies at 60.5 s and the next lap's first at 61.0, which matches the firstJumpTime
    // GetCurrentJumpTime returns on wrapping.
    const double lap = notes[n - 1].timeAppear + firstJumpTime - delayTime;
    if (k < n)
      road = speed * (notes[k].timeAppear + firstJumpTime - delayTime);
    else
      road = speed * (notes[k % n].timeAppear + firstJumpTime - delayTime) + lap * speed * (k / n);
  }
  // Subtracted while still in double, so precision isn't lost far along: a road distance of 5000
  // after one shift of 4096 gives z 904.
  const float z = static_cast<float>(road - originZ);
  // 4. Sideways position.
  float x = 0;
  // Tiles 0 to 2 stay on the centre line.
  if (k > 2) {
    // Tile 3 draws from the last two entries, which are both mx in the normal layout, so the road
    // can leave the centre at full width.
    int f = k == 3 ? Random::Range(count - 2, count) : Random::Range(0, count);
    // One time in four the drawn offset is used as it is, so a side may repeat. Otherwise a draw
    // on the previous side is mirrored: after 2, a draw of 3 becomes -3, and a following 2 stays
    // 2.
    int r = Random::Range(0, 4);
    if (r == 0) {
      x = positions[f];
    } else if (prevPosX * positions[f] > 0) {
      x = -positions[f];  // sides alternate
    } else {
      // Avoids two centre tiles in a row by moving to a neighbouring entry; the clamp keeps the
      // index inside the list.
      if (Near(prevPosX, 0) && Near(positions[f], 0)) {
        if (gamePlay == GAME_PLAY::NORMAL)
          f += 1;
        else
          f += Random::Range(0, 2) == 0 ? 1 : -1;
        f = std::clamp(f, 0, count - 1);
      }
      x = positions[f];
    }
    // Stored before spacers and marks pull the tile to the centre, so the alternation follows the
    // drawn offset.
    prevPosX = x;
  }
  if (n > 0 && notes[k % n].nodeID == -1) x = 0;  // spacer notes sit on the centre line
  // 5.
  bool forward = Random::Range(0, 2) == 0;
  // 6. Moving tiles.
  bool isMoving = false;
  if (RemoteCfg::GetBool(Key::Tile_Enable_MovingNewRule)) {
    bool isSwap = gamePlay != GAME_PLAY::NORMAL && RemoteCfg::GetBool(Key::Tile_Enable_SwapFakeTiles);
    int counter = isSwap ? movingNumberSwap : movingNumber;
    // Both ends count: trigger 60 with counter 2 moves tiles 60, 61 and 62. A counter of -1 gives
    // an empty window.
    isMoving = movingTrigger <= k && k <= movingTrigger + counter;
    if (k == movingTrigger + counter) SetMovingTrigger(isSwap);
  } else {
    int endless = EndlessMode();
    bool songAllows = (song && song->type != "OPEN") || isLocalSong;
    // Endless laps allow moving tiles whatever the setting; the first pass allows them only when
    // Tile_EndlessMovingOnly is 0.
    bool modeAllows = endless > 0 || (endless == 0 && RemoteCfg::GetInt(Key::Tile_EndlessMovingOnly) == 0);
    if (songAllows && gamePlay == GAME_PLAY::NORMAL && modeAllows)
      isMoving = Random::Range(0, 10) == 0 && RemoteCfg::GetInt(Key::UpSpeedScore) < k;
  }
  // 7. Labels (never during the first fill of the road); at most one per tile.
  bool labelled = false;
  // Sets labelled even when the tile has no text object, so it is still centred and a later mark
  // still gives way.
  auto writeLabel = [&](const std::string& str, int size) {
    if (bl->text) {
      bl->text->SetText(str);
      if (bl->text->text) bl->text->text->fontSize = size;
    }
    labelled = true;
  };
  if (k > static_cast<int>(blockList.size())) {
    // With a trigger of 200, tile 200 shows the plain text and tile 400 the text followed by 2.
    // The test for zero guards the modulo.
    if (endlessTrigger > 0 && k % endlessTrigger == 0) {
      int lap = k / endlessTrigger;
      std::string str = Localized("ENDLESS_MODE");
      if (lap != 1) str += " " + std::to_string(lap);
      writeLabel(str, 40);
    }
    // If the endless label already took this tile, the mark moves to the next one and is tried
    // again on the next Spawn. The percent and star marks give way in the same manner.
    if (k == highScoreTrigger) {
      if (labelled)
        highScoreTrigger = k + 1;
      else
        writeLabel(Localized("NEW_HIGHSCORE"), 40);
    }
    for (std::size_t i = 0; i < percentTrigger.size(); ++i) {
      if (k != percentTrigger[i] || k >= endlessTrigger) continue;
      if (labelled)
        percentTrigger[i] += 1;
      else
        writeLabel(percentStrings[std::min<std::size_t>(i, 3)], 48);
    }
  }
  // 8. Star marks.
  bool starred = false;
  for (std::size_t i = 0; i < starsTrigger.size(); ++i) {
    if (k != starsTrigger[i] || k >= endlessTrigger) continue;
    if (labelled) {
      starsTrigger[i] += 1;
    } else if (GameItems::instance && GameItems::instance->starManager && bl->sq) {
      GameItems::instance->starManager->SetStars(static_cast<int>(i) + 1, bl->sq->transform().parent());
      starred = true;
    }
  }
  // 9. Marked tiles stand on the centre line and do not move.
  const bool marked = labelled || starred;
  if (marked) {
    if (bl->text) {
      if (!labelled) bl->text->SetText("");  // a star alone shows no stale label
      bl->text->gameObject()->SetActive(true);
      bl->text->transform().localPosition = textPosition;
    }
    bl->transform().SetPosition(Vector3(0, y, z));
    isMoving = false;
  } else {
    bl->ClearText();
    bl->transform().SetPosition(Vector3(x, y, z));
  }
  // 10. The diamond rides on an unmarked tile now and then.
  if (GameItems* items = GameItems::instance; items && items->diamond) {
    GameObject* dia = items->diamond;
    // One diamond is shared by the whole road: it is hidden during the first fill and not placed
    // again while it is still active.
    if (k <= static_cast<int>(blockList.size())) {
      dia->SetActive(false);
    } else if (!marked && !dia->activeSelf()) {
      float ts = Ball::b ? Ball::b->timeScale : 1.0f;
      // The odds fall as the time scale rises: a rate of 20 at a scale of 1.5 gives one chance in
      // 30.
      int N = static_cast<int>(ts * static_cast<float>(RemoteCfg::GetInt(Key::Diamond_SpawnRate)));
      if (Random::Range(0, N) == 1 && bl->sq) {
        dia->SetActive(true);
        dia->transform().SetParent(bl->sq->transform().parent(), false);
      }
    }
  }
  // 11. Skin.
  if (!skinSet.empty()) {
    const SkinSet& skin = skinSet[std::clamp(currentBg, 0, static_cast<int>(skinSet.size()) - 1)];
    bl->SetSkin(skin, 0);
    bl->SetEffectTexture(skin);
  }
  bl->ClearFakeTiles();
  // 12. Fake tiles beside unmarked tiles in the grid layouts.
  if (!marked && gamePlay != GAME_PLAY::NORMAL) {
    // An inactive clone counts as free and SetActive(true) claims it. When the pool is used up,
    // layFake lays nothing.
    auto freeFake = [this]() -> Platform* {
      for (Platform* c : cloneList)
        if (!c->gameObject()->activeSelf()) return c;
      return nullptr;
    };
    auto layFake = [&](float px) {
      Platform* fake = freeFake();
      if (!fake) return;
      fake->transform().SetPosition(Vector3(px, y, z));
      fake->gameObject()->SetActive(true);
      fake->Moving(isMoving, forward, true);
      fake->FlyEffect();
      if (isMoving) bl->AddFakeTiles(fake->gameObject());
    };
    if (gamePlay == GAME_PLAY::GRID3) {
      // Fills both lanes the real tile doesn't occupy.
      for (float p : positions)
        if (!Near(p, x)) layFake(p);
    } else {
      // Lays a single fake: in the middle when the real tile is on an outer lane, otherwise on a
      // random outer lane.
      int lane = 0;
      for (int i = 0; i < count; ++i)
        if (Near(positions[i], x)) {
          lane = i;
          break;
        }
      if (lane == 0 || lane == 2)
        layFake(positions[1]);
      else
        layFake(Random::Range(0, 2) == 0 ? positions[0] : positions[2]);
    }
  }
  // 13. The real tile; in the grid layouts only the fakes move.
  bl->Moving(isMoving && gamePlay == GAME_PLAY::NORMAL, forward, gamePlay != GAME_PLAY::NORMAL);
  bl->FlyEffect();
  if (bl->topFire) bl->topFire->gameObject()->SetActive(false);
  if (bl->hitShadow) bl->hitShadow->gameObject()->SetActive(false);
  bl->SetOrdering(false);
  // Queued in laying order, so the front is the tile the ball reaches first.
  if (Configuration::instance && Configuration::instance->isAutoPlay) blockQueue.push_back(&bl->transform());
  bl->ResetCombo();
}

// Sizes go back to blockScale, so growth from earlier play is dropped, and the pool is laid in
// list order from spawnCount + 1.
void Spawner::generate() {
  for (Platform* p : blockList) {
    if (p->sq) p->sq->transform().localScale = blockScale;
    Spawn(p);
  }
  if (!blockList.empty() && blockList[0]->combo) blockList[0]->combo->SetActive(false);
  for (Platform* p : cloneList)
    if (p->sq) p->sq->transform().localScale = blockScale;
}

// Falls back to the first tile for an unknown name; the result is null only when the pool is
// empty.
Platform* Spawner::GetBlockByName(const std::string& name) const {
  for (Platform* p : blockList)
    if (p->gameObject()->name == name) return p;
  return blockList.empty() ? nullptr : blockList[0];
}

// Spawn has already moved the tile to its new place when its particle effect is switched off, so
// the old effect doesn't go on there.
void Spawner::HitByColector(const std::string& name) {
  Platform* p = GetBlockByName(name);
  if (!p) return;
  Spawn(p);
  if (p->ps) {
    p->ps->Stop();
    p->ps->gameObject()->SetActive(false);
  }
}

// layFake gives fakes the z of their real tile, so that z picks out the row.
void Spawner::ClearClone(float z) {
  for (Platform* c : cloneList)
    if (c->gameObject()->activeInHierarchy() && Near(c->transform().position().z, z)) StartTask(c->Hide());
}

void Spawner::SwitchPosition(float z) {
  for (Platform* p : blockList)
    if (!Near(p->transform().position().z, z)) p->SwitchPosition();
}

void Spawner::ResetBlock() {
  if (!blockList.empty()) {
    for (Platform* p : blockList) {
      p->gameObject()->SetActive(true);
      if (p->anim) p->anim->Stop();
    }
    currentBg = skinSet.empty() ? 0 : Random::Range(0, static_cast<int>(skinSet.size()));
    // A running fade would keep writing alphas and colours over the ones set below. Once stopped
    // it can't clear onTransition itself, so that is done here.
    StopTask(bgTask);
    StopTask(roadTask_);
    onTransition = false;
    for (std::size_t i = 0; i < skinSet.size(); ++i)
      if (skinSet[i].bg) {
        // SwitchBackGround takes the first active background as the current one, so just the
        // chosen one may be left on.
        skinSet[i].bg->SetActive(static_cast<int>(i) == currentBg);
        SetBackgroundAlpha(static_cast<int>(i), 1);
      }
  }
  if (skinSet.empty()) return;
  const SkinSet& skin = skinSet[currentBg];
  if (!cloneList.empty()) {
    // Fakes are 30% darker than real tiles: a channel of 1.0 becomes 0.7.
    Color c = Color::Lerp(skin.blockColor, Color(0, 0, 0, 1), 0.3f);
    bool neon = RemoteCfg::GetBool(Key::Enable_NeonTiles);
    for (Platform* p : cloneList) {
      if (neon)
        p->SetSkin(skin, 0);
      else
        p->SetColor(c);
    }
  }
  for (engine::MeshRenderer* g : groundParts)
    if (g) g->material()->SetTexture("_MainTex", skin.road);
}

void Spawner::ShiftOrigin(float dz) {
  const Vector3 back(0, 0, dz);
  // Root objects only (children follow); the UI's canvases stay where they are.
  std::vector<engine::GameObject*> roots = engine::World::roots();
  for (engine::GameObject* g : roots)
    if (g && !g->GetComponent<engine::Canvas>() && !g->GetComponent<engine::RectTransform>())
      g->transform().SetPosition(g->transform().position() - back);
  // Positions kept aside for the tiles' fly-in move with them.
  for (auto* list : {&blockList, &cloneList})
    for (Platform* p : *list)
      if (p) p->flyEndPosition -= back;
  // BackgroundTransition compares this with tile positions, so it has to move with them.
  burnPosition -= dz;
  // Spawn subtracts it from road distances, so tiles laid after the shift line up with those
  // already moved.
  originZ += dz;
  engine::Application::Report()["roadOriginZ"] = originZ;
}

// Lays a fresh road from the spawnCount the caller has set, for a new run and a revive alike. The
// origin and the autoplay queue are reset before generate, which uses both, and the ball is placed
// after it because it needs the first tile's position.
void Spawner::ResetGame() {
  originZ = 0;
  SetMovingTrigger(false);
  blockScaleCurrent = blockScale;
  blockQueue.clear();
  generate();
  if (roadOverlay) roadOverlay->gameObject()->SetActive(false);
  if (Ball::b && !blockList.empty()) Ball::b->EnableBall(blockList[0]->transform().position().z);
  float ballZ = Ball::b ? Ball::b->transCache->position().z : 0.0f;
  float camZ = 0;
  if (followCamera) {
    Vector3 c = followCamera->transform().position();
    camZ = ballZ - 7;
    followCamera->transform().SetPosition(Vector3(0, c.y, camZ));
  }
  if (GameItems::instance && GameItems::instance->diamond) GameItems::instance->diamond->SetActive(false);
  // With the ball at 0 the camera stands at -7 and the ground parts at -2, 38, 78 and so on.
  float z = camZ + 5;
  for (engine::MeshRenderer* g : groundParts) {
    if (!g) continue;
    g->transform().localPosition.z = z;
    z += groundPathLength;
  }
}

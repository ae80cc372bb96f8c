// Road builder, continued: the music clock, jump intervals, run events, tile sizes and
// the background theme transitions.
#include <algorithm>
#include <cmath>

#include "audio/SuperpoweredSDK.h"
#include "core/Ball.h"
#include "core/GameController.h"
#include "core/GameItems.h"
#include "core/Platform.h"
#include "core/Spawner.h"
#include "core/StarManager.h"
#include "data/Configuration.h"
#include "data/CoreData.h"
#include "data/PlayerSettings.h"
#include "data/RemoteCfg.h"
#include "platform/Engine.h"
#include "platform/render/Animator.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/Renderer.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "content/NoteData.h"

using engine::Color;
using engine::GameObject;
using engine::Time;
using engine::Vector3;
using Key = RemoteCfg::Key;

namespace {
// Runs the road during play: it ties note times to the music position, hands out jump lengths,
// resizes tiles and fades from one background to the next. gamePrepare sets the counters and marks
// and lays the road, gameStart starts the music, and onGame picks the layout and starts fades from
// the number of tiles laid. After gameOver has hidden the tiles, gameContinue steps the counters
// back and lays the road again. currentJumpNote and spawnCount must stay in step, as one times the
// jumps and the other places the tiles.
SuperpoweredSDK* Music() { return SuperpoweredSDK::instance; }
}  // namespace

// Takes off the correction that PlayMusic added, so the result compares directly with note times:
// with delayTime 1.5 and a correction of 0.1 the music starts at 1.6 and this returns 1.5.
float Spawner::GetMusicTime() const {
  float pos = Music() ? Music()->GetPosition() : 0.0f;
  return pos - fixLatency;
}

void Spawner::PlayMusic(bool isContinue) {
  SuperpoweredSDK* music = Music();
  if (!music) return;
  bool musicOn = !Configuration::instance || Configuration::instance->musicIsOn;
  // With music switched off it still plays, at volume 0, so its position goes on advancing.
  music->SetVolume(musicOn ? 1.0f : 0.0f);
  // A revive resumes at the saved position with no correction added here.
  float position = isContinue ? savedMusicTime : delayTime + fixLatency;
  // On the game clock: the ball's jumps are timed by it, and the music must not fall
  // behind it when the output starts late or a frame stalls.
  music->PlayOnClock(position);
  if (position < 0) {
    StopTask(delayTask_);
    delayTask_ = StartTask(PlayMusicDelay(position));
  } else {
    music->SmoothPlay(1);
  }
}

engine::Task Spawner::PlayMusicDelay(float delay) {
  if (delay > 0)
    co_await engine::WaitSeconds{delay};
  else
    co_await engine::NextFrame{};
  if (Music()) Music()->SmoothPlay(1);
}

// Gives the length of a jump in seconds; with count it first moves on to the next note. Notes at
// 1.5, 2.0 and 2.8 give 0.5, then 0.8, then the first jump of 0.5 again on wrapping. Without notes
// each jump lasts one beat.
float Spawner::GetCurrentJumpTime(bool count) {
  const auto& notes = Notes();
  const int n = static_cast<int>(notes.size());
  if (n == 0) return jumpTime;
  float result;
  bool wrapped = false;
  if (count) {
    currentJumpNote += 1;
    if (currentJumpNote >= n) {
      currentJumpNote = 0;
      wrapped = true;
    }
  }
  // Note 0 has no predecessor to subtract, so it takes firstJumpTime; this also keeps the index
  // below from reaching -1.
  if (wrapped || currentJumpNote == 0)
    result = firstJumpTime;
  else
    result = notes[currentJumpNote].timeAppear - notes[currentJumpNote - 1].timeAppear;
  // Note 1 also comes up on the run's very first jump, but a full first fill leaves spawnCount at
  // Tile_Total - 1, so the test passes on later laps and not there.
  if (count && spawnCount > RemoteCfg::GetInt(Key::Tile_Total) && currentJumpNote == 1 && Ball::b)
    Ball::b->SetEndlessMode();
  return result;
}

// Takes back one counted jump. It stops at 0 and doesn't return to the previous lap's last note.
void Spawner::DecreaseJumpNote() { currentJumpNote = std::max(0, currentJumpNote - 1); }

// Only the sign matters: positive grows the tiles, negative shrinks them, zero does nothing.
void Spawner::ChangeBlockSize(int perfectCount) {
  if (perfectCount == 0) return;
  StartTask(UpdateBlockSize(perfectCount));
}

engine::Task Spawner::UpdateBlockSize(int perfectCount) {
  const float dt = Time::deltaTime();
  // The total below is divided by dt, and with a dt of zero the loop would never use up its
  // amount.
  if (dt <= 0 || blockList.empty() || !blockList[0]->sq) co_return;
  const float deltaSize = RemoteCfg::GetFloat(Key::Tile_DeltaSize);
  // Spreads the change over about 0.2 s: a step of 0.1 at 0.02 s a frame is 0.01 per frame. This
  // first frame's dt sets the share for the whole task, so uneven frames alter the duration, not
  // the amount.
  const float delta = deltaSize * dt / 0.2f;
  const Vector3 increaseDelta =
      Vector3(1, 0, blockScaleCurrent.x != 0 ? blockScaleCurrent.z / blockScaleCurrent.x : 0) * delta;
  float increaseAmount = deltaSize;
  const bool grow = perfectCount > 0;
  const float x = blockList[0]->sq->transform().localScale.x;
  // The limits are strict and skip the whole step: width 3 less 0.5 with a minimum of 2.5 stays at
  // 3.
  if (!grow && !(x - deltaSize > RemoteCfg::GetFloat(Key::Tile_MinSize))) co_return;
  if (grow && !(x + deltaSize < RemoteCfg::GetFloat(Key::Tile_MaxSize))) co_return;
  const float sign = grow ? 1.0f : -1.0f;
  // Undoes the split per frame, so the full step is booked once, before the first wait. Depth
  // changes in proportion to width, and height stays the same.
  blockScaleCurrent += sign * increaseDelta * 0.2f / dt;  // the size for tiles placed from now on
  while (increaseAmount > 0) {
    increaseAmount -= delta;
    for (Platform* p : blockList)
      if (p->sq && p->sq->transform().localScale.x < scaleTextSize.x)
        p->sq->transform().localScale += sign * increaseDelta;
    for (Platform* p : cloneList)
      if (p->sq) p->sq->transform().localScale += sign * increaseDelta;
    co_await engine::NextFrame{};
  }
}

void Spawner::CenterPerfectEffect() {
  for (Platform* p : blockList)
    if (p->anim && p->anim->gameObject()->activeInHierarchy()) p->anim->Play("FadeInOut", -1, 0);
}

namespace {

// What a background's alpha is written to, looked up once for a whole fade.
struct BackgroundFade {
  engine::CanvasGroup* group = nullptr;
  engine::Image* image = nullptr;
  engine::SpriteRenderer* sprite = nullptr;
  // A null background leaves all three pointers null, and Set then does nothing; fadeOf relies on
  // this for an index out of range.
  explicit BackgroundFade(GameObject* bg) {
    if (!bg) return;
    group = bg->GetComponent<engine::CanvasGroup>();
    image = bg->GetComponent<engine::Image>();
    sprite = bg->GetComponent<engine::SpriteRenderer>();
  }
  void Set(float alpha) const {
    if (group) group->alpha = alpha;
    if (image) image->color.a = alpha;
    if (sprite) sprite->color.a = alpha;
  }
};

}  // namespace

void Spawner::SetBackgroundAlpha(int index, float alpha) {
  if (index < 0 || index >= static_cast<int>(skinSet.size()) || !skinSet[index].bg) return;
  BackgroundFade(skinSet[index].bg).Set(alpha);
}

void Spawner::SwitchBackGround() {
  // Set before the search, because onGame starts no new fade while it is true.
  onTransition = true;
  int current = -1;
  for (std::size_t i = 0; i < skinSet.size(); ++i)
    if (skinSet[i].bg && skinSet[i].bg->activeSelf()) {
      current = static_cast<int>(i);
      break;
    }
  if (current < 0) return;  // nothing showing: no further transition in this run
  // Wraps round: with three skins, 2 is followed by 0.
  int next = current + 1 >= static_cast<int>(skinSet.size()) ? 0 : current + 1;
  StopTask(bgTask);
  bgTask = StartTask(BackgroundTransition(current, next));
}

// Cross-fades two backgrounds over four seconds and carries tiles, road and decorations along.
// Both backgrounds stay active until the end, and the loop writes its values once per frame, so
// ResetBlock has to stop this task before it sets its own.
engine::Task Spawner::BackgroundTransition(int current, int next) {
  const bool neon = RemoteCfg::GetBool(Key::Enable_NeonTiles);
  if (skinSet[next].bg) skinSet[next].bg->SetActive(true);
  const float time = 4;
  // Switched at the start, so tiles that Spawn lays during the fade get the new skin and
  // RoadTransition reads the new road.
  currentBg = next;
  SetBackgroundAlpha(next, 0);
  // The new skin goes in at index 1, where Spawn uses 0; SwitchColor then gets the fade's progress
  // each frame, and Reset ends it after the loop.
  if (neon) {
    for (Platform* p : blockList) p->SetSkin(skinSet[next], 1);
    for (Platform* p : cloneList) p->SetSkin(skinSet[next], 1);
  }
  float t = 0;
  bool updatedKnob = false, updatedEffect = false;
  auto fadeOf = [this](int i) {
    return BackgroundFade(i >= 0 && i < static_cast<int>(skinSet.size()) ? skinSet[i].bg : nullptr);
  };
  const BackgroundFade fadeOut = fadeOf(current), fadeIn = fadeOf(next);
  while (t < time) {
    t += Time::deltaTime();
    // Capped at 1 because the last frame usually overshoots: t of 4.02 still ends on full alpha.
    float f = std::min(1.0f, t / time);
    fadeOut.Set(1 - f);
    fadeIn.Set(f);
    Color c = Color::Lerp(skinSet[current].blockColor, skinSet[next].blockColor, f);
    if (t > time * 0.5f) {
      // RoadTransition switches the overlay on and this fade switches it off at its end, so the
      // check keeps the flash from starting over in the second half.
      if (roadOverlay && !roadOverlay->gameObject()->activeSelf()) {
        StopTask(roadTask_);
        roadTask_ = StartTask(RoadTransition());
      }
      if (!updatedEffect) {
        updatedEffect = true;
        for (Platform* p : blockList) p->SetEffectTexture(skinSet[next]);
      }
    }
    if (neon) {
      for (Platform* p : blockList) p->SwitchColor(f);
      for (Platform* p : cloneList) p->SwitchColor(f);
    } else {
      // Tiles at or behind burnPosition keep the colour they have.
      for (Platform* p : blockList)
        if (p->transform().position().z > burnPosition) p->SetColor(c);
      // The same 30% darkening as in ResetBlock, so fakes stay as distinct as before throughout
      // the fade.
      Color fc = Color::Lerp(c, Color(0, 0, 0, 1), 0.3f);
      for (Platform* p : cloneList) p->SetColor(fc);
    }
    // A sprite can't be blended, so it is swapped once past the halfway point; without a knob the
    // tint is blended each frame.
    if (skinSet[next].knob) {
      if (t > time * 0.5f && !updatedKnob) {
        updatedKnob = true;
        for (engine::SpriteRenderer* sr : colorySprites)
          if (sr) sr->sprite = skinSet[next].knob;
      }
    } else if (!colorSub.empty()) {
      // Clamped because there may be fewer tints than skins; the last one then serves the rest.
      auto sub = [this](int i) { return colorSub[std::clamp(i, 0, static_cast<int>(colorSub.size()) - 1)]; };
      Color sc = Color::Lerp(sub(current), sub(next), f);
      if (coloryImage) coloryImage->color = sc;
      for (engine::SpriteRenderer* sr : colorySprites)
        if (sr) sr->color = sc;
    }
    co_await engine::NextFrame{};
  }
  if (roadOverlay) roadOverlay->gameObject()->SetActive(false);
  if (neon) {
    for (Platform* p : blockList) p->Reset();
    for (Platform* p : cloneList) p->Reset();
  }
  // The old background must go off, or the next SwitchBackGround could take it for the current
  // one.
  if (skinSet[current].bg) skinSet[current].bg->SetActive(false);
  onTransition = false;
}

// Raises the overlay to its peak, swaps the ground texture while it covers the road most, then
// lowers it again. The caller must have checked that roadOverlay exists.
engine::Task Spawner::RoadTransition() {
  roadOverlay->gameObject()->SetActive(true);
  // Reduced motion: a slower, faint wash instead of a flash of the road colour.
  const bool calm = settings::ReduceMotion();
  const float time = calm ? 0.4f : 0.15f;
  // Halfway up, the alpha is 0.5 normally and 0.15 with reduced motion.
  const float peak = calm ? kCalmFlashAlpha : 1.0f;
  float t = 0;
  Color rc = skinSet[currentBg].roadColor;
  while (t < time) {
    t += Time::deltaTime();
    roadOverlay->color = Color(rc.r, rc.g, rc.b, peak * std::min(1.0f, t / time));
    co_await engine::NextFrame{};
  }
  for (engine::MeshRenderer* g : groundParts)
    if (g) g->material()->SetTexture("_MainTex", skinSet[currentBg].road);
  while (t > 0) {
    t -= Time::deltaTime();
    roadOverlay->color = Color(rc.r, rc.g, rc.b, peak * std::max(0.0f, t / time));
    co_await engine::NextFrame{};
  }
}

// ---------------------------------------------------------------- run events

void Spawner::gamePrepare() {
  fixLatency = RemoteCfg::FixLatency();
  gamePlay = GAME_PLAY::NORMAL;
  movingNumber = movingNumberSwap = -1;
  highScoreTrigger = CoreData::GetBestScore(song ? song->path : "");
  const int n = static_cast<int>(Notes().size());
  // Without notes the length of the song in beats is used: 120 s at 0.5 s gives 240, and the
  // endless trigger becomes 241.
  float N = n > 0 ? static_cast<float>(n) : fullTime / jumpTime;
  endlessTrigger = static_cast<int>(N) + (n > 0 ? 0 : 1);
  percentTrigger = {static_cast<int>(N * 0.2f), static_cast<int>(N * 0.4f), static_cast<int>(N * 0.6f),
                    static_cast<int>(N * 0.8f)};
  // For 200 notes the percent marks fall on 40, 80, 120 and 160, and the stars on 66, 132 and 199,
  // the last tile before the endless lap.
  starsTrigger = {static_cast<int>(N * 0.33f), static_cast<int>(N * 0.66f), endlessTrigger - 1};
  if (GameItems::instance && GameItems::instance->starManager) GameItems::instance->starManager->Deactive();
  // Spawn raises the count before using it, so -1 makes the first tile number 0.
  spawnCount = -1;
  currentJumpNote = 0;
  // Picks currentBg, which the scenery below and the tiles laid by ResetGame take their look from.
  ResetBlock();
  // Scenery: a fresh copy per run.
  if (!trees.empty()) {
    if (cloneTrees) engine::Destroy(cloneTrees);
    cloneTrees = engine::Resources::Instantiate(trees);
    if (cloneTrees && (themeId == 3 || themeId == 4 || themeId == 5 || themeId == 8)) {
      colorySprites.clear();
      engine::Transform& root = cloneTrees->transform();
      engine::Transform* first = root.GetChild(0);
      engine::Transform* second = root.GetChild(1);
      for (int i = 0; first && i < first->childCount(); ++i) {
        // A child without a sprite adds a null here, so each loop over this list has to test its
        // entries.
        colorySprites.push_back(first->GetChild(i)->gameObject()->GetComponent<engine::SpriteRenderer>());
        if (second && i < second->childCount())
          colorySprites.push_back(second->GetChild(i)->gameObject()->GetComponent<engine::SpriteRenderer>());
      }
      for (engine::SpriteRenderer* sr : colorySprites) {
        if (!sr || skinSet.empty()) continue;
        if (skinSet[currentBg].knob)
          sr->sprite = skinSet[currentBg].knob;
        else if (currentBg < static_cast<int>(colorSub.size()))
          sr->color = colorSub[currentBg];
      }
    }
  }
  if (coloryImage && currentBg < static_cast<int>(colorSub.size())) coloryImage->color = colorSub[currentBg];
  // Comes last because laying the tiles reads the layout, marks, counters and background set
  // above.
  ResetGame();
}

void Spawner::gameStart() {
  // After a revive the music resumes from the saved position instead of the song's start.
  PlayMusic(GameController::controller && GameController::controller->replayCount > 0);
  if (Configuration::instance && Configuration::instance->isAutoPlay && !blockQueue.empty())
    blockQueue.pop_front();  // the ball already stands on it
}

void Spawner::gameContinue() {
  const int n = static_cast<int>(Notes().size());
  if (n == 0) {
    // Steps back by one pool's length, so laying the pool again ends at the same count: from 50
    // with 10 tiles it goes to 40 and lays 41 to 50.
    spawnCount -= RemoteCfg::GetInt(Key::Tile_Total);
  } else {
    currentJumpNote -= 1;
    // Makes the first tile laid match the current note. With 200 notes, endlessMode 1 and
    // currentJumpNote 31, the note becomes 30 and the count 229, so the first tile is 230, which
    // is note 30 of the second lap.
    spawnCount = n * (Ball::b ? Ball::b->endlessMode : 0) + currentJumpNote - 1;
  }
  ResetGame();
  // Overrides what Spawn has just chosen: the road after a revive starts as a straight line of
  // still tiles without fakes.
  for (Platform* p : blockList) {
    p->gameObject()->SetActive(true);
    Vector3 at = p->transform().position();
    p->transform().SetPosition(Vector3(0, at.y, at.z));
    p->Moving(false, false, false);
    p->ClearFakeTiles();
  }
  for (Platform* p : cloneList) p->gameObject()->SetActive(false);
  if (!blockList.empty()) {
    Platform* first = blockList[0];
    if (first->sq) first->sq->transform().localScale = blockScale;
    first->ClearText();
    if (GameItems::instance && GameItems::instance->starManager) {
      StarManager* star = GameItems::instance->starManager;
      engine::Transform* p = star->transform().parent();
      engine::Transform* gp = p ? p->parent() : nullptr;
      // The star hangs two levels below its tile. It is removed when that tile is the first one,
      // where the ball starts again.
      if (star->IsActive() && gp && gp->gameObject()->name == first->gameObject()->name) star->Deactive();
    }
  }
}

void Spawner::gameOver() {
  for (Platform* p : blockList) p->gameObject()->SetActive(false);
  for (Platform* p : cloneList) p->gameObject()->SetActive(false);
  if (Ball::b) Ball::b->DeactiveBall();
  if (Music()) Music()->SmoothPause(0.1f, true);
}

// With an interval of 20, counts 0-19 are normal, 20-39 GRID2, 40-59 normal and 60-79 GRID3, and
// then the pattern repeats. Without the challenge all four stages are normal.
void Spawner::onGame() {
  int interval = std::max(1, RemoteCfg::GetInt(Key::Distance_Interval));
  int stage = spawnCount / interval;
  int m = stage % 4;
  if (m == 0 || m == 2)
    gamePlay = GAME_PLAY::NORMAL;
  else if (m == 1)
    gamePlay = isNewChallenge ? GAME_PLAY::GRID2 : GAME_PLAY::NORMAL;
  else if (m == 3)
    gamePlay = isNewChallenge ? GAME_PLAY::GRID3 : GAME_PLAY::NORMAL;
  // With 10 pooled tiles and an interval of 20 a fade starts at counts 30, 50 and 70. The flag
  // keeps a repeated call at the same count from restarting a running fade.
  if (!onTransition && spawnCount > blockTotal && (spawnCount - blockTotal) % interval == 0) SwitchBackGround();
}

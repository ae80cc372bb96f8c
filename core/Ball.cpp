#include "core/Ball.h"

#include <algorithm>
#include <cmath>

#include "audio/SoundManager.h"
#include "audio/SuperpoweredSDK.h"
#include "content/NoteData.h"
#include "core/GameController.h"
#include "core/GameItems.h"
#include "core/Platform.h"
#include "core/RunReport.h"
#include "core/Spawner.h"
#include "core/TopBar.h"
#include "data/Configuration.h"
#include "data/CoreData.h"
#include "data/RemoteCfg.h"
#include "frontend/Util.h"
#include "platform/Context.h"
#include "platform/Engine.h"
#include "platform/Input.h"
#include "platform/physics/Physics.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/Renderer.h"

using engine::Color;
using engine::Time;
using engine::Vector3;
using Key = RemoteCfg::Key;

static engine::ResetHook reset{"Ball", [] { Ball::b = nullptr; }};

namespace {
SuperpoweredSDK* Music() { return SuperpoweredSDK::instance; }
bool NoteDriven() { return !Spawner::Notes().empty(); }
bool AutoPlay() { return Configuration::instance && Configuration::instance->isAutoPlay; }
bool TimeScaleIsOne() { return std::abs(Time::timeScale() - 1.0f) < 1e-6f; }
}  // namespace

// The starting pose is saved before the object is hidden. EnableBall goes back to it, and its y is
// also the reference for the landing height.
void Ball::Awake() {
  b = this;
  if (mr) {
    if (auto m = Util::GetBallMaterial(CoreData::GetSelectedBall())) mr->SetSharedMaterial(m);
  }
  transCache = &transform();
  ballRotation = transform().localRotation;
  ballPosition = transform().position();
  gameObject()->SetActive(false);
}

void Ball::OnDestroy() {
  // Another Ball may have taken over the pointer in its own Awake; it must not be cleared then.
  if (b == this) b = nullptr;
}

float Ball::GetBalLSpeed() {
  float bmp = Spawner::s ? Spawner::s->bmp : 100.0f;
  // A bmp of 100 leaves the configured speed as it is; 120 turns a speed of 10 into 12.
  return RemoteCfg::GetFloat(Key::BallSpeed) * bmp / 100.0f;
}

float Ball::GetJumpTime() const { return (Spawner::s ? Spawner::s->jumpTime : 0.6f) / timeScale; }

float Ball::GetTimeScale() const {
  float length = Music() ? Music()->musicLength : 0.0f;
  float d = (Spawner::s ? Spawner::s->GetMusicTime() : 0.0f) - speedUpTime;
  float up = RemoteCfg::GetFloat(Key::UpSpeedMax) - 1;
  // Linear ramp over the song. With root 1, UpSpeedMax 1.5 and a 120 s song, 60 s after
  // speedUpTime gives 1 + 0.5 * 0.5 = 1.25. A negative d means the music stands before the point
  // where the ramp began, and the full 1.5 applies.
  if (d >= 0) return length > 0 ? timeScaleRoot + d / length * up : timeScaleRoot;
  return timeScaleRoot + up;
}

void Ball::UpdateTimeScale(float scale) {
  // The music player plays at most 3x: a faster ball would leave the music, and soon jump
  // more often than frames come.
  timeScale = std::min(scale, kMaxTimeScale);
  // GetJumpTime divides by timeScale, so the new value must be stored first. A span of 6 and a
  // jump time of 0.6 at scale 2 give 6 / 0.3 = 20.
  if (NoteDriven())
    forwardSpeed = GetBalLSpeed() * timeScale;
  else
    forwardSpeed = RemoteCfg::GetFloat(Key::Tile_Span) / GetJumpTime();
  if (Music()) Music()->SetSpeed(timeScale);
}

void Ball::UpSpeed() {
  speedUpStarted = true;
  if (Spawner::s) speedUpTime = Spawner::s->GetMusicTime();
}

void Ball::Bind() {
  // smokeParticleSystem doubles as the mark that binding is done. While it is null, each
  // EnableBall tries again.
  if (smokeParticleSystem) return;
  GameItems* items = GameItems::instance;
  engine::ParticleSystem* trail = items ? items->trailParticleSystem : nullptr;
  if (!trail) return;
  if (engine::Transform* first = trail->transform().GetChild(0))
    smokeParticleSystem = first->gameObject()->GetComponent<engine::ParticleSystem>();
  const std::vector<engine::Gradient>* gradients = CoreData::instance ? &CoreData::instance->ballGradient : nullptr;
  int selected = CoreData::GetSelectedBall();
  if (gradients && selected >= 0 && selected < static_cast<int>(gradients->size()))
    trailGradient = (*gradients)[selected];
  else if (gradients && gradients->size() > 3)
    trailGradient = (*gradients)[3];
  mmGradient = trail->colorOverLifetime.color;
  colorKeys = trailGradient.colorKeys;
  alphaKeys = trailGradient.alphaKeys;
}

void Ball::UpTrailerEffect(float t) {
  if (!smokeParticleSystem) return;
  t = engine::Clamp01(t);
  engine::ParticleSystem* trail = GameItems::instance ? GameItems::instance->trailParticleSystem : nullptr;
  if (!trail) return;
  trail->emission.rateOverTime = engine::Lerp(30, 50, t);
  const auto& srcColors = trailGradient.colorKeys;
  const auto& srcAlphas = trailGradient.alphaKeys;
  // The blend is written to the working keys and never to trailGradient, which has to keep the
  // full colours for the next call. At t = 0 the keys are white with a fifteenth of their alpha;
  // at t = 1 they match the source.
  colorKeys.resize(srcColors.size());
  alphaKeys.resize(srcAlphas.size());
  for (std::size_t i = 0; i < srcColors.size(); ++i) {
    colorKeys[i].color = Color::Lerp(Color(1, 1, 1, 1), srcColors[i].color, t);
    colorKeys[i].time = srcColors[i].time;
  }
  for (std::size_t k = 0; k < srcAlphas.size(); ++k) {
    float a = srcAlphas[k].alpha;
    alphaKeys[k].alpha = engine::Lerp(a / 15.0f, a, t);
    alphaKeys[k].time = srcAlphas[k].time;
  }
  mmGradient.SetKeys(colorKeys, alphaKeys);
  trail->colorOverLifetime.enabled = true;
  trail->colorOverLifetime.color = mmGradient;
  smokeParticleSystem->shape.radius = engine::Lerp(0.01f, 0.3f, t);
  smokeParticleSystem->main.startLifetime = engine::Lerp(0.15f, 0.3f, t);
  if (roundLight) {
    roundLight->range = engine::Lerp(minRange, maxRange, t);
    if (!colorKeys.empty()) roundLight->color = colorKeys[0].color;
  }
}

void Ball::EnableBall(float z) {
  Bind();
  transform().localRotation = ballRotation;
  ballPosition.z = z;
  transform().localPosition = ballPosition;
  GameItems* items = GameItems::instance;
  if (!GameController::controller || GameController::controller->replayCount == 0) {
    UpdateTimeScale(1);
    speedUpTime = 0;
    speedUpStarted = false;
    timeScaleRoot = 1;
    endlessMode = 0;
    UpTrailerEffect(0);
    if (items && items->trailParticleSystem) items->trailParticleSystem->emission.rateOverDistance = 0;
  }
  if (roundLight) roundLight->range = 0;
  if (rb) {
    rb->useGravity = false;
    rb->velocity = Vector3(0);
  }
  gameObject()->SetActive(true);
  if (items && items->trailParticleSystem) items->trailParticleSystem->Stop();
  if (items && items->shadowBall) {
    items->shadowBall->SetActive(true);
    Vector3 p = items->shadowBall->transform().position();
    items->shadowBall->transform().SetPosition(Vector3(p.x, p.y, transform().position().z));
  }
}

void Ball::RunBall() {
  GameItems* items = GameItems::instance;
  if (items && items->shadowBall) items->shadowBall->SetActive(false);
  if (items && items->trailParticleSystem) {
    engine::ParticleSystem* trail = items->trailParticleSystem;
    trail->gameObject()->SetActive(true);
    trail->transform().SetPosition(transform().position());
    trail->Clear();
    trail->Play();
  }
  perfectCount = 0;
  trustTime = 0;
  beginTime = Time::timeAsDouble();
  if (rb) rb->useGravity = true;
  // This take-off comes before the frame's physics step, which already moves the ball
  // for this frame: the first arc is one frame longer.
  takeOffBeforeStep_ = true;
  Jump();
  takeOffBeforeStep_ = false;
}

void Ball::DeactiveBall() {
  GameItems* items = GameItems::instance;
  if (items && items->trailParticleSystem) items->trailParticleSystem->gameObject()->SetActive(false);
  gameObject()->SetActive(false);
}

void Ball::SetEndlessMode() {
  if (Spawner::s) Spawner::s->PlayMusic(false);
  speedUpTime = 0;
  trustTime = 0;
  beginTime = Time::timeAsDouble();
  timeScaleRoot = timeScale;
  endlessMode += 1;
  UpTrailerEffect(1);
}

bool Ball::Jump() {
  Spawner* sp = Spawner::s;
  GameController* gc = GameController::controller;
  if (!sp) return false;
  SuperpoweredSDK* music = Music();
  // 1. A fixed-interval road starts its endless lap when the music has run out.
  if (!NoteDriven() && music && !music->IsPlaying() && gc && gc->score > RemoteCfg::GetInt(Key::Tile_Total))
    SetEndlessMode();
  // 2. The trail follows the song's progress on the first pass.
  if (endlessMode == 0 && music && music->musicLength > 0) UpTrailerEffect(music->GetPosition() / music->musicLength);
  // 3.
  if (speedUpTime > 0 || timeScale > 1) UpdateTimeScale(GetTimeScale());
  // 4.
  Vector3 v = rb ? rb->velocity : Vector3(0);
  // 5. (May start an endless lap, which resets trustTime and beginTime: read them after.)
  float gap = sp->GetCurrentJumpTime(true) / timeScale;
  // 6-7.
  float planned = trustTime + gap;
  trustTime = planned;
  // In double: a day's game time in a float is 4 ms coarse, enough to push a landing out
  // of the window late in a long endless run.
  float remaining = static_cast<float>(planned - (Time::timeAsDouble() - beginTime));
  // 8. Trust window: a contact at the wrong moment neither scores nor bounces.
  if (remaining < 0.8f * gap || remaining > 1.2f * gap) {
    trustTime -= gap;
    sp->DecreaseJumpNote();
    return false;
  }
  // 9. Apex height.
  float jumpHeight = RemoteCfg::GetFloat(Key::JumpHeight);
  float height = jumpHeight;
  if (NoteDriven())
    height = std::min(jumpHeight * 1.4f * std::sqrt(gap * timeScale * sp->bmp / 100.0f), jumpHeight * 1.3f);
  // 10-11. The arc ends at the scheduled landing. Contacts are seen once per frame, on the
  // first frame that overlaps the tile; aiming half a frame early makes that frame the one
  // nearest the note instead of the first one after it.
  float arc = remaining - 0.5f * Time::deltaTime();
  if (arc < 0.5f * remaining) arc = remaining;
  if (takeOffBeforeStep_) arc += Time::deltaTime();
  engine::Physics::gravity.y = GetGravity(height, arc);
  if (rb) rb->velocity = Vector3(v.x, std::abs(arc * 0.5f * engine::Physics::gravity.y), v.z);
  // The first take-off starts from the rest height, above where later landings snap to:
  // the arc takes that drop with it and still ends on the tile when the note is due.
  if (takeOffBeforeStep_ && rb) rb->velocity.y -= (transform().position().y - (ballPosition.y - 0.2f)) / arc;
  // 12.
  if (music) sp->savedMusicTime = music->GetPosition();
  // 13.
  if (AutoPlay()) {
    autoCurrentX = transform().position().x;
    destinationObj = nullptr;
    if (!sp->blockQueue.empty()) {
      destinationObj = sp->blockQueue.front();
      sp->blockQueue.pop_front();
    }
    autoTime = gap;
    autoCurTime = 0;
  }
  return true;
}

void Ball::OnTriggerEnter(engine::Collider& other) {
  if (!GameController::IsLive()) return;
  const std::string& tag = other.gameObject()->tag;
  if (tag == "Block") {
    Land(other);
  } else if (tag == "BlockClone") {
    SoundManager::PlayDiamond();
    if (brokenEffect) {
      brokenEffect->transform().SetPosition(transform().position());
      brokenEffect->gameObject()->SetActive(true);
      brokenEffect->Play();
    }
    engine::Transform* p = other.transform().parent();
    engine::Transform* gp = p ? p->parent() : nullptr;
    if (gp) gp->gameObject()->SetActive(false);
  }
}

void Ball::Land(engine::Collider& tileVolume) {
  Spawner* sp = Spawner::s;
  GameController* gc = GameController::controller;
  // The moment of the landing, before the take-off may restart the music.
  const float musicTime = Music() ? Music()->GetPosition() : 0.0f;
  const bool musicPlaying = Music() && Music()->IsPlaying();
  const float gameTime = Time::time();
  const int lap = endlessMode;
  // A refused contact ends here, with no snap, score or streak change.
  if (!Jump()) {
    RunReport::Refused();
    return;
  }
  // 1. Snap onto the tile.
  Vector3 vol = tileVolume.worldCenter();
  Vector3 p = transform().position();
  // Height and z are corrected so that small errors do not build up; x stays, as p.x is the
  // player's aim and is measured next.
  transform().SetPosition(Vector3(p.x, ballPosition.y - 0.2f, vol.z));
  // 2.
  engine::Transform* parent = tileVolume.transform().parent();
  engine::Transform* root = parent ? parent->parent() : nullptr;
  Platform* tile = sp ? sp->GetBlockByName(root ? root->gameObject()->name : "") : nullptr;
  // 3. Perfect test (the boundary counts as perfect).
  float dx = p.x - vol.x;
  // perfectCount holds both streaks by sign: after 3 perfects a miss makes it -1, the next miss
  // -2, and a perfect then 1.
  bool perfect = std::abs(dx) <= RemoteCfg::GetFloat(Key::Tile_PerfectSize);
  // 4. Streak.
  if (perfect)
    perfectCount = perfectCount < 0 ? 1 : perfectCount + 1;
  else
    perfectCount = perfectCount > 0 ? -1 : perfectCount - 1;
  // 5.
  if (gc) {
    gc->score += 1;
    if (TopBar::instance) TopBar::instance->UpdateScore(gc->score);
  }
  RunReport::Landing(tile ? tile->roadIndex : -1, lap, musicTime, musicPlaying, gameTime, perfect, dx);
  // 6.
  if (tile) tile->Hit(perfectCount);
  // 7.
  if (perfectCount >= RemoteCfg::GetInt(Key::Tile_PerfectTrigger)) {
    if (sp) sp->ChangeBlockSize(perfectCount);
    if (!AutoPlay()) SoundManager::PlayImpactExtend();
  }
  // 8.
  if (gc && perfectCount > gc->perfectCountMax) gc->perfectCountMax = perfectCount;
  // 9.
  if (perfectCount == -static_cast<long long>(RemoteCfg::GetInt(Key::Tile_BadTrigger))) {
    if (sp) sp->ChangeBlockSize(perfectCount);
    // Starting again from 0 makes this fire once per full run of misses: with a trigger of 2, at
    // the second, the fourth and so on.
    perfectCount = 0;
  }
}

void Ball::Update() {
  GameController* gc = GameController::controller;
  if (!gc || gc->game == GameStatus::DIE || !TimeScaleIsOne()) return;
  float dt = Time::deltaTime();
  playerPosition = transform().position();
  playerPosition.z += forwardSpeed * dt;
  if (AutoPlay()) {
    if (engine::Input::GetMouseButton(0) || GameController::SteerDirection() != 0) {
      autoCurrentX = playerPosition.x;  // the player steers
    } else if (destinationObj) {
      const auto& curve = Configuration::instance->defaultCurve;
      float c = curve.Evaluate(autoTime > 0 ? autoCurTime / autoTime : 1.0f);
      playerPosition.x = autoCurrentX + c * (destinationObj->position().x - autoCurrentX);
    }
    autoCurTime += dt;
  }
  transform().SetPosition(playerPosition);
  // Far along the road the whole scene moves back, so positions stay float-exact.
  if (playerPosition.z >= 2 * Spawner::kOriginStep && Spawner::s) {
    Spawner::s->ShiftOrigin(Spawner::kOriginStep);
    playerPosition = transform().position();
  }
  if (GameItems::instance && GameItems::instance->trailParticleSystem)
    GameItems::instance->trailParticleSystem->transform().SetPosition(playerPosition);
}

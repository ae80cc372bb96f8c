/*
 * Builds the road's tiles, real ones and their fake clones, and drives how they look and move.
 * GetDefault picks the shared static type and copies its template; Make then reads that type while
 * it finds the child parts, so it belongs before the type changes again. Most later methods split
 * on the neon setting: neon tiles are two layered sprites, the others are tinted materials. Hit is
 * the landing reaction and mostly starts things, setting timers that Update turns into movement
 * frame by frame. HitShadowAnim, at the end, is the small scale animation Hit triggers through
 * ActiveAnim.
 */
#include "core/Platform.h"

#include <algorithm>
#include <cmath>

#include "audio/SoundManager.h"
#include "core/Ball.h"
#include "core/GameController.h"
#include "core/GameItems.h"
#include "core/HitShadowAnim.h"
#include "core/LineBreak.h"
#include "core/Spawner.h"
#include "core/StarManager.h"
#include "data/Configuration.h"
#include "data/PlayerSettings.h"
#include "data/RemoteCfg.h"
#include "platform/Context.h"
#include "platform/Engine.h"
#include "platform/Random.h"
#include "platform/physics/Physics.h"
#include "platform/render/Animator.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/Renderer.h"

using engine::Color;
using engine::GameObject;
using engine::Time;
using engine::Vector3;
using Key = RemoteCfg::Key;

// Both values are static and shared by all tiles, so without this hook they would carry over what
// earlier tiles left in them.
static engine::ResetHook reset{"Platform", [] {
  Platform::currentOrder = 100;
  Platform::type = PLATFORM_TYPE::Platform;
}};

namespace {
bool Neon() { return RemoteCfg::GetBool(Key::Enable_NeonTiles); }
int Theme() { return Spawner::s ? Spawner::s->themeId : 0; }
bool TimeScaleIsOne() { return std::abs(Time::timeScale() - 1.0f) < 1e-6f; }
const engine::AnimationCurve& DefaultCurve() {
  // Stands in while no Configuration exists: an ease from 0 to 1 with flat tangents at both ends,
  // so a fly-in ends exactly on its target.
  static const engine::AnimationCurve fallback({{0, 0, 0, 0}, {1, 1, 0, 0}});
  return Configuration::instance ? Configuration::instance->defaultCurve : fallback;
}
engine::Transform* Child(engine::GameObject* g, const char* path) {
  return g ? g->transform().Find(path) : nullptr;
}
// Gives null when the object, the path or the component is absent. Templates differ in their
// parts, so the users of these pointers test them first.
template <typename T>
T* ComponentAt(engine::GameObject* g, const char* path) {
  engine::Transform* t = Child(g, path);
  return t ? t->gameObject()->GetComponent<T>() : nullptr;
}
}  // namespace

const char* ToString(PLATFORM_TYPE t) {
  switch (t) {
    case PLATFORM_TYPE::PlatformNew: return "PlatformNew";
    case PLATFORM_TYPE::Xmas: return "Xmas";
    case PLATFORM_TYPE::Platform: return "Platform";
    case PLATFORM_TYPE::Platform7: return "Platform7";
  }
  return "Platform";
}

// The neon setting wins over the theme; without it themes 6 and 7 share one template. Xmas is
// never chosen here, although Make handles it.
GameObject* Platform::GetDefault() {
  if (Neon())
    type = PLATFORM_TYPE::PlatformNew;
  else
    type = (Theme() == 6 || Theme() == 7) ? PLATFORM_TYPE::Platform7 : PLATFORM_TYPE::Platform;
  return engine::Resources::Instantiate(TemplatePath(type));
}

// Looks up every part first and strips a clone afterwards, because the stripping needs the
// pointers just found. Parts a template lacks stay null, and the rest of the class treats null as
// "skip this effect".
void Platform::Make(bool clone) {
  isClone = clone;
  engine::Transform* sqT = transform().Find("Container/Square");
  sq = sqT ? sqT->gameObject() : nullptr;
  ps = ComponentAt<engine::ParticleSystem>(sq, "PS");
  psRenderer = ComponentAt<engine::ParticleSystemRenderer>(sq, "PS");
  if (type == PLATFORM_TYPE::Xmas) {
    engine::Transform* c = Child(sq, "Combo");
    combo = c ? c->gameObject() : nullptr;
    if (auto* mr = combo ? combo->GetComponent<engine::MeshRenderer>() : nullptr)
      if (mr->materials().size() > 1) comboMa = mr->materials()[1];
  }
  // What ma holds depends on the template: the sprite materials on neon, those of Obj/Color where
  // an Obj/Stroke exists, otherwise the square's own. SetSkin, SetColor and GetColor work on this
  // list.
  ma.clear();
  if (Neon()) {
    sr[0] = ComponentAt<engine::SpriteRenderer>(sq, "TOP1");
    sr[1] = ComponentAt<engine::SpriteRenderer>(sq, "TOP2");
    for (auto* r : sr)
      if (r) ma.push_back(r->material());
  } else if (Child(sq, "Obj/Stroke")) {
    if (auto* mr = ComponentAt<engine::MeshRenderer>(sq, "Obj/Color")) ma = mr->materials();
  } else if (sq) {
    if (auto* mr = sq->GetComponent<engine::MeshRenderer>()) ma = mr->materials();
  }
  anim = ComponentAt<engine::Animator>(sq, "Perfect");
  text = ComponentAt<LineBreak>(gameObject(), "Container/Text");
  hitShadow = ComponentAt<HitShadowAnim>(sq, "HitShadow");
  hitShadowSprite = ComponentAt<engine::SpriteRenderer>(sq, "HitShadow");
  topFire = ComponentAt<engine::SpriteRenderer>(sq, "TOP-FIRE");

  if (!isClone) {
    // The name is the size of the block list at this moment. Hit compares it with the name of the
    // star group's grandparent to tell whether the stars sit on this tile, so names must stay
    // distinct.
    gameObject()->name = std::to_string(Spawner::s ? Spawner::s->blockList.size() : 0);
    return;
  }
  if (sq) {
    sq->tag = "BlockClone";
    // A fake's collider is 0.3 narrower in x than the template's.
    if (auto* box = sq->GetComponent<engine::BoxCollider>()) box->size -= Vector3(0.3f, 0, 0);
  }
  if (topFire) topFire->gameObject()->SetActive(true);
  auto drop = [](engine::Component* c) {
    if (c) engine::Destroy(c->gameObject());
  };
  drop(text);
  drop(ps);
  drop(anim);
  drop(hitShadow);
  // The pointers are cleared along with the objects, since Hit and ClearText test them for null
  // and would otherwise use destroyed parts. psRenderer and hitShadowSprite go too: they sit on
  // the same objects as ps and hitShadow.
  text = nullptr;
  ps = nullptr;
  psRenderer = nullptr;
  anim = nullptr;
  hitShadow = nullptr;
  hitShadowSprite = nullptr;
  engine::Transform* stroke = Child(sq, "Obj/Stroke");
  if (stroke && !Neon()) {
    stroke->gameObject()->SetActive(false);
    auto* strokeMr = stroke->gameObject()->GetComponent<engine::MeshRenderer>();
    auto* colorMr = ComponentAt<engine::MeshRenderer>(sq, "Obj/Color");
    if (strokeMr && colorMr && strokeMr->sharedMaterial()) {
      // The fake's face takes over the stroke's material. ma has to be read again afterwards, or
      // later tints would go to the materials just replaced.
      colorMr->SetSharedMaterial(strokeMr->sharedMaterial());
      colorMr->material()->DisableKeyword("_EMISSION");
      ma = colorMr->materials();
    }
  }
  gameObject()->SetActive(false);
}

void Platform::Start() {
  sag = RemoteCfg::GetFloat(Key::Tile_Sag);
  container = transform().Find("Container");
}

// Drops a half-finished fly-in or sink, so that a tile switched on again does not resume it
// towards an old flyEndPosition.
void Platform::OnDisable() {
  flyTime = 0;
  sinkTime = 0;
}

// Each call moves the shared counter down by two, leaving room for a tile's two layers: from 100
// the next tile gets 98 and 99, then 96 and 97, down to 50 and 51, and then 100 again. Clones use
// 48 and 49, below every real tile, but their calls advance the counter as well.
void Platform::SetOrdering(bool clone) {
  if (!Neon()) return;
  currentOrder -= 2;
  if (currentOrder < 50) currentOrder = 100;
  int a = clone ? 48 : currentOrder;
  if (sr[0]) sr[0]->sortingOrder = a;
  if (sr[1]) sr[1]->sortingOrder = a + 1;
}

void Platform::SetSkin(const SkinSet& skin, int id) {
  if (Neon()) {
    // A non-zero id puts the new look on the upper layer, where SwitchColor can fade it in. Id 0
    // goes straight to the lower layer, but only while no upper layer is showing.
    if (id != 0) {
      if (sr[1]) {
        sr[1]->sprite = skin.blockSprite;
        sr[1]->gameObject()->SetActive(true);
      }
    } else if (sr[0] && (!sr[1] || !sr[1]->gameObject()->activeSelf())) {
      sr[0]->sprite = skin.blockSprite;
    }
    return;
  }
  for (auto& m : ma)
    if (m) m->color = skin.blockColor;
}

// Cross-fades the two layers: t = 0.25 leaves the lower one at alpha 0.75 and the upper one at
// 0.25.
void Platform::SwitchColor(float t) {
  if (!Neon()) return;
  if (sr[0]) sr[0]->color = Color(1, 1, 1, 1 - t);
  if (sr[1]) sr[1]->color = Color(1, 1, 1, t);
}

// Ends a cross-fade. The upper sprite is copied down before that layer is hidden, so the look
// stays the same and the upper layer is free for the next skin.
void Platform::Reset() {
  if (!Neon()) return;
  if (sr[0] && sr[1]) sr[0]->sprite = sr[1]->sprite;
  if (sr[0]) sr[0]->color = Color(1, 1, 1, 1);
  if (sr[1]) sr[1]->gameObject()->SetActive(false);
}

void Platform::SetEffectTexture(const SkinSet& skin) {
  if (!Neon()) return;
  if (hitShadowSprite) hitShadowSprite->sprite = skin.shadowSprite;
  if (psRenderer) psRenderer->material()->SetTexture("_MainTex", skin.psTexture);
}

void Platform::SetColor(Color c) {
  if (Neon()) return;
  for (auto& m : ma)
    if (m) m->color = c;
}

Color Platform::GetColor() const {
  // Black is the answer when there is no material to ask.
  if (ma.empty() || !ma[0]) return Color(0, 0, 0, 1);
  return ma[0]->color;
}

void Platform::Moving(bool moving, bool fwd, bool isPingPong) {
  bool swap = RemoteCfg::GetBool(Key::Tile_Enable_SwapFakeTiles);
  // A fake never slides by itself. The requested state only sets how strongly its top glows when
  // swapping is enabled.
  if (isClone) {
    if (swap && topFire) topFire->color.a = moving ? 0.7f : 0.35f;
    moving = false;
  }
  forward = fwd;
  isMoving = moving;
  // A random phase from 0 to 1 keeps sliding tiles from moving in step.
  currentTime = engine::Random::Range(0.0f, 100.0f) / 100.0f;
  float ts = Ball::b ? Ball::b->timeScale : 1.0f;
  // The slide keeps pace with the ball: at a time scale of 2 a configured time of 1 becomes 0.5.
  movingTime = RemoteCfg::GetFloat(Key::Tile_MovingTime) / ts;
  Vector3 p = transform().position();
  // Ping-pong swings 3 units around the tile's own x, so center must be read before p.x is
  // overwritten below. The other mode swings around the middle of the road, with a distance of 0
  // if the spawner offers none.
  if (isPingPong) {
    center = p.x;
    distance = 3;
  } else {
    center = 0;
    distance = (Spawner::s && Spawner::s->distance_MinMax4.size() > 1) ? Spawner::s->distance_MinMax4[1] : 0;
  }
  if (isMoving) {
    p.x = center + curve_moving.Evaluate(currentTime) * distance;
    transform().SetPosition(p);
  }
  if (swap && gameObject()->activeInHierarchy() && !fakeTiles.empty()) {
    // With the fakes sorted left to right, order becomes the number of fakes at or left of this
    // tile, which is its own place in the row. Fakes at -2 and 2 with the tile at 0 give order 1.
    std::sort(fakeTiles.begin(), fakeTiles.end(), [](GameObject* a, GameObject* b) {
      return a->transform().position().x < b->transform().position().x;
    });
    float x = transform().position().x;
    order = 0;
    for (GameObject* f : fakeTiles) {
      if (f->transform().position().x > x) break;
      ++order;
    }
    fakeOrder = 0;
  }
}

// Walks the real tile along the row one place per call, turning at the ends. With two fakes and
// order 1 the places run 2, 1, 0, 1, 2. Each swap is with the direct neighbour, so fakeTiles stays
// sorted by x without another sort. Moving must have set order first.
void Platform::SwitchPosition() {
  if (!RemoteCfg::GetBool(Key::Tile_Enable_SwapFakeTiles) || fakeTiles.empty() ||
      !gameObject()->activeInHierarchy())
    return;
  int c = static_cast<int>(fakeTiles.size());
  // With a single fake, fakeOrder is left alone; Moving has set it to 0, so the two simply trade
  // places on each call.
  if (c == 1) {
    order = 1;
  } else if (forwardFake) {
    if (order + 1 <= c) {
      fakeOrder = order;
      order += 1;
    } else {
      forwardFake = false;
      order -= 1;
      fakeOrder = order;
    }
  } else if (order > 0) {
    order -= 1;
    fakeOrder = order;
  } else {
    forwardFake = true;
    fakeOrder = 0;
    order = 1;
  }
  if (fakeOrder < 0 || fakeOrder >= c) return;
  GameObject* fake = fakeTiles[fakeOrder];
  Vector3 mine = transform().position();
  transform().SetPosition(fake->transform().position());
  fake->transform().SetPosition(mine);
}

void Platform::AddFakeTiles(GameObject* fake) { fakeTiles.push_back(fake); }
void Platform::ClearFakeTiles() { fakeTiles.clear(); }

// Remembers the resting place and moves the tile away from it at once: 10 below for theme 77, 50
// further along z otherwise. Update brings it back as flyTime runs down from 1. A second call
// during the flight would take the displaced position as the resting place.
void Platform::FlyEffect() {
  if (!GameController::controller || GameController::controller->game == GameStatus::DIE) return;
  flyTime = 1;
  flyEndPosition = transform().position();
  Vector3 offset = Theme() == 77 ? Vector3(0, -10, 0) : Vector3(0, 0, 50);
  transform().SetPosition(flyEndPosition + offset);
}

void Platform::ClearText() {
  if (text) text->gameObject()->SetActive(false);
  if (sq && Spawner::s) sq->transform().localScale = Spawner::s->blockScaleCurrent;
  if (anim) anim->gameObject()->SetActive(true);
}

// Slides for 0.3 s, about 9 units back along z, or about 12 down in theme 0. The loop also ends if
// the tile is switched off meanwhile. Height is then set to 0 to undo the drop, while x and z stay
// where the slide left them.
engine::Task Platform::Hide() {
  float t = 0;
  const float duration = 0.3f;
  while (gameObject()->activeInHierarchy() && t < duration) {
    float dt = Time::deltaTime();
    t += dt;
    Vector3 dir = Theme() != 0 ? Vector3(0, 0, -30) : Vector3(0, -40, 0);
    transform().SetPosition(transform().position() + dir * dt);
    co_await engine::NextFrame{};
  }
  Vector3 p = transform().position();
  p.y = 0;
  transform().SetPosition(p);
  gameObject()->SetActive(false);
}

void Platform::ResetCombo() {
  if (!combo) return;
  combo->SetActive(true);
  combo->transform().localScale = Vector3(0.006f, 0.12f, 0.006f);
  if (comboMa) {
    Color c = comboMa->GetColor("_TintColor");
    c.a = 155.0f / 255.0f;
    comboMa->SetColor("_TintColor", c);
  }
  combo->transform().localPosition = Vector3(0, 8, 0);
}

// Grows and fades the combo object, then switches it off. The caller must make sure combo exists,
// as Hit does; only comboMa is tested here.
engine::Task Platform::ComboEffect(float timer) {
  auto tint = [this](float a) {
    if (!comboMa) return;
    Color c = comboMa->GetColor("_TintColor");
    c.a = a;
    comboMa->SetColor("_TintColor", c);
  };
  tint(155.0f / 255.0f);
  if (timer <= 0) {
    combo->SetActive(false);
    co_return;
  }
  // The step is taken once, from the first frame's duration: at 60 frames per second and a timer
  // of 0.5 the effect takes about 30 frames.
  float step = Time::deltaTime() / timer;
  float t = 0;
  while (true) {
    t += step;
    float s = engine::Lerp(0.006f, 0.03f, engine::Clamp01(t));
    // Height and offset follow the width in proportion, so the shape is kept: at the full width of
    // 0.03 the y scale is 0.6 and the offset 40.
    combo->transform().localScale = Vector3(s, s / 0.006f * 0.12f, s);
    combo->transform().localPosition = Vector3(0, s / 0.006f * 8, 0);
    tint(engine::Lerp(155, 0, engine::Clamp01(t)) / 255.0f);
    if (t >= 1) {
      combo->SetActive(false);
      co_return;
    }
    co_await engine::NextFrame{};
  }
}

void Platform::Hit(int perfectCount) {
  Spawner* sp = Spawner::s;
  Ball* ball = Ball::b;
  bool endless = ball && ball->endlessMode > 0;
  float z = transform().position().z;
  // 1. The speed-up starts once, at the first hit at or past the configured spawn count
  // (a landing may skip the exact count).
  if (sp && ball && !ball->speedUpStarted && sp->spawnCount >= RemoteCfg::GetInt(Key::UpSpeedScore)) ball->UpSpeed();
  // 2.
  if (sq && sq->transform().localScale.x > 10) SoundManager::PlayCheckPoint();
  // 3.
  if (text && text->gameObject()->activeInHierarchy()) text->StartHide();
  // 4.
  if (sp) sp->ClearClone(z);
  // With reduced motion no burst of light: the landing, the perfect centre fade and the
  // perfect burst stay off.
  const bool calm = settings::ReduceMotion();
  // 5. Landing burst.
  if (GameItems* items = GameItems::instance) {
    // Only one of the two shared bursts may show, so the one for the other mode is switched off
    // even when reduced motion keeps this one dark.
    engine::ParticleSystem* on = endless ? items->burnedEffect : items->brustEffect;
    engine::ParticleSystem* off = endless ? items->brustEffect : items->burnedEffect;
    if (off) off->gameObject()->SetActive(false);
    if (on && calm) on->gameObject()->SetActive(false);
    if (on && !calm) {
      on->gameObject()->SetActive(true);
      Vector3 bp = ball ? ball->transCache->position() : Vector3(0);
      Vector3 own = on->transform().position();
      // The burst goes under the ball rather than to the tile's centre, and keeps its own height.
      on->transform().SetPosition(Vector3(bp.x, own.y, bp.z));
      on->Play();
    }
  }
  // 6. Burning top.
  if (topFire) {
    topFire->gameObject()->SetActive(true);
    Color c = fireColor;
    c.a = endless ? 0.7f : 0.3f;
    topFire->color = c;
  }
  // 7. Darken.
  int theme = Theme();
  bool t67 = theme == 6 || theme == 7;
  float f = endless ? (t67 ? 0.9f : 0.7f) : ((t67 || Neon()) ? 0.45f : 0.21f);
  // Blends from the present colour, so a white tile at f = 0.21 drops to 0.79, and another hit
  // without a new skin would darken it further. Neon tiles are left alone by SetColor.
  SetColor(Color::Lerp(GetColor(), Color(0, 0, 0, 1), f));
  // 8.
  if (sp) sp->burnPosition = z;
  sinkTime = 1;
  // 9-10.
  if (ps && !ps->isPlaying() && hitShadow) hitShadow->ActiveAnim();
  if (ps) ps->gameObject()->SetActive(false);
  // 11.
  if (perfectCount >= 1 && sp && !calm) sp->CenterPerfectEffect();
  // 12. Perfect burst: first shown two short of the trigger, one particle more per perfect.
  int threshold = RemoteCfg::GetInt(Key::Tile_PerfectTrigger) - 3;
  int n = perfectCount;
  if (Neon()) {
    // Neon tiles show one particle on every landing, perfect or not.
    threshold = 0;
    n = 1;
  }
  if (ps && n > threshold && theme != 8 && !calm) {
    ps->gameObject()->SetActive(true);
    // With a trigger of 5 the threshold is 2: three perfects give one particle of size 3, four
    // give two of size 3.5, five give three of size 4.
    ps->main.maxParticles = n - threshold;
    ps->sizeOverLifetime.sizeMultiplier =
        ps->main.maxParticles == 1 ? 3.0f : (ps->main.maxParticles == 2 ? 3.5f : 4.0f);
    ps->Play();
  }
  // 13. The star group on this tile is eaten.
  if (GameItems::instance && GameItems::instance->starManager) {
    StarManager* star = GameItems::instance->starManager;
    engine::Transform* p = star->transform().parent();
    engine::Transform* gp = p ? p->parent() : nullptr;
    if (star->IsActive() && p && gp && gp->gameObject()->name == gameObject()->name) {
      star->Eat();
      SoundManager::PlayCoins();
    }
  }
  // 14.
  if (sp) sp->SwitchPosition(z);
  // 15.
  if (combo && combo->activeInHierarchy()) StartTask(ComboEffect(0.5f));
}

void Platform::Update() {
  // All tile motion stands still unless the time scale is 1, so a pause freezes it in place.
  if (!TimeScaleIsOne()) return;
  float dt = Time::deltaTime();
  const Vector3 before = transform().position();
  Vector3 p = before;
  bool t77 = Theme() == 77;
  // A fly-in takes precedence: sliding and sinking wait until it is over. It lasts about 0.2 s, or
  // a third of a second in theme 77. Once flyTime has dropped below 0, the next frame puts the
  // tile exactly on its resting place.
  if (flyTime > 0) {
    flyTime -= (t77 ? 3.0f : 5.0f) * dt;
    Vector3 dirK = t77 ? Vector3(0, -10, 0) : Vector3(0, 0, 40);
    p = flyEndPosition + dirK * DefaultCurve().Evaluate(flyTime);
  } else if (flyTime < 0) {
    p = flyEndPosition;
    flyTime = 0;
  } else {
    if (isMoving) {
      if (forward && currentTime > 1) forward = false;
      if (!forward && currentTime < 0) forward = true;
      float step = dt / movingTime;
      // The way back runs the same curve mirrored. The two directions join without a jump when the
      // curve's end value is the negative of its start value.
      if (forward) {
        currentTime += step;
        p.x = center + curve_moving.Evaluate(currentTime) * distance;
      } else {
        currentTime -= step;
        p.x = center - curve_moving.Evaluate(1 - currentTime) * distance;
      }
    }
    if (sinkTime > 0) {
      // The dip lasts about a seventh of a second, its depth being the curve's value times sag.
      sinkTime -= 7 * dt;
      p.y = curve.Evaluate(sinkTime) * sag;
    }
  }
  if (Neon()) {
    if (engine::Camera* cam = engine::Camera::main()) {
      float camZ = cam->transform().position().z;
      // Far neon tiles are stretched along the road, up to double length between 10 and 55 units
      // from the camera. At 32.5 units the scale is 1.5 and the container is shifted by 2.5.
      transform().localScale.z = engine::Lerp(1, 2, engine::Clamp01((before.z - 10 - camZ) / 45));
      if (container)
        container->localPosition.z = engine::Lerp(0, 5, engine::Clamp01((p.z - 10 - camZ) / 45));
    }
  }
  if (p != before) transform().SetPosition(p);
}

// ---------------------------------------------------------------- HitShadowAnim

void HitShadowAnim::Start() {
  // The neon shadow is larger and slower than the header's defaults, which stay in force for other
  // tiles.
  if (!RemoteCfg::GetBool(Key::Enable_NeonTiles)) return;
  start = Vector3(1, 1.1f, 1);
  end = Vector3(2, 2.2f, 1);
  time = 0.3f;
}

void HitShadowAnim::ActiveAnim() {
  // Setting t to 0 is what starts the animation; its default of 1 lies beyond time, so Update
  // idles until the first hit.
  t = 0;
  transform().localScale = start;
  gameObject()->SetActive(true);
}

void HitShadowAnim::Update() {
  if (t >= time) return;
  t += Time::deltaTime();
  // The clamp makes the last step land exactly on end, where the shadow then stays. Halfway
  // through, a neon shadow is at 1.5 in x.
  transform().localScale = glm::mix(start, end, engine::Clamp01(t / time));
}

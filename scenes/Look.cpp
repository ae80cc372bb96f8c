/*
 * Dresses the running scene from code: it makes the background and tile skins of each theme,
 * registers the ball materials, and restyles effects, ground, pickups and lights that it finds in
 * the world by name. Colours flow from one base table through a colour-blind adjustment into a
 * palette cached per mode, and the skins and the horizon colour read from that palette. A theme is
 * known by its index, which also picks its sky and floor textures and its skin set, so those
 * orders must agree. Textures are asked for by name, so the generators have to be registered
 * first; the entry points that need them begin by seeing to that. Small components attached here
 * then keep the distance fade, the ball's ribbon and the bobbing pickups up to date on each frame.
 */
#include "scenes/Look.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/Spawner.h"
#include "platform/Context.h"
#include "platform/Engine.h"
#include "scenes/ColourVision.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/render/Animator.h"
#include "platform/render/Material.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/Renderer.h"
#include "platform/render/Texture.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"
#include "scenes/LookTextures.h"

using engine::Color;
using engine::GameObject;
using engine::Vector2;
using engine::Vector3;

namespace look {

namespace {

// Takes 0xRRGGBB and a separate alpha from 0 to 1. Adding 0.5 before the cast rounds to the
// nearest byte, so 0.4 becomes 102 and 1 becomes 255.
Color Hex(unsigned rgb, float a = 1) {
  return Color::FromBytes((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF, static_cast<int>(a * 255 + 0.5f));
}

// Material paths count from 1 while skins and names count from 0: ball 0 is "BallMaterials/1" with
// the texture "ballskin:0". Keep the offset when adding a lookup.
void RegisterBallMaterials() {
  auto& balls = Balls();
  // Effect textures requested ahead of use; the burst, scenery and scene styling below fetch
  // several of them by these exact names, so a renamed one has to change in both places.
  for (const char* name : {"glow", "spark", "smoke", "ring:128:12", "ring:128:10", "star:128", "knob:orb",
                           "roundrect:32:6", "circle:64"})
    engine::Texture::Get(name)->Prepare();
  for (size_t id = 0; id < balls.size(); ++id) {
    const std::string path = "BallMaterials/" + std::to_string(id + 1);
    // A path already registered is left alone, which makes repeated calls cheap and keeps
    // materials in use from being replaced.
    if (engine::Resources::Get<engine::Material>(path)) continue;
    auto m = engine::Material::Create(engine::Shader::Lit, Color(1, 1, 1, 1));
    m->name = "Ball " + std::to_string(id);
    auto tex = engine::Texture::Get("ballskin:" + std::to_string(id));
    m->mainTexture = tex;
    const BallLook& l = balls[id];
    // A floor of self-light keeps the ball readable against any sky.
    float k = std::max(l.glowK * 0.6f, 0.06f);
    // A ball with no glow lights itself with its own colour at the 0.06 floor. With glowK 0.5 the
    // factor is 0.5 * 0.6 = 0.3 of the glow colour; the floor takes over below glowK 0.1.
    Color g = l.glowK > 0 ? l.glow : l.color;
    m->EnableKeyword("_EMISSION");
    m->SetColor("_EmissionColor", Color(g.r * k, g.g * k, g.b * k, 1));
    engine::Resources::Register(path, m);
  }
}

// ---------------------------------------------------------------- effect builders

void SetTexture(engine::GameObject* g, const char* tex, engine::BlendMode blend) {
  auto* r = g->GetComponent<engine::ParticleSystemRenderer>();
  if (!r) r = g->AddComponent<engine::ParticleSystemRenderer>();
  // Each call makes a new material, so the blend and texture set next do not leak into another
  // system's drawing. An additive blend gets its own shader and the other modes share the sprite
  // shader.
  r->SetSharedMaterial(engine::Material::Create(blend == engine::BlendMode::Additive ? engine::Shader::Additive
                                                                                      : engine::Shader::Sprite));
  r->material()->blend = blend;
  r->material()->SetTexture("_MainTex", engine::Texture::Get(tex));
}

// Finds the child by name before making one, so styling the same effect twice reuses its system
// instead of stacking a second.
engine::ParticleSystem* ChildSystem(GameObject* parent, const std::string& name) {
  if (engine::Transform* t = parent->transform().Find(name)) return t->gameObject()->GetComponent<engine::ParticleSystem>();
  auto* g = new GameObject(name, &parent->transform());
  return g->AddComponent<engine::ParticleSystem>();
}

// A landing burst: a shock ring on the tile plus a spray of sparks.
void StyleBurst(engine::ParticleSystem* ps, Color ring, Color spark, int sparks) {
  // Callers pass the result of GetComponent straight in, so an effect object without a particle
  // system is simply left unstyled.
  if (!ps) return;
  GameObject* g = ps->gameObject();
  ps->main.loop = false;
  ps->main.duration = 0.2f;
  ps->main.startLifetime = 0.42f;
  ps->main.startSpeed = 0;
  ps->main.startSize = 2.2f;
  ps->main.startColor = ring;
  ps->main.maxParticles = 2;
  ps->shape.enabled = false;
  ps->emission.rateOverTime = 0;
  ps->emission.rateOverDistance = 0;
  // With both rates at zero, this single particle at time 0 is the whole emission: one ring per
  // play. Its speed is 0 and the shape is off, so it widens in place.
  ps->emission.bursts = {{0, 1}};
  ps->sizeOverLifetime.enabled = true;
  ps->sizeOverLifetime.curve = engine::AnimationCurve({{0, 0.6f, 5, 5}, {1, 3.2f, 0.5f, 0.5f}});
  ps->sizeOverLifetime.sizeMultiplier = 1;
  ps->colorOverLifetime.enabled = true;
  ps->colorOverLifetime.color.SetKeys({{Color(1, 1, 1), 0}, {Color(1, 1, 1), 1}}, {{0.9f, 0}, {0, 1}});
  SetTexture(g, "ring:128:12", engine::BlendMode::Additive);
  g->GetComponent<engine::ParticleSystemRenderer>()->renderMode = engine::ParticleRenderMode::HorizontalBillboard;
  // The sparks need another shape, speed and render mode than the flat ring, hence a second system
  // on a child object.
  engine::ParticleSystem* sp = ChildSystem(g, "Sparks");
  sp->main.loop = false;
  sp->main.duration = 0.2f;
  sp->main.startLifetime = 0.38f;
  sp->main.startSpeed = 7;
  sp->main.startSize = 0.32f;
  sp->main.startSizeRandom = 0.4f;
  sp->main.startColor = spark;
  sp->main.gravityModifier = 0.6f;
  sp->main.maxParticles = 40;
  sp->shape.enabled = true;
  sp->shape.shapeType = engine::ParticleSystemShapeType::Hemisphere;
  sp->shape.radius = 0.4f;
  sp->emission.rateOverTime = 0;
  // The counts passed in this file are 14, 18 and 24, all below the limit of 40 particles set
  // above; raise that limit along with any larger count.
  sp->emission.bursts = {{0, sparks}};
  sp->sizeOverLifetime.enabled = true;
  sp->sizeOverLifetime.curve = engine::AnimationCurve::Linear(0, 1, 1, 0);
  SetTexture(sp->gameObject(), "spark", engine::BlendMode::Additive);
  sp->gameObject()->GetComponent<engine::ParticleSystemRenderer>()->renderMode = engine::ParticleRenderMode::Stretch;
}

// The part before the first slash is matched against the root objects' names and the rest is
// handed to Transform::Find. "CameraRig/RoadOverlay" looks for the child "RoadOverlay" under the
// root "CameraRig".
GameObject* Find(const std::string& path) {
  size_t slash = path.find('/');
  std::string root = path.substr(0, slash);
  for (GameObject* g : engine::World::roots())
    if (g->name == root) {
      // This has to be tested before the substr below: npos + 1 wraps to 0, and the root's own
      // name would then be searched for among its children.
      if (slash == std::string::npos) return g;
      engine::Transform* t = g->transform().Find(path.substr(slash + 1));
      // The first root with the right name decides. If it lacks the child the result is null, even
      // when a later root of the same name has it.
      return t ? t->gameObject() : nullptr;
    }
  return nullptr;
}

// An existing child of this name is returned as it is, so a new colour, size or order passed on a
// later call has no effect on it.
GameObject* GlowSprite(GameObject* parent, const std::string& name, Color c, float size, int order) {
  if (engine::Transform* t = parent->transform().Find(name)) return t->gameObject();
  auto* g = new GameObject(name, &parent->transform());
  g->transform().localScale = Vector3(size, size, 1);
  auto* sr = g->AddComponent<engine::SpriteRenderer>();
  sr->sprite = engine::Sprite::Get("glow");
  sr->color = c;
  sr->additive = true;
  sr->sortingOrder = order;
  return g;
}

// The horizon colour of theme `theme` among `t` (the nearest one when out of range).
Color HorizonOf(const std::vector<Theme>& t, int theme) {
  // The empty case must leave early, because the clamp below would get an upper bound of -1.
  if (t.empty()) return Color(0, 0, 0);
  const Theme& th = t[static_cast<size_t>(std::clamp(theme, 0, static_cast<int>(t.size()) - 1))];
  // 35% of the way from the top colour to the middle one. For Twilight the red goes from 255
  // towards 123 and lands near 209.
  return Color::Lerp(th.skyTop, th.skyMid, 0.35f);
}

// Follows the sky: the distance fade takes the horizon colour of the backgrounds showing,
// weighted by how far each has faded in, and its distances from that colour's brightness.
class ThemeFog : public engine::Component {
 public:
  void LateUpdate() override {
    // Must come first: it drops the cached pointers after a change in the tree, before any of them
    // is read below.
    Refresh();
    Spawner* s = Spawner::s;
    // Without a camera or a spawner the camera keeps the colour and distances it already has, such
    // as those DressScene gave it.
    if (!cam_ || !s) return;
    float wsum = 0;
    Color acc(0, 0, 0, 0);
    if (images_.size() < s->skinSet.size()) images_.resize(s->skinSet.size());
    const std::vector<Theme>& themes = Themes();  // nothing in the loop changes the mode
    for (size_t i = 0; i < s->skinSet.size(); ++i) {
      GameObject* bg = s->skinSet[i].bg;
      if (!bg || !bg->activeInHierarchy()) continue;
      auto& [object, image] = images_[i];
      // The cache entry belongs to one background object. If the skin now has a different one, its
      // image is looked up again; a missing image is remembered as null too.
      if (object != bg) {
        object = bg;
        image = bg->GetComponent<engine::Image>();
      }
      float w = 1;
      // Fade and colour alpha multiply, so a background counts only as much as it shows. One
      // without an Image keeps the full weight of 1.
      if (image) w = image->fadeAlpha() * image->color.a;
      // The skin's position is used as the theme's index, which holds because MakeSkinSets adds
      // one set per theme in table order.
      Color h = HorizonOf(themes, static_cast<int>(i));
      acc = Color(acc.r + h.r * w, acc.g + h.g * w, acc.b + h.b * w, 1);
      wsum += w;
    }
    // Guards the division. When nothing visible contributes, the last colour and distances stay in
    // place.
    if (wsum > 1e-4f) {
      // Dividing by the sum makes the weights relative: 0.3 and 0.9 add up to 1.2, so the two
      // horizons count for 25% and 75%.
      cam_->backgroundColor = Color(acc.r / wsum, acc.g / wsum, acc.b / wsum, 1);
      const engine::Vector2 fade = FadeFor(cam_->backgroundColor);
      cam_->fadeStart = fade.x;
      cam_->fadeEnd = fade.y;
    }
  }

 private:
  // The components looked up are kept until the tree changes (a component added or
  // destroyed, an object made or destroyed), so none is read after it went.
  void Refresh() {
    if (tree_ == engine::World::structureVersion()) return;
    tree_ = engine::World::structureVersion();
    cam_ = gameObject()->GetComponent<engine::Camera>();
    images_.clear();
  }
  // All bits set, so that the first comparison differs from the world's version and triggers the
  // first lookup.
  std::uint64_t tree_ = ~std::uint64_t{0};
  engine::Camera* cam_ = nullptr;
  std::vector<std::pair<GameObject*, engine::Image*>> images_;  // per skin: its background and image
};

// A continuous ribbon behind the ball, in the colours the ball gives its trail particles
// (which grow from pale to the ball's own colours over the song).
class TrailRibbon : public engine::Component {
 public:
  void LateUpdate() override {
    // Looked up again whenever the tree changed (see ThemeFog).
    if (tree_ != engine::World::structureVersion()) {
      tree_ = engine::World::structureVersion();
      ps_ = gameObject()->GetComponent<engine::ParticleSystem>();
      tr_ = gameObject()->GetComponent<engine::TrailRenderer>();
    }
    engine::ParticleSystem* ps = ps_;
    engine::TrailRenderer* tr = tr_;
    if (!ps || !tr) return;
    Vector3 p = transform().position();
    // A step of more than 6 units in one frame is taken as a jump. The has_ flag skips the test on
    // the first frame, when last_ is still the origin and the distance would mean nothing.
    if (has_ && glm::distance(p, last_) > 6) tr->Clear();  // moved to a new start: no streak across
    last_ = p;
    has_ = true;
    // The ribbon follows the particle system's emitting state, so code that starts or stops the
    // trail particles controls both.
    tr->emitting = ps->isEmitting();
    // While the particles' colour over lifetime is off, the ribbon keeps the last gradient it was
    // given.
    if (ps->colorOverLifetime.enabled) tr->colorGradient = ps->colorOverLifetime.color;
  }

 private:
  std::uint64_t tree_ = ~std::uint64_t{0};
  engine::ParticleSystem* ps_ = nullptr;
  engine::TrailRenderer* tr_ = nullptr;
  Vector3 last_{0};
  bool has_ = false;
};

// A slow spin about y and a gentle bob (the diamond, the stars).
class Hover : public engine::Component {
 public:
  // Spin is in degrees per second, bob is the height of the swing either way in local units, and
  // rate is in radians per second: 2.2 gives one full bob in about 2.9 seconds.
  float spin = 90, bob = 0.12f, rate = 2.2f;
  void Update() override {
    t_ += engine::Time::deltaTime();
    // A spin of 0 leaves the rotation untouched, so an object that only bobs keeps the one it was
    // given.
    if (spin != 0) transform().localRotation = engine::Euler(0, t_ * spin, 0);
    // The height is set from the resting height rather than added to, so it cannot drift. It also
    // overwrites any local y set elsewhere after Start.
    transform().localPosition.y = base_ + bob * std::sin(t_ * rate);
  }
  // Takes the resting height once; whatever places the object must do so before this runs.
  void Start() override { base_ = transform().localPosition.y; }

 private:
  float t_ = 0, base_ = 0;
};

}  // namespace

namespace {

// A row's position is the theme's id in texture names and skin sets. The knob entry is the tail of
// a texture name ("bubble" becomes "knob:bubble"), or null for a theme without a sprite of its
// own.
const std::vector<Theme>& BaseThemes() {
  static const std::vector<Theme> themes = {
      // name      sky top     sky mid     sky bottom  tile        road flash  ground      line        combo       sub
      {"Twilight", Hex(0xFF8FB1), Hex(0x7B3FA8), Hex(0x1A0B3B), Hex(0x38E1FF), Hex(0xB38CFF), Hex(0x160A33), Hex(0x8C5CFF),
       Hex(0xFFD400), Hex(0xFF9CCB, 0.4f), nullptr, true},
      {"Deep Sea", Hex(0x5FE3E6), Hex(0x1479A8), Hex(0x04203D), Hex(0x7DFFD4), Hex(0x3CD6FF), Hex(0x031A30), Hex(0x1FA6C9),
       Hex(0xB6FF3C), Hex(0x9FF3FF, 0.4f), "bubble", false},
      {"Meadow", Hex(0xFFE9A3), Hex(0x5FB36A), Hex(0x0E3327), Hex(0xFFE45C), Hex(0xB9F27C), Hex(0x0B2A20), Hex(0x6BD68A),
       Hex(0xFF6F3C), Hex(0xD9FFB0, 0.4f), nullptr, false},
      {"Ember", Hex(0xFFB36B), Hex(0xC2411F), Hex(0x2A0909), Hex(0xFFD23F), Hex(0xFF7A2F), Hex(0x210707), Hex(0xFF6A2A),
       Hex(0x4DE1FF), Hex(0xFFC08A, 0.4f), "lantern", true},
      {"Frost", Hex(0xE8FAFF), Hex(0x6FB3E0), Hex(0x0B2447), Hex(0xFFFFFF), Hex(0xBDEBFF), Hex(0x0A1F3D), Hex(0x9ED8F5),
       Hex(0xFF5C8A), Hex(0xF2FBFF, 0.4f), "flake", true},
      {"Candy", Hex(0xFFD1F0), Hex(0xD35BC0), Hex(0x3A0A4C), Hex(0x7CF5FF), Hex(0xFF8BDD), Hex(0x2E0840), Hex(0xFF6FD2),
       Hex(0xFFF36B), Hex(0xFFD6F5, 0.4f), "bubble", false},
      {"Metro", Hex(0x6A5CFF), Hex(0x241C6B), Hex(0x05040F), Hex(0xFF2E88), Hex(0x23D5E6), Hex(0x06051A), Hex(0x3B2EFF),
       Hex(0xFAFF00), Hex(0xA99CFF, 0.4f), nullptr, true},
      {"Dunes", Hex(0xFFE2B0), Hex(0xD98B44), Hex(0x3A1C0A), Hex(0x5EE6D0), Hex(0xFFC37A), Hex(0x2C1507), Hex(0xE39A50),
       Hex(0x3C7DFF), Hex(0xFFE7C2, 0.4f), "lantern", false},
  };
  return themes;
}

// The least seen difference among a theme's gameplay colours.
double LeastDifference(Color tile, Color combo, Color ground, settings::ColourBlind mode) {
  // Compares all three pairs of tile, combo and ground, and the closest pair decides. One good
  // contrast cannot hide a poor one.
  return std::min({SeenDifference(tile, combo, mode), SeenDifference(tile, ground, mode),
                   SeenDifference(combo, ground, mode)});
}

// Replaces only the tile and combo colours, and only if some pair of the three is too close in
// this mode. The ground stays fixed and acts as the reference.
Theme Adjusted(Theme t, settings::ColourBlind mode) {
  if (LeastDifference(t.tile, t.combo, t.ground, mode) >= kMinSeenDifference) return t;
  // Okabe and Ito's colour-blind-safe set, and white.
  static const Color kSafe[] = {Hex(0xE69F00), Hex(0x56B4E9), Hex(0x009E73), Hex(0xF0E442),
                                Hex(0x0072B2), Hex(0xD55E00), Hex(0xCC79A7), Hex(0xFFFFFF)};
  // The theme's own colour sits at index 0 in both lists, so an index above 0 means a changed
  // colour. Each list holds 9 entries, which gives 81 pairs to try.
  std::vector<Color> tiles{t.tile}, combos{t.combo};
  tiles.insert(tiles.end(), std::begin(kSafe), std::end(kSafe));
  combos.insert(combos.end(), std::begin(kSafe), std::end(kSafe));
  // Fewest colours changed first, then the widest least difference.
  int bestChanged = 3;
  // Starting values that the first pair beats: 3 is above the possible 2 changes. That first pair
  // is the theme's own, with 0 changes, so if no pair passes it is never displaced and the theme
  // keeps its colours.
  double bestDifference = -1;
  Color bestTile = t.tile, bestCombo = t.combo;
  for (std::size_t i = 0; i < tiles.size(); ++i)
    for (std::size_t j = 0; j < combos.size(); ++j) {
      const double d = LeastDifference(tiles[i], combos[j], t.ground, mode);
      const int changed = (i > 0) + (j > 0);
      const bool passes = d >= kMinSeenDifference;
      const bool bestPasses = bestDifference >= kMinSeenDifference;
      // A passing pair beats a failing one; between equals, fewer changes win, then the wider
      // difference. A passing pair with one change therefore beats one with two, however much
      // wider the latter is. A full tie keeps the earlier pair.
      if ((passes && !bestPasses) || (passes == bestPasses && (changed < bestChanged ||
                                                               (changed == bestChanged && d > bestDifference)))) {
        bestChanged = changed;
        bestDifference = d;
        bestTile = tiles[i];
        bestCombo = combos[j];
      }
    }
  t.tile = bestTile;
  t.combo = bestCombo;
  return t;
}

}  // namespace

// Each mode's palette is built on first request and then kept. It is not changed after that, so
// returned references stay valid. The mode is used as an array index and must be below
// kColourBlindModes.
const std::vector<Theme>& ThemesFor(settings::ColourBlind mode) {
  static std::vector<Theme> palettes[settings::kColourBlindModes];
  std::vector<Theme>& p = palettes[static_cast<int>(mode)];
  if (p.empty())
    for (const Theme& t : BaseThemes()) p.push_back(Adjusted(t, mode));
  return p;
}

// Reads the current mode on each call. A reference held across a change of mode still shows the
// old palette, so ask again instead of storing it.
const std::vector<Theme>& Themes() { return ThemesFor(settings::ColourBlindMode()); }

Color HorizonColor(int theme) { return HorizonOf(Themes(), theme); }

// Brighter horizons start fading further out. The brightness is mapped from 0.15..0.5 to 0..1 and
// smoothed: 0.15 or less starts at 45, 0.325 gives t = 0.5 and a start of 65, and 0.5 or more
// starts at 85.
engine::Vector2 FadeFor(Color horizon) {
  const float y = 0.2126f * horizon.r + 0.7152f * horizon.g + 0.0722f * horizon.b;
  const float t = engine::Clamp01((y - 0.15f) / 0.35f);
  const float k = t * t * (3 - 2 * t);
  return {45 + 40 * k, 120};  // the end stays: the road melts into the sky before the floor ends
}


// Texture generators are a pure cache; after a context reset they are registered again
// (the same functions), with the ball materials the reset dropped.
static bool g_installed = false;
static engine::ResetHook installedReset{"Look", [] { g_installed = false; }};

// The flag covers only the generators, which come first because the ball materials ask for
// textures by name. The materials are checked on every call and only absent ones are made.
void Install() {
  if (!g_installed) {
    g_installed = true;
    RegisterTextureGenerators();
  }
  RegisterBallMaterials();
}

// Adds one background object per theme under bgRoot and returns the sets in theme order. It does
// not look for earlier ones, so a second call with the same root adds a second group.
std::vector<SkinSet> MakeSkinSets(engine::Transform* bgRoot) {
  Install();
  std::vector<SkinSet> sets;
  const auto& themes = Themes();
  for (size_t i = 0; i < themes.size(); ++i) {
    const Theme& t = themes[i];
    const std::string n = std::to_string(i);
    // The tile's textures carry the palette: one set per colour-blind mode.
    const std::string palette = ":" + std::to_string(static_cast<int>(settings::ColourBlindMode()));
    SkinSet s;
    auto* bg = new GameObject("BG " + t.name, bgRoot);
    bg->AddComponent<engine::RectTransform>()->Stretch();
    auto* img = bg->AddComponent<engine::Image>();
    // The sky's name carries no palette suffix, because the colour-blind adjustment never touches
    // the sky colours. The same goes for the floor below.
    img->sprite = engine::Sprite::Get("sky:" + n);
    img->raycastTarget = false;
    // Backgrounds start hidden; an inactive one is also passed over when the horizon colour is
    // mixed.
    bg->SetActive(false);
    s.bg = bg;
    s.psTexture = engine::Texture::Get("spark");
    // The name joins theme and mode, so theme 2 in mode 1 is "neon:2:1". Without the mode, a tile
    // drawn in one palette could be reused in another.
    auto neon = engine::Sprite::Create(engine::Texture::Get("neon:" + n + palette), {0, 0, 0, 0}, 128 * 0.8f);
    s.blockSprite = neon;
    s.shadowSprite = engine::Sprite::Get("tileshadow:" + n + palette);
    s.blockColor = t.tile;
    auto floor = engine::Texture::Get("floor:" + n);
    // Repeat is needed because DressScene scales the ground's texture coordinates by 9 and 10,
    // well past a single copy.
    floor->repeat = true;
    s.road = floor;
    s.roadColor = t.road;
    s.comboColor = t.combo;
    if (t.knob) s.knob = engine::Sprite::Get(std::string("knob:") + t.knob);
    // Made beside the scene's loading, off the main thread, rather than in the middle of a run.
    for (auto* tex : {img->sprite->texture.get(), neon->texture.get(), s.shadowSprite->texture.get(), floor.get(),
                      s.psTexture.get(), s.knob ? s.knob->texture.get() : nullptr})
      if (tex) tex->Prepare();
    sets.push_back(s);
  }
  return sets;
}

// Restyles the known children of "Container/Square". Each part is looked up separately and skipped
// when absent, so one function serves tiles built differently. Without the square nothing is
// styled, the text included.
void StyleTile(GameObject* root, PLATFORM_TYPE kind) {
  Install();
  engine::Transform* sq = root->transform().Find("Container/Square");
  if (!sq) return;
  if (kind == PLATFORM_TYPE::PlatformNew) {
    for (const char* n : {"TOP1", "TOP2"})
      if (engine::Transform* t = sq->Find(n))
        if (auto* sr = t->gameObject()->GetComponent<engine::SpriteRenderer>()) {
          sr->sprite = engine::Sprite::Create(engine::Texture::Get("neon:0"), {0, 0, 0, 0}, 128 * 0.8f);
          // The face is authored for the square's x/z; the sprite lies flat on it.
        }
  } else {
    // Accepts null because the parts, and the square itself, may have no mesh renderer. Only the
    // stroke gets self-light, which makes the outline stand out from the face.
    auto style = [](engine::MeshRenderer* mr, bool stroke) {
      if (!mr) return;
      for (auto& m : mr->materials()) {
        m->shader = engine::Shader::Lit;
        if (stroke) {
          m->EnableKeyword("_EMISSION");
          m->SetColor("_EmissionColor", Color(0.55f, 0.55f, 0.6f, 1));
        }
      }
    };
    if (engine::Transform* c = sq->Find("Obj/Color")) style(c->gameObject()->GetComponent<engine::MeshRenderer>(), false);
    if (engine::Transform* s = sq->Find("Obj/Stroke")) style(s->gameObject()->GetComponent<engine::MeshRenderer>(), true);
    style(sq->gameObject()->GetComponent<engine::MeshRenderer>(), false);
  }
  if (engine::Transform* sh = sq->Find("HitShadow"))
    if (auto* sr = sh->gameObject()->GetComponent<engine::SpriteRenderer>()) {
      sr->sprite = engine::Sprite::Get("tileshadow:0");
      sr->additive = true;
    }
  if (engine::Transform* fire = sq->Find("TOP-FIRE"))
    if (auto* sr = fire->gameObject()->GetComponent<engine::SpriteRenderer>()) {
      sr->sprite = engine::Sprite::Create(engine::Texture::Get("glow"), {0, 0, 0, 0}, 64);
      sr->additive = true;
    }
  if (engine::Transform* perfect = sq->Find("Perfect"))
    if (auto* sr = perfect->gameObject()->GetComponent<engine::SpriteRenderer>()) {
      sr->sprite = engine::Sprite::Create(engine::Texture::Get("ring:128:5:0.45"), {0, 0, 0, 0}, 128);
      sr->additive = true;
    }
  if (engine::Transform* ps = sq->Find("PS"))
    if (auto* p = ps->gameObject()->GetComponent<engine::ParticleSystem>()) {
      p->main.startLifetime = 0.55f;
      // No speed and no shape: the particles stay at the tile, growing while their alpha runs from
      // 1 to 0.
      p->main.startSpeed = 0;
      p->main.startSize = 1.3f;
      p->main.startColor = Color(1, 1, 1, 0.9f);
      p->shape.enabled = false;
      p->colorOverLifetime.enabled = true;
      p->colorOverLifetime.color.SetKeys({{Color(1, 1, 1), 0}, {Color(1, 1, 1), 1}}, {{1, 0}, {0, 1}});
      p->sizeOverLifetime.curve = engine::AnimationCurve({{0, 0.4f, 3, 3}, {1, 1.2f, 0, 0}});
      if (auto* r = ps->gameObject()->GetComponent<engine::ParticleSystemRenderer>()) {
        r->renderMode = engine::ParticleRenderMode::HorizontalBillboard;
        r->material()->blend = engine::BlendMode::Additive;
      }
    }
  if (engine::Transform* text = root->transform().Find("Container/Text"))
    if (auto* tm = text->gameObject()->GetComponent<engine::TextMesh>()) {
      tm->font = "DejaVuSans-Bold";
      tm->characterSize = 0.32f;  // big enough to read down the road
      tm->color = Color(1, 1, 1, 1);
      tm->outlineColor = Color(0.05f, 0.02f, 0.15f, 0.55f);
      tm->sortingLayerName = "Front";
    }
}

void StyleScenery(GameObject* root) {
  Install();
  // Soft orbs of light along the road; themes with a sprite of their own swap it in.
  for (auto* sr : root->GetComponentsInChildren<engine::SpriteRenderer>(true)) {
    // Every sprite renderer under the root is overwritten, inactive ones included, so pass only a
    // root whose sprites are all scenery.
    sr->sprite = engine::Sprite::Get("knob:orb");
    sr->additive = true;
    sr->color = Color(1, 1, 1, 0.25f);
    sr->sortingLayerName = "Background";
  }
}

// Can be run again on a dressed scene: components and objects are added only if absent, and the
// one relative move, the ground's, is guarded. Keep new steps repeatable in the same way.
void DressScene() {
  Install();
  // Camera: the distance fade follows the sky.
  std::vector<engine::Camera*> cams;
  // Cameras are gathered first and changed in a second pass, so no component is added while the
  // tree is being walked.
  for (GameObject* r : engine::World::roots())
    for (auto* c : r->GetComponentsInChildren<engine::Camera>(true)) cams.push_back(c);
  for (engine::Camera* cam : cams) {
    if (!cam->gameObject()->GetComponent<ThemeFog>()) cam->gameObject()->AddComponent<ThemeFog>();
    cam->ambientLight = Color(0.45f, 0.45f, 0.55f, 1);
    // Starting values until ThemeFog finds a visible background. The distances below equal what
    // FadeFor gives for a dark horizon.
    cam->backgroundColor = HorizonColor(0);
    // The road melts into the sky well before the floor ends.
    cam->fadeStart = 45;
    cam->fadeEnd = 120;
  }
  // A soft key light from above and behind the camera.
  if (!Find("KeyLight")) {
    auto* g = new GameObject("KeyLight");
    g->transform().localRotation = engine::Euler(55, -25, 0);
    auto* l = g->AddComponent<engine::Light>();
    l->type = engine::LightType::Directional;
    l->color = Color(1, 0.97f, 0.92f);
    l->intensity = 0.75f;
  }
  // Ground: translucent, so the far floor melts into the sky.
  std::vector<GameObject*> ground;
  for (GameObject* r : engine::World::roots())
    for (auto* mr : r->GetComponentsInChildren<engine::MeshRenderer>(true))
      if (mr->gameObject()->CompareTag("Ground")) ground.push_back(mr->gameObject());
  for (GameObject* g : ground) {
    auto* mr = g->GetComponent<engine::MeshRenderer>();
    for (auto& m : mr->materials()) {
      m->shader = engine::Shader::Unlit;
      m->blend = engine::BlendMode::Alpha;
      m->renderQueue = 2500;  // a floor: writes depth, so overlapping pieces show once
      m->color = Color(1, 1, 1, 1);
      m->mainTextureScale = Vector2(9, 10);
      // rfind at position 0 tests for a prefix. Any "floor" texture already there, such as
      // "floor:3", is kept, and only other textures or none are replaced.
      if (!m->mainTexture || m->mainTexture->name.rfind("floor", 0) != 0) {
        auto floor = engine::Texture::Get("floor:0");
        floor->repeat = true;
        m->mainTexture = floor;
      }
    }
    mr->sortingLayerName = "Background";
    if (!mr->mesh || mr->mesh->name != "plane") {
      // The top face only (no seams between pieces), where the box's top was.
      mr->mesh = engine::Mesh::Builtin("plane");
      // Lifts the flat plane to where the box's top face was, half the box's height: a y scale of
      // 0.4 moves it up by 0.2. The mesh name test above makes this happen once; otherwise the
      // floor would rise on each call.
      g->transform().localPosition.y += 0.5f * g->transform().localScale.y;
    }
  }
  // Effects.
  if (GameObject* burst = Find("BurstEffect"))
    StyleBurst(burst->GetComponent<engine::ParticleSystem>(), Color(1, 1, 1, 0.9f), Color(1, 0.95f, 0.8f, 1), 14);
  if (GameObject* burned = Find("BurnedEffect"))
    StyleBurst(burned->GetComponent<engine::ParticleSystem>(), Color(1, 0.55f, 0.2f, 0.9f), Color(1, 0.45f, 0.1f, 1), 24);
  if (GameObject* broken = Find("BrokenEffect")) {
    auto* ps = broken->GetComponent<engine::ParticleSystem>();
    ps->main.startLifetime = 0.7f;
    ps->main.startSpeed = 6;
    ps->main.startSize = 0.45f;
    ps->main.startSizeRandom = 0.5f;
    ps->main.gravityModifier = 1.2f;
    ps->main.startRotationRandom = 180;
    ps->main.maxParticles = 30;
    ps->shape.shapeType = engine::ParticleSystemShapeType::Hemisphere;
    ps->shape.radius = 1;
    ps->emission.bursts = {{0, 18}};
    ps->sizeOverLifetime.enabled = true;
    ps->sizeOverLifetime.curve = engine::AnimationCurve::Linear(0, 1, 1, 0.2f);
    // Alpha blending rather than additive, so the shards look like solid pieces and not like
    // light.
    SetTexture(broken, "roundrect:32:6", engine::BlendMode::Alpha);
  }
  if (GameObject* trail = Find("Trail")) {
    auto* ps = trail->GetComponent<engine::ParticleSystem>();
    ps->main.startLifetime = 0.32f;
    ps->main.startSpeed = 0;
    ps->main.startSize = 0.8f;
    ps->main.maxParticles = 80;
    ps->shape.enabled = false;
    ps->sizeOverLifetime.enabled = true;
    ps->sizeOverLifetime.curve = engine::AnimationCurve::Linear(0, 1, 1, 0.15f);
    SetTexture(trail, "glow", engine::BlendMode::Additive);
    // One test guards both additions, so the ribbon and the component that drives it arrive
    // together. TrailRibbon reads the particle system on this same object.
    if (!trail->GetComponent<engine::TrailRenderer>()) {
      auto* ribbon = trail->AddComponent<engine::TrailRenderer>();
      ribbon->time = 0.28f;
      ribbon->startWidth = 0.6f;
      ribbon->endWidth = 0.05f;
      ribbon->minVertexDistance = 0.15f;
      ribbon->SetSharedMaterial(engine::Material::Create(engine::Shader::Additive));
      ribbon->material()->SetTexture("_MainTex", engine::Texture::Get("beam"));
      trail->AddComponent<TrailRibbon>();
    }
    if (engine::Transform* smoke = trail->transform().Find("Smoke")) {
      auto* sp = smoke->gameObject()->GetComponent<engine::ParticleSystem>();
      sp->main.startLifetime = 0.3f;
      sp->main.startSpeed = 0.4f;
      sp->main.startSize = 0.9f;
      sp->main.startColor = Color(1, 1, 1, 0.28f);
      sp->main.maxParticles = 60;
      // 40 a second living 0.3 seconds is about 12 at once, well within the limit of 60.
      sp->emission.rateOverTime = 40;
      sp->sizeOverLifetime.enabled = true;
      sp->sizeOverLifetime.curve = engine::AnimationCurve::Linear(0, 0.6f, 1, 1.5f);
      sp->colorOverLifetime.enabled = true;
      sp->colorOverLifetime.color.SetKeys({{Color(1, 1, 1), 0}, {Color(1, 1, 1), 1}}, {{1, 0}, {0, 1}});
      SetTexture(smoke->gameObject(), "smoke", engine::BlendMode::Additive);
    }
  }
  // Ball: a halo from its light, and a soft shadow marker before the start.
  if (GameObject* light = Find("Ball/RoundLight"))
    if (auto* l = light->GetComponent<engine::Light>()) {
      l->glow = true;
      l->intensity = 1;
    }
  if (GameObject* shadow = Find("ShadowBall"))
    if (auto* sr = shadow->GetComponent<engine::SpriteRenderer>()) {
      sr->sprite = engine::Sprite::Create(engine::Texture::Get("glow"), {0, 0, 0, 0}, 100);
      // Left non-additive on purpose of its colour: a near-black tint darkens the floor only with
      // ordinary blending.
      sr->color = Color(0, 0, 0.05f, 0.45f);
      shadow->transform().localScale = Vector3(1.3f, 1.3f, 1);
    }
  // Stars: gold with a halo, bobbing over their tile.
  if (GameObject* stars = Find("Stars"))
    for (int i = 1; i <= 3; ++i)
      if (engine::Transform* st = stars->transform().Find("Star" + std::to_string(i))) {
        GameObject* s = st->gameObject();
        if (auto* sr = s->GetComponent<engine::SpriteRenderer>()) {
          sr->sprite = engine::Sprite::Create(engine::Texture::Get("star:128"), {0, 0, 0, 0}, 55);
          sr->color = Color::FromBytes(255, 214, 64);
          sr->sortingOrder = 200;
        }
        // Order 199 puts the halo just behind its star, which is at 200.
        GlowSprite(s, "Halo", Color(1, 0.8f, 0.3f, 0.55f), 2.6f, 199);
        if (!s->GetComponent<Hover>()) {
          auto* h = s->AddComponent<Hover>();
          // The stars bob without turning. Their rates come out as 3.4, 3.8 and 4.2, so the three
          // drift out of step.
          h->spin = 0;
          h->bob = 0.15f;
          h->rate = 3 + i * 0.4f;
        }
        // The burst hangs under "Stars" beside the star, not under it, so the star's bobbing does
        // not move it.
        if (engine::Transform* fx = stars->transform().Find("StarBurst" + std::to_string(i)))
          StyleBurst(fx->gameObject()->GetComponent<engine::ParticleSystem>(), Color(1, 0.85f, 0.3f, 0.9f),
                     Color(1, 0.9f, 0.4f, 1), 18);
      }
  // Diamond: a bright gem that spins, with a halo.
  if (GameObject* gem = Find("Diamond/Gem")) {
    if (auto* mr = gem->GetComponent<engine::MeshRenderer>()) {
      for (auto& m : mr->materials()) {
        m->shader = engine::Shader::Lit;
        m->color = Color::FromBytes(90, 225, 255);
        m->EnableKeyword("_EMISSION");
        m->SetColor("_EmissionColor", Color(0.1f, 0.35f, 0.5f, 1));
      }
    }
    gem->transform().localScale = Vector3(1.1f, 1.3f, 1.1f);
    if (!gem->GetComponent<Hover>()) gem->AddComponent<Hover>();
    // The halo is attached to the pickup rather than the gem, so it neither spins with the gem nor
    // takes on its stretched scale.
    if (GameObject* pickup = Find("Diamond")) GlowSprite(pickup, "Halo", Color(0.35f, 0.85f, 1, 0.5f), 2.8f, 150);
  }
  if (GameObject* overlay = Find("CameraRig/CameraOverlay"))
    if (auto* sr = overlay->GetComponent<engine::SpriteRenderer>()) {
      // A full-screen wash costs a whole screen of blending for a barely visible effect.
      sr->color = Color(1, 1, 1, 0);
    }
  if (GameObject* flash = Find("CameraRig/RoadOverlay"))
    if (auto* sr = flash->GetComponent<engine::SpriteRenderer>()) {
      // Only the sprite and the blending change here; the overlay's colour and alpha stay as they
      // were.
      sr->sprite = engine::Sprite::Get("glow");
      sr->additive = true;
    }
}

}  // namespace look

/*
 * Builds the road tiles and the roadside scenery from code and hands the builders to the resource
 * registry, which runs them under their template paths. One builder serves the three tile kinds:
 * they share the container, the square with its landing trigger, the effects and the label, and
 * differ in how the top is drawn. Anything placed under the square uses its local space, so the
 * square's scale applies to it. The look functions run last, on the finished tree.
 */
#include "scenes/Templates.h"

#include <string>

#include "scenes/Curves.h"
#include "scenes/Look.h"
#include "core/HitShadowAnim.h"
#include "core/LineBreak.h"
#include "core/Platform.h"
#include "platform/Engine.h"
#include "platform/physics/Physics.h"
#include "platform/render/Animator.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/Renderer.h"

using engine::Color;
using engine::GameObject;
using engine::Vector3;

namespace scenes {

namespace {

// The square as made: 4 x 0.5 x 3 (the road builder resizes x and z from Tile_Size).
const Vector3 kSquareScale{4, 0.5f, 3};
// Height of the landing volume, from the square's top face down.
constexpr float kLandingDepth = 6;

GameObject* Child(const std::string& name, GameObject* parent, Vector3 at = Vector3(0)) {
  auto* g = new GameObject(name, &parent->transform());
  g->transform().localPosition = at;
  return g;
}

// Lays a sprite flat on the square. `y` is in the square's local units, where 0.5 is the top face,
// so 0.51 to 0.54 stack the layers just above it; `order` rises with the height to keep the same
// drawing order.
engine::SpriteRenderer* FlatSprite(GameObject* parent, const std::string& name, float y, const char* sprite,
                                   Color c, int order) {
  GameObject* g = Child(name, parent, Vector3(0, y, 0));
  g->transform().localRotation = engine::Euler(90, 0, 0);
  auto* sr = g->AddComponent<engine::SpriteRenderer>();
  sr->sprite = engine::Sprite::Get(sprite);
  sr->color = c;
  sr->sortingOrder = order;
  return sr;
}

GameObject* BuildTile(PLATFORM_TYPE kind) {
  auto* root = new GameObject(ToString(kind));
  auto* tile = root->AddComponent<Platform>();
  tile->curve = SinkCurve();
  tile->curve_moving = SlideCurve();
  tile->fireColor = Color(1.0f, 0.55f, 0.15f, 1);

  GameObject* container = Child("Container", root);
  // The square is 0.5 high, so its top face is at -0.95 + 0.25 = -0.7.
  GameObject* sq = Child("Square", container, Vector3(0, -0.95f, 0));
  sq->tag = "Block";
  sq->transform().localScale = kSquareScale;
  // The landing volume reaches well below the top face: a ball falls up to ~3.5 units a
  // frame at 30 Hz and must not pass through between two frames.
  auto* box = sq->AddComponent<engine::BoxCollider>();
  box->isTrigger = true;
  // The box is sized in local units, so the depth is divided by the square's y scale: 6 / 0.5 =
  // 12, which the scale turns back into 6.
  box->size = Vector3(1, kLandingDepth / kSquareScale.y, 1);
  // Keeps the top of the box on the top face while the depth goes downwards: the centre is 0.5 - 6
  // = -5.5, so the box spans local 0.5 to -11.5, which is -0.7 to -6.7 under the root.
  box->center = Vector3(0, 0.5f - 0.5f * kLandingDepth / kSquareScale.y, 0);

  if (kind == PLATFORM_TYPE::Platform) {
    auto* mr = sq->AddComponent<engine::MeshRenderer>();
    mr->mesh = engine::Mesh::Builtin("roundedTile");
    mr->sharedMaterials = {engine::Material::Create(engine::Shader::Lit, Color(0.3f, 0.8f, 1))};
  } else if (kind == PLATFORM_TYPE::Platform7) {
    GameObject* obj = Child("Obj", sq);
    auto* color = Child("Color", obj)->AddComponent<engine::MeshRenderer>();
    color->mesh = engine::Mesh::Builtin("roundedTile");
    color->sharedMaterials = {engine::Material::Create(engine::Shader::Lit, Color(0.3f, 0.8f, 1))};
    GameObject* strokeObj = Child("Stroke", obj);
    // Slightly larger than the coloured mesh on every axis, so the stroke shows around its edges.
    strokeObj->transform().localScale = Vector3(1.04f, 1.1f, 1.04f);
    auto* stroke = strokeObj->AddComponent<engine::MeshRenderer>();
    stroke->mesh = engine::Mesh::Builtin("roundedTile");
    auto strokeMat = engine::Material::Create(engine::Shader::Lit, Color(1, 1, 1, 1));
    strokeMat->EnableKeyword("_EMISSION");
    stroke->sharedMaterials = {strokeMat};
  } else {
    // Neon: two stacked sprites on the top face; TOP2 carries the incoming skin.
    FlatSprite(sq, "TOP1", 0.51f, "roundrect:64:24", Color(1, 1, 1, 1), 100);
    // Starts inactive and with zero alpha, so only TOP1 is seen until a skin change needs this
    // layer.
    FlatSprite(sq, "TOP2", 0.52f, "roundrect:64:24", Color(1, 1, 1, 0), 101)->gameObject()->SetActive(false);
  }

  // Perfect-zone flash, played by the road on every perfect landing.
  engine::SpriteRenderer* perfect = FlatSprite(sq, "Perfect", 0.53f, "ring", Color(1, 1, 1, 0), 102);
  // Offsets the square's uneven scale so that the ring stays round: 4 * 0.45 and 3 * 0.6 are both
  // 1.8. The sprite's y lies along the square's z because of the 90 degree turn.
  perfect->gameObject()->transform().localScale = Vector3(0.45f, 0.6f, 1);
  auto* anim = perfect->gameObject()->AddComponent<engine::Animator>();
  // Alpha climbs to 1 at t = 0.5 and falls back to 0 at t = 1; for example, t = 0.25 and t = 0.75
  // both give 0.5.
  anim->AddState({"FadeInOut", 0.4f, false, [](GameObject& g, float t) {
                    if (auto* sr = g.GetComponent<engine::SpriteRenderer>()) sr->color.a = t < 0.5f ? t * 2 : 2 - t * 2;
                  }});

  // Landing shadow.
  engine::SpriteRenderer* shadow = FlatSprite(sq, "HitShadow", 0.505f, "glow", Color(1, 1, 1, 0.6f), 99);
  shadow->gameObject()->AddComponent<HitShadowAnim>();
  shadow->gameObject()->SetActive(false);

  if (kind != PLATFORM_TYPE::Platform7) {
    engine::SpriteRenderer* fire = FlatSprite(sq, "TOP-FIRE", 0.54f, "glow", Color(1, 0.55f, 0.15f, 0.3f), 103);
    fire->additive = true;
    fire->gameObject()->SetActive(false);
  }

  // Perfect burst.
  GameObject* psObj = Child("PS", sq, Vector3(0, 0.6f, 0));
  auto* ps = psObj->AddComponent<engine::ParticleSystem>();
  ps->main.loop = false;
  ps->main.duration = 0.3f;
  ps->main.startLifetime = 0.5f;
  ps->main.startSpeed = 4;
  ps->main.startSize = 0.5f;
  ps->main.maxParticles = 1;
  // No steady emission: the particles come from the burst at time 0.
  ps->emission.rateOverTime = 0;
  ps->emission.bursts = {{0, 12}};
  ps->sizeOverLifetime.enabled = true;
  ps->sizeOverLifetime.sizeMultiplier = 3;
  auto* psr = psObj->AddComponent<engine::ParticleSystemRenderer>();
  psr->SetSharedMaterial(engine::Material::Create(engine::Shader::Additive));
  psr->material()->SetTexture("_MainTex", engine::Texture::Get("spark"));

  // The label over a marked tile.
  GameObject* textObj = Child("Text", container, Vector3(0, 2, 0.5f));
  auto* tm = textObj->AddComponent<engine::TextMesh>();
  tm->fontSize = 48;
  tm->characterSize = 0.12f;
  auto* label = textObj->AddComponent<LineBreak>();
  label->text = tm;
  auto* labelBox = textObj->AddComponent<engine::BoxCollider>();
  labelBox->isTrigger = true;
  labelBox->size = Vector3(4, 1.5f, 1);
  textObj->SetActive(false);
  look::StyleTile(root, kind);
  return root;
}

GameObject* BuildScenery() {
  // Two rows of scenery pieces, 20 apart; a piece the collector leaves behind moves
  // 120 ahead (six pieces a row).
  auto* root = new GameObject("Scenery");
  for (int side = 0; side < 2; ++side) {
    GameObject* row = Child(side == 0 ? "Left" : "Right", root);
    float x = side == 0 ? -16.0f : 16.0f;
    for (int i = 0; i < 6; ++i) {
      // Pieces stand at z = 10 to 110. Moving the first one 120 ahead puts it at 130, 20 past the
      // last, so the spacing survives the recycling.
      GameObject* piece = Child("Piece" + std::to_string(i), row, Vector3(x, 2, 10.0f + 20.0f * i));
      piece->tag = "Tree";
      auto* sr = piece->AddComponent<engine::SpriteRenderer>();
      sr->sprite = engine::Sprite::Get("circle");
      sr->color = Color(1, 1, 1, 0.8f);
      piece->transform().localScale = Vector3(4, 4, 1);
      auto* box = piece->AddComponent<engine::BoxCollider>();
      box->isTrigger = true;
      box->size = Vector3(1, 1, 0.5f);
    }
  }
  look::StyleScenery(root);
  return root;
}

}  // namespace

void RegisterTemplates() {
  for (PLATFORM_TYPE kind : {PLATFORM_TYPE::PlatformNew, PLATFORM_TYPE::Platform7, PLATFORM_TYPE::Platform}) {
    // `kind` is captured by value because the builder is kept after the loop has moved on.
    engine::Resources::RegisterTemplate(Platform::TemplatePath(kind), [kind] { return BuildTile(kind); });
  }
  engine::Resources::RegisterTemplate("Prefabs/Scenery", BuildScenery);
}

}  // namespace scenes

// One tile of the road: its parts, skin and colour, the landing reaction, sideways
// sliding, swaps with its fake companions, and the fly-in, sink and slide-out motions.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "core/GameTypes.h"
#include "platform/Object.h"
#include "platform/render/Gradient.h"

namespace engine {
class Animator;
class Material;
class MeshRenderer;
class ParticleSystem;
class ParticleSystemRenderer;
class SpriteRenderer;
}  // namespace engine
class LineBreak;
class HitShadowAnim;

enum class PLATFORM_TYPE : std::int32_t { PlatformNew = 0, Xmas = 1, Platform = 2, Platform7 = 3 };
const char* ToString(PLATFORM_TYPE t);

class Platform : public engine::Component {
 public:
  engine::Color fireColor{0, 0, 0, 1};
  bool forward = false;
  bool isMoving = false;
  int order = 0;
  int fakeOrder = 0;
  bool forwardFake = true;
  float sinkTime = 0;
  engine::AnimationCurve curve;          // sink profile
  engine::AnimationCurve curve_moving;   // slide profile
  float flyTime = 0;
  engine::Vector3 flyEndPosition{0};
  float center = 0;
  float distance = 0;
  float currentTime = 0;
  float movingTime = 1;
  float sag = 1;
  engine::Transform* container = nullptr;
  bool isClone = false;
  engine::GameObject* sq = nullptr;
  std::vector<std::shared_ptr<engine::Material>> ma;
  engine::SpriteRenderer* sr[2] = {nullptr, nullptr};
  engine::Animator* anim = nullptr;
  engine::ParticleSystem* ps = nullptr;
  LineBreak* text = nullptr;
  engine::SpriteRenderer* topFire = nullptr;
  HitShadowAnim* hitShadow = nullptr;
  engine::SpriteRenderer* hitShadowSprite = nullptr;
  engine::ParticleSystemRenderer* psRenderer = nullptr;
  engine::GameObject* combo = nullptr;
  std::shared_ptr<engine::Material> comboMa;
  static inline int currentOrder = 100;
  std::vector<engine::GameObject*> fakeTiles;

  static inline PLATFORM_TYPE type = PLATFORM_TYPE::Platform;
  // Road index (spawn count) of the note this tile stands for; -1 before placement.
  int roadIndex = -1;

  // Chooses the tile kind and builds a copy of its template (the caller owns it).
  static engine::GameObject* GetDefault();
  static std::string TemplatePath(PLATFORM_TYPE t) { return std::string("Platform/") + ToString(t); }

  void Make(bool isClone);
  void SetOrdering(bool isClone);
  void SetSkin(const SkinSet& skin, int id);
  void SetEffectTexture(const SkinSet& skin);
  void Reset();
  void SwitchColor(float t);
  void SetColor(engine::Color c);
  engine::Color GetColor() const;
  void Moving(bool isMoving, bool forward, bool isPingPong);
  void SwitchPosition();
  void AddFakeTiles(engine::GameObject* fake);
  void ClearFakeTiles();
  void FlyEffect();
  void SinkEffect() { sinkTime = 1; }
  void ClearText();
  engine::Task Hide();
  void ResetCombo();
  engine::Task ComboEffect(float timer);
  void Hit(int perfectCount);

  void Start() override;
  void OnDisable() override;
  void Update() override;

 private:
  engine::Vector3 lastPosition_{0};
};

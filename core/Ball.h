// The player's ball. Forward motion is its own; vertical motion is the physics engine's,
// but every take-off rewrites the global gravity and the ball's vertical velocity so the
// arc lands when the next note is due; sideways it follows the drag steering, or in
// auto-play steers itself to the next tile.
#pragma once
#include <vector>

#include "platform/Object.h"
#include "platform/render/Gradient.h"

namespace engine {
class Collider;
class Light;
class MeshRenderer;
class ParticleSystem;
class Rigidbody;
}  // namespace engine

class Ball : public engine::Component {
 public:
  engine::MeshRenderer* mr = nullptr;
  engine::Rigidbody* rb = nullptr;
  engine::Light* roundLight = nullptr;
  engine::ParticleSystem* brokenEffect = nullptr;
  static inline Ball* b = nullptr;
  // The speed factor never exceeds the music player's fastest playback.
  static constexpr float kMaxTimeScale = 3.0f;
  float timeScale = 1;
  float timeScaleRoot = 1;
  int endlessMode = 0;
  float trustTime = 0;
  float forwardSpeed = 0;
  engine::Vector3 ballPosition{0};
  engine::Transform* transCache = nullptr;
  engine::Quaternion ballRotation{1, 0, 0, 0};
  float speedUpTime = 0;
  bool speedUpStarted = false;  // the run's speed-up ramp has begun (it starts once)
  int perfectCount = 0;
  engine::Vector3 playerPosition{0};
  engine::ParticleSystem* smokeParticleSystem = nullptr;
  double beginTime = 0;  // game time of the lap's first take-off
  engine::Gradient trailGradient;
  engine::Gradient mmGradient;
  std::vector<engine::GradientColorKey> colorKeys;
  std::vector<engine::GradientAlphaKey> alphaKeys;
  float maxRange = 2.2f;
  float minRange = 1.6f;
  engine::Transform* destinationObj = nullptr;
  float autoCurrentX = 0;
  float autoTime = 0;
  float autoCurTime = 0;

  void EnableBall(float z);
  void RunBall();
  void DeactiveBall();
  bool Jump();
  void SetEndlessMode();
  void UpSpeed();
  float GetTimeScale() const;
  void UpdateTimeScale(float scale);
  static float GetBalLSpeed();
  float GetJumpTime() const;
  static float GetGravity(float height, float t) { return -8 * height / (t * t); }
  static float GetHeight(float g, float t) { return g * t * t * 0.5f; }
  void UpTrailerEffect(float t);
  void Bind();

  void Awake() override;
  void Update() override;
  void OnTriggerEnter(engine::Collider& other) override;
  void OnDestroy() override;

 private:
  void Land(engine::Collider& tileVolume);
  bool takeOffBeforeStep_ = false;
};

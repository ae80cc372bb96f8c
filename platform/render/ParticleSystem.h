// Particle systems, simulated on the CPU every frame (also headless), drawn as camera-facing
// quads by a ParticleSystemRenderer on the same object.
//
//   auto* ps = obj->AddComponent<engine::ParticleSystem>();
//   ps->main.startLifetime = 0.6f; ps->main.startSize = 0.3f; ps->main.maxParticles = 50;
//   ps->main.startColor = Color(1, 0.8f, 0.3f);
//   ps->emission.rateOverTime = 30;            // per second while playing
//   ps->emission.rateOverDistance = 0;         // per world unit the object moves
//   ps->sizeOverLifetime.enabled = true; ps->sizeOverLifetime.curve = AnimationCurve::Linear(0,1,1,0);
//   ps->sizeOverLifetime.sizeMultiplier = 3;
//   ps->colorOverLifetime.enabled = true; ps->colorOverLifetime.color = gradient;
//   auto* r = obj->AddComponent<engine::ParticleSystemRenderer>();
//   r->SetSharedMaterial(engine::Material::Create(engine::Shader::Additive));
//   r->material()->SetTexture("_MainTex", engine::Texture::Get("glow"));
//   ps->Play(); ps->Emit(12); ps->Stop(true, engine::ParticleSystemStopBehavior::StopEmittingAndClear);
//
// Play/Stop/Clear with withChildren also act on particle systems of child objects.
// A system with main.loop false stops emitting after main.duration; bursts fire at their
// time within each cycle. Time is game time unless main.useUnscaledTime.
#pragma once
#include <vector>

#include "platform/Object.h"
#include "platform/render/Gradient.h"
#include "platform/render/Renderer.h"

namespace engine {

enum class ParticleSystemStopBehavior { StopEmitting, StopEmittingAndClear };
enum class ParticleSystemSimulationSpace { Local, World };
enum class ParticleSystemShapeType { Sphere, Hemisphere, Cone, Circle, Box, Point };

struct ParticleBurst {
  float time = 0;
  int count = 10;
};

class ParticleSystem : public Component {
 public:
  struct MainModule {
    float duration = 1;
    bool loop = true;
    MinMaxCurve startLifetime = 1;
    MinMaxCurve startSpeed = 2;
    MinMaxCurve startSize = 0.2f;
    float startSizeRandom = 0;  // +- fraction of startSize
    Color startColor{1, 1, 1, 1};
    float gravityModifier = 0;
    int maxParticles = 100;
    bool playOnAwake = false;
    ParticleSystemSimulationSpace simulationSpace = ParticleSystemSimulationSpace::World;
    bool useUnscaledTime = false;
    float startRotationRandom = 0;  // degrees, +- random start rotation
  };
  struct EmissionModule {
    bool enabled = true;
    MinMaxCurve rateOverTime = 10;
    MinMaxCurve rateOverDistance = 0;
    std::vector<ParticleBurst> bursts;
  };
  struct ShapeModule {
    bool enabled = true;
    ParticleSystemShapeType shapeType = ParticleSystemShapeType::Sphere;
    float radius = 0.5f;
    float angle = 25;  // cone half-angle, degrees
    Vector3 boxSize{1, 1, 1};
  };
  struct ColorOverLifetimeModule {
    bool enabled = false;
    Gradient color;
  };
  struct SizeOverLifetimeModule {
    bool enabled = false;
    AnimationCurve curve = AnimationCurve::Linear(0, 1, 1, 0);
    float sizeMultiplier = 1;
  };

  MainModule main;
  EmissionModule emission;
  ShapeModule shape;
  ColorOverLifetimeModule colorOverLifetime;
  SizeOverLifetimeModule sizeOverLifetime;

  struct Particle {
    Vector3 position, velocity;
    float age = 0, lifetime = 1, size = 1;
    Color color;
    float rotation = 0;
  };

  void Play(bool withChildren = true);
  void Stop(bool withChildren = true,
            ParticleSystemStopBehavior b = ParticleSystemStopBehavior::StopEmitting);
  void Pause(bool withChildren = true);
  void Clear(bool withChildren = true);
  // Emits `count` particles at once (also when not playing).
  void Emit(int count);
  bool isPlaying() const { return playing_; }
  bool isEmitting() const { return playing_ && emitting_; }
  bool isStopped() const { return !playing_ && particles_.empty(); }
  bool isPaused() const { return paused_; }
  int particleCount() const { return static_cast<int>(particles_.size()); }
  const std::vector<Particle>& particles() const { return particles_; }
  // Current colour and size of a particle (lifetime modules applied).
  Color ParticleColor(const Particle& p) const;
  float ParticleSize(const Particle& p) const;
  // Advances the simulation by dt seconds (called by Update; tests may call it directly).
  void Simulate(float dt);

  void Awake() override;
  void OnEnable() override;
  void Update() override;

 private:
  template <typename F>
  void ForEach(bool withChildren, F f);
  void SpawnOne();
  std::vector<Particle> particles_;
  bool playing_ = false, emitting_ = false, paused_ = false;
  float cycleTime_ = 0, emitCarry_ = 0, distanceCarry_ = 0;
  Vector3 lastPosition_{0};
  bool hasLastPosition_ = false;
  size_t nextBurst_ = 0;
};

enum class ParticleRenderMode { Billboard, Stretch, HorizontalBillboard };

class ParticleSystemRenderer : public Renderer {
 public:
  ParticleRenderMode renderMode = ParticleRenderMode::Billboard;
  float lengthScale = 2;  // Stretch: length = size x (1 + speed x lengthScale / 10)
  ParticleSystemRenderer();
};

}  // namespace engine

/*
 * Spawns, moves and retires particles on the CPU. Update hands a time step to Simulate, which
 * first ages and moves the living particles, then advances the emission clock and adds new ones
 * through SpawnOne, so a new particle first moves in the next step. Playing and emitting are
 * separate states: a system that has stopped emitting stays in play until its last particle dies.
 * The lifetime modules never change stored particles; ParticleColor and ParticleSize apply them
 * when asked.
 */
#include "platform/render/ParticleSystem.h"

#include <cmath>

#include "platform/Context.h"
#include "platform/Engine.h"

namespace engine {

namespace {
// Effects use their own random stream so that they never disturb the game's seeded one.
constexpr unsigned kRngStart = 0x9E3779B9u;
// The state must never be zero: the shifts and xors in Rand01 would then return zero for good.
unsigned g_rng = kRngStart;
ResetHook rngReset{"ParticleSystem", [] { g_rng = kRngStart; }, ResetStage::Engine};
unsigned& Rng() { return g_rng; }
float Rand01() {
  unsigned& s = Rng();
  s ^= s << 13;
  s ^= s >> 17;
  s ^= s << 5;
  // The low 24 bits fit a float exactly, so the result lies in [0, 1) and never reaches 1.
  return (s & 0xFFFFFF) / 16777216.0f;
}
float RandRange(float a, float b) { return a + (b - a) * Rand01(); }
Vector3 RandUnit() {
  // An even z and an even angle spread directions evenly over the sphere. The max keeps rounding
  // from handing sqrt a negative number.
  float z = RandRange(-1, 1), a = RandRange(0, 6.2831853f), r = std::sqrt(std::max(0.0f, 1 - z * z));
  return {r * std::cos(a), r * std::sin(a), z};
}
}  // namespace

template <typename F>
void ParticleSystem::ForEach(bool withChildren, F f) {
  if (!withChildren) {
    f(*this);
    return;
  }
  for (ParticleSystem* ps : gameObject()->GetComponentsInChildren<ParticleSystem>(true)) f(*ps);
}

void ParticleSystem::Play(bool withChildren) {
  ForEach(withChildren, [](ParticleSystem& p) {
    // A system that is still emitting keeps its clock, so Play after Pause just resumes. After
    // Stop the cycle starts again, while particles still alive stay.
    if (!p.playing_ || !p.emitting_) {
      p.cycleTime_ = 0;
      p.nextBurst_ = 0;
      p.emitCarry_ = 0;
      p.distanceCarry_ = 0;
      p.hasLastPosition_ = false;
    }
    p.playing_ = true;
    p.emitting_ = true;
    p.paused_ = false;
  });
}

void ParticleSystem::Stop(bool withChildren, ParticleSystemStopBehavior b) {
  ForEach(withChildren, [b](ParticleSystem& p) {
    // Without the clear, playing_ stays set so that Simulate can let the remaining particles live
    // out. Lifting the pause matters for the same reason.
    p.emitting_ = false;
    p.paused_ = false;
    if (b == ParticleSystemStopBehavior::StopEmittingAndClear) {
      p.particles_.clear();
      p.playing_ = false;
    }
  });
}

void ParticleSystem::Pause(bool withChildren) {
  ForEach(withChildren, [](ParticleSystem& p) { p.paused_ = true; });
}

void ParticleSystem::Clear(bool withChildren) {
  ForEach(withChildren, [](ParticleSystem& p) { p.particles_.clear(); });
}

void ParticleSystem::Emit(int count) {
  for (int i = 0; i < count; ++i) SpawnOne();
  // emitting_ is false here, so no rate or burst emission starts, and Simulate clears playing_
  // once the last particle dies.
  if (count > 0 && !playing_) playing_ = true;  // lets the particles live out
}

void ParticleSystem::SpawnOne() {
  // A full system drops the request; it is not made up later.
  if (static_cast<int>(particles_.size()) >= main.maxParticles) return;
  Particle p;
  Vector3 dir(0, 1, 0), offset(0);
  if (shape.enabled) {
    switch (shape.shapeType) {
      case ParticleSystemShapeType::Sphere:
        dir = RandUnit();
        // The cube root fills the ball evenly by volume: with radius 0.5, a draw of 0.125 lands
        // 0.25 from the centre.
        offset = dir * shape.radius * std::cbrt(Rand01());
        break;
      case ParticleSystemShapeType::Hemisphere:
        dir = RandUnit();
        dir.y = std::abs(dir.y);
        offset = dir * shape.radius * std::cbrt(Rand01());
        break;
      case ParticleSystemShapeType::Cone: {
        float a = glm::radians(shape.angle) * std::sqrt(Rand01()), th = RandRange(0, 6.2831853f);
        // The cone opens along +z. The same th serves direction and offset, so a particle leaves
        // on the side of the disc where it starts.
        dir = Vector3(std::sin(a) * std::cos(th), std::sin(a) * std::sin(th), std::cos(a));
        float r = shape.radius * std::sqrt(Rand01());
        offset = Vector3(r * std::cos(th), r * std::sin(th), 0);
        break;
      }
      case ParticleSystemShapeType::Circle: {
        float th = RandRange(0, 6.2831853f);
        dir = Vector3(std::cos(th), 0, std::sin(th));
        offset = dir * shape.radius * std::sqrt(Rand01());
        break;
      }
      case ParticleSystemShapeType::Box:
        offset = Vector3(RandRange(-0.5f, 0.5f), RandRange(-0.5f, 0.5f), RandRange(-0.5f, 0.5f)) * shape.boxSize;
        dir = Vector3(0, 0, 1);
        break;
      case ParticleSystemShapeType::Point:
        dir = RandUnit();
        break;
    }
  }
  float t = main.duration > 0 ? Clamp01(cycleTime_ / main.duration) : 0;
  // The floor keeps age / lifetime free of a division by zero.
  p.lifetime = std::max(0.01f, main.startLifetime.Evaluate(t));
  p.size = main.startSize.Evaluate(t) * (1 + RandRange(-main.startSizeRandom, main.startSizeRandom));
  p.color = main.startColor;
  p.rotation = RandRange(-main.startRotationRandom, main.startRotationRandom);
  float speed = main.startSpeed.Evaluate(t);
  if (main.simulationSpace == ParticleSystemSimulationSpace::World) {
    Quaternion rot = transform().rotation();
    p.position = transform().TransformPoint(offset);
    // Only the rotation is applied, so the object's scale does not change the speed.
    p.velocity = rot * dir * speed;
  } else {
    p.position = offset;
    p.velocity = dir * speed;
  }
  particles_.push_back(p);
}

void ParticleSystem::Simulate(float dt) {
  if (paused_ || dt <= 0) return;
  const float gravity = -9.81f * main.gravityModifier;
  // A particle that dies takes the last one's place. Through a plain pointer and count: the
  // loop keeps both in registers.
  Particle* data = particles_.data();
  std::size_t n = particles_.size();
  for (std::size_t i = 0; i < n;) {
    Particle& p = data[i];
    p.age += dt;
    if (p.age >= p.lifetime) {
      // i stays put, because the particle moved into this slot has not been aged in this step yet.
      p = data[--n];
      continue;
    }
    p.velocity.y += gravity * dt;
    p.position += p.velocity * dt;
    ++i;
  }
  // This must come before any SpawnOne, whose push_back may move the storage that data points to.
  particles_.erase(particles_.begin() + static_cast<std::ptrdiff_t>(n), particles_.end());
  if (!playing_) return;
  if (emitting_) {
    float prev = cycleTime_;
    cycleTime_ += dt;
    if (emission.enabled) {
      float t = main.duration > 0 ? Clamp01(cycleTime_ / main.duration) : 0;
      // Fractions carry over between steps: a rate of 10 at dt 0.016 adds 0.16, so the seventh
      // step reaches 1.12, emits one and keeps 0.12.
      emitCarry_ += emission.rateOverTime.Evaluate(t) * dt;
      Vector3 pos = transform().position();
      if (hasLastPosition_) distanceCarry_ += glm::distance(pos, lastPosition_) * emission.rateOverDistance.Evaluate(t);
      lastPosition_ = pos;
      hasLastPosition_ = true;
      int n = static_cast<int>(emitCarry_) + static_cast<int>(distanceCarry_);
      emitCarry_ -= static_cast<int>(emitCarry_);
      distanceCarry_ -= static_cast<int>(distanceCarry_);
      for (int k = 0; k < n; ++k) SpawnOne();
      // The walk stops at the first burst not yet due, so bursts must be listed in ascending time.
      while (nextBurst_ < emission.bursts.size() && emission.bursts[nextBurst_].time <= cycleTime_) {
        if (emission.bursts[nextBurst_].time >= prev || prev == 0)
          for (int k = 0; k < emission.bursts[nextBurst_].count; ++k) SpawnOne();
        ++nextBurst_;
      }
    }
    if (cycleTime_ >= main.duration && main.duration > 0) {
      if (main.loop) {
        // The overshoot is kept, so cycles do not drift: with duration 1, a step ending at 1.02
        // continues from 0.02.
        cycleTime_ -= main.duration;
        nextBurst_ = 0;
      } else {
        emitting_ = false;
      }
    }
  }
  if (!emitting_ && particles_.empty()) playing_ = false;
}

Color ParticleSystem::ParticleColor(const Particle& p) const {
  Color c = p.color;
  if (colorOverLifetime.enabled) {
    Color g = colorOverLifetime.color.Evaluate(p.age / p.lifetime);
    c = Color(c.r * g.r, c.g * g.g, c.b * g.b, c.a * g.a);
  }
  return c;
}

float ParticleSystem::ParticleSize(const Particle& p) const {
  float s = p.size;
  if (sizeOverLifetime.enabled) {
    // An empty curve counts as 1. Example: size 0.2, curve value 0.5 and multiplier 3 give 0.3.
    float k = sizeOverLifetime.curve.keys.empty() ? 1 : sizeOverLifetime.curve.Evaluate(p.age / p.lifetime);
    s *= k * sizeOverLifetime.sizeMultiplier;
  }
  return s;
}

void ParticleSystem::Awake() {
  if (main.playOnAwake) Play(false);
}

// Forgetting the position keeps a move made while disabled from counting as distance travelled.
void ParticleSystem::OnEnable() { hasLastPosition_ = false; }

void ParticleSystem::Update() { Simulate(main.useUnscaledTime ? Time::unscaledDeltaTime() : Time::deltaTime()); }

}  // namespace engine

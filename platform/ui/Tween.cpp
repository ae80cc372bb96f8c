/*
 * Animates an object's local position through a component placed on that object, and supplies the
 * easing curves. The static starters reuse the target's tween of the same kind or add one, then
 * reset its clock; Update feeds frame time to Step, which writes the position and calls Finish
 * once the duration is used up. done_ marks a tween that has ended, and lastOffset_ holds the
 * shake displacement currently contained in the position.
 */
#include "platform/ui/Tween.h"

#include <cmath>

#include "platform/Engine.h"

namespace engine {

float Evaluate(Ease e, float t) {
  t = Clamp01(t);
  switch (e) {
    case Ease::Linear: return t;
    case Ease::InQuad: return t * t;
    case Ease::OutQuad: return t * (2 - t);
    case Ease::InOutQuad: return t < 0.5f ? 2 * t * t : -1 + (4 - 2 * t) * t;
    case Ease::InCubic: return t * t * t;
    case Ease::OutCubic: { float u = t - 1; return u * u * u + 1; }
    case Ease::InOutCubic: return t < 0.5f ? 4 * t * t * t : 1 + 4 * (t - 1) * (t - 1) * (t - 1);
    // The curve itself gives 2^-10, about 0.001, at 0, so the end is set by hand; OutExpo needs
    // the same at 1.
    case Ease::InExpo: return t <= 0 ? 0 : std::pow(2.0f, 10 * (t - 1));
    case Ease::OutExpo: return t >= 1 ? 1 : 1 - std::pow(2.0f, -10 * t);
    case Ease::InOutExpo:
      if (t <= 0) return 0;
      if (t >= 1) return 1;
      return t < 0.5f ? 0.5f * std::pow(2.0f, 20 * t - 10) : 1 - 0.5f * std::pow(2.0f, -20 * t + 10);
    // Runs past the target before settling: at t = 0.5 it gives about 1.088. InBack mirrors this,
    // dipping to about -0.088.
    case Ease::OutBack: { const float s = 1.70158f; float u = t - 1; return u * u * ((s + 1) * u + s) + 1; }
    case Ease::InBack: { const float s = 1.70158f; return t * t * ((s + 1) * t - s); }
    case Ease::Spring: {
      float v = (std::sin(t * 3.14159f * (0.2f + 2.5f * t * t * t)) * std::pow(1 - t, 2.2f) + t) * (1 + 1.2f * (1 - t));
      return t >= 1 ? 1 : v;
    }
  }
  return t;
}

// Matching is exact and case-sensitive. "linear" has no entry because the fallback already covers
// it.
Ease EaseByName(const std::string& n) {
  if (n == "easeOutExpo") return Ease::OutExpo;
  if (n == "easeInExpo") return Ease::InExpo;
  if (n == "easeInOutExpo") return Ease::InOutExpo;
  if (n == "easeInQuad") return Ease::InQuad;
  if (n == "easeOutQuad") return Ease::OutQuad;
  if (n == "easeInOutQuad") return Ease::InOutQuad;
  if (n == "easeInCubic") return Ease::InCubic;
  if (n == "easeOutCubic") return Ease::OutCubic;
  if (n == "easeInOutCubic") return Ease::InOutCubic;
  if (n == "easeOutBack") return Ease::OutBack;
  if (n == "easeInBack") return Ease::InBack;
  if (n == "spring") return Ease::Spring;
  return Ease::Linear;
}

namespace {
Tween* Existing(GameObject* g, Tween::Kind k) {
  for (auto& c : g->components())
    if (auto* t = dynamic_cast<Tween*>(c.get()); t && !t->IsDestroyed() && t->kind == k) return t;
  return nullptr;
}
}  // namespace

// A running move is taken over from wherever the object now stands, and its old onComplete is
// replaced without being called.
Tween* Tween::MoveLocal(GameObject* target, Vector3 to, float time, Ease ease, bool realTime,
                        std::function<void()> onComplete) {
  if (!target) return nullptr;
  Tween* t = Existing(target, Kind::Move);
  if (!t) t = target->AddComponent<Tween>();
  t->kind = Kind::Move;
  t->from = target->transform().localPosition;
  t->to = to;
  t->duration = time;
  t->elapsed = 0;
  t->ease = ease;
  t->realTime = realTime;
  t->onComplete = std::move(onComplete);
  t->done_ = false;
  // Without a duration the move completes here: the object is placed and onComplete runs before
  // this function returns.
  if (time <= 0) t->Step(0);
  return t;
}

// Step writes the whole position, so x and z are held at their values from this call until the
// tween ends.
Tween* Tween::MoveLocalY(GameObject* target, float y, float time, Ease ease, bool realTime,
                         std::function<void()> onComplete) {
  if (!target) return nullptr;
  Vector3 to = target->transform().localPosition;
  to.y = y;
  return MoveLocal(target, to, time, ease, realTime, std::move(onComplete));
}

Tween* Tween::ShakePosition(GameObject* target, Vector3 amount, float time, bool realTime) {
  if (!target) return nullptr;
  Tween* t = Existing(target, Kind::Shake);
  if (t) target->transform().localPosition -= t->lastOffset_;  // restart from rest
  else t = target->AddComponent<Tween>();
  t->kind = Kind::Shake;
  t->amount = amount;
  t->duration = time;
  t->elapsed = 0;
  t->realTime = realTime;
  // The old offset was taken off above; left in place, the next Step would subtract it a second
  // time.
  t->lastOffset_ = Vector3(0);
  t->done_ = false;
  return t;
}

void Tween::Stop(GameObject* target) {
  if (!target) return;
  for (auto& c : target->components())
    if (auto* t = dynamic_cast<Tween*>(c.get()); t && !t->IsDestroyed() && !t->done_) {
      if (t->kind == Kind::Shake) target->transform().localPosition -= t->lastOffset_;
      t->lastOffset_ = Vector3(0);
      t->done_ = true;
      // A stopped tween drops its callback uncalled, so code waiting on onComplete hears nothing.
      t->onComplete = nullptr;
      Destroy(t);
    }
}

bool Tween::IsTweening(GameObject* target) {
  if (!target) return false;
  for (auto& c : target->components())
    if (auto* t = dynamic_cast<Tween*>(c.get()); t && !t->IsDestroyed() && !t->done_) return true;
  return false;
}

void Tween::Update() { Step(realTime ? Time::unscaledDeltaTime() : Time::deltaTime()); }

void Tween::Step(float dt) {
  if (done_) return;
  elapsed += dt;
  float t = duration > 0 ? Clamp01(elapsed / duration) : 1;
  Transform& tr = transform();
  if (kind == Kind::Move) {
    float k = Evaluate(ease, t);
    tr.localPosition = from + (to - from) * k;
  } else {
    // Remove the previous frame's offset before adding a new one, or the random steps would add up
    // and the object would drift.
    tr.localPosition -= lastOffset_;
    if (t < 1) {
      auto rnd = [this] {
        // Unsigned arithmetic wraps, as this generator needs. Sixteen bits, 0..65535, are scaled
        // to -1..1; halfway through the shake, decay then limits an amount of 0.1 to 0.05.
        seed_ = seed_ * 1664525u + 1013904223u;
        return ((seed_ >> 8) & 0xFFFF) / 32767.5f - 1.0f;
      };
      float decay = 1 - t;
      lastOffset_ = Vector3(rnd() * amount.x, rnd() * amount.y, rnd() * amount.z) * decay;
    } else {
      lastOffset_ = Vector3(0);
    }
    tr.localPosition += lastOffset_;
  }
  if (t >= 1) Finish();
}

// The callback is moved to a local and runs last, after which no member is touched, so it may
// start other tweens or give this one a new onComplete. done_ is set first, so IsTweening no
// longer counts this tween when the callback asks.
void Tween::Finish() {
  done_ = true;
  auto cb = std::move(onComplete);
  onComplete = nullptr;
  Destroy(this);
  if (cb) cb();
}

}  // namespace engine

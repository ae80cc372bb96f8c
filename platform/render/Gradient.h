// Colour gradients and animation curves: the value types particle modules, trails and
// tile animations are authored with.
//
//   engine::Gradient g;
//   g.SetKeys({{Color(1,1,1), 0}, {Color(1,0,0), 1}}, {{1, 0}, {0, 1}});
//   Color c = g.Evaluate(0.5f);
//   engine::AnimationCurve ease = engine::AnimationCurve::EaseInOut(0, 0, 1, 1);
//   float y = ease.Evaluate(0.3f);
#pragma once
#include <vector>

#include "platform/Math.h"

namespace engine {

struct GradientColorKey {
  Color color;
  float time = 0;
};
struct GradientAlphaKey {
  float alpha = 1;
  float time = 0;
};

// Colour keys and alpha keys evaluated separately and linearly (times 0..1).
class Gradient {
 public:
  std::vector<GradientColorKey> colorKeys{{Color(1, 1, 1), 0}, {Color(1, 1, 1), 1}};
  std::vector<GradientAlphaKey> alphaKeys{{1, 0}, {1, 1}};

  void SetKeys(std::vector<GradientColorKey> c, std::vector<GradientAlphaKey> a) {
    colorKeys = std::move(c);
    alphaKeys = std::move(a);
  }
  Color Evaluate(float t) const;
  bool operator==(const Gradient&) const = default;
};

struct Keyframe {
  float time = 0, value = 0;
  float inTangent = 0, outTangent = 0;
};

// A Hermite curve through keyframes; outside the keys it clamps to the end values.
class AnimationCurve {
 public:
  std::vector<Keyframe> keys;

  AnimationCurve() = default;
  explicit AnimationCurve(std::vector<Keyframe> k) : keys(std::move(k)) {}
  float Evaluate(float t) const;
  void AddKey(float time, float value) { keys.push_back({time, value, 0, 0}); }
  static AnimationCurve Linear(float t0, float v0, float t1, float v1);
  // Flat tangents at both ends (a smooth-step).
  static AnimationCurve EaseInOut(float t0, float v0, float t1, float v1);
  static AnimationCurve Constant(float v) { return AnimationCurve({{0, v, 0, 0}, {1, v, 0, 0}}); }
};

// A particle module's size or value: a constant, or a curve times a multiplier.
struct MinMaxCurve {
  float constant = 1;
  bool useCurve = false;
  AnimationCurve curve;
  float multiplier = 1;  // the curve's scale ("size multiplier")
  MinMaxCurve() = default;
  MinMaxCurve(float c) : constant(c) {}  // NOLINT: a plain number is a constant curve
  float Evaluate(float t) const { return useCurve ? curve.Evaluate(t) * multiplier : constant; }
};

}  // namespace engine

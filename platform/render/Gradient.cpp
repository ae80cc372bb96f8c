/*
 * Samples gradients and keyframe curves at a given time. Both searches walk the keys in stored
 * order and stop at the first one not before t, so keys must already be in ascending time; nothing
 * here sorts them. The curve factories choose tangents that make the shared Hermite evaluation
 * give a straight line or a smooth step.
 */
#include "platform/render/Gradient.h"

#include <algorithm>

namespace engine {

Color Gradient::Evaluate(float t) const {
  t = Clamp01(t);
  Color out(1, 1, 1, 1);
  if (!colorKeys.empty()) {
    if (t <= colorKeys.front().time) {
      out = colorKeys.front().color;
    } else if (t >= colorKeys.back().time) {
      out = colorKeys.back().color;
    } else {
      for (size_t i = 1; i < colorKeys.size(); ++i)
        if (t <= colorKeys[i].time) {
          const auto& a = colorKeys[i - 1];
          const auto& b = colorKeys[i];
          float span = b.time - a.time;
          // For keys at 0.2 and 0.6, t = 0.3 gives (0.3 - 0.2) / 0.4 = 0.25, a quarter of the way
          // to b.
          out = Color::Lerp(a.color, b.color, span > 0 ? (t - a.time) / span : 1);
          break;
        }
    }
  }
  float alpha = 1;
  if (!alphaKeys.empty()) {
    if (t <= alphaKeys.front().time) {
      alpha = alphaKeys.front().alpha;
    } else if (t >= alphaKeys.back().time) {
      alpha = alphaKeys.back().alpha;
    } else {
      for (size_t i = 1; i < alphaKeys.size(); ++i)
        if (t <= alphaKeys[i].time) {
          const auto& a = alphaKeys[i - 1];
          const auto& b = alphaKeys[i];
          float span = b.time - a.time;
          alpha = Lerp(a.alpha, b.alpha, span > 0 ? (t - a.time) / span : 1);
          break;
        }
    }
  }
  // The alpha track replaces whatever alpha the colour keys carried; with no alpha keys the result
  // is opaque.
  out.a = alpha;
  return out;
}

float AnimationCurve::Evaluate(float t) const {
  if (keys.empty()) return 0;
  if (keys.size() == 1 || t <= keys.front().time) return keys.front().value;
  if (t >= keys.back().time) return keys.back().value;
  for (size_t i = 1; i < keys.size(); ++i) {
    const Keyframe& a = keys[i - 1];
    const Keyframe& b = keys[i];
    if (t > b.time) continue;
    float dt = b.time - a.time;
    if (dt <= 0) return b.value;
    float s = (t - a.time) / dt;
    float s2 = s * s, s3 = s2 * s;
    float h00 = 2 * s3 - 3 * s2 + 1, h10 = s3 - 2 * s2 + s;
    float h01 = -2 * s3 + 3 * s2, h11 = s3 - s2;
    // Tangents are slopes per unit of time, so dt scales them to the 0..1 segment. With flat
    // tangents, values 0 to 1 and s = 0.3, only h01 counts: -0.054 + 0.27 = 0.216.
    return h00 * a.value + h10 * dt * a.outTangent + h01 * b.value + h11 * dt * b.inTangent;
  }
  return keys.back().value;
}

AnimationCurve AnimationCurve::Linear(float t0, float v0, float t1, float v1) {
  // Equal times would divide by zero, so the slope becomes 0.
  float slope = t1 != t0 ? (v1 - v0) / (t1 - t0) : 0;
  return AnimationCurve({{t0, v0, slope, slope}, {t1, v1, slope, slope}});
}

AnimationCurve AnimationCurve::EaseInOut(float t0, float v0, float t1, float v1) {
  return AnimationCurve({{t0, v0, 0, 0}, {t1, v1, 0, 0}});
}

}  // namespace engine

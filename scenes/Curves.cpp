#include "scenes/Curves.h"

namespace scenes {

engine::AnimationCurve DefaultCurve() { return engine::AnimationCurve::EaseInOut(0, 0, 1, 1); }

engine::AnimationCurve SinkCurve() {
  // Down quickly (the first 0.3 of the clock), back up slowly.
  return engine::AnimationCurve({{0, 0, 0, 0}, {0.7f, -1, 0, 0}, {1, 0, 0, 0}});
}

engine::AnimationCurve SlideCurve() { return engine::AnimationCurve::EaseInOut(0, -1, 1, 1); }

}  // namespace scenes

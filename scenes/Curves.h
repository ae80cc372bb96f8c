// The easing curves of the play scene, authored in code.
#pragma once
#include "platform/render/Gradient.h"

namespace scenes {
// The shared ease (settings' defaultCurve): 0 to 1 with flat ends.
engine::AnimationCurve DefaultCurve();
// A tile's sink when hit, read from 1 down to 0: at rest at both ends, lowest at 0.7.
engine::AnimationCurve SinkCurve();
// A moving tile's slide: -1 to 1 with flat ends (one pass from one side to the other).
engine::AnimationCurve SlideCurve();
}  // namespace scenes

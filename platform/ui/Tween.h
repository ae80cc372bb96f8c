// Tweens of an object's local position (UI objects: their anchored position), and a
// position shake. Frame-driven: a tween is a component on the target, advanced in its
// Update on game time, or on real time with realTime = true (menus of a paused game).
// A new move on an object replaces the move running on it; a shake runs beside it.
//
//   engine::Tween::MoveLocal(window, {0, 0, 0}, 0.3f, engine::Ease::OutExpo);
//   engine::Tween::MoveLocal(window, {0, 820, 0}, 0.3f, engine::EaseByName("easeInExpo"),
//                            false, [] { /* done */ });
//   engine::Tween::ShakePosition(panel, {0.1f, 0.1f, 0}, 0.1f);   // back to rest at the end
//   engine::Tween::Stop(window);
//   float y = engine::Evaluate(engine::Ease::OutExpo, 0.5f);      // 0..1 -> 0..1
#pragma once
#include <functional>
#include <string>

#include "platform/Math.h"
#include "platform/Object.h"

namespace engine {

enum class Ease {
  Linear,
  InQuad, OutQuad, InOutQuad,
  InCubic, OutCubic, InOutCubic,
  InExpo, OutExpo, InOutExpo,  // "easeInExpo", "easeOutExpo", "easeInOutExpo"
  OutBack, InBack,
  Spring,
};

// Maps t in [0, 1] (clamped) to eased progress; exact 0 at 0 and 1 at 1.
float Evaluate(Ease e, float t);
// "easeOutExpo", "easeInExpo", "linear", ... (iTween-style names); unknown names: Linear.
Ease EaseByName(const std::string& name);
// The exponential ease-out from a to b (as used for smooth follow-through).
inline float EaseOutExpo(float a, float b, float t) { return a + (b - a) * Evaluate(Ease::OutExpo, t); }

class Tween : public Component {
 public:
  enum class Kind { Move, Shake };
  Kind kind = Kind::Move;
  Vector3 from{0}, to{0};
  Vector3 amount{0};       // shake: maximal offset per axis
  float duration = 0.3f;
  float elapsed = 0;
  Ease ease = Ease::Linear;
  bool realTime = false;
  std::function<void()> onComplete;

  static Tween* MoveLocal(GameObject* target, Vector3 to, float time, Ease ease = Ease::OutExpo,
                          bool realTime = false, std::function<void()> onComplete = {});
  // Moves only the local y (the popup slide).
  static Tween* MoveLocalY(GameObject* target, float y, float time, Ease ease = Ease::OutExpo,
                           bool realTime = false, std::function<void()> onComplete = {});
  static Tween* ShakePosition(GameObject* target, Vector3 amount, float time, bool realTime = false);
  // Stops every tween on the object (moves stay where they are; shakes restore rest).
  static void Stop(GameObject* target);
  static bool IsTweening(GameObject* target);

  void Update() override;
  // Advances by dt (Update calls it with the frame time).
  void Step(float dt);

 private:
  void Finish();
  Vector3 rest_{0}, lastOffset_{0};
  unsigned seed_ = 12345;
  bool done_ = false;
};

}  // namespace engine

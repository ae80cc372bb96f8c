// A scroll view: drag the content inside the viewport, with momentum and an elastic edge.
//
//   auto* sr = view->AddComponent<engine::ScrollRect>();
//   sr->viewport = viewRect; sr->content = contentRect;   // content: child of the viewport
//   sr->vertical = true; sr->horizontal = false;
//   sr->content->SetAnchoredPosition({0, 450});           // scroll by moving the content
//   sr->onValueChanged += [](engine::Vector2 normalized) { ... };
//
// Dragging moves the content with the pointer (1 canvas unit per unit); on release it
// keeps its velocity, which decays by decelerationRate per second (0.135: to 13.5 % in one
// second); beyond the edges it springs back within about `elasticity` seconds. Runs on
// real time, so a scroll view keeps working while the game is paused.
#pragma once
#include "platform/Event.h"
#include "platform/Object.h"
#include "platform/ui/RectTransform.h"

namespace engine {

enum class ScrollMovementType { Unrestricted, Elastic, Clamped };

class ScrollRect : public Component {
 public:
  RectTransform* content = nullptr;
  RectTransform* viewport = nullptr;  // none: this object's own RectTransform
  bool horizontal = false, vertical = true;
  ScrollMovementType movementType = ScrollMovementType::Elastic;
  float elasticity = 0.1f;
  bool inertia = true;
  float decelerationRate = 0.135f;
  Vector2 velocity{0, 0};  // canvas units per second
  Event<Vector2> onValueChanged;

  bool dragging() const { return dragging_; }
  void BeginDrag(Vector2 canvasPoint);
  void Drag(Vector2 canvasPoint);
  void EndDrag();
  void StopMovement() { velocity = Vector2(0); }
  // 0..1 per axis (y: 1 = top shown, 0 = bottom shown); content must be laid out.
  Vector2 normalizedPosition();
  void SetNormalizedPosition(Vector2 p);
  float verticalNormalizedPosition() { return normalizedPosition().y; }
  void SetVerticalNormalizedPosition(float y) { SetNormalizedPosition({normalizedPosition().x, y}); }
  // The offset that would bring the content back inside the viewport (0 when inside).
  Vector2 BoundsOffset();
  // One step of momentum and spring-back of dt seconds (LateUpdate runs it on real time).
  void Step(float dt);
  void LateUpdate() override;

 private:
  RectTransform* View();
  void MoveContent(Vector2 delta);
  bool dragging_ = false;
  Vector2 dragStartPointer_{0}, dragStartContent_{0}, prevContent_{0};
  Vector2 springVelocity_{0};
};

}  // namespace engine

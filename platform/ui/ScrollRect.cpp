/*
 * Scrolls a content rectangle against a view rectangle, comparing the two in canvas units.
 * BeginDrag records where pointer and content start, Drag places the content from that record, and
 * Step measures velocity during a drag, then coasts or springs back after it. Both move the
 * content through MoveContent, which drops locked axes and raises onValueChanged, and take their
 * edge corrections from BoundsOffset.
 */
#include "platform/ui/ScrollRect.h"

#include <cmath>

#include "platform/Engine.h"

namespace engine {

RectTransform* ScrollRect::View() {
  if (viewport) return viewport;
  return gameObject()->GetComponent<RectTransform>();
}

void ScrollRect::MoveContent(Vector2 delta) {
  if (!content) return;
  if (!horizontal) delta.x = 0;
  if (!vertical) delta.y = 0;
  if (delta == Vector2(0)) return;
  content->SetAnchoredPosition(content->anchoredPosition() + delta);
  // Keep the resolved matrix in step so bounds are right before the next layout pass.
  Matrix4 m = glm::translate(content->canvasMatrix(), Vector3(delta, 0));
  content->SetResolved(content->size(), m);
  onValueChanged.Invoke(normalizedPosition());
}

// Works per axis: with the view at y 0..400 and the content at y -700..300, the gap at the top
// gives 400 - 300 = 100, a shift upwards.
Vector2 ScrollRect::BoundsOffset() {
  RectTransform* v = View();
  if (!content || !v) return Vector2(0);
  Rect c = content->CanvasRect(), r = v->CanvasRect();
  Vector2 off(0);
  for (int axis = 0; axis < 2; ++axis) {
    float cmin = axis ? c.y : c.x, cmax = cmin + (axis ? c.height : c.width);
    float vmin = axis ? r.y : r.x, vmax = vmin + (axis ? r.height : r.width);
    float o = 0;
    if (cmax - cmin <= vmax - vmin) {
      // Smaller than the view: vertical lists sit at the top, horizontal ones at the left.
      o = axis ? vmax - cmax : vmin - cmin;
    } else if (axis ? cmax < vmax : cmin > vmin) {
      o = axis ? vmax - cmax : vmin - cmin;
    } else if (axis ? cmin > vmin : cmax < vmax) {
      o = axis ? vmin - cmin : vmax - cmax;
    }
    off[axis] = o;
  }
  if (!horizontal) off.x = 0;
  if (!vertical) off.y = 0;
  return off;
}

Vector2 ScrollRect::normalizedPosition() {
  RectTransform* v = View();
  if (!content || !v) return Vector2(0);
  Rect c = content->CanvasRect(), r = v->CanvasRect();
  Vector2 out(0);
  float spanX = c.width - r.width, spanY = c.height - r.height;
  out.x = spanX > 0 ? (r.x - c.x) / spanX : 0;
  // Content that fits reads as 1, the top, where BoundsOffset rests it. Otherwise content 1000
  // high at y -150 in a view 400 high at y 0 gives 150 / 600 = 0.25.
  out.y = spanY > 0 ? (r.y - c.y) / spanY : 1;
  return out;
}

// Inverts normalizedPosition. p is not clamped, so a value outside 0..1 places the content past an
// edge; an axis whose content fits stays put.
void ScrollRect::SetNormalizedPosition(Vector2 p) {
  RectTransform* v = View();
  if (!content || !v) return;
  Rect c = content->CanvasRect(), r = v->CanvasRect();
  Vector2 delta(0);
  float spanX = c.width - r.width, spanY = c.height - r.height;
  if (spanX > 0) delta.x = (r.x - spanX * p.x) - c.x;
  if (spanY > 0) delta.y = (r.y - spanY * p.y) - c.y;
  velocity = Vector2(0);
  MoveContent(delta);
}

void ScrollRect::BeginDrag(Vector2 pt) {
  if (!content) return;
  dragging_ = true;
  dragStartPointer_ = pt;
  dragStartContent_ = content->anchoredPosition();
  prevContent_ = dragStartContent_;
  velocity = Vector2(0);
}

void ScrollRect::Drag(Vector2 pt) {
  if (!dragging_ || !content) return;
  // Measured from the start of the drag, not from the last call, so the damping below is worked
  // out afresh and never compounds.
  Vector2 target = dragStartContent_ + (pt - dragStartPointer_);
  Vector2 delta = target - content->anchoredPosition();
  MoveContent(delta);
  if (movementType != ScrollMovementType::Unrestricted) {
    Vector2 off = BoundsOffset();
    if (movementType == ScrollMovementType::Clamped) {
      MoveContent(off);
    } else if (off != Vector2(0)) {
      // Rubber band: past the edge the content follows the pointer less and less.
      Vector2 viewSize = View() ? View()->size() : Vector2(720, 1280);
      Vector2 pulled = -off;
      Vector2 damped(0);
      for (int a = 0; a < 2; ++a) {
        float v = viewSize[a] > 0 ? viewSize[a] : 1;
        // In a view of 400, a pull of 100 gives (1 - 1 / 1.1375) * 400, about 48. The result stays
        // below the view size however long the pull.
        damped[a] = (1 - 1 / (std::abs(pulled[a]) * 0.55f / v + 1)) * v * (pulled[a] < 0 ? -1 : 1);
      }
      MoveContent(off + damped);
    }
  }
}

void ScrollRect::EndDrag() { dragging_ = false; }

void ScrollRect::Step(float dt) {
  if (!content || dt <= 0) return;
  Vector2 pos = content->anchoredPosition();
  if (dragging_) {
    if (inertia) {
      Vector2 v = (pos - prevContent_) / dt;
      // Blending keeps one uneven frame from setting the release speed: at dt 0.02 the new value
      // weighs 0.2, from 0.1 s on it weighs 1.
      velocity = glm::mix(velocity, v, std::min(1.0f, dt * 10));
    }
    prevContent_ = pos;
    return;
  }
  Vector2 off = movementType == ScrollMovementType::Unrestricted ? Vector2(0) : BoundsOffset();
  Vector2 delta(0);
  for (int a = 0; a < 2; ++a) {
    if (movementType == ScrollMovementType::Elastic && std::abs(off[a]) > 0.01f) {
      // Critically damped spring back towards the edge, settling within about `elasticity` s.
      float smooth = std::max(elasticity, 0.0001f);
      float omega = 2 / smooth, x = omega * dt;
      // Approximates e^-x. With elasticity 0.1 and dt 0.02, x is 0.4 and this is 0.67, so content
      // resting 100 past the edge moves back about 6.
      float exp = 1 / (1 + x + 0.48f * x * x + 0.235f * x * x * x);
      float x0 = -off[a];  // displacement past the edge
      float temp = (springVelocity_[a] + omega * x0) * dt;
      springVelocity_[a] = (springVelocity_[a] - omega * temp) * exp;
      delta[a] = (x0 + temp) * exp - x0;
      velocity[a] = 0;
    } else if (movementType == ScrollMovementType::Elastic && off[a] != 0) {
      delta[a] = off[a];  // settle exactly on the edge
      springVelocity_[a] = 0;
      velocity[a] = 0;
    } else if (inertia) {
      springVelocity_[a] = 0;
      // The power makes the decay independent of frame rate: at 0.135, a speed of 1000 is about
      // 367 after 0.5 s, in one step or many.
      velocity[a] *= std::pow(decelerationRate, dt);
      if (std::abs(velocity[a]) < 1) velocity[a] = 0;
      delta[a] = velocity[a] * dt;
    } else {
      velocity[a] = 0;
    }
  }
  if (movementType == ScrollMovementType::Clamped) {
    MoveContent(delta);
    // Move first, then take back whatever went past the edge; only an axis that was corrected
    // loses its velocity.
    Vector2 o = BoundsOffset();
    if (o != Vector2(0)) {
      MoveContent(o);
      for (int a = 0; a < 2; ++a)
        if (o[a] != 0) velocity[a] = 0;
    }
  } else {
    MoveContent(delta);
  }
  prevContent_ = content->anchoredPosition();
}

void ScrollRect::LateUpdate() { Step(Time::unscaledDeltaTime()); }

}  // namespace engine

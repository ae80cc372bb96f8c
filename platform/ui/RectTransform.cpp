/*
 * Turns anchors, pivot and size delta into rectangles, and converts between screen pixels and
 * canvas units. The In methods work from a given parent size, while CanvasRect and CanvasToLocal
 * read the stored canvasMatrix_, so their answers are only as current as that matrix.
 */
#include "platform/ui/RectTransform.h"

#include <algorithm>

#include "platform/Input.h"
#include "platform/ui/Canvas.h"

namespace engine {

Vector2 RectTransform::anchoredPosition() const {
  const Vector3& p = transform().localPosition;
  return {p.x, p.y};
}

void RectTransform::SetAnchoredPosition(Vector2 p) {
  transform().localPosition.x = p.x;
  transform().localPosition.y = p.y;
}

void RectTransform::Stretch(float left, float bottom, float right, float top) {
  anchorMin = {0, 0};
  anchorMax = {1, 1};
  pivot = {0.5f, 0.5f};
  // Insets of left 10 and right 30 give a width delta of -40 and a shift of -10; in a parent 200
  // wide the rect spans 10 to 170. Negative insets grow it.
  sizeDelta = {-(left + right), -(bottom + top)};
  SetAnchoredPosition({(left - right) * 0.5f, (bottom - top) * 0.5f});
}

Vector2 RectTransform::SizeIn(Vector2 parentSize) const {
  return (anchorMax - anchorMin) * parentSize + sizeDelta;
}

Rect RectTransform::RectIn(Vector2 parentSize) const {
  Vector2 s = SizeIn(parentSize);
  return Rect{-pivot.x * s.x, -pivot.y * s.y, s.x, s.y};
}

Vector2 RectTransform::PivotPositionIn(Vector2 parentSize, Vector2 parentPivot) const {
  Vector2 parentMin = -parentPivot * parentSize;
  Vector2 aMin = parentMin + anchorMin * parentSize;
  Vector2 aMax = parentMin + anchorMax * parentSize;
  return aMin + (aMax - aMin) * pivot + anchoredPosition();
}

Rect RectTransform::CanvasRect() const {
  Vector2 lo(1e30f), hi(-1e30f);
  Vector2 s = size_;
  for (int i = 0; i < 4; ++i) {
    // Bits 0 and 1 of i choose the corner; taking the extremes of four corners also covers a
    // rotated rect.
    Vector2 local(((i & 1) ? 1 - pivot.x : -pivot.x) * s.x, ((i & 2) ? 1 - pivot.y : -pivot.y) * s.y);
    Vector4 w = canvasMatrix_ * Vector4(local, 0, 1);
    lo = glm::min(lo, Vector2(w));
    hi = glm::max(hi, Vector2(w));
  }
  return Rect{lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

Vector2 RectTransform::CanvasToLocal(Vector2 p) const {
  Vector4 l = glm::inverse(canvasMatrix_) * Vector4(p, 0, 1);
  return {l.x, l.y};
}

Vector2 Canvas::SizeFor(int w, int h) {
  if (w <= 0 || h <= 0) return {kReferenceWidth, kReferenceHeight};
  // Width is fixed and height follows the screen's aspect.
  return {kReferenceWidth, kReferenceWidth * h / static_cast<float>(w)};
}

Vector2 Canvas::Size() { return SizeFor(Screen::width(), Screen::height()); }

Vector2 Canvas::ScreenToCanvas(Vector2 px) {
  float s = ScaleFactor(Screen::width());
  return s > 0 ? px / s : px;
}

Vector2 Canvas::CanvasToScreen(Vector2 u) { return u * ScaleFactor(Screen::width()); }

}  // namespace engine

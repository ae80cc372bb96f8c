// UI layout: a RectTransform component on a UI object gives it a rectangle inside its
// parent's rectangle, in canvas units (the 720-wide reference canvas, y up).
//
//   auto* rt = obj->AddComponent<engine::RectTransform>();
//   rt->anchorMin = rt->anchorMax = {0.5f, 1};    // top centre of the parent
//   rt->pivot = {0.5f, 1};
//   rt->sizeDelta = {600, 90};                    // size beyond the anchors' span
//   rt->SetAnchoredPosition({0, -40});            // = transform().localPosition x/y
//   rt->anchorMin = {0, 0}; rt->anchorMax = {1, 1}; rt->sizeDelta = {0, 0};   // stretch
//
// The anchored position is the object's local position (x, y), so position tweens of the
// transform move UI objects. The pivot sits at: anchor box min + anchor span x pivot +
// anchoredPosition, measured in the parent's rectangle; localScale and the z rotation
// apply about the pivot. A UI object without a RectTransform fills its parent.
#pragma once
#include "platform/Math.h"
#include "platform/Object.h"

namespace engine {

struct Rect {
  float x = 0, y = 0, width = 0, height = 0;  // x, y: the lower left corner
  Vector2 min() const { return {x, y}; }
  Vector2 max() const { return {x + width, y + height}; }
  Vector2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
  bool Contains(Vector2 p) const { return p.x >= x && p.y >= y && p.x <= x + width && p.y <= y + height; }
};

class RectTransform : public Component {
 public:
  Vector2 anchorMin{0.5f, 0.5f}, anchorMax{0.5f, 0.5f};
  Vector2 pivot{0.5f, 0.5f};
  Vector2 sizeDelta{100, 100};

  Vector2 anchoredPosition() const;
  void SetAnchoredPosition(Vector2 p);
  // Stretches to the parent with the given insets (left, bottom, right, top).
  void Stretch(float left = 0, float bottom = 0, float right = 0, float top = 0);
  // The rectangle relative to the pivot, given the parent's size.
  Rect RectIn(Vector2 parentSize) const;
  // This object's size in its own units, given the parent's size.
  Vector2 SizeIn(Vector2 parentSize) const;
  // The pivot's position relative to the parent's pivot, given the parent's size and pivot.
  Vector2 PivotPositionIn(Vector2 parentSize, Vector2 parentPivot) const;

  // Resolved after layout (the UI pass or UI::Layout runs it): size in own units and the
  // local-to-canvas matrix (canvas units, origin at the canvas's lower left).
  Vector2 size() const { return size_; }
  const Matrix4& canvasMatrix() const { return canvasMatrix_; }
  // Axis-aligned bounds in canvas units after layout.
  Rect CanvasRect() const;
  // Canvas-unit point to this rect's local point (relative to the pivot).
  Vector2 CanvasToLocal(Vector2 p) const;

  // Written by the layout pass.
  void SetResolved(Vector2 size, const Matrix4& m) { size_ = size; canvasMatrix_ = m; }

 private:
  Vector2 size_{0, 0};
  Matrix4 canvasMatrix_{1.0f};
};

}  // namespace engine

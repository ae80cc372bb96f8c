// Routes the primary pointer to UI buttons and scroll views, and lays the canvases out.
//
//   engine::EventSystem::Install();   // once, in main(), headless or windowed: adds an
//                                     // Input-phase hook that runs ProcessFrame()
//   if (engine::EventSystem::IsPointerOverUI()) ...
//
// The objects of each canvas are kept as a flat list with their UI components, rebuilt only
// when the tree's shape changes (World::structureVersion); a layout walks that list.
//
// Each frame: every active canvas is laid out (RectTransform sizes and matrices), then the
// pointer's down / drag / up of this frame (engine::Input) goes to the topmost raycast
// target under it: the nearest interactable Button above that target is pressed, and a
// drag of more than 12 canvas units goes to the nearest ScrollRect above it. Groups with
// blocksRaycasts false (or interactable false, for buttons) are skipped.
#pragma once
#include <functional>
#include <vector>

#include "platform/Math.h"
#include "platform/Object.h"

namespace engine {

class Canvas;
class Graphic;

// A component the canvas pass draws, in the object's component order.
struct UIDrawable {
  enum class Kind : unsigned char { Image, Text, Particles } kind;
  Component* component;
};

// One object of a canvas as laid out: its size and pivot in its own units, its matrix to
// canvas units, and the group state inherited from above.
struct UINode {
  GameObject* object = nullptr;
  Vector2 size{0}, pivot{0.5f};
  Matrix4 matrix{1.0f};
  float alpha = 1;          // product of CanvasGroup alphas
  bool blocksRaycasts = true;
  bool interactable = true;
  int depth = 0;
  bool clipped = false;     // under a RectMask: only `clip` (canvas units) shows
  Vector4 clip{0, 0, 0, 0};  // x, y, width, height
  Graphic* graphic = nullptr;            // the object's first graphic (raycast target)
  const UIDrawable* draws = nullptr;     // its drawn components
  int drawCount = 0;
};

class EventSystem {
 public:
  static void Install();
  static void ProcessFrame();
  // Lays out every active canvas (also called by the renderer before drawing).
  static void LayoutAll();
  // Lays a canvas out and returns its active objects in draw order (parents before
  // children); valid until the next layout of that canvas. Empty for an inactive canvas.
  static const std::vector<UINode>& Layout(Canvas* canvas);
  // Visits the active objects of a canvas in draw order, laying them out first.
  static void Walk(Canvas* canvas, const std::function<void(const UINode&)>& visit);
  // Active canvases in draw order (Background first, then by sortingOrder).
  static std::vector<Canvas*> Canvases();
  // The topmost raycast target under a canvas point, or nullptr.
  static GameObject* Raycast(Vector2 canvasPoint);
  static bool IsPointerOverUI();
  static void Reset();
  static constexpr float kDragThreshold = 12;
};

}  // namespace engine

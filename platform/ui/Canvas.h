// UI roots and groups.
//
//   auto* canvas = root->AddComponent<engine::Canvas>();   // lays out its subtree on the
//   canvas->sortingOrder = 10;                              // 720-wide reference canvas
//   canvas->renderMode = engine::CanvasRenderMode::Background;  // behind the 3D world
//   auto* g = panel->AddComponent<engine::CanvasGroup>();
//   g->alpha = 0.5f; g->interactable = false; g->blocksRaycasts = false;
//
// The canvas is 720 units wide and 720 x screenHeight / screenWidth high; one unit is
// screenWidth / 720 pixels. Children draw in hierarchy order (later children on top);
// canvases draw by sortingOrder. Overlay canvases draw after the world.
#pragma once
#include "platform/Math.h"
#include "platform/Object.h"

namespace engine {

enum class CanvasRenderMode { Overlay, Background };

class Canvas : public Component {
 public:
  int sortingOrder = 0;
  CanvasRenderMode renderMode = CanvasRenderMode::Overlay;
  // A strip at the bottom of the screen (canvas units) kept free for the host's banner:
  // overlay canvases are drawn scaled into the space above it, except one that draws the
  // strip itself.
  static inline float reservedBottom = 0;
  bool drawsReservedStrip = false;

  static constexpr float kReferenceWidth = 720;
  static constexpr float kReferenceHeight = 1280;
  // Pixels per canvas unit for a screen of that width (scaled by width).
  static float ScaleFactor(int screenWidth) { return screenWidth / kReferenceWidth; }
  // Canvas size in units for a screen of that size.
  static Vector2 SizeFor(int screenWidth, int screenHeight);
  // Canvas size for the current Screen.
  static Vector2 Size();
  // Screen pixels (origin bottom left) to canvas units and back.
  static Vector2 ScreenToCanvas(Vector2 screenPixels);
  static Vector2 CanvasToScreen(Vector2 canvasUnits);
};

// Multiplies the alpha of everything below it; can make its subtree ignore the pointer.
class CanvasGroup : public Component {
 public:
  float alpha = 1;
  bool interactable = true;
  bool blocksRaycasts = true;
  bool ignoreParentGroups = false;
};

// Clips the drawing and the pointer hits of its subtree to its rectangle (scroll viewports).
class RectMask : public Component {};

}  // namespace engine

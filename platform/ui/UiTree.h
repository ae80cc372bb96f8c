// What the UI shows, as a test driver or a tool sees it: every visible element of the active
// canvases with its text and its rectangle in reference-canvas units (origin top left, y
// down, as a screen is read), and whether a tap at its centre would click a button.
//
//   for (const engine::UIElement& e : engine::UiTree::Collect())
//     if (e.text == "Tap to resume") ...
//   engine::Json tree = engine::UiTree::Dump();   // {"scene", "elements":[...]}
//
// Visible: active in the hierarchy, an enabled image or a non-empty text whose drawn alpha
// (colour x fade x groups) is above zero, with an area inside the canvas and its mask.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "platform/Json.h"
#include "platform/Math.h"
#include "platform/Object.h"

namespace engine {

class Button;

struct UIElement {
  GameObject* object = nullptr;
  std::string path;  // object names from the canvas down, joined by "/"
  std::string text;  // its text without rich-text tags, trimmed; "" for images
  float x = 0, y = 0, width = 0, height = 0;  // bounds, canvas units, from the top left
  bool interactable = false;                  // filled by Collect(true) only
  // A text's drawn lines (scaled and fitted as drawn), same units; filled by Collect(true)
  // for texts only.
  std::optional<Vector4> textRect;
  Vector2 centre() const { return {x + width * 0.5f, y + height * 0.5f}; }
};

class UiTree {
 public:
  // The visible elements in draw order (later ones on top). `interactable` is worked out only
  // when asked for: it costs a hit test per element.
  static std::vector<UIElement> Collect(bool withInteractable = false);
  // The scene's name and every visible element, `interactable` included.
  static Json Dump();
  // True when some visible element's text is `text` (trimmed).
  static bool IsTextVisible(const std::string& text);
  // Where to tap for `text`: the centre of the topmost visible element whose own text, or
  // whose child's text, is `text` (trimmed) and that a tap at its centre would click.
  static std::optional<Vector2> FindTapTarget(const std::string& text);
  // The button a press at this point (canvas units from the top left) would click, as the
  // event system picks it; nullptr when the point hits no button or a disabled one.
  static Button* ButtonAt(Vector2 topLeftPoint);
  // Whether a tap at the element's centre clicks the element's own button (the one on its
  // object or around it), not another drawn over it.
  static bool Clickable(const UIElement& e);
  // Canvas units from the top left to screen pixels (origin bottom left), and back.
  static Vector2 ToScreen(Vector2 topLeftPoint);
  static Vector2 FromScreen(Vector2 screenPixels);
};

}  // namespace engine

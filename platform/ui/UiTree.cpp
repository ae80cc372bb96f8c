/*
 * Describes the visible UI as a flat list of elements and finds the points where a tap reaches a
 * button. Collect walks the canvases and keeps graphics that can be seen; Dump, IsTextVisible and
 * FindTapTarget all build on its list. Clickable judges an element by raycasting at its centre
 * through ButtonAt, so what lies over it counts. Points and rectangles handed out have their
 * origin at the top left, while layout and raycasts count y from the bottom, so y is flipped at
 * each crossing.
 */
#include "platform/ui/UiTree.h"

#include <algorithm>
#include <cmath>

#include "platform/Engine.h"
#include "platform/Text.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RichText.h"

namespace engine {

namespace {

// Below this drawn alpha a graphic leaves no visible trace.
constexpr float kVisibleAlpha = 1.0f / 255;

GameObject* ParentOf(GameObject* g) {
  Transform* p = g->transform().parent();
  return p ? p->gameObject() : nullptr;
}

// Climbs from `g` to the root. A disabled group has no say, and one that ignores its parents ends
// the climb, but only after its own flag was checked.
bool GroupsAllowInteraction(GameObject* g) {
  for (; g; g = ParentOf(g))
    if (auto* cg = g->GetComponent<CanvasGroup>(); cg && cg->enabled()) {
      if (!cg->interactable) return false;
      if (cg->ignoreParentGroups) break;
    }
  return true;
}

// Bounds of a laid-out node in canvas units (origin bottom left), cut to its mask and the
// canvas; false when nothing of it is left.
bool VisibleBounds(const UINode& n, Vector2 canvas, Vector2& lo, Vector2& hi) {
  lo = Vector2(1e30f);
  hi = Vector2(-1e30f);
  for (int i = 0; i < 4; ++i) {
    // Bit 0 of i picks left or right, bit 1 bottom or top, relative to the pivot. With pivot (0.5,
    // 0.5) and size 100 x 40 the corners are at ±50 and ±20. All four are needed because the
    // matrix may rotate the node.
    Vector2 local(((i & 1) ? 1 - n.pivot.x : -n.pivot.x) * n.size.x, ((i & 2) ? 1 - n.pivot.y : -n.pivot.y) * n.size.y);
    Vector4 w = n.matrix * Vector4(local, 0, 1);
    lo = glm::min(lo, Vector2(w));
    hi = glm::max(hi, Vector2(w));
  }
  Vector2 clipLo(0), clipHi = canvas;
  if (n.clipped) {
    clipLo = glm::max(clipLo, Vector2(n.clip.x, n.clip.y));
    clipHi = glm::min(clipHi, Vector2(n.clip.x + n.clip.z, n.clip.y + n.clip.w));
  }
  Vector2 cutLo = glm::max(lo, clipLo), cutHi = glm::min(hi, clipHi);
  // Strict, so a node that merely touches the edge of its clip area, or has no width or height, is
  // not visible.
  return cutHi.x > cutLo.x && cutHi.y > cutLo.y;
}

// 12.3456 becomes 12.35. Widened first, so the result is not limited to float precision.
double Round2(float v) { return std::round(static_cast<double>(v) * 100) / 100; }

// The button an element belongs to: its own object's, else the nearest one around it.
Button* OwnButton(GameObject* g) {
  // Inactive or disabled buttons are passed over in favour of one further out. Whether the button
  // is interactable is left to ButtonAt.
  for (; g; g = ParentOf(g))
    if (auto* b = g->GetComponent<Button>(); b && b->isActiveAndEnabled()) return b;
  return nullptr;
}

}  // namespace

// On a canvas 1280 high, y = 100 from the top becomes 1180 from the bottom. FromScreen is the
// inverse.
Vector2 UiTree::ToScreen(Vector2 p) { return Canvas::CanvasToScreen(Vector2(p.x, Canvas::Size().y - p.y)); }

Vector2 UiTree::FromScreen(Vector2 px) {
  Vector2 u = Canvas::ScreenToCanvas(px);
  return {u.x, Canvas::Size().y - u.y};
}

Button* UiTree::ButtonAt(Vector2 topLeftPoint) {
  Vector2 p(topLeftPoint.x, Canvas::Size().y - topLeftPoint.y);
  // The hit object is often a label or icon, so the search climbs to the nearest active button. If
  // that one may not be used the result is null; a button further out is not tried.
  for (GameObject* g = EventSystem::Raycast(p); g; g = ParentOf(g))
    if (auto* b = g->GetComponent<Button>(); b && b->isActiveAndEnabled())
      return b->interactable && GroupsAllowInteraction(g) ? b : nullptr;
  return nullptr;
}

std::vector<UIElement> UiTree::Collect(bool withInteractable) {
  std::vector<UIElement> out;
  const Vector2 canvas = Canvas::Size();
  std::vector<std::string> names;
  for (Canvas* c : EventSystem::Canvases()) {
    EventSystem::Walk(c, [&](const UINode& n) {
      const auto depth = static_cast<std::size_t>(std::max(n.depth, 0));
      // `names` is the path from the root to the current node. Going from Canvas/Panel/Label to a
      // Footer at depth 1 cuts it to two entries and gives Canvas/Footer. This needs parents to be
      // visited before their children, and it must precede the returns below, or an ancestor that
      // draws nothing would be missing from the path.
      names.resize(depth + 1);
      names[depth] = n.object->name;
      auto* gr = n.object->GetComponent<Graphic>();
      if (!gr || !gr->enabled() || n.alpha * gr->DrawColor().a < kVisibleAlpha) return;
      std::string shown;
      if (auto* t = dynamic_cast<Text*>(gr)) {
        // Stored without markup and outer blanks, which is why the searches below trim the wanted
        // text before comparing.
        shown = std::string(text::Trim(t->richText ? StripRichText(t->text) : t->text));
        if (shown.empty()) return;
      }
      Vector2 lo, hi;
      if (!VisibleBounds(n, canvas, lo, hi)) return;
      UIElement e;
      e.object = n.object;
      for (std::size_t i = 0; i <= depth; ++i) e.path += (i ? "/" : "") + names[i];
      e.text = std::move(shown);
      if (auto* t = dynamic_cast<Text*>(gr); t && withInteractable) {
        const Text::Laid laid = t->Layout(n.size);
        const Vector2 l0 = -n.pivot * n.size + laid.offset;
        const Vector2 l1 = l0 + Vector2(laid.layout.width, laid.layout.height);
        const Vector2 a(n.matrix * Vector4(l0, 0, 1)), b(n.matrix * Vector4(l1, 0, 1));
        // A negative scale can swap the two corners, so they are sorted before width and height
        // are taken.
        const Vector2 tlo = glm::min(a, b), thi = glm::max(a, b);
        e.textRect = Vector4(tlo.x, canvas.y - thi.y, thi.x - tlo.x, thi.y - tlo.y);
      }
      e.x = lo.x;
      // The top edge is the higher y in layout space, so the flip uses hi.y here and thi.y above.
      e.y = canvas.y - hi.y;
      e.width = hi.x - lo.x;
      e.height = hi.y - lo.y;
      out.push_back(std::move(e));
    });
  }
  // Costs a raycast for each element, so it is done only on request.
  if (withInteractable)
    for (UIElement& e : out) e.interactable = Clickable(e);
  return out;
}

Json UiTree::Dump() {
  Json elements = Json::array();
  for (const UIElement& e : Collect(true)) {
    elements.push_back({{"path", e.path},
                        {"text", e.text},
                        {"rect", {Round2(e.x), Round2(e.y), Round2(e.width), Round2(e.height)}},
                        {"interactable", e.interactable}});
    if (const auto& r = e.textRect)
      elements.back()["textRect"] = {Round2(r->x), Round2(r->y), Round2(r->z), Round2(r->w)};
  }
  return {{"scene", World::activeScene()}, {"elements", std::move(elements)}};
}

// Compares the buttons themselves: a hit on the label or on the background of one button leads to
// the same pointer. An element without a button is never clickable.
bool UiTree::Clickable(const UIElement& e) {
  // A tap at its centre must reach its own button: not one of an advert or a popup over it.
  Button* own = OwnButton(e.object);
  return own && ButtonAt(e.centre()) == own;
}

bool UiTree::IsTextVisible(const std::string& text) {
  const std::string_view want = text::Trim(text);
  auto all = Collect();
  // The whole text must match, case included: "Level" does not find "Level 3".
  return std::any_of(all.begin(), all.end(), [&](const UIElement& e) { return e.text == want; });
}

std::optional<Vector2> UiTree::FindTapTarget(const std::string& text) {
  const std::string_view want = text::Trim(text);
  const std::vector<UIElement> all = Collect();
  auto clickable = [&](GameObject* g) -> const UIElement* {
    for (const UIElement& e : all)
      if (e.object == g) return Clickable(e) ? &e : nullptr;
    return nullptr;
  };
  // Backwards, so among equal texts the one collected last is tried first.
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    if (it->text != want) continue;
    if (Clickable(*it)) return it->centre();
    // Else the button around it (a label is usually a button's child), and no further.
    for (GameObject* g = ParentOf(it->object); g; g = ParentOf(g))
      if (g->GetComponent<Button>()) {
        // Helps when something covers the label's centre but leaves the centre of its button free.
        if (const UIElement* e = clickable(g)) return e->centre();
        // Leaves only the climb; the outer loop goes on with the next element that has the same
        // text.
        break;
      }
  }
  return std::nullopt;
}

}  // namespace engine

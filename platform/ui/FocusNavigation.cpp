#include "platform/ui/FocusNavigation.h"

#include <algorithm>
#include <cmath>

#include "platform/Context.h"
#include "platform/Input.h"
#include "platform/render/Texture.h"
#include "platform/ui/Button.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/UiTree.h"

namespace engine {

namespace {

// Held across frames: by handle, so a focused button destroyed meanwhile reads as gone.
ObjectHandle g_focused;
ObjectHandle g_ring;

struct Candidate {
  Button* button;
  UIElement rect;
};

std::vector<Candidate> Collect() {
  std::vector<Candidate> out;
  for (const UIElement& e : UiTree::Collect()) {
    // The button a tap on this visible element clicks, when the element is part of it (a
    // row whose own hit area is transparent is found through its card).
    Button* b = UiTree::ButtonAt(e.centre());
    if (!b) continue;
    bool part = false;
    for (Transform* t = &e.object->transform(); t && !part; t = t->parent()) part = t->gameObject() == b->gameObject();
    if (!part) continue;
    if (std::any_of(out.begin(), out.end(), [&](const Candidate& c) { return c.button == b; })) continue;
    out.push_back({b, e});
  }
  // Reading order: one row while the centres are closer than half the lower height.
  std::stable_sort(out.begin(), out.end(), [](const Candidate& a, const Candidate& b) {
    const float ay = a.rect.centre().y, by = b.rect.centre().y;
    if (std::abs(ay - by) > std::min(a.rect.height, b.rect.height) / 2) return ay < by;
    return a.rect.centre().x < b.rect.centre().x;
  });
  return out;
}

ScrollRect* ListOf(GameObject* g) {
  for (Transform* t = g ? &g->transform() : nullptr; t; t = t->parent())
    if (auto* s = t->gameObject()->GetComponent<ScrollRect>(); s && s->isActiveAndEnabled()) return s;
  return nullptr;
}

RectTransform* ViewOf(ScrollRect* list) {
  return list->viewport ? list->viewport : list->gameObject()->GetComponent<RectTransform>();
}

// Leaving a vertical list at the edge of its view scrolls it by one row instead while it has
// more rows that way; true when it moved.
bool ScrollOn(ScrollRect* list, float row, bool down) {
  if (!list || !list->vertical || !list->content) return false;
  RectTransform* view = ViewOf(list);
  if (!view) return false;
  const Rect c = list->content->CanvasRect(), v = view->CanvasRect();
  // Canvas y grows upwards: rows below the view have a content bottom under the view's.
  const float room = down ? v.y - c.y : (c.y + c.height) - (v.y + v.height);
  if (room < 1) return false;
  const float step = std::min(room, row);
  list->StopMovement();
  list->content->SetAnchoredPosition(list->content->anchoredPosition() + Vector2(0, down ? step : -step));
  return true;
}

// Scrolls the list holding `g` so that all of it shows.
void Reveal(GameObject* g) {
  ScrollRect* list = ListOf(g);
  auto* rt = g ? g->GetComponent<RectTransform>() : nullptr;
  if (!list || !list->vertical || !list->content || !rt) return;
  RectTransform* view = ViewOf(list);
  if (!view) return;
  const Rect r = rt->CanvasRect(), v = view->CanvasRect();
  float dy = 0;
  if (r.y < v.y) dy = v.y - r.y;                                             // below the view: up
  else if (r.y + r.height > v.y + v.height) dy = (v.y + v.height) - (r.y + r.height);  // above: down
  if (dy == 0) return;
  list->StopMovement();
  list->content->SetAnchoredPosition(list->content->anchoredPosition() + Vector2(0, dy));
}

void DropRing() {
  if (GameObject* ring = Resolve(g_ring)) Destroy(ring);
  g_ring = {};
}

void Focus(GameObject* g) {
  if (g && g == Resolve(g_focused) && IsAlive(g_ring)) return;
  DropRing();
  g_focused = g ? g->handle() : ObjectHandle{};
  if (!g) return;
  // A gold border: a larger panel drawn first, behind the button's own graphics.
  auto* ring = new GameObject("FocusRing", &g->transform());
  g_ring = ring->handle();
  ring->transform().SetAsFirstSibling();
  ring->AddComponent<RectTransform>()->Stretch(-7, -7, -7, -7);
  auto* img = ring->AddComponent<Image>();
  img->sprite = Sprite::Get("roundrect:72:32");
  img->type = ImageType::Sliced;
  img->color = Color(1.0f, 0.84f, 0.2f, 1);
  img->raycastTarget = false;
}

}  // namespace

GameObject* FocusNavigation::focused() { return Resolve(g_focused); }

std::vector<Button*> FocusNavigation::Candidates() {
  std::vector<Button*> out;
  for (const Candidate& c : Collect()) out.push_back(c.button);
  return out;
}

void FocusNavigation::Reset() {
  g_focused = {};
  g_ring = {};
  enabled = true;
}

static ResetHook focusReset{"FocusNavigation", [] { FocusNavigation::Reset(); }, ResetStage::Engine};

void FocusNavigation::ProcessFrame() {
  if (g_focused && !IsAlive(g_focused)) {
    g_focused = {};
    g_ring = {};  // destroyed with it
  }
  const bool back = Input::GetKeyDown(Key::Up) || Input::GetKeyDown(Key::Left);
  const bool forward = Input::GetKeyDown(Key::Down) || Input::GetKeyDown(Key::Right);
  const bool activate = Input::GetKeyDown(Key::Enter);
  if (!enabled) {
    Focus(nullptr);
    return;
  }
  if (!back && !forward && !activate && !g_focused) return;
  const std::vector<Candidate> all = Collect();
  GameObject* focused = Resolve(g_focused);
  auto at = std::find_if(all.begin(), all.end(), [focused](const Candidate& c) { return c.button->gameObject() == focused; });
  if (g_focused && at == all.end()) {
    Focus(nullptr);  // no longer clickable
  }
  if (all.empty() || (!back && !forward && !activate)) return;
  if (activate) {
    if (at != all.end()) at->button->Press();
    return;
  }
  const auto n = static_cast<std::ptrdiff_t>(all.size());
  std::ptrdiff_t i = at == all.end() ? (forward ? 0 : n - 1) : (at - all.begin() + (forward ? 1 : -1) + n) % n;
  GameObject* next = all[static_cast<std::size_t>(i)].button->gameObject();
  if (at != all.end()) {
    ScrollRect* list = ListOf(focused);
    const bool leaves = list && ListOf(next) != list;
    const bool wraps = forward ? i == 0 : i == n - 1;
    if ((leaves || wraps) && ScrollOn(list, at->rect.height * 1.1f, forward)) return;
  }
  Focus(next);
  Reveal(next);
}

}  // namespace engine

#include "platform/ui/EventSystem.h"

#include <algorithm>

#include "platform/Context.h"
#include "platform/Engine.h"
#include "platform/Input.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/ScrollRect.h"

namespace engine {

namespace {

struct PointerState {
  GameObject* pressed = nullptr;  // the button's object
  GameObject* scroll = nullptr;   // the scroll view's object
  Vector2 downAt{0};
  bool dragging = false;
  bool overUI = false;
} g_pointer;

void WalkNode(GameObject* g, const UINode& parent, const std::function<void(const UINode&)>& visit, bool isRoot) {
  if (!g->activeSelf()) return;
  UINode n;
  n.object = g;
  n.depth = parent.depth + 1;
  Transform& t = g->transform();
  Matrix4 rs = glm::toMat4(t.localRotation) * glm::scale(Matrix4(1), Vector3(t.localScale.x, t.localScale.y, 1));
  if (isRoot) {
    n.size = parent.size;
    n.pivot = {0.5f, 0.5f};
    n.matrix = glm::translate(Matrix4(1), Vector3(parent.size * 0.5f, 0));
  } else if (auto* rt = g->GetComponent<RectTransform>()) {
    n.size = rt->SizeIn(parent.size);
    n.pivot = rt->pivot;
    n.matrix = parent.matrix * glm::translate(Matrix4(1), Vector3(rt->PivotPositionIn(parent.size, parent.pivot), 0)) * rs;
  } else {
    n.size = parent.size;
    n.pivot = parent.pivot;
    n.matrix = parent.matrix * glm::translate(Matrix4(1), Vector3(t.localPosition.x, t.localPosition.y, 0)) * rs;
  }
  if (auto* b = g->GetComponent<Button>(); b && b->pressed() && b->interactable) {
    Vector2 c = (Vector2(0.5f) - n.pivot) * n.size;
    n.matrix = n.matrix * glm::translate(Matrix4(1), Vector3(c, 0)) *
               glm::scale(Matrix4(1), Vector3(b->pressedScale, b->pressedScale, 1)) *
               glm::translate(Matrix4(1), Vector3(-c, 0));
  }
  n.alpha = parent.alpha;
  n.blocksRaycasts = parent.blocksRaycasts;
  n.interactable = parent.interactable;
  if (auto* cg = g->GetComponent<CanvasGroup>(); cg && cg->enabled()) {
    if (cg->ignoreParentGroups) {
      n.alpha = cg->alpha;
      n.blocksRaycasts = cg->blocksRaycasts;
      n.interactable = cg->interactable;
    } else {
      n.alpha *= cg->alpha;
      n.blocksRaycasts = n.blocksRaycasts && cg->blocksRaycasts;
      n.interactable = n.interactable && cg->interactable;
    }
  }
  n.clipped = parent.clipped;
  n.clip = parent.clip;
  if (auto* rt = g->GetComponent<RectTransform>()) rt->SetResolved(n.size, n.matrix);
  if (auto* m = g->GetComponent<RectMask>(); m && m->enabled()) {
    Vector2 lo(1e30f), hi(-1e30f);
    for (int i = 0; i < 4; ++i) {
      Vector2 local(((i & 1) ? 1 - n.pivot.x : -n.pivot.x) * n.size.x, ((i & 2) ? 1 - n.pivot.y : -n.pivot.y) * n.size.y);
      Vector4 w = n.matrix * Vector4(local, 0, 1);
      lo = glm::min(lo, Vector2(w));
      hi = glm::max(hi, Vector2(w));
    }
    if (n.clipped) {
      lo = glm::max(lo, Vector2(n.clip.x, n.clip.y));
      hi = glm::min(hi, Vector2(n.clip.x + n.clip.z, n.clip.y + n.clip.w));
    }
    n.clipped = true;
    n.clip = Vector4(lo, glm::max(hi - lo, Vector2(0)));
  }
  visit(n);
  for (Transform* ch : t.children()) WalkNode(ch->gameObject(), n, visit, false);
}

bool Hit(const UINode& n, Vector2 p) {
  Vector4 l = glm::inverse(n.matrix) * Vector4(p, 0, 1);
  Vector2 lo = -n.pivot * n.size;
  return l.x >= lo.x && l.y >= lo.y && l.x <= lo.x + n.size.x && l.y <= lo.y + n.size.y;
}

bool IsUnder(GameObject* child, GameObject* ancestor) {
  for (Transform* t = &child->transform(); t; t = t->parent())
    if (t->gameObject() == ancestor) return true;
  return false;
}

}  // namespace

void EventSystem::Walk(Canvas* canvas, const std::function<void(const UINode&)>& visit) {
  if (!canvas || !canvas->isActiveAndEnabled()) return;
  UINode root;
  root.size = Canvas::Size();
  root.depth = -1;
  WalkNode(canvas->gameObject(), root, visit, true);
}

void EventSystem::Layout(Canvas* canvas) {
  Walk(canvas, [](const UINode&) {});
}

std::vector<Canvas*> EventSystem::Canvases() {
  std::vector<Canvas*> out;
  std::function<void(GameObject*)> find = [&](GameObject* g) {
    if (!g->activeSelf()) return;
    if (auto* c = g->GetComponent<Canvas>(); c && c->enabled()) {
      out.push_back(c);
      return;  // nested canvases draw with their root
    }
    for (Transform* ch : g->transform().children()) find(ch->gameObject());
  };
  for (GameObject* r : World::roots()) find(r);
  std::stable_sort(out.begin(), out.end(), [](Canvas* a, Canvas* b) {
    int ra = a->renderMode == CanvasRenderMode::Background ? 0 : 1;
    int rb = b->renderMode == CanvasRenderMode::Background ? 0 : 1;
    if (ra != rb) return ra < rb;
    return a->sortingOrder < b->sortingOrder;
  });
  return out;
}

void EventSystem::LayoutAll() {
  for (Canvas* c : Canvases()) Layout(c);
}

GameObject* EventSystem::Raycast(Vector2 p) {
  auto canvases = Canvases();
  for (auto it = canvases.rbegin(); it != canvases.rend(); ++it) {
    GameObject* top = nullptr;
    Walk(*it, [&](const UINode& n) {
      if (!n.blocksRaycasts) return;
      auto* gr = n.object->GetComponent<Graphic>();
      if (!gr || !gr->enabled() || !gr->raycastTarget) return;
      if (n.clipped && !(p.x >= n.clip.x && p.y >= n.clip.y && p.x <= n.clip.x + n.clip.z && p.y <= n.clip.y + n.clip.w))
        return;
      if (Hit(n, p)) top = n.object;
    });
    if (top) return top;
  }
  return nullptr;
}

bool EventSystem::IsPointerOverUI() { return g_pointer.overUI; }

void EventSystem::Reset() { g_pointer = PointerState{}; }
static ResetHook eventSystemReset{"EventSystem", [] { EventSystem::Reset(); }, ResetStage::Engine};

void EventSystem::Install() {
  World::AddHook(Phase::Input, [] { ProcessFrame(); });
}

void EventSystem::ProcessFrame() {
  LayoutAll();
  Vector2 p = Canvas::ScreenToCanvas(Vector2(Input::mousePosition()));
  auto button = [](GameObject* g) -> Button* {
    return g && IsAlive(g) ? g->GetComponent<Button>() : nullptr;
  };
  auto scroll = [](GameObject* g) -> ScrollRect* {
    return g && IsAlive(g) ? g->GetComponent<ScrollRect>() : nullptr;
  };
  if (Input::GetMouseButtonDown()) {
    g_pointer = PointerState{};
    GameObject* target = Raycast(p);
    g_pointer.overUI = target != nullptr;
    g_pointer.downAt = p;
    // Whether the target's button is interactable, including its groups.
    for (GameObject* g = target; g; g = g->transform().parent() ? g->transform().parent()->gameObject() : nullptr) {
      if (!g_pointer.pressed)
        if (auto* b = g->GetComponent<Button>(); b && b->isActiveAndEnabled()) {
          bool groupsAllow = true;
          for (GameObject* a = g; a; a = a->transform().parent() ? a->transform().parent()->gameObject() : nullptr)
            if (auto* cg = a->GetComponent<CanvasGroup>(); cg && cg->enabled()) {
              if (!cg->interactable) groupsAllow = false;
              if (cg->ignoreParentGroups) break;
            }
          if (b->interactable && groupsAllow) {
            g_pointer.pressed = g;
            b->SetPressed(true);
          } else {
            // A disabled button still swallows the press.
            g_pointer.pressed = nullptr;
          }
          if (!g_pointer.scroll) {
            // keep looking upwards for a scroll view
          }
        }
      if (!g_pointer.scroll && g->GetComponent<ScrollRect>()) g_pointer.scroll = g;
    }
  } else if (Input::GetMouseButton()) {
    if (!g_pointer.dragging && g_pointer.scroll && glm::distance(p, g_pointer.downAt) > kDragThreshold) {
      if (ScrollRect* s = scroll(g_pointer.scroll)) {
        g_pointer.dragging = true;
        s->BeginDrag(g_pointer.downAt);
        if (Button* b = button(g_pointer.pressed)) b->SetPressed(false);
        g_pointer.pressed = nullptr;
      }
    }
    if (g_pointer.dragging)
      if (ScrollRect* s = scroll(g_pointer.scroll)) s->Drag(p);
  }
  if (Input::GetMouseButtonUp()) {
    if (g_pointer.dragging) {
      if (ScrollRect* s = scroll(g_pointer.scroll)) s->EndDrag();
    } else if (Button* b = button(g_pointer.pressed)) {
      b->SetPressed(false);
      GameObject* now = Raycast(p);
      if (now && IsUnder(now, g_pointer.pressed)) b->Press();
    }
    g_pointer.pressed = nullptr;
    g_pointer.scroll = nullptr;
    g_pointer.dragging = false;
  }
}

}  // namespace engine

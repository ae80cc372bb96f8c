/*
 * Flattens each canvas into a pre-order list, lays that list out into nodes, and uses the nodes to
 * find what the pointer touches. Two pieces of state last between frames: the cached lists in
 * g_tree, dropped when the structure version changes, and the press in progress in g_pointer.
 * ProcessFrame lays everything out, converts the pointer to canvas units, then turns down, hold
 * and up into button presses or scroll drags. Parents must be laid out before their children,
 * because size, matrix, alpha and clip are passed down.
 */
#include "platform/ui/EventSystem.h"
#include "platform/ui/FocusNavigation.h"

#include <algorithm>
#include <unordered_map>

#include "platform/Context.h"
#include "platform/Engine.h"
#include "platform/Input.h"
#include "platform/render/ParticleSystem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/ScrollRect.h"

namespace engine {

namespace {

// The press in progress. The object pointers are raw and may outlive their objects between frames,
// so later frames check IsAlive before using them.
struct PointerState {
  GameObject* pressed = nullptr;  // the button's object
  GameObject* scroll = nullptr;   // the scroll view's object
  Vector2 downAt{0};
  bool dragging = false;
  bool overUI = false;
} g_pointer;

// One object of a canvas's subtree with the components the layout and the pointer read.
struct Entry {
  GameObject* object = nullptr;
  int parent = -1;  // entry index, -1 for the canvas's own object
  // Lets Layout jump over an inactive subtree. For a root with children A and B, where A has one
  // child, the ends are 4, 3, 3, 4.
  int end = 0;      // one past the last entry of this object's subtree
  RectTransform* rect = nullptr;
  Button* button = nullptr;
  CanvasGroup* group = nullptr;
  RectMask* mask = nullptr;
  Graphic* graphic = nullptr;
  // A range in CanvasCache::draws, held as indexes because that vector still grows while entries
  // are collected.
  int drawBegin = 0, drawCount = 0;
};

struct CanvasCache {
  std::vector<Entry> entries;     // pre-order: a subtree follows its object
  std::vector<UIDrawable> draws;
  std::vector<UINode> nodes;      // the last layout
  // Differs from the entry index once an inactive subtree has been skipped, since skipped entries
  // get no node.
  std::vector<int> slot;          // entry -> index in nodes
};

// Canvases in tree order, with the canvases above each (a nested canvas draws with its root).
struct CanvasRef {
  Canvas* canvas;
  std::vector<Canvas*> above;
};

struct TreeCache {
  std::uint64_t version = ~std::uint64_t{0};
  std::vector<CanvasRef> canvases;
  std::unordered_map<Canvas*, CanvasCache> perCanvas;
} g_tree;

const std::vector<UINode> kNoNodes;

// Appends the object before its children, which gives the pre-order that Layout relies on.
// Inactive objects are collected too; Layout decides on each pass whether to skip them.
void Collect(GameObject* g, int parent, CanvasCache& cc) {
  const int self = static_cast<int>(cc.entries.size());
  Entry e;
  e.object = g;
  e.parent = parent;
  e.rect = g->GetComponent<RectTransform>();
  e.button = g->GetComponent<Button>();
  e.group = g->GetComponent<CanvasGroup>();
  e.mask = g->GetComponent<RectMask>();
  e.graphic = g->GetComponent<Graphic>();
  e.drawBegin = static_cast<int>(cc.draws.size());
  for (auto& cp : g->components()) {
    Component* c = cp.get();
    if (c->IsDestroyed()) continue;
    if (dynamic_cast<Image*>(c)) cc.draws.push_back({UIDrawable::Kind::Image, c});
    else if (dynamic_cast<Text*>(c)) cc.draws.push_back({UIDrawable::Kind::Text, c});
    else if (dynamic_cast<ParticleSystemRenderer*>(c)) cc.draws.push_back({UIDrawable::Kind::Particles, c});
  }
  e.drawCount = static_cast<int>(cc.draws.size()) - e.drawBegin;
  cc.entries.push_back(e);
  for (Transform* ch : g->transform().children()) Collect(ch->gameObject(), self, cc);
  // Set after the recursion, when the subtree's extent is known, and through the index because the
  // recursive calls may have reallocated the vector.
  cc.entries[self].end = static_cast<int>(cc.entries.size());
}

void FindCanvases(GameObject* g, std::vector<Canvas*>& above) {
  Canvas* c = g->GetComponent<Canvas>();
  if (c) {
    // The copy is taken before this canvas is pushed, so it lists strict ancestors only.
    g_tree.canvases.push_back({c, above});
    above.push_back(c);
  }
  for (Transform* ch : g->transform().children()) FindCanvases(ch->gameObject(), above);
  if (c) above.pop_back();
}

// Drops every cached list when the tree's shape has changed since they were made.
void Refresh() {
  if (g_tree.version == World::structureVersion()) return;
  g_tree.version = World::structureVersion();
  g_tree.canvases.clear();
  // Also destroys the laid-out nodes, so a reference returned earlier by Layout is no longer valid
  // after this.
  g_tree.perCanvas.clear();
  std::vector<Canvas*> above;
  for (GameObject* r : World::roots()) FindCanvases(r, above);
}

CanvasCache& CacheOf(Canvas* canvas) {
  // Collects on first use only. References into an unordered_map survive later insertions, so
  // caching another canvas does not invalidate this one.
  auto [it, made] = g_tree.perCanvas.try_emplace(canvas);
  if (made) {
    Collect(canvas->gameObject(), -1, it->second);
    it->second.slot.assign(it->second.entries.size(), -1);
  }
  return it->second;
}

// parent * translate(I, (at, 0)) * toMat4(rotation) * scale(I, (scale.x, scale.y, 1)), without
// the products by identity columns: the same values, up to the sign of zeros.
Matrix4 Place(const Matrix4& parent, Vector2 at, const Quaternion& rotation, const Vector3& scale) {
  Matrix4 m = parent;
  m[3] = parent[0] * at.x + parent[1] * at.y + parent[2] * 0.0f + parent[3];
  // An exactly identity rotation skips the matrix product and scales the first two columns
  // directly. The z scale is not applied on either path.
  if (rotation != Quaternion(1, 0, 0, 0)) {
    Matrix4 r = glm::toMat4(rotation);
    r[0] *= scale.x;
    r[1] *= scale.y;
    return m * r;
  }
  m[0] *= scale.x;
  m[1] *= scale.y;
  return m;
}

// Fills one node from its entry and its parent's finished node. The order matters: the matrix must
// be final before the mask corners are transformed.
void LayOut(const Entry& e, const UINode& parent, bool isRoot, UINode& n) {
  GameObject* g = e.object;
  n.object = g;
  n.depth = parent.depth + 1;
  const Transform& t = g->transform();
  if (isRoot) {
    // The canvas object takes the full canvas size with its pivot in the middle, whatever its own
    // transform says. A 720 x 1280 canvas puts that pivot at (360, 640).
    n.size = parent.size;
    n.pivot = {0.5f, 0.5f};
    n.matrix = glm::translate(Matrix4(1), Vector3(parent.size * 0.5f, 0));
  } else {
    Vector2 at;
    if (RectTransform* rt = e.rect) {
      n.size = rt->SizeIn(parent.size);
      n.pivot = rt->pivot;
      at = rt->PivotPositionIn(parent.size, parent.pivot);
    } else {
      // Without a RectTransform the object acts as a copy of its parent's rectangle, shifted by
      // its local position.
      n.size = parent.size;
      n.pivot = parent.pivot;
      at = Vector2(t.localPosition);
    }
    n.matrix = Place(parent.matrix, at, t.localRotation, t.localScale);
  }
  if (Button* b = e.button; b && b->pressed() && b->interactable) {
    // The offset from pivot to rectangle centre, so the shrink is about the centre. With pivot (0,
    // 0) and size 200 x 80 it is (100, 40). Children shrink too, as they build on this matrix.
    Vector2 c = (Vector2(0.5f) - n.pivot) * n.size;
    n.matrix = n.matrix * glm::translate(Matrix4(1), Vector3(c, 0)) *
               glm::scale(Matrix4(1), Vector3(b->pressedScale, b->pressedScale, 1)) *
               glm::translate(Matrix4(1), Vector3(-c, 0));
  }
  n.alpha = parent.alpha;
  n.blocksRaycasts = parent.blocksRaycasts;
  n.interactable = parent.interactable;
  if (CanvasGroup* cg = e.group; cg && cg->enabled()) {
    // Replaces the inherited values instead of combining them: alpha 0.5 under a 0.5 parent gives
    // 0.5 here, but 0.25 in the other branch.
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
  if (e.rect) e.rect->SetResolved(n.size, n.matrix);
  if (RectMask* m = e.mask; m && m->enabled()) {
    // The clip is the axis-aligned box around the four transformed corners, so a rotated mask
    // clips to a larger area than its own rectangle. The two low bits of i select the corner.
    Vector2 lo(1e30f), hi(-1e30f);
    for (int i = 0; i < 4; ++i) {
      Vector2 local(((i & 1) ? 1 - n.pivot.x : -n.pivot.x) * n.size.x, ((i & 2) ? 1 - n.pivot.y : -n.pivot.y) * n.size.y);
      Vector4 w = n.matrix * Vector4(local, 0, 1);
      lo = glm::min(lo, Vector2(w));
      hi = glm::max(hi, Vector2(w));
    }
    // Nested masks intersect, so an inner mask can only narrow the visible area.
    if (n.clipped) {
      lo = glm::max(lo, Vector2(n.clip.x, n.clip.y));
      hi = glm::min(hi, Vector2(n.clip.x + n.clip.z, n.clip.y + n.clip.w));
    }
    n.clipped = true;
    // Masks that do not overlap would give a negative size; it becomes zero instead.
    n.clip = Vector4(lo, glm::max(hi - lo, Vector2(0)));
  }
}

// Takes the point into the node's own units, so rotation and scale need no special handling.
// Points on the edges count as hits.
bool Hit(const UINode& n, Vector2 p) {
  Vector4 l = glm::inverse(n.matrix) * Vector4(p, 0, 1);
  Vector2 lo = -n.pivot * n.size;
  return l.x >= lo.x && l.y >= lo.y && l.x <= lo.x + n.size.x && l.y <= lo.y + n.size.y;
}

// An object counts as being under itself.
bool IsUnder(GameObject* child, GameObject* ancestor) {
  for (Transform* t = &child->transform(); t; t = t->parent())
    if (t->gameObject() == ancestor) return true;
  return false;
}

}  // namespace

const std::vector<UINode>& EventSystem::Layout(Canvas* canvas) {
  if (!canvas || !canvas->isActiveAndEnabled()) return kNoNodes;
  Refresh();
  CanvasCache& cc = CacheOf(canvas);
  cc.nodes.clear();
  UINode root;
  root.size = Canvas::Size();
  // Makes the canvas's own object depth 0.
  root.depth = -1;
  // The host's banner strip, when one shows, is no part of the game's screens: they are
  // drawn whole above it, a little smaller, centred across.
  const float reserved = canvas->renderMode == CanvasRenderMode::Overlay && !canvas->drawsReservedStrip
                             ? std::clamp(Canvas::reservedBottom, 0.0f, root.size.y / 2)
                             : 0.0f;
  Matrix4 fit(1);
  if (reserved > 0) {
    // With 128 of 1280 units reserved, s is 0.9: content moves up by 128 and in by 36 on each side
    // of a 720-wide canvas.
    const float s = (root.size.y - reserved) / root.size.y;
    fit = glm::translate(Matrix4(1), Vector3(root.size.x * (1 - s) / 2, reserved, 0)) *
          glm::scale(Matrix4(1), Vector3(s, s, 1));
  }
  const int count = static_cast<int>(cc.entries.size());
  for (int i = 0; i < count;) {
    const Entry& e = cc.entries[i];
    if (!e.object->activeSelf()) {
      // Descendants are skipped with their parent, so none of them reads a slot left over from an
      // earlier layout.
      i = e.end;
      continue;
    }
    cc.slot[i] = static_cast<int>(cc.nodes.size());
    UINode& n = cc.nodes.emplace_back();
    // The parent was laid out just before its subtree; `n` may have moved the vector.
    LayOut(e, e.parent < 0 ? root : cc.nodes[cc.slot[e.parent]], e.parent < 0, n);
    // Applied to the top node only; descendants receive it through their parent's matrix.
    if (e.parent < 0 && reserved > 0) n.matrix = fit * n.matrix;
    n.graphic = e.graphic;
    // Stays valid because draws is filled once, when the cache is made, and not changed
    // afterwards.
    n.draws = cc.draws.data() + e.drawBegin;
    n.drawCount = e.drawCount;
    ++i;
  }
  return cc.nodes;
}

// The visitor must not lay out the same canvas, since that clears the list being walked.
void EventSystem::Walk(Canvas* canvas, const std::function<void(const UINode&)>& visit) {
  for (const UINode& n : Layout(canvas)) visit(n);
}

namespace {

// The active canvases in draw order, into `out` (kept by the caller between frames).
void ActiveCanvases(std::vector<Canvas*>& out) {
  Refresh();
  out.clear();
  for (const CanvasRef& r : g_tree.canvases) {
    if (!r.canvas->enabled() || !r.canvas->gameObject()->activeInHierarchy()) continue;
    bool nested = false;
    // A canvas below an enabled canvas is left out, as its objects are already in that canvas's
    // list. If the canvases above are all disabled, it stands on its own.
    for (Canvas* a : r.above) nested = nested || a->enabled();
    if (!nested) out.push_back(r.canvas);
  }
  // Background first, then by sorting order; equal ones keep tree order. The list is short.
  auto before = [](const Canvas* a, const Canvas* b) {
    int ra = a->renderMode == CanvasRenderMode::Background ? 0 : 1;
    int rb = b->renderMode == CanvasRenderMode::Background ? 0 : 1;
    if (ra != rb) return ra < rb;
    return a->sortingOrder < b->sortingOrder;
  };
  // Insertion sort with a strict comparison, which is what keeps equal canvases in tree order.
  for (std::size_t i = 1; i < out.size(); ++i) {
    Canvas* c = out[i];
    std::size_t j = i;
    for (; j > 0 && before(c, out[j - 1]); --j) out[j] = out[j - 1];
    out[j] = c;
  }
}

std::vector<Canvas*> g_layoutOrder;  // LayoutAll's, reused each frame

}  // namespace

std::vector<Canvas*> EventSystem::Canvases() {
  std::vector<Canvas*> out;
  ActiveCanvases(out);
  return out;
}

void EventSystem::LayoutAll() {
  ActiveCanvases(g_layoutOrder);
  for (Canvas* c : g_layoutOrder) Layout(c);
}

// Searches canvases from the topmost down, laying each out again so the test uses current
// matrices.
GameObject* EventSystem::Raycast(Vector2 p) {
  auto canvases = Canvases();
  for (auto it = canvases.rbegin(); it != canvases.rend(); ++it) {
    GameObject* top = nullptr;
    for (const UINode& n : Layout(*it)) {
      if (!n.blocksRaycasts) continue;
      Graphic* gr = n.graphic;
      if (!gr || !gr->enabled() || !gr->raycastTarget) continue;
      if (n.clipped && !(p.x >= n.clip.x && p.y >= n.clip.y && p.x <= n.clip.x + n.clip.z && p.y <= n.clip.y + n.clip.w))
        continue;
      // No early exit: nodes come in draw order, so the last hit is the one drawn on top.
      if (Hit(n, p)) top = n.object;
    }
    if (top) return top;
  }
  return nullptr;
}

bool EventSystem::IsPointerOverUI() { return g_pointer.overUI; }

void EventSystem::Reset() {
  Canvas::reservedBottom = 0;
  // Forgets the press and the cached lists, both of which hold raw pointers into the old tree.
  g_pointer = PointerState{};
  g_tree = TreeCache{};
}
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
    // Decided at the press and kept after release, so IsPointerOverUI describes the latest press
    // and not a hovering pointer.
    g_pointer.overUI = target != nullptr;
    g_pointer.downAt = p;
    // Whether the target's button is interactable, including its groups.
    for (GameObject* g = target; g; g = g->transform().parent() ? g->transform().parent()->gameObject() : nullptr) {
      // Once a button is taken, those further up are ignored, but the climb goes on to find a
      // scroll view.
      if (!g_pointer.pressed)
        if (auto* b = g->GetComponent<Button>(); b && b->isActiveAndEnabled()) {
          bool groupsAllow = true;
          for (GameObject* a = g; a; a = a->transform().parent() ? a->transform().parent()->gameObject() : nullptr)
            if (auto* cg = a->GetComponent<CanvasGroup>(); cg && cg->enabled()) {
              if (!cg->interactable) groupsAllow = false;
              // Groups above this one have no say, matching how LayOut inherits group state.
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
    // Exactly 12 units is still not a drag. Without a scroll view above the target no drag starts,
    // so the press can end as a click however far the pointer travelled.
    if (!g_pointer.dragging && g_pointer.scroll && glm::distance(p, g_pointer.downAt) > kDragThreshold) {
      if (ScrollRect* s = scroll(g_pointer.scroll)) {
        g_pointer.dragging = true;
        // The drag starts from the press point, and Drag below receives the current point in the
        // same frame.
        s->BeginDrag(g_pointer.downAt);
        if (Button* b = button(g_pointer.pressed)) b->SetPressed(false);
        // Cancels the click: releasing after a drag presses nothing.
        g_pointer.pressed = nullptr;
      }
    }
    if (g_pointer.dragging)
      if (ScrollRect* s = scroll(g_pointer.scroll)) s->Drag(p);
  }
  // Not an else branch, so a press and release arriving in the same frame still make a click.
  if (Input::GetMouseButtonUp()) {
    if (g_pointer.dragging) {
      if (ScrollRect* s = scroll(g_pointer.scroll)) s->EndDrag();
    } else if (Button* b = button(g_pointer.pressed)) {
      // Released before the raycast, which lays out again, so the test uses the full-size button.
      // At scale 0.94 a 200-unit button would be only 188 wide.
      b->SetPressed(false);
      GameObject* now = Raycast(p);
      // Releasing over a child, such as a label that is a raycast target, still counts as the
      // button.
      if (now && IsUnder(now, g_pointer.pressed)) b->Press();
    }
    g_pointer.pressed = nullptr;
    g_pointer.scroll = nullptr;
    g_pointer.dragging = false;
  }
  FocusNavigation::ProcessFrame();
}

}  // namespace engine

/*
 * Creates styled UI objects and supplies texts and names for them. Node is the base: Panel,
 * Picture and Label each add one graphic to a node, and PillButton combines two panels and a
 * label, while Dimmer builds on Fill. The builders return the new component so that callers can
 * adjust it further, and the parent given to them places the object in the tree. Text lookups go
 * through L, which also works when no localization manager exists.
 */
#include "rewards/UiKit.h"

#include "frontend/LocalizationManager.h"
#include "platform/render/Texture.h"
#include "platform/ui/Button.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"

namespace uikit {

// Text that cannot be parsed gives white, so a bad colour shows up as an untinted graphic and
// raises no error.
Color Hex(const char* hex) {
  Color c;
  return engine::Texture::ParseHex(hex, c) ? c : kWhite;
}

engine::GameObject* Node(const std::string& name, engine::Transform* parent, Vector2 size, Vector2 pos, Vector2 anchor,
                         Vector2 pivot) {
  auto* g = new engine::GameObject(name, parent);
  auto* rt = g->AddComponent<engine::RectTransform>();
  // With both anchors at one point the node does not stretch with its parent, so sizeDelta is its
  // actual size.
  rt->anchorMin = rt->anchorMax = anchor;
  rt->pivot = pivot;
  rt->sizeDelta = size;
  rt->SetAnchoredPosition(pos);
  return g;
}

engine::GameObject* Fill(const std::string& name, engine::Transform* parent) {
  auto* g = new engine::GameObject(name, parent);
  g->AddComponent<engine::RectTransform>()->Stretch();
  return g;
}

engine::Image* Panel(engine::Transform* parent, const std::string& name, Vector2 size, Vector2 pos, Color color,
                     float radius, bool raycast) {
  auto* g = Node(name, parent, size, pos);
  auto* img = g->AddComponent<engine::Image>();
  int r = static_cast<int>(radius);
  // The sprite name holds a side length and a corner radius: radius 30 gives "roundrect:68:30".
  // The extra 8 leaves a straight strip between the corners for the sliced image to stretch.
  // Fractions of the radius are dropped.
  img->sprite = engine::Sprite::Get("roundrect:" + std::to_string(r * 2 + 8) + ":" + std::to_string(r));
  img->type = engine::ImageType::Sliced;
  img->color = color;
  img->raycastTarget = raycast;
  return img;
}

engine::Image* Picture(engine::Transform* parent, const std::string& name, const std::string& sprite, Vector2 size,
                       Vector2 pos, Color color) {
  auto* g = Node(name, parent, size, pos);
  auto* img = g->AddComponent<engine::Image>();
  img->sprite = engine::Sprite::Get(sprite);
  img->color = color;
  // Pictures are decoration, so they let presses through to whatever button lies beneath.
  img->raycastTarget = false;
  img->preserveAspect = true;
  return img;
}

engine::Text* Label(engine::Transform* parent, const std::string& name, const std::string& text, Vector2 size,
                    Vector2 pos, int fontSize, Color color, bool bold, int alignment) {
  auto* g = Node(name, parent, size, pos);
  auto* t = g->AddComponent<engine::Text>();
  t->text = text;
  t->fontSize = fontSize;
  t->color = color;
  t->fontStyle = bold ? engine::FontStyle::Bold : engine::FontStyle::Normal;
  // The number is cast unchecked, so callers must pass a valid TextAnchor value.
  t->alignment = static_cast<engine::TextAnchor>(alignment);
  t->bestFit = true;
  // Text may shrink to half its size but not below 10: 52 can go down to 26, while 18 stops at 10.
  // Callers that need a fixed size turn bestFit off afterwards.
  t->resizeTextMinSize = std::max(10, fontSize / 2);
  return t;
}

engine::Button* PillButton(engine::Transform* parent, const std::string& name, const std::string& label, Vector2 size,
                           Vector2 pos, Color color, std::function<void()> onClick, Color textColor) {
  // A soft darker base under the face gives the button some depth.
  Color base(color.r * 0.62f, color.g * 0.62f, color.b * 0.62f, color.a);
  auto* img = Panel(parent, name, size, pos, base, std::min(size.y * 0.5f, 48.0f));
  // The face is 8 shorter and raised by 4, so the tops meet and 8 units of the base show below.
  // For a height of 124 the face reaches from 62 down to -54, the base to -62. It takes no hits,
  // which leaves presses to the base that carries the button.
  auto* face = Panel(&img->transform(), "Face", {size.x, size.y - 8}, {0, 4}, color, std::min(size.y * 0.5f, 48.0f), false);
  auto* t = Label(&face->transform(), "Text", label, {size.x - 40, size.y - 16}, {0, 0},
                  static_cast<int>(std::min(size.y * 0.42f, 46.0f)), textColor, true);
  t->transform().gameObject()->name = "Text";
  auto* b = img->gameObject()->AddComponent<engine::Button>();
  // An empty function is not added, so callers may pass nullptr and attach handlers later.
  if (onClick) b->onClick += std::move(onClick);
  return b;
}

engine::Image* Dimmer(engine::Transform* parent, const std::string& name, Color color) {
  auto* g = Fill(name, parent);
  auto* img = g->AddComponent<engine::Image>();
  img->color = color;
  img->spanWindow = true;
  return img;
}

std::string L(const std::string& key) {
  if (LocalizationManager::instance) return LocalizationManager::instance->GetLocalizedValue(key);
  std::string s = key;
  // Without a manager the key itself becomes readable text: TAP_TO_PLAY turns into "TAP TO PLAY".
  for (char& c : s)
    if (c == '_') c = ' ';
  return s;
}

std::string BallName(int id) {
  static const std::string prefix = "BALL_NAME_";  // one key per ball id
  return L(prefix + std::to_string(id));
}

std::string BallIcon(int id) { return "ballicon:" + std::to_string(id); }

engine::GameObject* Child(engine::GameObject* g, const char* path) {
  // A null object gives null, as does a path that is not found, so the result can go straight to
  // Show or Showing.
  if (!g) return nullptr;
  engine::Transform* t = g->transform().Find(path);
  return t ? t->gameObject() : nullptr;
}

}  // namespace uikit

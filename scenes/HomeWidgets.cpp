/*
 * Builds the small pieces that the home screens are put together from. The label and button
 * builders create the widget through uikit with the key's current string, then attach a
 * LocalizedText holding the same key, which ties the text to that key afterwards. ShellRoot lays
 * out a popup from back to front and calls back to its caller in between, so the popup component
 * and its backdrop join the root before the card does.
 */
#include "scenes/HomeWidgets.h"

#include "frontend/LocalizedText.h"
#include "platform/Engine.h"
#include "platform/ui/Button.h"
#include "platform/ui/Graphic.h"

namespace scenes {

engine::Text* LText(engine::Transform* parent, const std::string& name, const std::string& key, uikit::Vector2 size,
                    uikit::Vector2 pos, int fontSize, uikit::Color color, bool bold, int alignment) {
  engine::Text* t = uikit::Label(parent, name, uikit::L(key), size, pos, fontSize, color, bold, alignment);
  t->gameObject()->AddComponent<LocalizedText>(key);
  return t;
}

engine::Button* LButton(engine::Transform* parent, const std::string& name, const std::string& key,
                        uikit::Vector2 size, uikit::Vector2 pos, uikit::Color color, std::function<void()> onClick,
                        uikit::Color textColor) {
  engine::Button* b = uikit::PillButton(parent, name, uikit::L(key), size, pos, color, std::move(onClick), textColor);
  // The label sits at "Face/Text" inside the pill; without that child the button still works, but
  // its text isn't tied to the key.
  if (engine::Transform* t = b->transform().Find("Face/Text")) t->gameObject()->AddComponent<LocalizedText>(key);
  return b;
}

void Shadow(engine::Transform* parent, uikit::Vector2 size, uikit::Vector2 pos, float radius) {
  const uikit::Color shadow{0.0f, 0.0f, 0.05f, 0.38f};
  // Eight units more in each direction is four per side, so the corner radius grows by four as
  // well: 24 becomes 28.
  uikit::Panel(parent, "Shadow", {size.x + 8, size.y + 8}, {pos.x, pos.y - 7}, shadow, radius + 4, false);
}

engine::GameObject* ShellRoot(const char* name, uikit::Vector2 size, engine::Image*& window,
                              const std::function<engine::Image*(engine::GameObject*)>& addPopup) {
  auto* root = uikit::Fill(name, nullptr);
  // Has to come before the window is made: the backdrop then is the earlier child and the card the
  // later one.
  addPopup(root);
  auto* w = uikit::Node("Window", &root->transform(), size, {0, 0});
  Shadow(&w->transform(), size, {0, 0}, 28);
  window = uikit::Panel(&w->transform(), "Card", size, {0, 0}, uikit::kCard);
  return root;
}

}  // namespace scenes

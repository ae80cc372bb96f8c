// Builders the home scene's screens share: labels and buttons that follow the language,
// card shadows and the popup shell.
#pragma once
#include <functional>
#include <string>

#include "rewards/UiKit.h"

namespace engine {
class Button;
class Image;
class Text;
class Transform;
}  // namespace engine

namespace scenes {

// A label whose text follows the language.
engine::Text* LText(engine::Transform* parent, const std::string& name, const std::string& key, uikit::Vector2 size,
                    uikit::Vector2 pos, int fontSize, uikit::Color color = uikit::kWhite, bool bold = true,
                    int alignment = 4);
// A button whose label follows the language.
engine::Button* LButton(engine::Transform* parent, const std::string& name, const std::string& key,
                        uikit::Vector2 size, uikit::Vector2 pos, uikit::Color color, std::function<void()> onClick,
                        uikit::Color textColor = uikit::kInk);
// A soft shadow under a rounded card: a darker, slightly larger copy, a little lower.
void Shadow(engine::Transform* parent, uikit::Vector2 size, uikit::Vector2 pos, float radius = 24);
// A popup's root object with its component T, the dimming backdrop and the "Window" card
// (returned in `window`).
engine::GameObject* ShellRoot(const char* name, uikit::Vector2 size, engine::Image*& window,
                              const std::function<engine::Image*(engine::GameObject*)>& addPopup);

// A popup's root: full screen, the dimming backdrop, the sliding "Window" card.
template <typename T>
T* Shell(const char* name, uikit::Vector2 size, engine::Image*& window) {
  T* popup = nullptr;
  ShellRoot(name, size, window, [&popup](engine::GameObject* root) {
    popup = root->AddComponent<T>();
    return popup->bg = uikit::Dimmer(&root->transform(), "Background");
  });
  return popup;
}

}  // namespace scenes

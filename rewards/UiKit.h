// The game's UI style: palette, fonts and builders for panels, labels and buttons on the
// 720-wide reference canvas. Every screen of the run uses it so they look of a piece.
//
//   auto* card = uikit::Panel(parent, "Card", {600, 760}, {0, 0}, uikit::kCard);
//   auto* title = uikit::Label(card, "Title", "PAUSED", {560, 90}, {0, 300}, 64, uikit::kWhite, true);
//   auto* ok = uikit::PillButton(card, "Ok", "REPLAY", {420, 120}, {0, -260}, uikit::kGreen, [] { ... });
//   std::string s = uikit::L("CONTINUE_TEXT");   // localized, or the key with '_' as spaces
#pragma once
#include <functional>
#include <string>

#include "platform/Math.h"
#include "platform/Object.h"

namespace engine {
class Button;
class Image;
class Text;
class RectTransform;
}  // namespace engine

namespace uikit {

using engine::Color;
using engine::Vector2;

Color Hex(const char* hex);

// Palette: a night-sky navy with warm and cool accents.
inline const Color kWhite{1, 1, 1, 1};
inline const Color kInk{0.06f, 0.05f, 0.16f, 1};        // text on light buttons
inline const Color kCard{0.10f, 0.09f, 0.24f, 1};      // panels (opaque)
inline const Color kDim{0.02f, 0.01f, 0.08f, 0.62f};    // full-screen dimming
inline const Color kGreen{0.16f, 0.86f, 0.56f, 1};      // go / continue
inline const Color kGold{1.0f, 0.78f, 0.22f, 1};        // diamonds, stars
inline const Color kPink{1.0f, 0.33f, 0.55f, 1};        // highlights
inline const Color kCyan{0.30f, 0.85f, 1.0f, 1};        // diamonds
inline const Color kMuted{0.72f, 0.72f, 0.86f, 1};      // secondary text

// A UI object with a RectTransform (centre anchors unless given).
engine::GameObject* Node(const std::string& name, engine::Transform* parent, Vector2 size, Vector2 pos,
                         Vector2 anchor = {0.5f, 0.5f}, Vector2 pivot = {0.5f, 0.5f});
// A full-size child of `parent`.
engine::GameObject* Fill(const std::string& name, engine::Transform* parent);
// A rounded panel (sliced sprite), optionally without pointer hits.
engine::Image* Panel(engine::Transform* parent, const std::string& name, Vector2 size, Vector2 pos, Color color,
                     float radius = 28, bool raycast = true);
engine::Image* Picture(engine::Transform* parent, const std::string& name, const std::string& sprite, Vector2 size,
                       Vector2 pos, Color color = kWhite);
engine::Text* Label(engine::Transform* parent, const std::string& name, const std::string& text, Vector2 size,
                    Vector2 pos, int fontSize, Color color = kWhite, bool bold = true, int alignment = 4);
// A rounded button with a centred bold label; returns the button (its object holds the label "Text").
engine::Button* PillButton(engine::Transform* parent, const std::string& name, const std::string& label, Vector2 size,
                           Vector2 pos, Color color, std::function<void()> onClick, Color textColor = kInk);
// A full-screen dimming image that swallows taps.
engine::Image* Dimmer(engine::Transform* parent, const std::string& name, Color color = kDim);

// The object at `path` under `g` (null when either is missing).
engine::GameObject* Child(engine::GameObject* g, const char* path);
// Whether `g` exists and is switched on; switching a missing object does nothing.
inline bool Showing(engine::GameObject* g) { return g && g->activeSelf(); }
inline void Show(engine::GameObject* g, bool on) {
  if (g) g->SetActive(on);
}

// Localized text of `key` (the key with '_' as spaces when no table is loaded).
std::string L(const std::string& key);
// The ball's own name in the current language, and its picture ("ballicon:<id>", drawn
// untinted) for the UI.
std::string BallName(int id);
std::string BallIcon(int id);

}  // namespace uikit

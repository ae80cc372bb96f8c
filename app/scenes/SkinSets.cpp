/*
 * Turns a fixed table of colour themes into skin sets for the play scene. MakeSkinSets walks the
 * table in order, so entry i of its result belongs to theme i, and creates one background object
 * per theme. Colours reach the gradient images as text inside the resource name, so they are
 * converted back to hex on the way.
 */
#include "app/scenes/SkinSets.h"

#include <cstdio>

#include "platform/render/Texture.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"

namespace scenes {

namespace {
engine::Color Hex(unsigned rgb) {
  return engine::Color::FromBytes((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}
std::string HexText(const engine::Color& c) {
  char buf[16];
  // Adding 0.5 before the cast rounds to the nearest byte: 26.9999 gives 1B, where truncation
  // alone would give 1A.
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X", static_cast<int>(c.r * 255 + 0.5f),
                static_cast<int>(c.g * 255 + 0.5f), static_cast<int>(c.b * 255 + 0.5f));
  return buf;
}
}  // namespace

const std::vector<Theme>& Themes() {
  // Built once, on the first call, so the returned reference stays valid for later callers.
  static const std::vector<Theme> themes = {
      {"Twilight", Hex(0x1B0F3A), Hex(0xE0457B), Hex(0x38E1FF), Hex(0x7A3CFF), Hex(0xFFD400), Hex(0xFF7AB6), false},
      {"Deep Sea", Hex(0x021B35), Hex(0x0E7C9E), Hex(0x5CFFC8), Hex(0x11A3C9), Hex(0xB6FF3C), Hex(0x7FE8FF), false},
      {"Meadow", Hex(0x0E3B2E), Hex(0x8FD16A), Hex(0xFFE066), Hex(0x4CAF50), Hex(0xFF6F3C), Hex(0xC8F7A0), false},
      {"Ember", Hex(0x2A0A0A), Hex(0xFF7A2F), Hex(0xFFD23F), Hex(0xE8451E), Hex(0x4DE1FF), Hex(0xFFB36B), true},
      {"Frost", Hex(0x0B2447), Hex(0xA5D7E8), Hex(0xFFFFFF), Hex(0x8EC9F2), Hex(0xFF5C8A), Hex(0xE6F7FF), false},
      {"Candy", Hex(0x3D0A4F), Hex(0xFF9EDB), Hex(0x7CF5FF), Hex(0xFF5FC8), Hex(0xFFF36B), Hex(0xFFC4F0), true},
      {"Metro", Hex(0x050510), Hex(0x2E2A8C), Hex(0xFF2E88), Hex(0x23D5E6), Hex(0xFAFF00), Hex(0x8C7BFF), false},
      {"Dunes", Hex(0x3B1F0B), Hex(0xF2B26B), Hex(0x5EE6D0), Hex(0xD9863C), Hex(0x3C7DFF), Hex(0xFFE0B0), false},
  };
  return themes;
}

std::vector<SkinSet> MakeSkinSets(engine::Transform* bgRoot) {
  std::vector<SkinSet> sets;
  for (const Theme& t : Themes()) {
    SkinSet s;
    auto* bg = new engine::GameObject("BG " + t.name, bgRoot);
    auto* rt = bg->AddComponent<engine::RectTransform>();
    rt->anchorMin = engine::Vector2(0, 0);
    rt->anchorMax = engine::Vector2(1, 1);
    rt->sizeDelta = engine::Vector2(0, 0);
    auto* img = bg->AddComponent<engine::Image>();
    img->sprite = engine::Sprite::Get("vgradient:" + HexText(t.skyTop) + ":" + HexText(t.skyBottom));
    img->raycastTarget = false;
    // Every background starts hidden; a theme shows only after its bg is activated.
    bg->SetActive(false);
    s.bg = bg;
    s.psTexture = engine::Texture::Get("spark");
    s.blockSprite = engine::Sprite::Get("roundrect:64:24");
    s.shadowSprite = engine::Sprite::Get("glow");
    s.blockColor = t.block;
    // The sky colours in reverse order: Twilight's background runs #1B0F3A:#E0457B, its road
    // #E0457B:#1B0F3A.
    s.road = engine::Texture::Get("vgradient:" + HexText(t.skyBottom) + ":" + HexText(t.skyTop));
    s.roadColor = t.road;
    s.comboColor = t.combo;
    // Only Ember and Candy set this flag; the other sets keep the default knob.
    if (t.knob) s.knob = engine::Sprite::Get("star");
    sets.push_back(s);
  }
  return sets;
}

}  // namespace scenes

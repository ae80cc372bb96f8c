// UI graphics: images and texts, drawn by the canvas pass in hierarchy order.
//
//   auto* img = obj->AddComponent<engine::Image>();
//   img->sprite = engine::Sprite::Get("roundrect:64:24");
//   img->type = engine::ImageType::Sliced;               // keeps the corners (sprite border)
//   img->color = Color::FromBytes(255, 200, 40);
//   img->type = engine::ImageType::Filled; img->fillMethod = engine::FillMethod::Horizontal;
//   img->fillAmount = 0.4f;                               // 0..1 of the image shown
//   img->CrossFadeAlpha(0, 0.5f, true);                   // fade over 0.5 s of real time
//
//   auto* t = obj->AddComponent<engine::Text>();
//   t->text = "Tap to <color='#FFD400'>resume</color>";   // rich text: <color=..>, <size=N>, <b>
//   t->fontSize = 40; t->alignment = engine::TextAnchor::MiddleCenter;
//   t->shadowColor = Color(0, 0, 0, 0.4f);                // drop shadow (alpha 0: none)
//   t->outlineColor = Color(0, 0, 0, 0.3f);               // rim, readable on any sky
//
// CrossFadeAlpha/CrossFadeColor animate a separate multiplier (not `color`), as a canvas
// renderer's alpha would. Graphics with raycastTarget receive the pointer (buttons).
#pragma once
#include <memory>
#include <string>

#include "platform/Object.h"
#include "platform/render/Renderer.h"
#include "platform/render/Texture.h"
#include "platform/ui/Font.h"

namespace engine {

class Graphic : public Component {
 public:
  Color color{1, 1, 1, 1};
  bool raycastTarget = true;

  // Fades the extra alpha multiplier to `alpha` over `duration` seconds (game time unless
  // ignoreTimeScale). A duration <= 0 sets it at once.
  void CrossFadeAlpha(float alpha, float duration, bool ignoreTimeScale);
  void CrossFadeColor(Color target, float duration, bool ignoreTimeScale, bool useAlpha = true);
  float fadeAlpha() const { return fade_.a; }
  Color fadeColor() const { return fade_; }
  void SetFadeAlpha(float a) { fade_.a = a; fading_ = false; }
  // Colour actually drawn: color x fade multiplier (groups not included).
  Color DrawColor() const;
  void Update() override;

 private:
  Color fade_{1, 1, 1, 1}, from_{1, 1, 1, 1}, to_{1, 1, 1, 1};
  float fadeT_ = 0, fadeTime_ = 0;
  bool fading_ = false, fadeUnscaled_ = false;
};

enum class ImageType { Simple, Sliced, Filled };
enum class FillMethod { Horizontal, Vertical, Radial360 };

class Image : public Graphic {
 public:
  std::shared_ptr<Sprite> sprite;  // none: a plain rectangle of `color`
  ImageType type = ImageType::Simple;
  FillMethod fillMethod = FillMethod::Horizontal;
  float fillAmount = 1;
  int fillOrigin = 0;        // Horizontal: 0 left, 1 right; Vertical: 0 bottom, 1 top; Radial: 0 bottom,1 right,2 top,3 left
  bool fillClockwise = true;
  bool preserveAspect = false;
  float pixelsPerUnitMultiplier = 1;  // Sliced: scales the corners
  // Drawn across the whole width of the window, beside a narrower column too (backdrops
  // and dimming of full-screen layers); the column's own rect still takes the pointer.
  bool spanWindow = false;
};

enum class FontStyle { Normal, Bold };
enum class WrapMode { Wrap, Overflow };

class Text : public Graphic {
 public:
  std::string text;
  std::string font = "DejaVuSans";  // a DejaVu face name (file without .ttf)
  FontStyle fontStyle = FontStyle::Normal;  // Bold picks the "-Bold" face
  int fontSize = 32;                // canvas units (pixels of the reference canvas)
  float lineSpacing = 1;
  TextAnchor alignment = TextAnchor::UpperLeft;
  bool richText = true;
  WrapMode horizontalOverflow = WrapMode::Wrap;
  bool bestFit = false;             // shrink to fit the rect, down to resizeTextMinSize
  int resizeTextMinSize = 10;
  Color shadowColor{0, 0, 0, 0};
  Vector2 shadowOffset{2, -3};
  Color outlineColor{0, 0, 0, 0};  // a soft rim around the glyphs (alpha 0: none)
  float outlineWidth = 2;          // canvas units
  Text() { raycastTarget = false; }
  // Face file name used for drawing ("DejaVuSans-Bold" for Bold).
  std::string FaceName() const;
  // Width of the text on one line, in canvas units.
  float preferredWidth() const;

  // The player's UI text scale (1, 1.25, 1.5): every text is drawn that much larger, and
  // shrinks back (never below its own fontSize) where the larger size would leave its rect.
  static inline float textScale = 1;
  struct Laid {
    TextLayout layout;
    float size = 0;  // the font size used
    Vector2 offset{0, 0};  // the lines' lower left inside the box (origin lower left)
  };
  // Lays the text out in a box of `box` canvas units as it is drawn (scale and best fit).
  Laid Layout(Vector2 box) const;
};

}  // namespace engine

/*
 * Animates a graphic's colour multiplier and finds the font size at which a text is drawn. Both
 * CrossFade calls end in CrossFadeColor, which records a start and a target; Update moves the
 * multiplier between them and DrawColor applies it to the base colour. Text::Layout parses the
 * text into runs, lays them out and repeats at other sizes until the result fits.
 */
#include "platform/ui/Graphic.h"

#include <algorithm>
#include <cmath>

#include "platform/Context.h"
#include "platform/Engine.h"
#include "platform/ui/Font.h"
#include "platform/ui/RichText.h"

namespace engine {

static ResetHook textScaleReset{"TextScale", [] { Text::textScale = 1; }, ResetStage::Engine};

void Graphic::CrossFadeAlpha(float alpha, float duration, bool ignoreTimeScale) {
  // Starting from the current multiplier means a colour fade in progress stops at the tint it has
  // reached.
  Color target = fade_;
  target.a = alpha;
  CrossFadeColor(target, duration, ignoreTimeScale, true);
}

void Graphic::CrossFadeColor(Color target, float duration, bool ignoreTimeScale, bool useAlpha) {
  if (!useAlpha) target.a = fade_.a;
  // Besides applying the target at once, this keeps a zero duration out of the division in Update.
  if (duration <= 0) {
    fade_ = target;
    fading_ = false;
    return;
  }
  // Starts from the value now shown, so interrupting a fade causes no jump.
  from_ = fade_;
  to_ = target;
  fadeT_ = 0;
  fadeTime_ = duration;
  fadeUnscaled_ = ignoreTimeScale;
  fading_ = true;
}

Color Graphic::DrawColor() const {
  return Color(color.r * fade_.r, color.g * fade_.g, color.b * fade_.b, color.a * fade_.a);
}

void Graphic::Update() {
  if (!fading_) return;
  fadeT_ += fadeUnscaled_ ? Time::unscaledDeltaTime() : Time::deltaTime();
  // Clamped so a long frame cannot overshoot. Fading alpha 1 to 0 over 0.5 s, 0.2 s gives t = 0.4
  // and alpha 0.6.
  float t = Clamp01(fadeT_ / fadeTime_);
  fade_ = Color::Lerp(from_, to_, t);
  if (t >= 1) fading_ = false;
}

std::string Text::FaceName() const {
  if (fontStyle == FontStyle::Bold && font.find("-Bold") == std::string::npos) return font + "-Bold";
  return font;
}

float Text::preferredWidth() const {
  // The widest line's advances, as LayoutText measures an unwrapped text, without placing
  // any glyph.
  auto runs = ParseRichText(text, color, static_cast<float>(fontSize), richText, fontStyle == FontStyle::Bold);
  const Font* regular = Font::Get(font);
  if (!regular) return 0;
  const Font* boldFace = font.find("-Bold") == std::string::npos ? Font::Get(font + "-Bold") : regular;
  if (!boldFace) boldFace = regular;
  float widest = 0, line = 0;
  for (const TextRun& r : runs) {
    const Font* f = r.bold ? boldFace : regular;
    for (char32_t c : r.text) {
      if (c == U'\n') {
        widest = std::max(widest, line);
        line = 0;
        continue;
      }
      line += f->Advance(c, r.size);
    }
  }
  // The last line has no '\n' to close it, so it is compared here.
  return std::max(widest, line);
}

Text::Laid Text::Layout(Vector2 box) const {
  Laid out;
  const bool wrap = horizontalOverflow == WrapMode::Wrap;
  const float own = static_cast<float>(fontSize);
  auto lay = [&](float sz) {
    return LayoutText(ParseRichText(text, color, sz, richText, fontStyle == FontStyle::Bold), font, box, alignment, wrap,
                      lineSpacing);
  };
  // Half a unit of tolerance absorbs rounding in the summed sizes.
  auto fits = [&](const TextLayout& l) { return l.height <= box.y + 0.5f && l.width <= box.x + 0.5f; };
  float size = std::floor(own * (textScale > 1 ? textScale : 1));
  out.layout = lay(size);
  if (size > own && !fits(out.layout)) {
    // Scaled up: the largest whole size from its own size up that still fits.
    float lo = own, hi = size - 1;
    out.layout = lay(own);
    size = own;
    if (fits(out.layout))
      while (lo < hi) {
        // Rounding up makes lo = mid advance even when lo and hi are neighbours. From 32 at scale
        // 1.5, size is 48 and hi 47, so the first try is 40.
        const float mid = std::ceil((lo + hi) / 2);
        TextLayout l = lay(mid);
        if (fits(l)) {
          lo = mid;
          size = mid;
          out.layout = std::move(l);
        } else {
          hi = mid - 1;
        }
      }
  }
  if (bestFit) {
    // Best fit below its own size, as a label shrinks to its rect.
    auto runs = ParseRichText(text, color, size, richText, fontStyle == FontStyle::Bold);
    const auto least = static_cast<float>(resizeTextMinSize);
    for (int guard = 0; guard < 20 && !fits(out.layout) && size > least; ++guard) {
      // Shrinks by the tighter ratio: height 100 in a box of 60 takes size 40 to 24 if the width
      // allows. The 0.95 cap forces progress and the 0.5 floor limits a single step.
      const float k = std::max(0.5f, std::min(box.y / std::max(out.layout.height, 1.0f),
                                              box.x / std::max(out.layout.width, 1.0f)));
      const float ns = std::max(least, std::floor(size * std::min(k, 0.95f)));
      // Runs shrink by a common factor, so differing sizes keep their proportions.
      for (auto& r : runs) r.size *= ns / size;
      size = ns;
      out.layout = LayoutText(runs, font, box, alignment, wrap, lineSpacing);
    }
  }
  out.size = size;
  const int a = static_cast<int>(alignment);
  const float fx[] = {0, 0.5f, 1}, fy[] = {1, 0.5f, 0};  // columns left..right, rows upper..lower
  // Spare space goes below upper rows: with 60 spare, y is 60, 30 or 0.
  out.offset = Vector2((box.x - out.layout.width) * fx[a % 3], (box.y - out.layout.height) * fy[a / 3]);
  return out;
}

}  // namespace engine

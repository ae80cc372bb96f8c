#include "platform/ui/Graphic.h"

#include "platform/Engine.h"
#include "platform/ui/Font.h"
#include "platform/ui/RichText.h"

namespace engine {

void Graphic::CrossFadeAlpha(float alpha, float duration, bool ignoreTimeScale) {
  Color target = fade_;
  target.a = alpha;
  CrossFadeColor(target, duration, ignoreTimeScale, true);
}

void Graphic::CrossFadeColor(Color target, float duration, bool ignoreTimeScale, bool useAlpha) {
  if (!useAlpha) target.a = fade_.a;
  if (duration <= 0) {
    fade_ = target;
    fading_ = false;
    return;
  }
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
  float t = Clamp01(fadeT_ / fadeTime_);
  fade_ = Color::Lerp(from_, to_, t);
  if (t >= 1) fading_ = false;
}

std::string Text::FaceName() const {
  if (fontStyle == FontStyle::Bold && font.find("-Bold") == std::string::npos) return font + "-Bold";
  return font;
}

float Text::preferredWidth() const {
  auto runs = ParseRichText(text, color, static_cast<float>(fontSize), richText, fontStyle == FontStyle::Bold);
  TextLayout lay = LayoutText(runs, font, {1e6f, 1e6f}, TextAnchor::UpperLeft, false, lineSpacing);
  return lay.width;
}

}  // namespace engine

// UTF-8 decoding and the rich-text tags of UI and 3D texts.
//
//   std::u32string s = engine::DecodeUtf8("\xE2\x9C\x93 ok");      // bad bytes: U+FFFD
//   auto runs = engine::ParseRichText("Need <size=42><color='#00E031'>10</color></size> more",
//                                     Color(1,1,1), 32);
//   // -> {"Need ", white, 32}, {"10", green, 42}, {" more", white, 32}
//
// Tags: <color=#RRGGBB>, <color='#RRGGBB'>, <color="#RRGGBBAA">, a few names (red, green,
// blue, white, black, yellow, orange), </color>; <size=N>, </size>; <b>, </b>; <i>, </i>
// (italic is drawn upright). Tags nest; a closing tag pops the innermost of its kind. A tag
// that is not one of these, or is malformed, is shown as plain text.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/Math.h"

namespace engine {

std::u32string DecodeUtf8(std::string_view s);
std::string EncodeUtf8(std::u32string_view s);

struct TextRun {
  std::u32string text;
  Color color;
  float size = 32;
  bool bold = false;
  bool operator==(const TextRun&) const = default;
};

// With richText false the whole text is one run.
std::vector<TextRun> ParseRichText(std::string_view utf8, Color baseColor, float baseSize,
                                   bool richText = true, bool baseBold = false);
// The text with every recognised tag removed.
std::string StripRichText(std::string_view utf8);

}  // namespace engine

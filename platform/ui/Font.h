// TrueType faces (DejaVu from the system's font folder, a CJK face behind it for the glyphs
// DejaVu lacks; read with stb_truetype) and text
// layout into positioned glyphs. CPU only: the renderer rasterizes glyphs into its atlas.
//
//   engine::Font* f = engine::Font::Get("DejaVuSans-Bold");   // nullptr when missing
//   float w = f->Advance(U'A', 32);
//   auto lay = engine::LayoutText(engine::ParseRichText("Hi <size=60>there</size>", white, 32),
//                                 "DejaVuSans", {400, 100}, engine::TextAnchor::MiddleCenter,
//                                 true /*wrap*/, 1 /*line spacing*/);
//   for (auto& g : lay.glyphs) ...   // g.x, g.y: pen position on the baseline, box-relative
//
// Layout coordinates: origin at the box's lower left, y up; sizes in the caller's units
// (canvas units for UI texts). Lines wrap at spaces (or anywhere inside a word longer than
// the box) and at '\n'.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/Math.h"
#include "platform/render/Renderer.h"
#include "platform/ui/RichText.h"

namespace engine {

class Font {
 public:
  // Loads <folder>/<face>.ttf once (folder: /usr/share/fonts/truetype/dejavu unless set).
  static Font* Get(const std::string& face);
  static void SetSearchPath(const std::string& folder);
  // Glyphs a face lacks come from the fallback chain: the CJK faces found by file name
  // under this folder (default /usr/share/fonts), searched once on first need. A bold face
  // (its name holds "Bold") takes a bold CJK face first where one is installed.
  static void SetFallbackRoot(const std::string& folder);
  static std::vector<const Font*> Fallbacks(bool bold = false);

  const std::string& face() const { return face_; }
  float Ascent(float px) const;
  float Descent(float px) const;  // negative
  float LineHeight(float px) const;
  float Advance(char32_t c, float px) const;
  float Kern(char32_t a, char32_t b, float px) const;
  bool HasGlyph(char32_t c) const;  // this face alone
  // The face that draws c: this one, else the first fallback that has it; nullptr when
  // none does (Advance and Rasterize then use this face's missing-glyph box).
  const Font* FaceFor(char32_t c) const;

  struct Bitmap {
    int width = 0, height = 0;
    int xoff = 0, yoff = 0;  // from the pen position; y down from the baseline
    std::vector<std::uint8_t> alpha;
  };
  Bitmap Rasterize(char32_t c, float px) const;

  struct Impl;
  ~Font();

 private:
  Font() = default;
  static std::unique_ptr<Font> Load(const std::string& face, const std::string& path);
  std::string face_;
  std::unique_ptr<Impl> impl_;
};

struct LayoutGlyph {
  char32_t codepoint = 0;
  float x = 0, y = 0;  // pen position on the baseline
  float size = 32;
  Color color;
  bool bold = false;
};

struct TextLayout {
  std::vector<LayoutGlyph> glyphs;
  float width = 0, height = 0;  // extent of the laid-out lines
  int lines = 0;
};

// Lays the runs out in a box of `box` size. A face that cannot be loaded gives no glyphs.
TextLayout LayoutText(const std::vector<TextRun>& runs, const std::string& face, Vector2 box,
                      TextAnchor alignment, bool wrap, float lineSpacing = 1);

}  // namespace engine

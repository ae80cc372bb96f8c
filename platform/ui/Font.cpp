/*
 * Turns text into positioned glyphs, and glyphs into alpha bitmaps. LayoutText breaks runs into
 * lines by the advances Font reports, then places the characters on baselines; Advance, Kern and
 * Rasterize pick the face through FaceFor, so a character is measured and drawn with the same one.
 * Loaded faces live in two process-wide stores, the cache in Get and the fallback chain, and
 * callers get plain pointers into them. SetSearchPath affects only faces Get has not been asked
 * for yet, whereas SetFallbackRoot discards the whole chain.
 */
#include "platform/ui/Font.h"

#include <stb_truetype.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <system_error>

#include "platform/Log.h"
#include "platform/Paths.h"

namespace engine {

// Both maps are caches that const measuring calls fill, so one Font must not be used from two
// threads at once. The info struct keeps a pointer into data, so the bytes must stay unchanged
// while the face lives.
struct Font::Impl {
  std::vector<unsigned char> data;
  stbtt_fontinfo info{};
  int ascent = 0, descent = 0, lineGap = 0;
  mutable std::unordered_map<char32_t, int> glyphIndex;
  int Glyph(char32_t c) const {
    auto it = glyphIndex.find(c);
    if (it != glyphIndex.end()) return it->second;
    int g = stbtt_FindGlyphIndex(&info, static_cast<int>(c));
    glyphIndex[c] = g;
    return g;
  }
  // The kerning of a glyph pair in font units (the face's table is searched once a pair).
  mutable std::unordered_map<std::uint64_t, int> kerning;
  int Kern(int a, int b) const {
    // The left glyph fills the high 32 bits and the right one the low, so (3, 5) gives 0x300000005
    // and (5, 3) a different key.
    const std::uint64_t key = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(a)) << 32) |
                              static_cast<std::uint32_t>(b);
    auto it = kerning.find(key);
    if (it != kerning.end()) return it->second;
    const int k = stbtt_GetGlyphKernAdvance(&info, a, b);
    kerning.emplace(key, k);
    return k;
  }
};

namespace {
std::string& SearchPath() {
  static std::string p = "/usr/share/fonts/truetype/dejavu";
  return p;
}
std::string& FallbackRoot() {
  static std::string p = "/usr/share/fonts";
  return p;
}

// Faces with CJK coverage, in order of preference, looked up by file name under the
// fallback root (no fontconfig at run time).
constexpr const char* kFallbackFiles[] = {"wqy-microhei.ttc", "NotoSansCJK-Regular.ttc", "NotoSansCJKsc-Regular.otf",
                                          "wqy-zenhei.ttc", "DroidSansFallbackFull.ttf"};
constexpr const char* kBoldFallbackFiles[] = {"NotoSansCJK-Bold.ttc", "NotoSansCJKsc-Bold.otf"};

struct Chain {
  bool built = false;
  std::vector<std::unique_ptr<Font>> fonts;
  std::vector<std::unique_ptr<Font>> bold;  // tried before `fonts` for a bold face
};
Chain& FallbackChain() {
  static Chain c;
  return c;
}
}  // namespace

Font::~Font() = default;

void Font::SetSearchPath(const std::string& folder) { SearchPath() = folder; }

void Font::SetFallbackRoot(const std::string& folder) {
  FallbackRoot() = folder;
  // The next Fallbacks call scans the new folder. Pointers into the old chain, from Fallbacks or
  // FaceFor, are invalid after this.
  FallbackChain() = Chain{};
}

std::unique_ptr<Font> Font::Load(const std::string& face, const std::string& path) {
  std::unique_ptr<Font> f(new Font());
  f->face_ = face;
  f->impl_ = std::make_unique<Impl>();
  if (!ReadFile(path, f->impl_->data)) f->impl_->data.clear();
  // Index 0 takes the first face of a .ttc collection; a plain .ttf gives offset 0. Empty data
  // becomes -1, so the parser is not run on no bytes.
  int offset = f->impl_->data.empty() ? -1 : stbtt_GetFontOffsetForIndex(f->impl_->data.data(), 0);
  if (offset < 0 || !stbtt_InitFont(&f->impl_->info, f->impl_->data.data(), offset)) return nullptr;
  stbtt_GetFontVMetrics(&f->impl_->info, &f->impl_->ascent, &f->impl_->descent, &f->impl_->lineGap);
  return f;
}

// A failed load is cached as null, so a missing face is tried and logged once. The key is the face
// name alone, and entries are not removed, so returned pointers stay valid until the process
// exits.
Font* Font::Get(const std::string& face) {
  static std::map<std::string, std::unique_ptr<Font>> cache;
  auto it = cache.find(face);
  if (it != cache.end()) return it->second.get();
  std::string path = SearchPath() + "/" + face + ".ttf";
  std::unique_ptr<Font> f = Load(face, path);
  if (!f) LogOnce("font:" + face, "Font: cannot load " + path);
  Font* raw = f.get();
  cache[face] = std::move(f);
  return raw;
}

std::vector<const Font*> Font::Fallbacks(bool bold) {
  Chain& chain = FallbackChain();
  if (!chain.built) {
    // Set before the scan, so a root without CJK faces is not walked again for each missing
    // character.
    chain.built = true;
    std::map<std::string, std::string> found;  // file name -> first path under the root
    std::error_code ec;
    namespace fs = std::filesystem;
    // An iteration error ends the walk but keeps what was found. Directory order is unspecified,
    // so preference comes from the array order in the loads below.
    for (fs::recursive_directory_iterator i(FallbackRoot(), fs::directory_options::skip_permission_denied, ec), end;
         !ec && i != end; i.increment(ec)) {
      if (!i->is_regular_file(ec)) continue;
      std::string name = i->path().filename().string();
      for (const char* want : kFallbackFiles)
        if (name == want && !found.count(name)) found[name] = i->path().string();
      for (const char* want : kBoldFallbackFiles)
        if (name == want && !found.count(name)) found[name] = i->path().string();
    }
    auto load = [&](const char* want, std::vector<std::unique_ptr<Font>>& into) {
      auto hit = found.find(want);
      if (hit == found.end()) return;
      if (auto f = Load(want, hit->second)) into.push_back(std::move(f));
      else LogOnce(std::string("font:") + want, "Font: cannot load " + hit->second);
    };
    for (const char* want : kFallbackFiles) load(want, chain.fonts);
    for (const char* want : kBoldFallbackFiles) load(want, chain.bold);
    if (chain.fonts.empty()) LogOnce("font:fallback", "Font: no CJK fallback face under " + FallbackRoot());
  }
  std::vector<const Font*> out;
  if (bold)
    for (auto& f : chain.bold) out.push_back(f.get());
  for (auto& f : chain.fonts) out.push_back(f.get());
  return out;
}

// Glyph index 0 means the face lacks the character. The chain, and with it the folder scan, is
// touched only then.
const Font* Font::FaceFor(char32_t c) const {
  if (impl_->Glyph(c) != 0) return this;
  for (const Font* f : Fallbacks(face_.find("Bold") != std::string::npos))
    if (f->impl_->Glyph(c) != 0) return f;
  return nullptr;
}

// Sizes are em-based (the em square equals px), the way UI font sizes are usually meant.
static float EmScale(const stbtt_fontinfo& info, float px) { return stbtt_ScaleForMappingEmToPixels(&info, px); }

float Font::Ascent(float px) const { return impl_->ascent * EmScale(impl_->info, px); }
float Font::Descent(float px) const { return impl_->descent * EmScale(impl_->info, px); }
// The descent is negative, so subtracting it adds the depth: ascent 1900, descent -480 and gap 0
// at 32 px in a 2048-unit em give 2380 * 32 / 2048, about 37.2.
float Font::LineHeight(float px) const {
  return (impl_->ascent - impl_->descent + impl_->lineGap) * EmScale(impl_->info, px);
}
bool Font::HasGlyph(char32_t c) const { return impl_->Glyph(c) != 0; }

float Font::Advance(char32_t c, float px) const {
  const Font* f = FaceFor(c);
  if (!f) f = this;
  int adv = 0, lsb = 0;
  stbtt_GetGlyphHMetrics(&f->impl_->info, f->impl_->Glyph(c), &adv, &lsb);
  return adv * EmScale(f->impl_->info, px);
}

float Font::Kern(char32_t a, char32_t b, float px) const {
  const Font* f = FaceFor(a);
  if (!f || f != FaceFor(b)) return 0;  // no kerning across faces
  return static_cast<float>(f->impl_->Kern(f->impl_->Glyph(a), f->impl_->Glyph(b))) * EmScale(f->impl_->info, px);
}

Font::Bitmap Font::Rasterize(char32_t c, float px) const {
  Bitmap b;
  const Font* f = FaceFor(c);
  if (!f) f = this;  // the face's own missing-glyph box
  const Impl& im = *f->impl_;
  float s = EmScale(im.info, px);
  int x0, y0, x1, y1;
  int g = im.Glyph(c);
  stbtt_GetGlyphBitmapBox(&im.info, g, s, s, &x0, &y0, &x1, &y1);
  b.width = x1 - x0;
  b.height = y1 - y0;
  b.xoff = x0;
  b.yoff = y0;
  if (b.width <= 0 || b.height <= 0) {
    b.width = b.height = 0;
    return b;
  }
  b.alpha.assign(static_cast<size_t>(b.width) * b.height, 0);
  stbtt_MakeGlyphBitmap(&im.info, b.alpha.data(), b.width, b.height, b.width, s, s, g);
  return b;
}

TextLayout LayoutText(const std::vector<TextRun>& runs, const std::string& face, Vector2 box, TextAnchor alignment,
                      bool wrap, float lineSpacing) {
  TextLayout out;
  Font* regular = Font::Get(face);
  if (!regular) return out;
  // Without a bold face, bold runs use the regular one. Line heights and baselines below come from
  // the regular face alone.
  Font* boldFace = face.find("-Bold") == std::string::npos ? Font::Get(face + "-Bold") : regular;
  if (!boldFace) boldFace = regular;

  struct Item {
    char32_t c;
    const TextRun* run;
    float adv;
  };
  struct Line {
    std::vector<Item> items;
    float width = 0, maxSize = 0;
  };
  // Starting with one line gives empty text the height of one line, at size 32 when there are no
  // runs.
  std::vector<Line> lines(1);
  float baseSize = runs.empty() ? 32 : runs.front().size;
  auto fontOf = [&](const TextRun* r) { return r->bold ? boldFace : regular; };

  // Break into lines: greedy at spaces, hard at '\n', inside a word when it alone overflows.
  for (const TextRun& r : runs)
    for (char32_t c : r.text) {
      if (c == U'\n') {
        lines.emplace_back();
        continue;
      }
      Font* f = fontOf(&r);
      float adv = f->Advance(c, r.size);
      Line& L = lines.back();
      if (!L.items.empty()) adv += 0;  // kerning applied at placement
      // A space does not trigger a wrap and may hang past the edge. A character wider than the box
      // stays on an empty line instead of adding another.
      if (wrap && c != U' ' && L.width + adv > box.x && !L.items.empty()) {
        // Find the last space to break at.
        size_t sp = L.items.size();
        while (sp > 0 && L.items[sp - 1].c != U' ') --sp;
        // With 20-unit characters and a box of 100, the e of "ab cdef" overflows: sp is 3, the old
        // line keeps "ab", and "cd" moves down, where e follows. Without a space sp is 0, and only
        // the new character moves down.
        Line next;
        if (sp > 0) {
          next.items.assign(L.items.begin() + sp, L.items.end());
          L.items.resize(sp - 1);  // drop the space itself
        }
        L.width = 0;
        for (auto& it : L.items) L.width += it.adv;
        for (auto& it : next.items) next.width += it.adv;
        lines.push_back(std::move(next));
      }
      // The push_back above may have moved the lines, so L can dangle here and the last line is
      // looked up again.
      Line& cur = lines.back();
      if (wrap && c == U' ' && cur.items.empty() && lines.size() > 1) continue;  // no leading space
      cur.items.push_back({c, &r, adv});
      cur.width += adv;
    }

  float totalH = 0;
  std::vector<float> lineH(lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    float m = 0;
    for (auto& it : lines[i].items) m = std::max(m, it.run->size);
    if (m == 0) m = baseSize;
    lines[i].maxSize = m;
    lineH[i] = regular->LineHeight(m) * lineSpacing;
    totalH += lineH[i];
  }
  // The enum is read as row * 3 + column with the top row first, so value 4 is centred both ways.
  int col = static_cast<int>(alignment) % 3, row = static_cast<int>(alignment) / 3;
  // With y up, a box 100 high holding 60 of text starts at 100 for the top row, 80 for the middle
  // and 60 for the bottom, where the last line ends at 0.
  float top = row == 0 ? box.y : row == 1 ? (box.y + totalH) * 0.5f : totalH;
  float y = top;
  for (size_t i = 0; i < lines.size(); ++i) {
    Line& L = lines[i];
    float baseline = y - regular->Ascent(L.maxSize) * (lineSpacing > 1 ? 1 : 1) - (lineH[i] - regular->LineHeight(L.maxSize)) * 0.5f;
    float x = col == 0 ? 0 : col == 1 ? (box.x - L.width) * 0.5f : box.x - L.width;
    char32_t prev = 0;
    for (auto& it : L.items) {
      Font* f = fontOf(it.run);
      if (prev) x += f->Kern(prev, it.c, it.run->size);
      if (it.c != U' ') out.glyphs.push_back({it.c, x, baseline, it.run->size, it.run->color, it.run->bold});
      x += it.adv;
      prev = it.c;
    }
    out.width = std::max(out.width, L.width);
    y -= lineH[i];
  }
  out.height = totalH;
  out.lines = static_cast<int>(lines.size());
  return out;
}

}  // namespace engine

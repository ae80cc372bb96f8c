// Every text of every language in the shipped table draws real glyphs: each codepoint
// resolves to a glyph of DejaVu or of the CJK fallback face, and what is drawn is not the
// face's missing-glyph box.
#include <gtest/gtest.h>

#include <string>

#include "frontend/LocalizationManager.h"
#include "platform/Paths.h"
#include "platform/ui/Font.h"
#include "platform/ui/RichText.h"

namespace {

constexpr char32_t kNoSuchGlyph = U'\U0010FFFD';  // private use: no face draws it

bool SameBitmap(const engine::Font::Bitmap& a, const engine::Font::Bitmap& b) {
  return a.width == b.width && a.height == b.height && a.xoff == b.xoff && a.yoff == b.yoff && a.alpha == b.alpha;
}

class ScriptCoverage : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!engine::ReadFile(std::string(QV_SOURCE_DIR) + "/assets/Resources/localization.csv", table))
      FAIL() << "no localization table";
    ASSERT_TRUE(engine::Font::Get("DejaVuSans")) << "DejaVu fonts are not installed (scripts/setup)";
    ASSERT_FALSE(engine::Font::Fallbacks().empty()) << "no CJK face under /usr/share/fonts (scripts/setup)";
  }
  std::string table;
};

TEST_F(ScriptCoverage, EveryCodepointOfEveryLanguageHasAGlyph) {
  LocalizationManager m;
  ASSERT_TRUE(m.GetDictionary(table, "English"));
  ASSERT_GE(m.supportedList.size(), 3u);
  bool sawCjk = false;
  for (std::size_t i = 1; i < m.supportedList.size(); ++i) {
    const std::string& lang = m.supportedList[i];
    ASSERT_TRUE(m.GetDictionary(table, lang));
    for (const char* face : {"DejaVuSans", "DejaVuSans-Bold"}) {
      engine::Font* f = engine::Font::Get(face);
      ASSERT_TRUE(f);
      const engine::Font::Bitmap box = f->Rasterize(kNoSuchGlyph, 32);
      for (const auto& [key, value] : *m.localizedText)
        for (char32_t c : engine::DecodeUtf8(engine::StripRichText(value))) {
          if (c == U' ' || c == U'\n') continue;
          const engine::Font* drawnBy = f->FaceFor(c);
          ASSERT_TRUE(drawnBy) << lang << " " << key << " U+" << std::hex << static_cast<unsigned>(c) << " in " << face;
          sawCjk |= drawnBy != f;
          EXPECT_FALSE(SameBitmap(f->Rasterize(c, 32), box)) << lang << " " << key << " draws a box";
          EXPECT_GT(f->Advance(c, 32), 0) << lang << " " << key;
        }
    }
  }
  EXPECT_TRUE(sawCjk) << "the Chinese column should need the fallback face";
}

TEST_F(ScriptCoverage, DejaVuStaysFirstAndUnknownCodepointsStayUnresolved) {
  engine::Font* f = engine::Font::Get("DejaVuSans");
  EXPECT_EQ(f->FaceFor(U'A'), f);
  EXPECT_EQ(f->FaceFor(U'\u00E9'), f);
  EXPECT_EQ(f->FaceFor(U'\u0436'), f);  // Cyrillic from DejaVu, not the fallback
  const engine::Font* han = f->FaceFor(U'\u6B4C');
  ASSERT_TRUE(han);
  EXPECT_NE(han, f);
  EXPECT_FALSE(f->HasGlyph(U'\u6B4C'));
  EXPECT_EQ(f->FaceFor(kNoSuchGlyph), nullptr);
  // A CJK line lays out with real advances, as wide as its glyphs.
  auto lay = engine::LayoutText(engine::ParseRichText("\xE6\x97\xA0\xE6\xB3\x95", engine::Color(1, 1, 1, 1), 32),
                                "DejaVuSans", {1000, 100}, engine::TextAnchor::MiddleLeft, false);
  ASSERT_EQ(lay.glyphs.size(), 2u);
  EXPECT_GT(lay.glyphs[1].x - lay.glyphs[0].x, 20);
}

// Bold Latin text gets bold CJK beside it (the bold face of Debian's Noto CJK), regular text
// the regular fallback, for Chinese, Japanese kana and Korean hangul alike.
TEST_F(ScriptCoverage, BoldTextTakesABoldCjkFace) {
  engine::Font* bold = engine::Font::Get("DejaVuSans-Bold");
  engine::Font* regular = engine::Font::Get("DejaVuSans");
  ASSERT_TRUE(bold && regular);
  ASSERT_FALSE(engine::Font::Fallbacks(true).empty());
  for (char32_t c : {U'\u6B4C', U'\u30D7', U'\uC124'}) {
    const engine::Font* b = bold->FaceFor(c);
    const engine::Font* r = regular->FaceFor(c);
    ASSERT_TRUE(b && r) << std::hex << static_cast<unsigned>(c);
    EXPECT_NE(b->face().find("Bold"), std::string::npos) << b->face() << " draws bold U+" << std::hex << static_cast<unsigned>(c);
    EXPECT_EQ(r->face().find("Bold"), std::string::npos) << r->face();
    // The bold glyph is heavier: more ink at the same size.
    auto ink = [c](const engine::Font* f) {
      long sum = 0;
      for (unsigned char a : f->Rasterize(c, 48).alpha) sum += a;
      return sum;
    };
    EXPECT_GT(ink(b), ink(r) * 11 / 10) << std::hex << static_cast<unsigned>(c);
  }
}

}  // namespace

/*
 * Checks the path of text from bytes to placed glyphs: UTF-8 is decoded to code points, rich text
 * tags are turned into runs of one colour, size and weight, and the runs are laid out in a box.
 * Broken input is not an error in the first two steps; it comes out as replacement characters or
 * as plain text. The layout tests need an installed font and are skipped without it. The last one
 * checks that a Text reports the same width as a layout without wrapping.
 */
#include <gtest/gtest.h>

#include "platform/ui/Font.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RichText.h"

using engine::Color;
using engine::TextRun;

namespace {
const Color kWhite(1, 1, 1, 1);
const Color kGreen = Color::FromBytes(0x00, 0xE0, 0x31);
}  // namespace

struct Utf8Case {
  const char* name;
  std::string bytes;
  std::u32string expected;
};

TEST(Utf8, DecodesValidAndReplacesInvalidSequences) {
  // Each byte of a bad sequence gives its own U+FFFD, so a surrogate coded in three bytes gives
  // three and a sequence cut off after two gives two. The literal "a\x80" "b" is split because the
  // hex escape would otherwise take the b as a further digit.
  const Utf8Case cases[] = {
      {"ascii", "Hi!", U"Hi!"},
      {"two bytes", "\xC3\xA9t\xC3\xA9", U"\u00E9t\u00E9"},
      {"three bytes", "\xE2\x82\xAC", U"\u20AC"},
      {"four bytes", "\xF0\x9F\x91\x89", U"\U0001F449"},
      {"lone continuation", "a\x80" "b", U"a\uFFFDb"},
      {"overlong slash", "\xC0\xAF", U"\uFFFD\uFFFD"},
      {"truncated at the end", "ok\xE2\x82", U"ok\uFFFD\uFFFD"},
      {"surrogate", "\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},
  };
  for (const auto& c : cases) EXPECT_EQ(engine::DecodeUtf8(c.bytes), c.expected) << c.name;
}

TEST(Utf8, EncodeIsTheInverseOfDecode) {
  // Covers the encoded lengths of one to four bytes.
  std::u32string s = U"a\u00E9\u20AC\U0001F449z";
  EXPECT_EQ(engine::DecodeUtf8(engine::EncodeUtf8(s)), s);
  EXPECT_EQ(engine::EncodeUtf8(U"\u00E9"), "\xC3\xA9");
}

struct RichCase {
  const char* name;
  const char* text;
  std::vector<TextRun> runs;
};

TEST(RichText, ParsesTheColourAndSizeTags) {
  // A closing tag brings back the value around it, so the nested case goes from size 10 to 20 and
  // back to 10. A tag that cannot be understood stays in the text whole and does not split it,
  // which is why those cases expect a single run. Alpha 80 in hex is 128.
  const RichCase cases[] = {
      {"plain", "Tap to play", {{U"Tap to play", kWhite, 32, false}}},
      {"quoted colour inside a size",
       "Need <size=42><color='#00E031'> 10 </color></size> more",
       {{U"Need ", kWhite, 32, false}, {U" 10 ", kGreen, 42, false}, {U" more", kWhite, 32, false}}},
      {"bare and double-quoted colours",
       "<color=#FF0000>a</color><color=\"#00E031\">b</color>",
       {{U"a", Color(1, 0, 0), 32, false}, {U"b", kGreen, 32, false}}},
      {"colour with alpha", "<color=#FFFFFF80>x</color>", {{U"x", Color::FromBytes(255, 255, 255, 128), 32, false}}},
      {"named colour", "<color=red>x</color>", {{U"x", Color(1, 0, 0), 32, false}}},
      {"bold", "a<b>b</b>", {{U"a", kWhite, 32, false}, {U"b", kWhite, 32, true}}},
      {"nested sizes pop innermost", "<size=10>a<size=20>b</size>c</size>",
       {{U"a", kWhite, 10, false}, {U"b", kWhite, 20, false}, {U"c", kWhite, 10, false}}},
      {"unknown tag stays text", "<u>x</u>", {{U"<u>x</u>", kWhite, 32, false}}},
      {"malformed colour stays text", "<color=#12>x", {{U"<color=#12>x", kWhite, 32, false}}},
      {"stray closing tag stays text", "a</color>", {{U"a</color>", kWhite, 32, false}}},
      {"unterminated tag stays text", "a <size=4", {{U"a <size=4", kWhite, 32, false}}},
      {"bad size stays text", "<size=big>x", {{U"<size=big>x", kWhite, 32, false}}},
      {"utf-8 inside tags", "<color=#00E031>\xE2\x82\xAC</color>", {{U"\u20AC", kGreen, 32, false}}},
  };
  for (const auto& c : cases) EXPECT_EQ(engine::ParseRichText(c.text, kWhite, 32), c.runs) << c.name;
}

TEST(RichText, OffMeansTheTagsAreText) {
  auto runs = engine::ParseRichText("<b>x</b>", kWhite, 20, false);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].text, U"<b>x</b>");
  EXPECT_EQ(engine::StripRichText("<size=42><color='#00E031'>10</color></size> left"), "10 left");
}

class LayoutText : public ::testing::Test {
 protected:
  void SetUp() override {
    // An unknown face lays out no glyphs, so without this skip the tests would read the first
    // glyph of an empty list.
    if (!engine::Font::Get("DejaVuSans")) GTEST_SKIP() << "DejaVu fonts are not installed";
  }
  static engine::TextLayout Lay(const char* s, engine::Vector2 box, engine::TextAnchor a, bool wrap = true) {
    return engine::LayoutText(engine::ParseRichText(s, kWhite, 32), "DejaVuSans", box, a, wrap);
  }
};

TEST_F(LayoutText, WrapsAtSpacesAndBreaksAtNewlines) {
  auto one = Lay("alpha beta gamma", {2000, 200}, engine::TextAnchor::UpperLeft);
  EXPECT_EQ(one.lines, 1);
  // The box is taken from the measured width, so the test does not depend on the font's metrics:
  // at 55 percent the line cannot fit and has to break at least once.
  auto narrow = Lay("alpha beta gamma", {one.width * 0.55f, 400}, engine::TextAnchor::UpperLeft);
  EXPECT_GE(narrow.lines, 2);
  EXPECT_LE(narrow.width, one.width * 0.55f + 0.01f);
  EXPECT_EQ(narrow.glyphs.size(), one.glyphs.size());  // only the broken spaces vanish
  auto lines = Lay("a\nb\nc", {2000, 400}, engine::TextAnchor::UpperLeft);
  EXPECT_EQ(lines.lines, 3);
  ASSERT_EQ(lines.glyphs.size(), 3u);
  // y grows upwards, so the first line has the largest.
  EXPECT_GT(lines.glyphs[0].y, lines.glyphs[1].y);
  EXPECT_GT(lines.glyphs[1].y, lines.glyphs[2].y);
}

TEST_F(LayoutText, AlignmentPlacesTheLineInTheBox) {
  auto left = Lay("SCORE", {400, 100}, engine::TextAnchor::MiddleLeft);
  auto centre = Lay("SCORE", {400, 100}, engine::TextAnchor::MiddleCenter);
  auto right = Lay("SCORE", {400, 100}, engine::TextAnchor::MiddleRight);
  // With a width of 100, say, the line would start at 0, 150 and 300 in the box of 400.
  float w = left.width;
  EXPECT_NEAR(left.glyphs.front().x, 0, 1e-3);
  EXPECT_NEAR(centre.glyphs.front().x, (400 - w) / 2, 1e-3);
  EXPECT_NEAR(right.glyphs.front().x, 400 - w, 1e-3);
  auto top = Lay("S", {400, 100}, engine::TextAnchor::UpperCenter);
  auto bottom = Lay("S", {400, 100}, engine::TextAnchor::LowerCenter);
  EXPECT_GT(top.glyphs[0].y, bottom.glyphs[0].y);
  EXPECT_LT(top.glyphs[0].y, 100);
  EXPECT_GT(bottom.glyphs[0].y, 0);
}

TEST_F(LayoutText, LargerRunsWidenTheLineAndUnknownFacesGiveNothing) {
  auto small = engine::LayoutText(engine::ParseRichText("99", kWhite, 32), "DejaVuSans", {1000, 200},
                                  engine::TextAnchor::UpperLeft, false);
  auto big = engine::LayoutText(engine::ParseRichText("<size=64>99</size>", kWhite, 32), "DejaVuSans", {1000, 200},
                                engine::TextAnchor::UpperLeft, false);
  EXPECT_NEAR(big.width, small.width * 2, 0.5);
  EXPECT_GT(big.height, small.height);
  auto none = engine::LayoutText(engine::ParseRichText("x", kWhite, 32), "NoSuchFace", {100, 100},
                                 engine::TextAnchor::UpperLeft, false);
  EXPECT_TRUE(none.glyphs.empty());
}

TEST_F(LayoutText, APreferredWidthIsTheWidthOfTheUnwrappedLayout) {
  struct Case {
    const char* text;
    bool rich;
    bool bold;
  } cases[] = {
      {"Morning Lanes", false, false},
      {"AVA WAVE To", false, true},  // kerning pairs: placement only, not the width
      {"first line\nthe second, longer line", false, false},
      {"<size=48>big</size> and small", true, false},
      {"<size=48>big</size> and small", false, false},  // the tags as text
      {"混合 mixed 文字", false, false},               // a fallback face
      {"", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The Text is on no game object, so its preferred width must come from its own fields, with no
    // canvas and no frame.
    engine::Text t;
    t.text = c.text;
    t.fontSize = 30;
    t.richText = c.rich;
    t.fontStyle = c.bold ? engine::FontStyle::Bold : engine::FontStyle::Normal;
    auto runs = engine::ParseRichText(t.text, t.color, 30.0f, c.rich, c.bold);
    // Without wrapping and in a box a million units wide only the newlines break lines, so the
    // width is that of the longest line.
    const float laid = engine::LayoutText(runs, t.font, {1e6f, 1e6f}, engine::TextAnchor::UpperLeft, false, 1).width;
    EXPECT_NEAR(t.preferredWidth(), laid, 1e-3f);
  }
}

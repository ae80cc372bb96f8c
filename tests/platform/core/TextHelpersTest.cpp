// The text helpers: the trims and each number parser's rule, on the inputs where the
// rules part ways.
#include "platform/Text.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace text = engine::text;

namespace {

constexpr std::nullopt_t N = std::nullopt;
// NaN differs from itself and 0.0 equals -0.0 under ==, which is why the decimal table is compared
// through Same.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Equal values, NaN to NaN, and the sign of a zero.
::testing::AssertionResult Same(std::optional<double> got, std::optional<double> want) {
  auto show = [](std::optional<double> v) { return v ? std::to_string(*v) : std::string("none"); };
  // Both must hold a value or both be empty; the empty case stops at !got, so neither is read. An
  // expected NaN accepts any NaN, and otherwise the value and its sign bit must both agree, which
  // tells -0.0 from 0.0.
  bool same = got.has_value() == want.has_value() &&
              (!got || (std::isnan(*want) ? std::isnan(*got)
                                          : *got == *want && std::signbit(*got) == std::signbit(*want)));
  if (same) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got " << show(got) << ", want " << show(want);
}

// Every float has an exact double, so widening cannot turn a right result into a wrong one. No
// value stays no value.
template <typename T>
std::optional<double> Widen(std::optional<T> v) {
  return v ? std::optional<double>(*v) : std::nullopt;
}

}  // namespace

TEST(TextTrim, EachTrimTakesItsOwnWhiteSpace) {
  // The three results widen step by step: blanks drops space, tab and line ends, cspace also the
  // vertical tab and form feed, and unicode also wide and no-break spaces such as the bytes C2 A0.
  // White space between letters stays.
  struct Case {
    std::string in, blanks, cspace, unicode;
  } cases[] = {
      {" \t a b \r\n", "a b", "a b", "a b"},
      {"\va\f", "\va\f", "a", "a"},
      {"\xC2\xA0x\xE3\x80\x80", "\xC2\xA0x\xE3\x80\x80", "\xC2\xA0x\xE3\x80\x80", "x"},
      {"\xE2\x80\x8Bx", "\xE2\x80\x8Bx", "\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},  // zero width: not a space
      {"x \xC2", "x \xC2", "x \xC2", "x \xC2"},                              // a cut sequence stays
      {"", "", "", ""},
      {"   ", "", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text::Trim(c.in), c.blanks) << c.in;
    EXPECT_EQ(text::TrimSpace(c.in), c.cspace) << c.in;
    EXPECT_EQ(text::TrimUnicode(c.in), c.unicode) << c.in;
    // Blank means that Trim leaves nothing, so the empty string counts too.
    EXPECT_EQ(text::IsBlank(c.in), c.blanks.empty()) << c.in;
  }
}

TEST(TextTrim, TrailingCharactersGoButTheFirstStays) {
  // "///" comes back as "/" and not as empty text, so a root path survives; an empty string has no
  // first character to keep.
  struct Case {
    const char *in, *out;
  } cases[] = {{"/a/b//", "/a/b"}, {"/", "/"}, {"///", "/"}, {"a", "a"}, {"", ""}, {"a/b", "a/b"}};
  for (const Case& c : cases) EXPECT_EQ(text::TrimTrailing(c.in, '/'), c.out) << c.in;
}

TEST(TextParse, IntegerRules) {
  using R = text::IntResult;
  // From strict to lenient: exact takes digits with a minus, signedForm also one plus, padded also
  // blanks around the number, clib C white space around it, and leading whatever number the text
  // begins with. In "+-12" padded drops the plus and reads -12. In "99999999999x" the stray letter
  // decides before the size does, so padded says NotANumber, while leading stops at INT_MAX.
  struct Case {
    std::string in;
    std::optional<int> exact, signedForm;
    R padded;
    int paddedValue;
    std::optional<int> clib;
    int leading;
  } cases[] = {
      {"12", 12, 12, R::Ok, 12, 12, 12},
      {" 12", N, N, R::Ok, 12, 12, 12},
      {"12 ", N, N, R::Ok, 12, 12, 12},
      {"\v12", N, N, R::NotANumber, 0, 12, 12},
      {"+12", N, 12, R::Ok, 12, 12, 12},
      {"+-12", N, N, R::Ok, -12, N, 0},
      {"++12", N, N, R::NotANumber, 0, N, 0},
      {"-12", -12, -12, R::Ok, -12, -12, -12},
      {"-0", 0, 0, R::Ok, 0, 0, 0},
      {"1e3", N, N, R::NotANumber, 0, N, 1},
      {"0x10", N, N, R::NotANumber, 0, N, 0},
      {"", N, N, R::NotANumber, 0, N, 0},
      {"+", N, N, R::NotANumber, 0, N, 0},
      {"12abc", N, N, R::NotANumber, 0, N, 12},
      {"2147483647", INT_MAX, INT_MAX, R::Ok, INT_MAX, INT_MAX, INT_MAX},
      {"2147483648", N, N, R::OutOfRange, 0, N, INT_MAX},
      {"-2147483649", N, N, R::OutOfRange, 0, N, INT_MIN},
      {"99999999999x", N, N, R::NotANumber, 0, N, INT_MAX},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text::ParseIntExact(c.in), c.exact) << "exact '" << c.in << "'";
    EXPECT_EQ(text::ParseIntSigned(c.in), c.signedForm) << "signed '" << c.in << "'";
    int v = 0;
    EXPECT_EQ(text::ParseIntPadded(c.in, v), c.padded) << "padded '" << c.in << "'";
    // The value means something just on Ok; the zeros in the other rows of the table are fillers
    // and are not compared.
    if (c.padded == R::Ok) {
      EXPECT_EQ(v, c.paddedValue) << "padded '" << c.in << "'";
    }
    EXPECT_EQ(text::ParseIntClib(c.in), c.clib) << "clib '" << c.in << "'";
    EXPECT_EQ(text::ParseIntLeading(c.in), c.leading) << "leading '" << c.in << "'";
  }
}

TEST(TextParse, HexByteIsExactlyTwoDigits) {
  // "aB" is 10 * 16 + 11 = 171. A sign or a space is refused even where the text is two characters
  // long.
  struct Case {
    const char* in;
    std::optional<int> want;
  } cases[] = {{"00", 0}, {"7f", 127}, {"FF", 255}, {"aB", 171}, {"f", N}, {"fff", N}, {"", N},
               {"g0", N}, {" f", N}, {"+f", N}, {"-1", N}};
  for (const Case& c : cases) {
    auto got = text::ParseHexByte(c.in);
    // Turned into an int so that it compares with the table and prints as a number.
    EXPECT_EQ(got ? std::optional<int>(*got) : std::nullopt, c.want) << c.in;
  }
}

TEST(TextParse, UnsignedLeadingReadsAsStrtoulDoes) {
  // As in strtoul, the minus is applied in the unsigned type, so "-1" becomes the largest value.
  // Text without digits gives 0.
  struct Case {
    const char* in;
    unsigned long want;
  } cases[] = {{"42", 42}, {" 7x", 7}, {"", 0}, {"abc", 0}, {"-1", static_cast<unsigned long>(-1)}, {"+3", 3}};
  for (const Case& c : cases) EXPECT_EQ(text::ParseUnsignedLeading(c.in), c.want) << c.in;
}

TEST(TextParse, DecimalRules) {
  // No row's text reads as -7, so this value in a result shows that the fallback was taken.
  constexpr float kFallback = -7;
  // signedForm and padded refuse hex, nan, inf and numbers too large for a float. 1e39 is over the
  // float limit of about 3.4e38 but fits a double, so clib gives infinity and doubleClib the
  // number; floatLeading falls back. A trailing space passes clib and fails doubleClib.
  struct Case {
    std::string in;
    std::optional<double> signedForm, padded, clib, doubleClib, floatLeading, doubleLeading;
  } cases[] = {
      {"1.5", 1.5, 1.5, 1.5, 1.5, 1.5, 1.5},
      {" 1.5", N, 1.5, 1.5, 1.5, 1.5, 1.5},
      {"1.5 ", N, 1.5, 1.5, N, 1.5, 1.5},
      {"+1.5", 1.5, 1.5, 1.5, 1.5, 1.5, 1.5},
      {"+-1.5", N, -1.5, N, N, kFallback, 0.0},
      {"-0", -0.0, -0.0, -0.0, -0.0, -0.0, -0.0},
      {"1e3", 1000.0, 1000.0, 1000.0, 1000.0, 1000.0, 1000.0},
      {"0x10", N, N, N, 16.0, 16.0, 16.0},
      {"", N, N, N, N, kFallback, 0.0},
      {"12abc", N, N, N, N, 12.0, 12.0},
      {"1,5", N, N, N, N, 1.0, 1.0},
      {"nan", N, N, kNaN, kNaN, kNaN, kNaN},
      {"inf", N, N, kInf, kInf, kInf, kInf},
      {"-inf", N, N, -kInf, -kInf, -kInf, -kInf},
      {"1e39", N, N, kInf, 1e39, kFallback, 1e39},
      {"1e400", N, N, kInf, kInf, kFallback, kInf},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(Same(Widen(text::ParseFloatSigned(c.in)), c.signedForm)) << "signed '" << c.in << "'";
    EXPECT_TRUE(Same(Widen(text::ParseFloatPadded(c.in)), c.padded)) << "padded '" << c.in << "'";
    EXPECT_TRUE(Same(Widen(text::ParseFloatClib(c.in)), c.clib)) << "clib '" << c.in << "'";
    EXPECT_TRUE(Same(text::ParseDoubleClib(c.in), c.doubleClib)) << "double clib '" << c.in << "'";
    // The two leading parsers need no Widen, and their columns hold a number in every row: what
    // cannot be read gives the fallback or 0.0.
    EXPECT_TRUE(Same(text::ParseFloatLeading(c.in, kFallback), c.floatLeading)) << "float leading '" << c.in << "'";
    EXPECT_TRUE(Same(text::ParseDoubleLeading(c.in), c.doubleLeading)) << "double leading '" << c.in << "'";
  }
}

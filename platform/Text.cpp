/*
 * Trims text and reads numbers from it, without keeping any state. The parsers follow two routes:
 * std::from_chars works on the view itself and ignores the locale, while the strtol and strtof
 * family needs a terminated copy and, for fractions, follows the current locale. Parsers of a
 * whole text compare where the conversion stopped with the end of the text; the "Leading" ones
 * accept whatever follows the number. The trimming functions that return a view point into the
 * caller's text, so that text must outlive the result.
 */
#include "platform/Text.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace engine::text {

namespace {

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
// The cast matters: std::isspace is undefined for negative values, which a plain char above 127
// can be.
bool CSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

template <typename Pred>
std::string_view TrimIf(std::string_view s, Pred space) {
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

// The length of the UTF-8 white-space character at `i`, or 0.
std::size_t UnicodeSpaceAt(std::string_view s, std::size_t i) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  // The bytes left from `i`; the tests on `n` below keep b(i + 1) and b(i + 2) inside the view.
  std::size_t n = s.size() - i;
  unsigned char c = b(i);
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  if (n >= 2 && c == 0xC2 && (b(i + 1) == 0x85 || b(i + 1) == 0xA0)) return 2;
  if (n >= 3) {
    unsigned char c1 = b(i + 1), c2 = b(i + 2);
    if (c == 0xE1 && c1 == 0x9A && c2 == 0x80) return 3;
    if (c == 0xE2 && c1 == 0x80 && ((c2 >= 0x80 && c2 <= 0x8A) || c2 == 0xA8 || c2 == 0xA9 || c2 == 0xAF))
      return 3;
    if (c == 0xE2 && c1 == 0x81 && c2 == 0x9F) return 3;
    if (c == 0xE3 && c1 == 0x80 && c2 == 0x80) return 3;
  }
  return 0;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Drops one leading '+'; false when another sign follows it.
bool DropPlus(std::string_view& s) {
  if (s.empty() || s[0] != '+') return true;
  s.remove_prefix(1);
  return s.empty() || (s[0] != '-' && s[0] != '+');
}

template <typename T>
std::optional<T> FromCharsWhole(std::string_view s) {
  T v{};
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  // The pointer test refuses trailing text: "12a" converts as 12 but stops at the 'a'.
  // std::from_chars takes no leading blanks and no '+', so callers strip those first where they
  // allow them.
  if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

// std::from_chars also accepts "inf" and "nan" for floats; they are turned away here.
std::optional<float> Finite(std::optional<float> f) {
  if (f && !std::isfinite(*f)) return std::nullopt;
  return f;
}

}  // namespace

std::string_view Trim(std::string_view s) { return TrimIf(s, Blank); }

std::string_view TrimSpace(std::string_view s) { return TrimIf(s, CSpace); }

std::string_view TrimUnicode(std::string_view s) {
  std::size_t b = 0;
  while (b < s.size()) {
    std::size_t n = UnicodeSpaceAt(s, b);
    if (!n) break;
    b += n;
  }
  std::size_t e = s.size();
  while (e > b) {
    std::size_t n = 0;
    // Walks back by trying the last 1, 2 and 3 bytes as one whole space character. For 'a'
    // followed by C2 A0, the single byte A0 is no match, the pair matches with length 2, and `e`
    // drops from 3 to 1. Cutting the view at `e` keeps a match from reaching into bytes already
    // trimmed.
    for (std::size_t len = 1; len <= 3 && len <= e - b && !n; ++len)
      if (UnicodeSpaceAt(s.substr(0, e), e - len) == len) n = len;
    if (!n) break;
    e -= n;
  }
  return s.substr(b, e - b);
}

bool IsBlank(std::string_view s) { return Trim(s).empty(); }

std::string TrimTrailing(std::string s, char c) {
  while (s.size() > 1 && s.back() == c) s.pop_back();
  return s;
}

std::optional<std::uint8_t> ParseHexByte(std::string_view s) {
  if (s.size() != 2) return std::nullopt;
  const int hi = HexDigit(s[0]), lo = HexDigit(s[1]);
  if (hi < 0 || lo < 0) return std::nullopt;
  return static_cast<std::uint8_t>(hi << 4 | lo);
}

std::optional<int> ParseIntExact(std::string_view s) { return FromCharsWhole<int>(s); }

std::optional<int> ParseIntSigned(std::string_view s) {
  if (!DropPlus(s)) return std::nullopt;
  return FromCharsWhole<int>(s);
}

// Use `out` only when the result is Ok: "12a" stores 12 and still returns NotANumber.
IntResult ParseIntPadded(std::string_view s, int& out) {
  std::string_view t = Trim(s);
  // Unlike DropPlus this does not look at the next character, so "+-5" is read as -5.
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
  // Tested before the range, because std::from_chars runs past all the digits even on overflow:
  // "99999999999x" is NotANumber, "99999999999" is OutOfRange.
  if (t.empty() || ec == std::errc::invalid_argument || end != t.data() + t.size()) return IntResult::NotANumber;
  if (ec == std::errc::result_out_of_range) return IntResult::OutOfRange;
  return IntResult::Ok;
}

std::optional<int> ParseIntClib(std::string_view s) {
  std::string t(TrimSpace(s));
  if (t.empty()) return std::nullopt;
  char* end = nullptr;
  // strtol sets errno on overflow but never clears it, so an old ERANGE would look like a failure.
  // The int limits are tested as well, because long can be wider than int.
  errno = 0;
  long v = std::strtol(t.c_str(), &end, 10);
  if (end != t.c_str() + t.size() || errno == ERANGE || v < INT_MIN || v > INT_MAX) return std::nullopt;
  return static_cast<int>(v);
}

int ParseIntLeading(std::string_view s) {
  std::string t(s);
  long v = std::strtol(t.c_str(), nullptr, 10);
  // strtol itself stops at the limits of long, so even a huge number arrives here with the right
  // sign and is clamped to int.
  return static_cast<int>(v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : v);
}

unsigned long ParseUnsignedLeading(std::string_view s) { return std::strtoul(std::string(s).c_str(), nullptr, 10); }

std::optional<float> ParseFloatSigned(std::string_view s) {
  if (!DropPlus(s)) return std::nullopt;
  // This filter refuses the letters of "inf" and "nan"; misplaced signs or points are left for
  // std::from_chars to refuse.
  for (char c : s)
    if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '-' || c == '+')) return std::nullopt;
  return Finite(FromCharsWhole<float>(s));
}

std::optional<float> ParseFloatPadded(std::string_view s) {
  std::string_view t = Trim(s);
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  return Finite(FromCharsWhole<float>(t));
}

std::optional<float> ParseFloatClib(std::string_view s) {
  std::string t(TrimSpace(s));
  if (t.empty() || t.find_first_of("xX") != std::string::npos) return std::nullopt;
  char* end = nullptr;
  // errno is not consulted, so "1e50" comes back as infinity, where ParseFloatLeading would return
  // its fallback.
  float v = std::strtof(t.c_str(), &end);
  if (end != t.c_str() + t.size()) return std::nullopt;
  return v;
}

std::optional<double> ParseDoubleClib(std::string_view s) {
  std::string t(s);
  char* end = nullptr;
  double v = std::strtod(t.c_str(), &end);
  // The empty test is needed: strtod stops at the start of an empty text, which is also its end,
  // and it would pass as 0. Since nothing is trimmed, " 1" is accepted and "1 " is not.
  if (t.empty() || end != t.c_str() + t.size()) return std::nullopt;
  return v;
}

float ParseFloatLeading(std::string_view s, float fallback) {
  std::string t(s);
  char* end = nullptr;
  errno = 0;
  float v = std::strtof(t.c_str(), &end);
  if (end == t.c_str() || errno == ERANGE) return fallback;
  return v;
}

double ParseDoubleLeading(std::string_view s) { return std::strtod(std::string(s).c_str(), nullptr); }

}  // namespace engine::text

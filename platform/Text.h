// Text helpers: trimming and the number parsers the game's readers use. Each parser keeps
// the rule of the data it reads; the rule is given in one line above it.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace engine::text {

// Without leading and trailing blanks: space, tab, CR and LF.
std::string_view Trim(std::string_view s);
// Without leading and trailing C-locale white space (std::isspace: also VT and FF).
std::string_view TrimSpace(std::string_view s);
// Without leading and trailing Unicode white space in UTF-8 (ASCII 9-13 and space, NEL,
// NBSP, U+1680, U+2000-200A, U+2028, U+2029, U+202F, U+205F, U+3000).
std::string_view TrimUnicode(std::string_view s);
// True when the text holds nothing but blanks (space, tab, CR, LF).
bool IsBlank(std::string_view s);
// Without trailing `c`s, keeping the first character ("/" stays "/").
std::string TrimTrailing(std::string s, char c);

// Exactly two hex digits, either case ("7f" is 127).
std::optional<std::uint8_t> ParseHexByte(std::string_view s);

// Whole text, decimal digits with an optional '-'; nothing else (no blanks, no '+').
std::optional<int> ParseIntExact(std::string_view s);
// As ParseIntExact, and one leading '+' that no other sign follows.
std::optional<int> ParseIntSigned(std::string_view s);
// Whole text within blanks (Trim), one optional '+' before the ParseIntExact form;
// tells a number out of the 32-bit range apart from a text that is no number.
enum class IntResult { Ok, NotANumber, OutOfRange };
IntResult ParseIntPadded(std::string_view s, int& out);
// Whole text within C white space (TrimSpace), strtol base 10: an optional sign, digits.
std::optional<int> ParseIntClib(std::string_view s);
// The leading number as atoi reads it (white space, sign, digits, then anything); 0 when
// there is none; clamped to the int range.
int ParseIntLeading(std::string_view s);
// The leading number as strtoul reads it (so "-1" wraps); 0 when there is none.
unsigned long ParseUnsignedLeading(std::string_view s);

// Whole text, digits, '.', exponent and signs only (no blanks, "inf", "nan" or hex),
// one leading '+' that no other sign follows; finite.
std::optional<float> ParseFloatSigned(std::string_view s);
// Whole text within blanks (Trim), one optional '+', locale-independent decimal or
// exponent form; finite.
std::optional<float> ParseFloatPadded(std::string_view s);
// Whole text within C white space (TrimSpace), strtof without hex forms: the current
// locale's point, "inf" and "nan" taken as strtof takes them.
std::optional<float> ParseFloatClib(std::string_view s);
// strtod over the whole text: leading white space, hex, "inf" and "nan" allowed, no
// trailing characters.
std::optional<double> ParseDoubleClib(std::string_view s);
// The leading number as std::stof reads it ("12abc" is 12); `fallback` when there is
// none or it is out of the float range.
float ParseFloatLeading(std::string_view s, float fallback);
// The leading number as atof reads it; 0 when there is none.
double ParseDoubleLeading(std::string_view s);

}  // namespace engine::text

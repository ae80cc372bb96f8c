/*
 * Turns one line of a UI script into a ScriptCommand, or into an error text that begins with the
 * command word. ParseScriptLine resets the result, sets aside blank and comment lines, splits off
 * the first word and hands the trimmed remainder to Parse. Parse picks the argument form by that
 * word and uses Numbers, TextAndTimeout or FileArg to read it. Commands that carry a time then
 * meet in one shared range check at its end.
 */
#include "platform/ui/ScriptCommand.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

#include "platform/Json.h"
#include "platform/Text.h"

namespace engine {

namespace {

constexpr std::size_t kMaxLine = 64 * 1024;

// Six significant digits without trailing zeros, so 3601.5 is shown as "3601.5" and 4000 as
// "4000".
std::string Shown(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%g", v);
  return b;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The words are views into `s`, not copies, so they stay valid no longer than its characters do.
// TextAndTimeout also relies on this to work out where the last word starts.
std::vector<std::string_view> Words(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && IsBlank(s[i])) ++i;
    std::size_t j = i;
    while (j < s.size() && !IsBlank(s[j])) ++j;
    // Trailing blanks leave j equal to i at the end of the text; the test keeps an empty word from
    // being added.
    if (j > i) out.push_back(s.substr(i, j - i));
    i = j;
  }
  return out;
}

// Rejects infinities and NaN, so the range checks at the end of Parse can trust their comparisons:
// NaN would pass both of them.
std::optional<double> Number(std::string_view w) {
  auto d = text::ParseDoubleClib(w);
  if (!d || !std::isfinite(*d) || (!w.empty() && IsBlank(w.front()))) return std::nullopt;
  return d;
}

// A JSON string literal at the start of `s`: its text, and what follows it.
bool QuotedText(std::string_view s, std::string& text, std::string_view& rest, std::string& error) {
  // Starts behind the opening quote, which the caller has already seen. A backslash skips the
  // character after it, so an escaped quote does not end the literal. A backslash at the very end
  // moves `end` past the size, hence the >= below.
  std::size_t end = 1;
  for (; end < s.size() && s[end] != '"'; ++end)
    if (s[end] == '\\') ++end;
  if (end >= s.size()) {
    error = "unterminated quoted text";
    return false;
  }
  // The JSON parser decodes the escapes. With exceptions off, a malformed literal gives a
  // discarded value, which is no string.
  Json j = Json::parse(s.substr(0, end + 1), nullptr, false);
  if (!j.is_string()) {
    error = "bad escape in quoted text";
    return false;
  }
  text = j.get<std::string>();
  rest = text::Trim(s.substr(end + 1));
  return true;
}

// TEXT [S]: a quoted literal and an optional number, or plain words whose last may be S.
bool TextAndTimeout(std::string_view args, bool takesTimeout, ScriptCommand& c, std::string& error) {
  std::string_view rest;
  if (!args.empty() && args.front() == '"') {
    if (!QuotedText(args, c.text, rest, error)) return false;
  } else {
    rest = {};
    c.text = std::string(args);
    if (takesTimeout) {
      auto words = Words(args);
      // One word alone is the text even when it is a number: `expect-text 3` looks for "3" with
      // the default timeout, while `expect-text Level 3` looks for "Level" for 3 seconds. For
      // tap-text, "Level 3" stays whole.
      if (words.size() >= 2)
        if (Number(words.back())) {
          rest = words.back();
          // The last word points into `args`, so the pointer difference is its offset, and
          // everything ahead of it is the text with its inner blanks kept.
          c.text = std::string(text::Trim(args.substr(0, static_cast<std::size_t>(words.back().data() - args.data()))));
        }
    }
  }
  if (!rest.empty()) {
    // Without a timeout to take, anything behind the closing quote is an error, numbers included.
    auto s = takesTimeout ? Number(rest) : std::nullopt;
    if (!s) {
      error = "unexpected text after the quoted text: " + std::string(rest);
      return false;
    }
    c.seconds = *s;
  }
  if (c.text.empty()) {
    error = "needs a text";
    return false;
  }
  return true;
}

// A missing name is accepted when `required` is false and leaves c.text empty, which the driver
// takes as a request to print the tree instead of writing a file.
bool FileArg(std::string_view args, bool required, ScriptCommand& c, std::string& error) {
  if (args.empty()) {
    if (required) error = "needs a file name";
    return !required;
  }
  if (args.front() != '"') {
    c.text = std::string(args);
    return true;
  }
  std::string_view rest;
  if (!QuotedText(args, c.text, rest, error)) return false;
  if (!rest.empty() || c.text.empty()) {
    error = rest.empty() ? "needs a file name" : "unexpected text after the file name: " + std::string(rest);
    return false;
  }
  return true;
}

// Demands exactly `count` words and appends their values in order, so after success the caller can
// index `out` up to count - 1. `form` is what the error shows: `tap 5` ends up as "tap: needs X
// Y".
bool Numbers(std::string_view args, std::size_t count, const char* form, std::vector<double>& out, std::string& error) {
  auto words = Words(args);
  if (words.size() != count) {
    error = std::string("needs ") + form;
    return false;
  }
  for (std::string_view w : words) {
    auto d = Number(w);
    if (!d) {
      error = "not a number: " + std::string(w);
      return false;
    }
    out.push_back(*d);
  }
  return true;
}

constexpr std::array<std::pair<const char*, Key>, 8> kKeys{{{"back", Key::Back},
                                                            {"space", Key::Space},
                                                            {"enter", Key::Enter},
                                                            {"left", Key::Left},
                                                            {"right", Key::Right},
                                                            {"up", Key::Up},
                                                            {"down", Key::Down},
                                                            {"pause", Key::Pause}}};

bool Parse(std::string_view name, std::string_view args, ScriptCommand& c, std::string& error) {
  using K = ScriptCommand::Kind;
  std::vector<double> n;
  if (name == "wait") {
    c.kind = K::Wait;
    if (!Numbers(args, 1, "S (seconds)", n, error)) return false;
    c.seconds = n[0];
  } else if (name == "tap") {
    c.kind = K::Tap;
    if (!Numbers(args, 2, "X Y", n, error)) return false;
    c.x1 = n[0];
    c.y1 = n[1];
    // A tap has no time, so it leaves before the range check, as the file commands and quit do.
    return true;
  } else if (name == "drag") {
    c.kind = K::Drag;
    if (!Numbers(args, 5, "X1 Y1 X2 Y2 S", n, error)) return false;
    c.x1 = n[0];
    c.y1 = n[1];
    c.x2 = n[2];
    c.y2 = n[3];
    c.seconds = n[4];
  } else if (name == "tap-text" || name == "expect-text") {
    c.kind = name == "tap-text" ? K::TapText : K::ExpectText;
    // Set ahead of the argument parsing, so a number given by expect-text replaces it and tap-text
    // keeps it.
    c.seconds = ScriptCommand::kDefaultTimeout;
    if (!TextAndTimeout(args, c.kind == K::ExpectText, c, error)) return false;
  } else if (name == "key") {
    c.kind = K::Key;
    // NAME [S]: S seconds held (default: released in the next frame).
    std::size_t cut = 0;
    while (cut < args.size() && !IsBlank(args[cut])) ++cut;
    const std::string_view keyName = args.substr(0, cut);
    const std::string_view held = text::Trim(args.substr(cut));
    if (!held.empty()) {
      if (!Numbers(held, 1, "S (seconds held)", n, error)) return false;
      c.seconds = n[0];
    }
    bool known = false;
    for (const auto& [name2, key] : kKeys)
      if (keyName == name2) {
        c.key = key;
        known = true;
      }
    if (!known) {
      error = "unknown key '" + std::string(keyName) + "' (back, space, enter, left, right, up, down, pause)";
      return false;
    }
  } else if (name == "screenshot") {
    c.kind = K::Screenshot;
    return FileArg(args, true, c, error);
  } else if (name == "dump-ui") {
    c.kind = K::DumpUI;
    return FileArg(args, false, c, error);
  } else if (name == "quit") {
    c.kind = K::Quit;
    if (!args.empty()) error = "takes no arguments";
    return args.empty();
  } else {
    error = "unknown command";
    return false;
  }
  // Reached by wait, drag, the two text commands and key. Zero is allowed, and so is exactly
  // kMaxSeconds.
  if (c.seconds < 0) {
    error = "the time must not be negative";
    return false;
  }
  if (c.seconds > ScriptCommand::kMaxSeconds) {
    error = "the time must be at most " + std::to_string(static_cast<int>(ScriptCommand::kMaxSeconds)) +
            " s (an hour), got " + Shown(c.seconds);
    return false;
  }
  return true;
}

}  // namespace

bool ParseScriptLine(std::string_view line, ScriptCommand& out, std::string& error) {
  // Clears what an earlier line left behind, since callers may reuse the same object.
  out = ScriptCommand{};
  line = text::Trim(line);
  // Tested before the length, so a comment of whatever length is still no command.
  if (line.empty() || line.front() == '#') return true;
  if (line.size() > kMaxLine) {
    error = "line too long";
    return false;
  }
  std::size_t cut = 0;
  while (cut < line.size() && !IsBlank(line[cut])) ++cut;
  const std::string_view name = line.substr(0, cut);
  if (Parse(name, text::Trim(line.substr(cut)), out, error)) return true;
  error = std::string(name) + ": " + error;
  // A failed parse may have set the kind and some fields already; None keeps the half-filled
  // command from being taken for a real one.
  out.kind = ScriptCommand::Kind::None;
  return false;
}

}  // namespace engine

// One line of a UI driver script (`quorvan --script FILE`), parsed.
//
//   engine::ScriptCommand c;
//   std::string error;
//   if (!engine::ParseScriptLine("tap 360 640", c, error)) answer(error);
//
// A line is a command word and its arguments separated by blanks; a blank line or one that
// starts with '#' is no command (kind None). TEXT and FILE arguments are the rest of the
// line, trimmed, or one JSON string literal ("two  spaces\n", "\u00e9") for texts that need
// exact blanks, quotes or a trailing number; `expect-text TEXT S` takes a last word that is
// a number as S.
#pragma once
#include <string>
#include <string_view>

#include "platform/Input.h"

namespace engine {

struct ScriptCommand {
  enum class Kind { None, Wait, Tap, Drag, TapText, Key, ExpectText, Screenshot, DumpUI, Quit };
  Kind kind = Kind::None;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // tap: x1 y1; drag: both points (canvas, top left)
  double seconds = 0;                     // wait, drag, expect-text (default 5)
  std::string text;                       // tap-text, expect-text; the file of screenshot, dump-ui
  engine::Key key = engine::Key::Back;

  static constexpr double kDefaultTimeout = 5;
  // The longest time a command may take (wait, drag, key held, the timeouts): a longer one
  // is refused, as a script that would never end.
  static constexpr double kMaxSeconds = 3600;
};

// Parses one line; false with `error` set when it is no valid command.
bool ParseScriptLine(std::string_view line, ScriptCommand& out, std::string& error);

}  // namespace engine

// The lines of a UI driver script: commands, their arguments, and the errors of bad lines.
#include <gtest/gtest.h>

#include <vector>

#include "platform/ui/ScriptCommand.h"

using engine::Key;
using engine::ParseScriptLine;
using engine::ScriptCommand;
using K = ScriptCommand::Kind;

namespace {
// Uses EXPECT, since ASSERT cannot leave a function that returns a value. After a failed parse the
// caller still gets a command and its own checks run on, with the line named in the message.
ScriptCommand Parsed(const std::string& line, K kind) {
  ScriptCommand cmd;
  std::string error;
  EXPECT_TRUE(ParseScriptLine(line, cmd, error)) << line << ": " << error;
  EXPECT_EQ(cmd.kind, kind) << line;
  return cmd;
}
}  // namespace

TEST(ScriptCommandTest, PointsAndTimes) {
  struct Case {
    const char* line;
    K kind;
    double x1, y1, x2, y2, seconds;
  };
  // Fields a command does not use are expected to stay 0. Blanks around the line, a carriage
  // return from a Windows line end, tabs and repeated spaces between arguments must all be
  // accepted.
  const Case cases[] = {
      {"wait 1.5", K::Wait, 0, 0, 0, 0, 1.5},
      {"  wait 0 \r", K::Wait, 0, 0, 0, 0, 0},
      {"tap 360 640", K::Tap, 360, 640, 0, 0, 0},
      {"tap\t10.5  20", K::Tap, 10.5, 20, 0, 0, 0},
      {"drag 100 900 600 900 0.5", K::Drag, 100, 900, 600, 900, 0.5},
  };
  for (const Case& c : cases) {
    ScriptCommand cmd = Parsed(c.line, c.kind);
    // Compared as one vector, so a failure prints the five numbers together. Exact equality holds
    // because values such as 1.5 and 10.5 have exact binary forms.
    EXPECT_EQ(std::vector<double>({cmd.x1, cmd.y1, cmd.x2, cmd.y2, cmd.seconds}),
              std::vector<double>({c.x1, c.y1, c.x2, c.y2, c.seconds}))
        << c.line;
  }
}

TEST(ScriptCommandTest, TextsFilesAndTimeouts) {
  struct Case {
    const char* line;
    K kind;
    const char* text;
    double seconds;
  };
  const Case cases[] = {
      {"tap-text Tap to play", K::TapText, "Tap to play", 5},
      {"tap-text   Level 3  ", K::TapText, "Level 3", 5},  // no timeout taken
      {"expect-text Paused", K::ExpectText, "Paused", 5},
      {"expect-text Tap to play 2.5", K::ExpectText, "Tap to play", 2.5},
      {"expect-text 3", K::ExpectText, "3", 5},  // a lone number is the text
      {"tap-text -5", K::TapText, "-5", 5},  // signed numbers are texts as they are
      {"tap-text +10", K::TapText, "+10", 5},
      {"expect-text -5", K::ExpectText, "-5", 5},
      {"expect-text -5 2", K::ExpectText, "-5", 2},
      {R"(expect-text "Level 3")", K::ExpectText, "Level 3", 5},
      {R"(expect-text "Level 3" 1)", K::ExpectText, "Level 3", 1},
      {R"(tap-text "say \"hi\"\n\u00e9")", K::TapText, "say \"hi\"\n\xC3\xA9", 5},
      {"screenshot /tmp/a b.png", K::Screenshot, "/tmp/a b.png", 0},
      {R"(screenshot "/tmp/x.png")", K::Screenshot, "/tmp/x.png", 0},
      {"dump-ui", K::DumpUI, "", 0},
      {"dump-ui out.json", K::DumpUI, "out.json", 0},
      {"quit", K::Quit, "", 0},
      {"", K::None, "", 0},
      {"   ", K::None, "", 0},
      {"# tap 1 2", K::None, "", 0},
  };
  for (const Case& c : cases) {
    ScriptCommand cmd = Parsed(c.line, c.kind);
    EXPECT_EQ(cmd.text, c.text) << c.line;
    EXPECT_DOUBLE_EQ(cmd.seconds, c.seconds) << c.line;
  }
}

TEST(ScriptCommandTest, KeyNames) {
  const std::pair<const char*, Key> keys[] = {{"back", Key::Back}, {"space", Key::Space}, {"enter", Key::Enter},
                                              {"left", Key::Left}, {"right", Key::Right}, {"up", Key::Up},
                                              {"down", Key::Down}, {"pause", Key::Pause}};
  for (const auto& [name, key] : keys) {
    ScriptCommand cmd = Parsed(std::string("key ") + name, K::Key);
    EXPECT_EQ(cmd.key, key) << name;
    EXPECT_EQ(cmd.seconds, 0) << "released in the next frame";
  }
  // With a time given, the same command holds the key instead of releasing it in the next frame.
  ScriptCommand held = Parsed("key left 1.25", K::Key);
  EXPECT_EQ(held.key, Key::Left);
  EXPECT_DOUBLE_EQ(held.seconds, 1.25);
}

// `says` is a fragment looked for in the message, so wording around it may change. `line` is a
// std::string because the last case is built at run time.
TEST(ScriptCommandTest, BadLinesSayWhatIsWrong) {
  struct Case {
    std::string line;
    const char* says;
  };
  // Command names are case-sensitive, and nan and inf are refused although C's number parsing
  // accepts them. A negative last number after a text, as in "Paused -1", is an error rather than
  // part of the text, whereas "-5" alone is a text. Left-over words are errors too, never dropped.
  const Case cases[] = {
      {"jump 3", "jump: unknown command"},
      {"Tap 1 2", "Tap: unknown command"},
      {"wait", "wait: needs S"},
      {"wait -1", "must not be negative"},
      {"wait soon", "not a number: soon"},
      {"wait nan", "not a number: nan"},
      {"wait inf", "not a number: inf"},
      {"tap 1", "tap: needs X Y"},
      {"tap 1 2 3", "tap: needs X Y"},
      {"tap 1 y", "not a number: y"},
      {"drag 1 2 3 4", "drag: needs X1 Y1 X2 Y2 S"},
      {"drag 1 2 3 4 -2", "must not be negative"},
      {"tap-text", "tap-text: needs a text"},
      {"tap-text \"\"", "needs a text"},
      {"expect-text \"open", "unterminated quoted text"},
      {"expect-text \"a\\qb\"", "bad escape"},
      {"expect-text \"a\" later", "unexpected text after the quoted text"},
      {"expect-text Paused -1", "must not be negative"},
      {"key escape", "unknown key 'escape'"},
      {"key", "unknown key ''"},
      {"key left soon", "not a number: soon"},
      {"key left 1 2", "key: needs S"},
      {"key right -1", "must not be negative"},
      {"screenshot", "screenshot: needs a file name"},
      {"dump-ui \"a\" b", "unexpected text after the file name"},
      {"quit now", "quit: takes no arguments"},
      // Durations past an hour: a script that would never end.
      {"wait 1e9", "wait: the time must be at most 3600 s (an hour), got 1e+09"},
      {"wait 3600.5", "at most 3600 s"},
      {"drag 1 2 3 4 1e9", "drag: the time must be at most 3600 s"},
      {"key space 1e9", "key: the time must be at most 3600 s"},
      {"expect-text x 1e9", "expect-text: the time must be at most 3600 s"},
      {"expect-text \"x\" 7200", "at most 3600 s"},
      {"tap " + std::string(70000, '1') + " 2", "line too long"},
  };
  for (const Case& c : cases) {
    // Cut to 60 characters, or a failure would print the line of 70000 digits.
    SCOPED_TRACE(c.line.substr(0, 60));
    ScriptCommand cmd;
    std::string error;
    EXPECT_FALSE(ParseScriptLine(c.line, cmd, error));
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    // A refused line must leave the kind at None, so that a caller that goes on has nothing half
    // parsed to run.
    EXPECT_EQ(cmd.kind, K::None);
  }
}

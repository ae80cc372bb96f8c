// The lines of a UI driver script: commands, their arguments, and the errors of bad lines.
#include <gtest/gtest.h>

#include "platform/ui/ScriptCommand.h"

using engine::Key;
using engine::ParseScriptLine;
using engine::ScriptCommand;
using K = ScriptCommand::Kind;

TEST(ScriptCommandTest, CommandsAndTheirArguments) {
  struct Case {
    const char* line;
    K kind;
    double x1, y1, x2, y2, seconds;
    const char* text;
  };
  const Case cases[] = {
      {"wait 1.5", K::Wait, 0, 0, 0, 0, 1.5, ""},
      {"  wait 0 \r", K::Wait, 0, 0, 0, 0, 0, ""},
      {"tap 360 640", K::Tap, 360, 640, 0, 0, 0, ""},
      {"tap\t10.5  20", K::Tap, 10.5, 20, 0, 0, 0, ""},
      {"drag 100 900 600 900 0.5", K::Drag, 100, 900, 600, 900, 0.5, ""},
      {"tap-text Tap to play", K::TapText, 0, 0, 0, 0, 5, "Tap to play"},
      {"tap-text   Level 3  ", K::TapText, 0, 0, 0, 0, 5, "Level 3"},  // no timeout taken
      {"expect-text Paused", K::ExpectText, 0, 0, 0, 0, 5, "Paused"},
      {"expect-text Tap to play 2.5", K::ExpectText, 0, 0, 0, 0, 2.5, "Tap to play"},
      {"expect-text 3", K::ExpectText, 0, 0, 0, 0, 5, "3"},  // a lone number is the text
      {R"(expect-text "Level 3")", K::ExpectText, 0, 0, 0, 0, 5, "Level 3"},
      {R"(expect-text "Level 3" 1)", K::ExpectText, 0, 0, 0, 0, 1, "Level 3"},
      {R"(tap-text "say \"hi\"\n\u00e9")", K::TapText, 0, 0, 0, 0, 5, "say \"hi\"\n\xC3\xA9"},
      {"screenshot /tmp/a b.png", K::Screenshot, 0, 0, 0, 0, 0, "/tmp/a b.png"},
      {R"(screenshot "/tmp/x.png")", K::Screenshot, 0, 0, 0, 0, 0, "/tmp/x.png"},
      {"dump-ui", K::DumpUI, 0, 0, 0, 0, 0, ""},
      {"dump-ui out.json", K::DumpUI, 0, 0, 0, 0, 0, "out.json"},
      {"quit", K::Quit, 0, 0, 0, 0, 0, ""},
      {"", K::None, 0, 0, 0, 0, 0, ""},
      {"   ", K::None, 0, 0, 0, 0, 0, ""},
      {"# tap 1 2", K::None, 0, 0, 0, 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ScriptCommand cmd;
    std::string error;
    ASSERT_TRUE(ParseScriptLine(c.line, cmd, error)) << error;
    EXPECT_EQ(cmd.kind, c.kind);
    EXPECT_DOUBLE_EQ(cmd.x1, c.x1);
    EXPECT_DOUBLE_EQ(cmd.y1, c.y1);
    EXPECT_DOUBLE_EQ(cmd.x2, c.x2);
    EXPECT_DOUBLE_EQ(cmd.y2, c.y2);
    EXPECT_DOUBLE_EQ(cmd.seconds, c.seconds);
    EXPECT_EQ(cmd.text, c.text);
  }
}

TEST(ScriptCommandTest, KeyNames) {
  const std::pair<const char*, Key> keys[] = {{"back", Key::Back}, {"space", Key::Space}, {"enter", Key::Enter},
                                              {"left", Key::Left}, {"right", Key::Right}, {"up", Key::Up},
                                              {"down", Key::Down}};
  for (const auto& [name, key] : keys) {
    ScriptCommand cmd;
    std::string error;
    ASSERT_TRUE(ParseScriptLine(std::string("key ") + name, cmd, error)) << error;
    EXPECT_EQ(cmd.kind, K::Key);
    EXPECT_EQ(cmd.key, key) << name;
  }
}

TEST(ScriptCommandTest, BadLinesSayWhatIsWrong) {
  struct Case {
    std::string line;
    const char* says;
  };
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
      {"screenshot", "screenshot: needs a file name"},
      {"dump-ui \"a\" b", "unexpected text after the file name"},
      {"quit now", "quit: takes no arguments"},
      {"tap " + std::string(70000, '1') + " 2", "line too long"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line.substr(0, 60));
    ScriptCommand cmd;
    std::string error;
    EXPECT_FALSE(ParseScriptLine(c.line, cmd, error));
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_EQ(cmd.kind, K::None);
  }
}

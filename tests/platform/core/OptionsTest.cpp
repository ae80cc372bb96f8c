/*
 * Feeds hand-built argument arrays to `Options::Parse` and checks both of its outcomes: true with
 * the fields filled in, or false with a message in `error`. Each array starts with the program
 * name, as in `main`, and the count passed includes it. One test takes a mixed command line, one
 * walks a table of refused arguments, and the last accepts values at the ends of the ranges that
 * the table steps just outside.
 */
#include <gtest/gtest.h>

#include "platform/Options.h"

using engine::Options;

TEST(OptionsTest, ParsesTheCommandLine) {
  const char* argv[] = {"quorvan", "--fps", "120", "--set", "BallSpeed=12", "--set",
                        "Name=a=b", "--play", "song.mp3", "--autoplay", "--seed", "7", "--seconds",
                        "2.5", "--report", "r.json", "--screenshot", "s.png", "--at", "3"};
  Options o;
  std::string error;
  ASSERT_TRUE(o.Parse(static_cast<int>(std::size(argv)), argv, error)) << error;
  EXPECT_FALSE(o.headless);
  EXPECT_EQ(o.fps, 120);
  // Must stop the test on a mismatch, because the next lines index both elements.
  ASSERT_EQ(o.sets.size(), 2u);
  EXPECT_EQ(o.sets[0], (std::pair<std::string, std::string>{"BallSpeed", "12"}));
  // Only the first `=` splits key from value, so `Name=a=b` gives `Name` and `a=b`. Repeated
  // `--set` options are kept in command-line order.
  EXPECT_EQ(o.sets[1], (std::pair<std::string, std::string>{"Name", "a=b"}));
  EXPECT_EQ(o.play, "song.mp3");
  EXPECT_TRUE(o.autoplay);
  EXPECT_EQ(o.seed.value_or(0), 7u);
  EXPECT_DOUBLE_EQ(o.seconds, 2.5);
  EXPECT_EQ(o.report, "r.json");
  EXPECT_EQ(o.screenshot, "s.png");
  EXPECT_DOUBLE_EQ(o.screenshotAt, 3);
}

TEST(OptionsTest, RejectsBadArguments) {
  struct Case {
    std::vector<const char*> args;
    // Matched as a substring, so the rest of the message can be reworded without breaking the row.
    const char* fragment;
  };
  // Form and range are told apart: `2.5` is no whole number for `--fps`, while the twenty-digit
  // value is one and must be reported as out of range, although it overflows 64 bits. `1e999`
  // likewise overflows a double yet gets the range message. The headless and screenshot conflict
  // is listed in both orders, so it cannot depend on which option comes first.
  const Case cases[] = {
      {{"--fps"}, "needs a value"},
      {{"--fps", "abc"}, "not a whole number"},
      {{"--fps", "nan"}, "not a whole number"},
      {{"--fps", "2.5"}, "not a whole number"},
      {{"--fps", " 30"}, "not a whole number"},
      {{"--fps", "0"}, "between 1 and 1000"},
      {{"--fps", "1001"}, "between 1 and 1000"},
      {{"--fps", "99999999999999999999"}, "between 1 and 1000"},
      {{"--set", "novalue"}, "KEY=VALUE"},
      {{"--seconds", "-1"}, "between 0 and 86400"},
      {{"--seconds", "0"}, "more than 0"},
      {{"--seconds", "nan"}, "not a number"},
      {{"--seconds", "inf"}, "between 0 and 86400"},
      {{"--seconds", "1e308"}, "between 0 and 86400"},
      {{"--seconds", "1e999"}, "between 0 and 86400"},
      {{"--seconds", "0x10"}, "not a number"},
      {{"--seconds", "2s"}, "not a number"},
      {{"--seconds", ""}, "needs a value, got an empty text"},
      {{"--seed", "nan"}, "not a whole number"},
      {{"--seed", "1e30"}, "not a whole number"},
      {{"--seed", "3.7"}, "not a whole number"},
      {{"--seed", "-1"}, "between 0 and 4294967295"},
      {{"--seed", "4294967296"}, "between 0 and 4294967295"},
      {{"--at", "nan"}, "not a number"},
      {{"--at", "-0.5"}, "between 0 and 86400"},
      {{"--size", "720x1280junk"}, "WxH"},
      {{"--size", "720"}, "WxH"},
      {{"--size", "x1280"}, "WxH"},
      {{"--size", "720x"}, "WxH"},
      {{"--size", "720x-1280"}, "WxH"},
      {{"--size", "10x10"}, "64 to 16384"},
      {{"--size", "720x99999999999"}, "64 to 16384"},
      {{"--headless", "--screenshot", "s.png"}, "needs a window"},
      {{"--screenshot", "s.png", "--at", "1", "--headless"}, "needs a window"},
      {{"--play", ""}, "needs a value, got an empty text"},
      {{"--import", ""}, "needs a value, got an empty text"},
      // An empty folder or file name would silently mean the default.
      {{"--data-dir", ""}, "--data-dir needs a value, got an empty text"},
      {{"--cache-dir", ""}, "--cache-dir needs a value, got an empty text"},
      {{"--report", ""}, "--report needs a value, got an empty text"},
      {{"--script", ""}, "--script needs a value, got an empty text"},
      {{"--config", ""}, "--config needs a value, got an empty text"},
      {{"--screenshot", ""}, "--screenshot needs a value, got an empty text"},
      {{"--seed", ""}, "needs a value"},
      {{"--bogus"}, "unknown option"},
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv{"quorvan"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    // Names the failing row; the size check covers rows holding an option without a value.
    SCOPED_TRACE(std::string(c.args.front()) + " " + (c.args.size() > 1 ? c.args[1] : ""));
    Options o;
    std::string error;
    EXPECT_FALSE(o.Parse(static_cast<int>(argv.size()), argv.data(), error));
    EXPECT_NE(error.find(c.fragment), std::string::npos) << error;
  }
}

TEST(OptionsTest, NumbersAtTheEndsOfTheirRangesAreTaken) {
  // 4294967295 is the largest 32-bit unsigned value; one more is refused above. `--headless` is
  // fine with `--at` as long as no screenshot is requested.
  const char* argv[] = {"quorvan", "--fps", "1000", "--seed", "4294967295", "--seconds", "86400",
                        "--at", "0", "--size", "64x16384", "--headless"};
  Options o;
  std::string error;
  ASSERT_TRUE(o.Parse(static_cast<int>(std::size(argv)), argv, error)) << error;
  EXPECT_EQ(o.fps, 1000);
  EXPECT_EQ(o.seed.value_or(0), 4294967295u);
  EXPECT_DOUBLE_EQ(o.seconds, 86400);
  EXPECT_EQ(o.width, 64);
  EXPECT_EQ(o.height, 16384);
  // A fresh object, so no value from the first parse can satisfy the checks below.
  Options small;
  const char* low[] = {"quorvan", "--fps", "1", "--seed", "0", "--seconds", "1e-3", "--size", "16384x64"};
  ASSERT_TRUE(small.Parse(static_cast<int>(std::size(low)), low, error)) << error;
  // The fallback is 1 because 0 is a valid seed: falling back to 0 would hide a seed that was
  // never set.
  EXPECT_EQ(small.seed.value_or(1), 0u);
  EXPECT_DOUBLE_EQ(small.seconds, 0.001);
  EXPECT_EQ(small.width, 16384);
}

#include <gtest/gtest.h>

#include "platform/Options.h"

using engine::Options;

TEST(OptionsTest, ParsesTheCommandLine) {
  const char* argv[] = {"quorvan", "--headless", "--fps", "120", "--set", "BallSpeed=12", "--set",
                        "Name=a=b", "--play", "song.mp3", "--autoplay", "--seed", "7", "--seconds",
                        "2.5", "--report", "r.json", "--screenshot", "s.png", "--at", "3"};
  Options o;
  std::string error;
  ASSERT_TRUE(o.Parse(static_cast<int>(std::size(argv)), argv, error)) << error;
  EXPECT_TRUE(o.headless);
  EXPECT_EQ(o.fps, 120);
  ASSERT_EQ(o.sets.size(), 2u);
  EXPECT_EQ(o.sets[0], (std::pair<std::string, std::string>{"BallSpeed", "12"}));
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
    const char* fragment;
  };
  for (const Case& c : {Case{{"--fps"}, "needs a value"}, Case{{"--fps", "abc"}, "not a number"},
                        Case{{"--fps", "0"}, "between"}, Case{{"--set", "novalue"}, "KEY=VALUE"},
                        Case{{"--seconds", "-1"}, "negative"}, Case{{"--bogus"}, "unknown option"}}) {
    std::vector<const char*> argv{"quorvan"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    Options o;
    std::string error;
    EXPECT_FALSE(o.Parse(static_cast<int>(argv.size()), argv.data(), error));
    EXPECT_NE(error.find(c.fragment), std::string::npos) << error;
  }
}

// quorvan-content probe, run as a program.
#include <gtest/gtest.h>

#include "platform/Json.h"
#include "tests/platform/audio/AudioTestUtil.h"
#include "tests/support/Process.h"

using namespace audiotest;
using testsupport::RunResult;

namespace {

// Takes the words by value, so putting the command name in front leaves the caller's list alone.
RunResult Probe(std::vector<std::string> args) {
  args.insert(args.begin(), "probe");
  return testsupport::RunContentTool(args);
}

}  // namespace

TEST(Probe, ReportsTheSongLengthTheMusicPlayerLoads) {
  struct Case {
    const char* name;
    int rate, channels;
    std::int64_t frames;
    const char* lame;
  };
  // The odd offsets keep the lengths off whole MP3 frames, so a duration rounded to frames would
  // not match. For the first case the expected length is (66167 + 576 + 529) / 22050, about 3.0509
  // seconds.
  for (Case c : {Case{"probe_vbr22", 22050, 1, 66150 + 17, "-V 4"}, Case{"probe_cbr48", 48000, 2, 96000 - 5, "-b 192"},
                 Case{"probe_44", 44100, 2, 44100 * 7 + 3, "-b 128"}}) {
    // Samples are interleaved, so two channels give twice as many values as frames.
    auto signal = Sine(c.rate, c.channels, static_cast<double>(c.frames) / c.rate, 500);
    ASSERT_EQ(static_cast<std::int64_t>(signal.size()), c.frames * c.channels);
    auto mp3 = MakeMp3(c.name, signal, c.channels, c.rate, c.lame);
    RunResult r = Probe({mp3, "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto j = engine::Json::parse(r.out);
    // The gapless length plus the encoder and decoder delay dropped at the start: within
    // one MP3 frame of the frame-count duration other tools report.
    EXPECT_DOUBLE_EQ(j["length"].get<double>(), static_cast<double>(c.frames + 576 + 529) / c.rate) << c.name;
    EXPECT_EQ(j["sampleRate"], c.rate);
    EXPECT_EQ(j["channels"], c.channels);
    RunResult text = Probe({mp3});
    EXPECT_EQ(text.status, 0);
    EXPECT_NE(text.out.find("length"), std::string::npos);
  }
}

TEST(Probe, FailsOnWhatThePlayerCannotLoad) {
  // The name ends in .mp3 but the two bytes are no audio, so the refusal must come from the
  // content. Stdout stays empty and a caller gets no partial JSON.
  WriteBytes(PathFor("probe_text.mp3"), {'h', 'i'});
  RunResult bad = Probe({PathFor("probe_text.mp3"), "--json"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_TRUE(bad.out.empty());
  EXPECT_NE(bad.err.find("not MPEG"), std::string::npos) << bad.err;
  // Status 1 means the file could not be used, 2 that the command line was wrong.
  EXPECT_EQ(Probe({PathFor("nothing_here.mp3")}).status, 1);
  EXPECT_EQ(Probe({}).status, 2) << "no file is a usage error";
}

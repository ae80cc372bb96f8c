// The offset measured from taps against beats: the warm-up left out, the median of the
// rest, taps rejected when their interquartile range is above 40 ms; and the click sound.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "frontend/Calibration.h"
#include "platform/audio/AudioClip.h"

namespace {

constexpr double kBeat = 0.6;  // 100 beats per minute

std::vector<double> Beats(int n, double first = 1.0) {
  std::vector<double> b;
  for (int i = 0; i < n; ++i) b.push_back(first + kBeat * i);
  return b;
}

// One tap per beat, each off its beat by the given milliseconds.
std::vector<double> Taps(const std::vector<double>& beats, const std::vector<double>& offsetsMs) {
  std::vector<double> t;
  for (std::size_t i = 0; i < offsetsMs.size(); ++i) t.push_back(beats[i] + offsetsMs[i] / 1000);
  return t;
}

std::vector<double> Same(double ms, int n = kCalibrationTaps) { return std::vector<double>(static_cast<std::size_t>(n), ms); }

}  // namespace

TEST(MeasureOffset, TheMedianOfTheTapsAfterTheWarmUp) {
  struct Case {
    const char* name;
    std::vector<double> offsetsMs;
    bool ok;
    int offsetMs;
  };
  std::vector<double> warmUpWild = Same(20);
  warmUpWild[0] = 250, warmUpWild[1] = -280, warmUpWild[2] = 200, warmUpWild[3] = -150;
  std::vector<double> oneStray = Same(-35);
  oneStray[9] = 120;  // one slip among twelve moves neither the median nor the spread much
  std::vector<double> alternating;
  for (int i = 0; i < kCalibrationTaps; ++i) alternating.push_back(i % 2 ? 30 : -30);  // 60 ms apart
  std::vector<double> ramp;
  for (int i = 0; i < kCalibrationTaps; ++i) ramp.push_back(-100 + 15.0 * i);  // drifting by 15 ms a tap
  std::vector<double> justEven;
  for (int i = 0; i < kCalibrationTaps; ++i) justEven.push_back(i % 2 ? 59 : 21);  // spread 38 ms
  const Case cases[] = {
      {"on the beat", Same(0), true, 0},
      {"late", Same(48), true, 48},
      {"early", Same(-72), true, -72},
      {"the warm-up does not count", warmUpWild, true, 20},
      {"one stray tap", oneStray, true, -35},
      {"spread just inside the limit", justEven, true, 40},
      {"alternating early and late", alternating, false, 0},
      {"drifting", ramp, false, 0},
  };
  const std::vector<double> beats = Beats(24);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CalibrationResult r = MeasureOffset(beats, Taps(beats, c.offsetsMs));
    EXPECT_EQ(r.ok, c.ok) << "spread " << r.spreadMs;
    EXPECT_EQ(r.used, kCalibrationTaps - kCalibrationIgnored);
    if (c.ok) {
      EXPECT_EQ(r.offsetMs, c.offsetMs);
    } else {
      EXPECT_GT(r.spreadMs, kCalibrationMaxSpreadMs);
    }
  }
}

TEST(MeasureOffset, EachTapCountsAgainstTheBeatNearestToIt) {
  // Taps a little before their beats (the click not heard yet) and skipped beats.
  const std::vector<double> beats = Beats(40);
  std::vector<double> taps;
  for (int i = 0; i < kCalibrationTaps; ++i) taps.push_back(beats[static_cast<std::size_t>(2 * i)] - 0.025);
  const CalibrationResult r = MeasureOffset(beats, taps);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.offsetMs, -25);
}

TEST(MeasureOffset, TooFewTapsOrNoBeatsGiveNoResult) {
  const std::vector<double> beats = Beats(20);
  EXPECT_FALSE(MeasureOffset(beats, Taps(beats, Same(10, kCalibrationTaps - 1))).ok);
  EXPECT_FALSE(MeasureOffset({}, Taps(beats, Same(10))).ok);
  EXPECT_TRUE(MeasureOffset(beats, Taps(beats, Same(10))).ok);
}

TEST(CalibrationClick, IsAShortSharpClickThatFadesToSilence) {
  auto clip = CalibrationClick();
  ASSERT_TRUE(clip);
  EXPECT_EQ(clip->loadState(), engine::AudioDataLoadState::Loaded);
  EXPECT_LT(clip->lengthAsDouble(), 0.05);
  const std::vector<float> s = clip->ReadFrames(0, static_cast<int>(clip->samples()), 0);
  ASSERT_GT(s.size(), 192u);
  float peakStart = 0, peakEnd = 0;
  for (std::size_t i = 0; i < 96; ++i) peakStart = std::max(peakStart, std::abs(s[i]));
  for (std::size_t i = s.size() - 96; i < s.size(); ++i) peakEnd = std::max(peakEnd, std::abs(s[i]));
  EXPECT_GT(peakStart, 0.3f) << "loud within its first 2 ms";
  EXPECT_LT(peakEnd, 0.01f) << "silent at its end";
}

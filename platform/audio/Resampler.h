// Band-limited interpolation for playback at any speed: a Kaiser-windowed sinc kernel,
// tabulated in phases with linear interpolation between them. Internal to the audio layer.
//
// It reads from random-access source frames, so a seek or a loop needs no filter state,
// and the playback position is an exact running sum of steps (source frames per output
// frame). Quality: 48 taps at speeds up to 1 (stopband 90 dB, passband to 0.38 of the
// source rate); above 1 the cutoff and the kernel length scale with the step, so
// speeding up does not alias (linear interpolation would, audibly, at 1.15).
#pragma once
#include <memory>
#include <vector>

namespace engine::audio {

struct SincTable {
  int half = 0;      // taps on each side of the read position
  int phases = 0;    // rows between two source frames
  double scale = 1;  // downsampling factor the cutoff was divided by (>= 1)
  std::vector<float> coef;   // (phases + 1) rows of 2 * half taps
  std::vector<float> delta;  // row i + 1 minus row i
};

class Resampler {
 public:
  static constexpr int kHalfTaps = 24;
  static constexpr int kPhases = 256;
  static constexpr double kStopbandDb = 90;

  // The kernel for `step` source frames per output frame (cached; thread-safe).
  static std::shared_ptr<const SincTable> KernelFor(double step);
  // Taps a kernel for `step` reads on each side of the read position.
  static int HalfTapsFor(double step);

  // Adds `count` (<= n) interpolated frames of an n-frame block, times a gain ramping
  // from g0 to g1 over the block, into interleaved stereo `out`. Output frame j reads
  // at x_j = x0 + j*s0 + (s1 - s0)*j*(j+1)/(2n), in frames of `left`/`right`
  // (right == nullptr: mono, played on both sides). The caller provides frames
  // floor(x) - half + 1 .. floor(x) + half for every x read.
  static void Render(const SincTable& k, const float* left, const float* right, double x0,
                     double s0, double s1, int n, int count, float g0, float g1, float* out);
  // x_j as above.
  static double ReadPosition(double x0, double s0, double s1, int n, int j) {
    return x0 + j * s0 + (s1 - s0) / (2.0 * n) * j * (j + 1);
  }
};

}  // namespace engine::audio

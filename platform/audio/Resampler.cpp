/*
 * Builds windowed-sinc tables for a playback step and uses them to mix source frames into a stereo
 * block. KernelFor rounds the step to a scale, and Build makes the table for that scale unless the
 * cache holds it. Render then picks a row by the fractional read position and blends towards the
 * next row with `delta`. HalfTapsFor tells a caller how many frames such a table reads on each
 * side, without building it.
 */
#include "platform/audio/Resampler.h"

#include <cmath>
#include <map>
#include <mutex>

namespace engine::audio {
namespace {

// Sums the power series of the modified Bessel function I0: term k is the previous one times
// (x*x/4)/(k*k), until a term is too small to change the sum.
double BesselI0(double x) {
  double sum = 1, term = 1, q = x * x / 4;
  for (int k = 1; k < 60; ++k) {
    term *= q / (static_cast<double>(k) * k);
    sum += term;
    if (term < sum * 1e-17) break;
  }
  return sum;
}

// Quantised so that a slowly changing speed reuses a handful of tables.
double QuantisedScale(double step) {
  // Written as a negation so that a NaN step also gets scale 1.
  if (!(step > 1.0 + 1e-9)) return 1.0;
  // Rounding up keeps the cutoff low enough for the step: 1.15 * 32 = 36.8 becomes 37/32 =
  // 1.15625. The 1e-9 stops rounding noise from pushing an exact multiple to the next table.
  return std::ceil(step * 32.0 - 1e-9) / 32.0;
}

std::shared_ptr<const SincTable> Build(double scale) {
  auto t = std::make_shared<SincTable>();
  t->scale = scale;
  t->half = static_cast<int>(std::ceil(Resampler::kHalfTaps * scale));
  t->phases = Resampler::kPhases;
  const int taps = 2 * t->half;
  // Kaiser design: the transition band the taps allow at the wanted attenuation ends
  // at the Nyquist frequency of the slower of the two rates.
  const double a = Resampler::kStopbandDb;
  const double beta = 0.1102 * (a - 8.7);
  const double transition = (a - 7.95) / (2.285 * 2 * M_PI * (2.0 * Resampler::kHalfTaps));
  // At 90 dB and 48 taps the transition is about 0.119, so the cutoff is about 0.44 / scale, in
  // the middle of that band.
  const double cutoff = (0.5 - transition / 2) / scale;  // cycles per source frame
  const double i0beta = BesselI0(beta);
  t->coef.resize(static_cast<size_t>(t->phases + 1) * taps);
  // One row more than there are phases: the last one (frac = 1) is what phase 255 interpolates
  // towards.
  for (int p = 0; p <= t->phases; ++p) {
    const double frac = static_cast<double>(p) / t->phases;
    float* row = &t->coef[static_cast<size_t>(p) * taps];
    double sum = 0;
    std::vector<double> h(taps);
    for (int m = 0; m < taps; ++m) {
      double x = m - t->half + 1 - frac;  // tap offset from the read position
      double r = x / t->half;
      // At frac = 1 the first tap lies exactly at r = -1; the test also keeps rounding from giving
      // sqrt a negative argument.
      double w = std::abs(r) >= 1 ? 0 : BesselI0(beta * std::sqrt(1 - r * r)) / i0beta;
      double arg = 2 * cutoff * x;
      double s = std::abs(arg) < 1e-12 ? 1 : std::sin(M_PI * arg) / (M_PI * arg);
      h[m] = 2 * cutoff * s * w;
      sum += h[m];
    }
    for (int m = 0; m < taps; ++m) row[m] = static_cast<float>(h[m] / sum);  // unity gain at DC
  }
  t->delta.resize(static_cast<size_t>(t->phases) * taps);
  for (int p = 0; p < t->phases; ++p)
    for (int m = 0; m < taps; ++m)
      t->delta[static_cast<size_t>(p) * taps + m] =
          t->coef[static_cast<size_t>(p + 1) * taps + m] - t->coef[static_cast<size_t>(p) * taps + m];
  return t;
}

}  // namespace

int Resampler::HalfTapsFor(double step) {
  // Must stay the same formula as `half` in Build, or callers would supply too few frames around
  // the read position.
  return static_cast<int>(std::ceil(kHalfTaps * QuantisedScale(step)));
}

std::shared_ptr<const SincTable> Resampler::KernelFor(double step) {
  static std::mutex mutex;
  static std::map<double, std::shared_ptr<const SincTable>> cache;
  const double scale = QuantisedScale(step);
  std::lock_guard<std::mutex> lock(mutex);
  auto it = cache.find(scale);
  if (it != cache.end()) return it->second;
  if (cache.size() >= 24) cache.clear();  // voices keep the tables they hold
  // Built under the lock, so two threads asking for the same scale do not both build it.
  auto t = Build(scale);
  cache[scale] = t;
  return t;
}

void Resampler::Render(const SincTable& k, const float* left, const float* right, double x0,
                       double s0, double s1, int n, int count, float g0, float g1, float* out) {
  if (n <= 0 || count <= 0) return;
  const int taps = 2 * k.half;
  const double ramp = (s1 - s0) / (2.0 * n);
  const float gstep = (g1 - g0) / n;
  for (int j = 0; j < count; ++j) {
    // Computed from j rather than accumulated, so rounding errors do not add up. The step into
    // frame j + 1 is s0 + (s1 - s0)*(j + 1)/n, which reaches s1 at the block's end.
    const double x = x0 + j * s0 + ramp * j * (j + 1);
    const double fl = std::floor(x);
    const int i = static_cast<int>(fl);
    const double ph = (x - fl) * k.phases;
    int p = static_cast<int>(ph);
    // For a tiny negative x, x - floor(x) can round to 1; then p = 255 and pf = 1, which gives
    // exactly the last row.
    if (p >= k.phases) p = k.phases - 1;
    const float pf = static_cast<float>(ph - p);
    const float* c = &k.coef[static_cast<size_t>(p) * taps];
    const float* d = &k.delta[static_cast<size_t>(p) * taps];
    const float* l = left + (i - k.half + 1);
    // Frame n - 1 gets g1 itself, so a next block starting from g1 continues the ramp without
    // repeating a value.
    const float g = g0 + gstep * (j + 1);
    if (right) {
      const float* r = right + (i - k.half + 1);
      float sl = 0, sr = 0;
      for (int m = 0; m < taps; ++m) {
        const float w = c[m] + pf * d[m];
        sl += w * l[m];
        sr += w * r[m];
      }
      out[2 * j] += g * sl;
      out[2 * j + 1] += g * sr;
    } else {
      float s = 0;
      for (int m = 0; m < taps; ++m) s += (c[m] + pf * d[m]) * l[m];
      out[2 * j] += g * s;
      out[2 * j + 1] += g * s;
    }
  }
}

}  // namespace engine::audio

// Synthesised music for the beat tests: a drum pattern whose beats are known.
#pragma once
#include <cmath>
#include <cstdint>
#include <vector>

namespace audiotest {

constexpr int kDrumRate = 44100;

// A drum pattern: a kick on every beat, a snare on beats 2 and 4, a closed hi-hat on every
// eighth, over a quiet bass tone; the first beat at `offset` seconds. Stereo.
inline std::vector<float> Drums(double bpm, double seconds, double offset) {
  const auto frames = static_cast<std::size_t>(seconds * kDrumRate);
  std::vector<float> mono(frames, 0.0f);
  std::uint32_t seed = 12345;
  auto noise = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24) * 2.0f - 1.0f;
  };
  for (std::size_t i = 0; i < frames; ++i) mono[i] = static_cast<float>(0.03 * std::sin(2 * M_PI * 55.0 * i / kDrumRate));
  const double beat = 60.0 / bpm;
  for (int k = 0;; ++k) {
    const double at = offset + k * beat / 2;
    if (at >= seconds) break;
    const auto start = static_cast<std::size_t>(std::lround(at * kDrumRate));
    const bool onBeat = k % 2 == 0;
    const bool snare = onBeat && (k / 2) % 2 == 1;
    float prevNoise = 0;
    for (std::size_t j = 0; j < static_cast<std::size_t>(0.25 * kDrumRate) && start + j < frames; ++j) {
      const double t = static_cast<double>(j) / kDrumRate;
      float v = 0;
      if (onBeat) {  // kick: a falling sine
        const double phase = 2 * M_PI * (50 * t + 70 * 0.04 * (1 - std::exp(-t / 0.04)));
        v += static_cast<float>(0.7 * std::exp(-t / 0.09) * std::sin(phase));
      }
      const float n = noise();
      if (snare) v += static_cast<float>(0.35 * std::exp(-t / 0.06)) * n;
      v += static_cast<float>(0.12 * std::exp(-t / 0.012)) * (n - prevNoise);  // hi-hat: high-passed noise
      prevNoise = n;
      mono[start + j] += v;
    }
  }
  std::vector<float> stereo(frames * 2);
  for (std::size_t i = 0; i < frames; ++i) stereo[2 * i] = stereo[2 * i + 1] = mono[i];
  return stereo;
}

}  // namespace audiotest

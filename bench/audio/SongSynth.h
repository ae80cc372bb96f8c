// Small songs synthesised with known beats, for measuring and testing the beat analysis.
//
// A song is a bass, a chord instrument, a melody and (optionally) drums over a tempo map
// (one tempo, a step to a second one, or a ramp between them), in 4/4 or 3/4, straight or
// swung, with the chords and the bass either on the beats or pushed onto the off-beats.
// Every note's start is known: `beats` holds the true beat times, `onsets` every note.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace songsynth {

constexpr int kRate = 44100;

struct Params {
  double bpm = 120;
  double bpm2 = 0;          // tempo after the change; 0: one tempo
  double changeAt = 0.5;    // share of the song where the change starts
  double rampBeats = 0;     // beats the change takes (0: a step)
  int meter = 4;            // beats in a bar: 4 or 3
  double swing = 0;         // 0 straight; 1/3 puts the off-beat eighth at 2/3 of the beat
  bool drums = true;
  bool syncopated = false;  // chords and bass on the off-beats, the kick anticipating beat 3
  int instrument = 0;       // 0 piano-like, 1 organ, 2 bell, 3 square lead
  std::uint32_t seed = 1;
  double seconds = 60;
  double lead = 0.5;        // silence before the first beat
  float noise = 0.0f;       // a steady noise floor, as a share of full scale
};

struct Song {
  std::vector<float> pcm;  // stereo, interleaved
  std::vector<double> beats;
  std::vector<double> onsets;  // sorted
  std::vector<double> downbeats;
};

namespace detail {

struct Rng {
  std::uint32_t s;
  std::uint32_t Next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
  }
  double Uniform() { return (Next() >> 8) / static_cast<double>(1u << 24); }
  int Below(int n) { return static_cast<int>(Uniform() * n) % n; }
  float Noise() { return static_cast<float>(Uniform() * 2 - 1); }
};

// One cycle of the instrument's wave, 2048 samples.
inline std::vector<float> Table(int instrument) {
  std::vector<float> t(2048);
  for (std::size_t i = 0; i < t.size(); ++i) {
    const double x = 2 * M_PI * static_cast<double>(i) / static_cast<double>(t.size());
    double v = 0;
    switch (instrument) {
      case 0: v = std::sin(x) + 0.5 * std::sin(2 * x) + 0.25 * std::sin(3 * x) + 0.12 * std::sin(4 * x); break;
      case 1: for (int h = 1; h <= 8; ++h) v += std::sin(h * x) / h; break;
      case 2: v = std::sin(x + 1.5 * std::sin(3.5 * x)); break;
      default: for (int h = 1; h <= 9; h += 2) v += std::sin(h * x) / h; break;
    }
    t[i] = static_cast<float>(v * 0.5);
  }
  return t;
}

inline double Hz(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

}  // namespace detail

// Beat times of the tempo map over `seconds`.
inline std::vector<double> BeatTimes(const Params& p) {
  std::vector<double> beats;
  const double changeTime = p.lead + p.changeAt * (p.seconds - p.lead);
  double t = p.lead;
  double since = -1;  // beats since the change started
  while (t < p.seconds - 0.3) {
    beats.push_back(t);
    double bpm = p.bpm;
    if (p.bpm2 > 0 && t >= changeTime) {
      since = since < 0 ? 0 : since + 1;
      const double share = p.rampBeats > 0 ? std::min(1.0, since / p.rampBeats) : 1.0;
      bpm = p.bpm * std::pow(p.bpm2 / p.bpm, share);
    }
    t += 60.0 / bpm;
  }
  return beats;
}

inline Song Render(const Params& p) {
  using namespace detail;
  Song song;
  const auto frames = static_cast<std::size_t>(p.seconds * kRate);
  std::vector<float> mono(frames, 0.0f);
  Rng rng{p.seed * 2654435761u + 1};
  const std::vector<float> table = Table(p.instrument);
  const std::vector<float> bassTable = Table(0);
  song.beats = BeatTimes(p);
  const auto& beats = song.beats;

  auto note = [&](double at, int midi, double hold, float gain, const std::vector<float>& wave, double decay) {
    const auto start = static_cast<std::size_t>(std::lround(at * kRate));
    const double step = Hz(midi) * static_cast<double>(wave.size()) / kRate;
    const auto length = static_cast<std::size_t>((hold + 0.08) * kRate);
    double phase = 0;
    for (std::size_t j = 0; j < length && start + j < frames; ++j) {
      const double t = static_cast<double>(j) / kRate;
      double env = std::min(1.0, t / 0.004) * std::exp(-t / decay);
      if (t > hold) env *= std::max(0.0, 1 - (t - hold) / 0.08);
      mono[start + j] += static_cast<float>(gain * env) * wave[static_cast<std::size_t>(phase) & 2047];
      phase += step;
    }
    song.onsets.push_back(at);
  };
  auto drum = [&](double at, int kind, float gain) {
    const auto start = static_cast<std::size_t>(std::lround(at * kRate));
    float prev = 0;
    for (std::size_t j = 0; j < static_cast<std::size_t>(0.25 * kRate) && start + j < frames; ++j) {
      const double t = static_cast<double>(j) / kRate;
      const float n = rng.Noise();
      float v = 0;
      if (kind == 0) {
        const double phase = 2 * M_PI * (48 * t + 90 * 0.035 * (1 - std::exp(-t / 0.035)));
        v = static_cast<float>(std::exp(-t / 0.11) * std::sin(phase));
      } else if (kind == 1) {
        v = static_cast<float>(std::exp(-t / 0.07) * (0.6 * n + 0.4 * std::sin(2 * M_PI * 190 * t)));
      } else {
        v = static_cast<float>(std::exp(-t / 0.015)) * (n - prev);
      }
      prev = n;
      mono[start + j] += gain * v;
    }
    song.onsets.push_back(at);
  };

  // The harmony: a progression of four chords, one a bar.
  static const int kRoots[4][4] = {{0, 5, 7, 0}, {0, 9, 5, 7}, {9, 5, 0, 7}, {0, 7, 9, 5}};
  const int key = 43 + rng.Below(10);
  const int progression = rng.Below(4);
  const bool fast = p.bpm > 150;
  for (std::size_t k = 0; k < beats.size(); ++k) {
    const double t = beats[k];
    const double beat = (k + 1 < beats.size() ? beats[k + 1] : t + 60.0 / p.bpm) - t;
    const double off = t + beat * (0.5 + p.swing / 2);  // the off-beat eighth
    const int pos = static_cast<int>(k % static_cast<std::size_t>(p.meter));
    const int bar = static_cast<int>(k / static_cast<std::size_t>(p.meter));
    const int root = key + kRoots[progression][bar % 4];
    if (pos == 0) song.downbeats.push_back(t);
    // Bass: the root on the downbeat, the fifth on the third beat; syncopated, an
    // anticipation on the off-beat before the next bar.
    if (pos == 0) note(t, root - 12, beat * (p.syncopated ? 1.4 : 0.9), 0.55f, bassTable, 0.5);
    else if (pos == 2 || (p.meter == 3 && pos == 1)) note(t, root - 12 + 7, beat * 0.9, 0.4f, bassTable, 0.5);
    if (p.syncopated && pos == p.meter - 1) note(off, root - 12 + 12, beat * 0.45, 0.4f, bassTable, 0.4);
    // Chords: on the beats, or stabs on every off-beat.
    const double chordAt = p.syncopated ? off : t;
    const float chordGain = p.syncopated ? 0.28f : (pos == 0 ? 0.22f : 0.14f);
    for (int iv : {12, 16, 19}) note(chordAt, root + iv, beat * 0.4, chordGain / 2, table, 0.3);
    // Melody: eighths drawn from the scale, more on the beat than off it.
    static const int kScale[7] = {0, 2, 4, 5, 7, 9, 11};
    if (rng.Uniform() < (p.syncopated ? 0.4 : 0.75)) note(t, key + 24 + kScale[rng.Below(7)], beat * 0.45, 0.16f, table, 0.35);
    if (!fast && rng.Uniform() < (p.syncopated ? 0.6 : 0.35)) note(off, key + 24 + kScale[rng.Below(7)], beat * 0.4, 0.12f, table, 0.3);
    if (p.drums) {
      const bool backbeat = p.meter == 4 ? (pos == 1 || pos == 3) : pos != 0;
      if (pos == 0 || (p.meter == 4 && pos == 2 && !p.syncopated)) drum(t, 0, 0.8f);
      if (p.syncopated && p.meter == 4 && pos == 1) drum(off, 0, 0.6f);
      if (backbeat) drum(t, 1, p.meter == 3 ? 0.22f : 0.45f);
      drum(t, 2, 0.16f);
      if (!fast) drum(off, 2, 0.09f);
    }
  }
  std::sort(song.onsets.begin(), song.onsets.end());
  song.onsets.erase(std::unique(song.onsets.begin(), song.onsets.end(),
                                [](double a, double b) { return b - a < 0.001; }),
                    song.onsets.end());
  float peak = 1e-9f;
  for (float v : mono) peak = std::max(peak, std::abs(v));
  song.pcm.resize(frames * 2);
  for (std::size_t i = 0; i < frames; ++i) {
    const float v = 0.7f * mono[i] / peak + p.noise * rng.Noise();
    song.pcm[2 * i] = song.pcm[2 * i + 1] = v;
  }
  return song;
}

}  // namespace songsynth

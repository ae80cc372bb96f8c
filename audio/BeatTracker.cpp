#include "audio/BeatTracker.h"

#include <fcntl.h>
#include <kiss_fftr.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numeric>

#include "platform/Paths.h"
#include "platform/audio/Mp3.h"

struct OnsetEnvelope::Fft {
  kiss_fftr_cfg cfg = nullptr;
  std::vector<kiss_fft_cpx> spectrum;
  ~Fft() { kiss_fftr_free(cfg); }
};

namespace {

// Magnitudes are scaled so a full-scale sine peaks near 1, then compressed as log(1 + g x).
constexpr float kLogGain = 100.0f;
// The frequencies whose change counts as an onset, in this many mel bands.
constexpr double kMinOnsetHz = 30.0, kMaxOnsetHz = 12000.0;
constexpr int kBands = 48;
// Below this RMS the audio counts as silence.
constexpr double kSilentRms = 1e-4;
// Below this autocorrelation at the beat period nothing repeats at a steady tempo (noise,
// with the pattern of a codec's frames in it, reaches about 0.1; music 0.25 and more).
constexpr float kMinPeriodicity = 0.15f;
// Below this contrast of the flux there are no onsets (noise about 1.2, music 2 and more).
constexpr float kMinContrast = 1.6f;
// Dynamic programming: the penalty for a beat interval of ratio q to the period is
// kTightness * log(q)^2.
constexpr float kTightness = 100.0f;
// The bass envelope's weight beside the full one in the beat chain: the beat sits where
// the kick and the bass play.
constexpr float kLowWeight = 2.0f;
// A level whose weaker alternate beats reach less than this share of the stronger ones
// is a subdivision of the beat.
constexpr float kAlternation = 0.55f;
// Above this tempo a level is checked against its half (see Analyse).
constexpr double kFastBpm = 160;
constexpr float kHalfMargin = 0.15f;
// The local tempo: windows of kWindowBlocks blocks of kBlock frames, tempos in steps of
// kTempoStep (log) within kTempoReach of the song's tempo, kChangeCost per step changed.
constexpr std::size_t kBlock = 100;
constexpr int kWindowBlocks = 8;
constexpr double kTempoStep = 0.01;
constexpr int kTempoReach = 40;
constexpr float kChangeCost = 0.01f;
constexpr float kStayBonus = 0.02f;
// The beats move to the midpoints when the bass there is this many times as strong.
constexpr double kBassShift = 1.2;
// Bands whose lowest bin lies below this frequency make the bass envelope.
constexpr double kLowHz = 150.0;

int PowerOfTwoNear(double x) {
  int n = 256;
  while (n * 1.5 < x) n *= 2;
  return n;
}

// Linear interpolation of v at fractional index x; 0 outside.
float At(const std::vector<float>& v, double x) {
  if (x < 0) return 0;
  const auto i = static_cast<std::size_t>(x);
  if (i + 1 >= v.size()) return i < v.size() ? v[i] : 0.0f;
  const float f = static_cast<float>(x - static_cast<double>(i));
  return v[i] * (1 - f) + v[i + 1] * f;
}

// The tempo prior: 1 across 70-160 beats per minute, falling off by octaves outside (the
// level is settled afterwards, this only picks the likeliest of a tempo's octaves).
float TempoPrior(double bpm) {
  double octaves = 0;
  if (bpm < 70) octaves = std::log2(70 / bpm);
  if (bpm > 160) octaves = std::log2(bpm / 160);
  return static_cast<float>(std::exp(-0.5 * (octaves / 0.35) * (octaves / 0.35)));
}

// The onset envelope made relative to its neighbourhood (a moving mean over about a
// second taken off, negatives dropped) and scaled to unit standard deviation.
std::vector<float> Normalised(const std::vector<float>& flux, double hopSeconds) {
  const std::size_t n = flux.size();
  std::vector<double> prefix(n + 1, 0.0);
  for (std::size_t i = 0; i < n; ++i) prefix[i + 1] = prefix[i] + flux[i];
  const auto half = static_cast<std::size_t>(std::lround(0.5 / hopSeconds));
  std::vector<float> o(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t lo = i > half ? i - half : 0, hi = std::min(n, i + half + 1);
    const double mean = (prefix[hi] - prefix[lo]) / static_cast<double>(hi - lo);
    o[i] = static_cast<float>(std::max(0.0, flux[i] - mean));
  }
  double sum = 0, sq = 0;
  for (float v : o) {
    sum += v;
    sq += static_cast<double>(v) * v;
  }
  const double mean = n ? sum / n : 0;
  const double sd = n ? std::sqrt(std::max(0.0, sq / n - mean * mean)) : 0;
  if (sd <= 1e-12) return {};
  for (float& v : o) v = static_cast<float>(v / sd);
  return o;
}

// Autocorrelation of the mean-free envelope for lags 0..maxLag, divided by lag 0.
std::vector<float> Autocorrelation(const std::vector<float>& o, std::size_t maxLag) {
  const std::size_t n = o.size();
  const double mean = std::accumulate(o.begin(), o.end(), 0.0) / static_cast<double>(n);
  std::vector<float> x(n);
  for (std::size_t i = 0; i < n; ++i) x[i] = static_cast<float>(o[i] - mean);
  maxLag = std::min(maxLag, n - 1);
  std::vector<float> r(maxLag + 1, 0.0f);
  for (std::size_t lag = 0; lag <= maxLag; ++lag) {
    const float* a = x.data();
    const float* b = x.data() + lag;
    const std::size_t m = n - lag;
    float s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    std::size_t i = 0;
    for (; i + 4 <= m; i += 4) {
      s0 += a[i] * b[i];
      s1 += a[i + 1] * b[i + 1];
      s2 += a[i + 2] * b[i + 2];
      s3 += a[i + 3] * b[i + 3];
    }
    for (; i < m; ++i) s0 += a[i] * b[i];
    r[lag] = s0 + s1 + s2 + s3;
  }
  const float zero = r[0];
  if (zero <= 0) return {};
  for (float& v : r) v /= zero;
  return r;
}

// Sum of the autocorrelation at the first `harmonics` multiples of period p (frames),
// the k-th weighted 1/k; multiples beyond the computed lags count 0.
float Comb(const std::vector<float>& r, double p, int harmonics, bool weighted) {
  float s = 0;
  for (int k = 1; k <= harmonics; ++k) s += At(r, p * k) / (weighted ? static_cast<float>(k) : 1.0f);
  return s;
}

// The prior-weighted tempo score of period p. A beat is also divided in two (eighths)
// and grouped in twos: the half period counts too, which keeps a period of three half
// beats from winning.
float Score(const std::vector<float>& r, double p, double hopSeconds) {
  return (Comb(r, p, 4, true) + 0.5f * At(r, p / 2)) * TempoPrior(60.0 / (p * hopSeconds));
}

// The beat period in frames: the best prior-weighted comb score over the tempo range,
// refined around it with more multiples.
double BeatPeriod(const std::vector<float>& r, double hopSeconds) {
  double bestP = 0;
  float best = -1e30f;
  for (double bpm = BeatTracker::kMinBpm; bpm <= BeatTracker::kMaxBpm; bpm *= 1.005) {
    const double p = 60.0 / (bpm * hopSeconds);
    const float score = Score(r, p, hopSeconds);
    if (score > best) {
      best = score;
      bestP = p;
    }
  }
  double refined = bestP;
  best = -1e30f;
  for (double p = bestP * 0.97; p <= bestP * 1.03; p *= 1.0002) {
    const int harmonics = std::max(1, std::min(8, static_cast<int>((r.size() - 1) / p)));
    const float score = Comb(r, p, harmonics, false) / static_cast<float>(harmonics);
    if (score > best) {
      best = score;
      refined = p;
    }
  }
  return refined;
}

// Beat frames: the chain of frames maximising onset strength minus the penalty for
// intervals off the local period (`period[i]`: frames, at frame i).
std::vector<std::size_t> TrackBeats(const std::vector<float>& o, const std::vector<float>& period) {
  const std::size_t n = o.size();
  std::vector<float> score(n);
  std::vector<std::int32_t> back(n, -1);
  float longest = 1;
  for (float p : period) longest = std::max(longest, p);
  std::vector<float> logOf(static_cast<std::size_t>(std::ceil(longest * 1.6f)) + 2, 0.0f);
  for (std::size_t d = 1; d < logOf.size(); ++d) logOf[d] = std::log(static_cast<float>(d));
  for (std::size_t i = 0; i < n; ++i) {
    const float p = period[i];
    const float logP = std::log(p);
    const auto near = static_cast<std::ptrdiff_t>(std::max(1.0f, std::round(p * 0.6f)));
    const auto far = static_cast<std::ptrdiff_t>(std::round(p * 1.6f));
    float best = 0;
    std::ptrdiff_t from = -1;
    const auto ii = static_cast<std::ptrdiff_t>(i);
    for (std::ptrdiff_t d = near; d <= far && d <= ii; ++d) {
      const float q = logOf[static_cast<std::size_t>(d)] - logP;
      const float s = score[static_cast<std::size_t>(ii - d)] - kTightness * q * q;
      if (s > best) {
        best = s;
        from = ii - d;
      }
    }
    score[i] = o[i] + best;
    back[i] = static_cast<std::int32_t>(from);
  }
  // The chain ends at the best score within the last period.
  const std::size_t tail = std::min(n, static_cast<std::size_t>(std::ceil(period.back())));
  std::size_t end = n - tail;
  for (std::size_t i = n - tail; i < n; ++i)
    if (score[i] > score[end]) end = i;
  std::vector<std::size_t> beats;
  for (std::ptrdiff_t i = static_cast<std::ptrdiff_t>(end); i >= 0; i = back[static_cast<std::size_t>(i)])
    beats.push_back(static_cast<std::size_t>(i));
  std::reverse(beats.begin(), beats.end());
  return beats;
}

// The local beat period along the song, one value a block: the path through the tempos
// within kTempoReach steps of `period` that best matches each window's autocorrelation
// (at the period and twice it), paying kChangeCost for each step it moves.
std::vector<float> LocalPeriods(const std::vector<float>& o, double period) {
  const std::size_t n = o.size();
  const std::size_t blocks = (n + kBlock - 1) / kBlock;
  constexpr int kStates = 2 * kTempoReach + 1;
  std::vector<double> periods(kStates);
  for (int s = 0; s < kStates; ++s) periods[static_cast<std::size_t>(s)] = period * std::exp((s - kTempoReach) * kTempoStep);
  const auto maxLag = static_cast<std::size_t>(std::ceil(2 * periods.back())) + 2;
  const double mean = std::accumulate(o.begin(), o.end(), 0.0) / static_cast<double>(std::max<std::size_t>(1, n));
  std::vector<float> x(n);
  for (std::size_t i = 0; i < n; ++i) x[i] = static_cast<float>(o[i] - mean);
  // Each block's share of the autocorrelation: the products of its frames with later ones.
  std::vector<float> sums(blocks * (maxLag + 1), 0.0f);
  for (std::size_t b = 0; b < blocks; ++b) {
    float* row = &sums[b * (maxLag + 1)];
    const std::size_t lo = b * kBlock, hi = std::min(n, lo + kBlock);
    for (std::size_t lag = 0; lag <= maxLag; ++lag) {
      float acc = 0;
      for (std::size_t t = lo; t < hi && t + lag < n; ++t) acc += x[t] * x[t + lag];
      row[lag] = acc;
    }
  }
  std::vector<float> window(maxLag + 1, 0.0f), score(kStates, 0.0f), next(kStates);
  std::vector<std::uint8_t> back(blocks * kStates, 0);
  const auto add = [&](std::size_t b, float sign) {
    const float* row = &sums[b * (maxLag + 1)];
    for (std::size_t lag = 0; lag <= maxLag; ++lag) window[lag] += sign * row[lag];
  };
  const auto at = [&window](double lag) {
    const auto i = static_cast<std::size_t>(lag);
    const float f = static_cast<float>(lag - static_cast<double>(i));
    return i + 1 < window.size() ? window[i] * (1 - f) + window[i + 1] * f : 0.0f;
  };
  // The window of block b covers blocks b - kWindowBlocks / 2 .. b + kWindowBlocks / 2 - 1.
  std::size_t inLo = 0, inHi = 0;
  for (std::size_t b = 0; b < blocks; ++b) {
    const std::size_t lo = b >= kWindowBlocks / 2 ? b - kWindowBlocks / 2 : 0;
    const std::size_t hi = std::min(blocks, b + kWindowBlocks / 2);
    while (inHi < hi) add(inHi++, 1);
    while (inLo < lo) add(inLo++, -1);
    const float zero = window[0] > 1e-6f ? window[0] : 1.0f;
    for (int s = 0; s < kStates; ++s) {
      const double p = periods[static_cast<std::size_t>(s)];
      const float salience = (at(p) + 0.5f * at(2 * p)) / zero;
      float best = -1e30f;
      int from = s;
      if (b > 0) {
        for (int t = 0; t < kStates; ++t) {
          const float v = score[static_cast<std::size_t>(t)] - kChangeCost * static_cast<float>(std::abs(t - s)) +
                          (t == s ? kStayBonus : 0.0f);
          if (v > best) {
            best = v;
            from = t;
          }
        }
      } else {
        best = 0;
      }
      next[static_cast<std::size_t>(s)] = best + salience;
      back[b * kStates + static_cast<std::size_t>(s)] = static_cast<std::uint8_t>(from);
    }
    std::swap(score, next);
  }
  int state = static_cast<int>(std::max_element(score.begin(), score.end()) - score.begin());
  std::vector<float> perBlock(blocks);
  for (std::size_t b = blocks; b-- > 0;) {
    perBlock[b] = static_cast<float>(periods[static_cast<std::size_t>(state)]);
    state = back[b * kStates + static_cast<std::size_t>(state)];
  }
  return perBlock;
}

// The period at every frame, from the block values (linear between block centres).
std::vector<float> PerFrame(const std::vector<float>& perBlock, std::size_t n, float scale) {
  std::vector<float> out(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double x = (static_cast<double>(i) + 0.5) / kBlock - 0.5;
    const double c = std::clamp(x, 0.0, static_cast<double>(perBlock.size() - 1));
    const auto b = static_cast<std::size_t>(c);
    const float f = static_cast<float>(c - static_cast<double>(b));
    const float v = b + 1 < perBlock.size() ? perBlock[b] * (1 - f) + perBlock[b + 1] * f : perBlock[b];
    out[i] = v * scale;
  }
  return out;
}

// How evenly the beats alternate: over runs of 16 beats, the weaker of the mean strengths
// of the even and the odd beats over the stronger, averaged. Near 1 every beat is a beat;
// low, every other one is a subdivision.
float Alternation(const std::vector<float>& o, const std::vector<std::size_t>& beats) {
  constexpr std::size_t kRun = 16;
  double sum = 0;
  int runs = 0;
  for (std::size_t start = 0; start + kRun <= beats.size(); start += kRun) {
    double even = 0, odd = 0;
    for (std::size_t k = 0; k < kRun; ++k) {
      const std::size_t f = beats[start + k];
      float s = 0;
      for (std::size_t j = f > 2 ? f - 2 : 0; j <= std::min(o.size() - 1, f + 2); ++j) s = std::max(s, o[j]);
      (k % 2 ? odd : even) += s;
    }
    const double hi = std::max(even, odd);
    if (hi <= 0) continue;
    sum += std::min(even, odd) / hi;
    ++runs;
  }
  return runs ? static_cast<float>(sum / runs) : 1.0f;
}

// The largest envelope value within `reach` frames of i.
float Strength(const std::vector<float>& o, std::size_t i, std::size_t reach) {
  float s = 0;
  for (std::size_t j = i > reach ? i - reach : 0; j <= std::min(o.size() - 1, i + reach); ++j) s = std::max(s, o[j]);
  return s;
}

bool IsPeak(const std::vector<float>& o, std::size_t i) {
  return i > 0 && i + 1 < o.size() && o[i] > 0 && o[i] >= o[i - 1] && o[i] > o[i + 1];
}

// Frame i as a time, moved to the top of a parabola through its neighbours when it is a peak.
double PeakTime(const std::vector<float>& o, std::size_t i, double hopSeconds) {
  double x = static_cast<double>(i);
  if (IsPeak(o, i)) {
    const double a = o[i - 1], b = o[i], c = o[i + 1];
    const double den = a - 2 * b + c;
    if (den < 0) x += std::clamp(0.5 * (a - c) / den, -0.5, 0.5);
  }
  return x * hopSeconds;
}

// The 95th percentile of the flux over its median: sharp onsets stand far above the
// flux's usual level, noise (and the frame pattern a codec leaves in it) does not.
float Contrast(std::vector<float> flux) {
  if (flux.empty()) return 0;
  const auto at = [&flux](double q) {
    auto k = flux.begin() + static_cast<std::ptrdiff_t>(q * static_cast<double>(flux.size() - 1));
    std::nth_element(flux.begin(), k, flux.end());
    return *k;
  };
  const float median = at(0.5), high = at(0.95);
  return median > 0 ? high / median : (high > 0 ? 1e9f : 0.0f);
}

// Landings: each beat, or the nearest strong onset within a sixteenth note of it; one
// that would come closer than kMinLandingBeats to the last stays on its beat or goes.
std::vector<float> Landings(const std::vector<float>& o, const std::vector<std::size_t>& frames,
                            const std::vector<float>& beats, std::vector<float> beatStrength,
                            const std::vector<float>& period, double hop) {
  const auto middle = beatStrength.begin() + static_cast<std::ptrdiff_t>(beatStrength.size() / 2);
  std::nth_element(beatStrength.begin(), middle, beatStrength.end());
  const float strong = std::max(1.0f, 0.75f * *middle);
  std::vector<float> landings;
  for (std::size_t b = 0; b < frames.size(); ++b) {
    const std::size_t f = frames[b];
    const auto sixteenth = static_cast<std::size_t>(period[f] / 4);
    const double minGap = std::max<double>(BeatTracker::kMinLandingBeats * period[f] * hop, BeatTracker::kMinLandingSeconds);
    double t = beats[b];
    std::size_t bestDistance = sixteenth + 1;
    for (std::size_t j = f > sixteenth ? f - sixteenth : 0; j <= std::min(o.size() - 1, f + sixteenth); ++j) {
      if (!IsPeak(o, j) || o[j] < strong) continue;
      const std::size_t d = j > f ? j - f : f - j;
      if (d < bestDistance) {
        bestDistance = d;
        t = PeakTime(o, j, hop);
      }
    }
    const double prev = landings.empty() ? -1e9 : landings.back();
    if (t - prev < minGap) t = beats[b];
    if (t - prev < minGap) continue;
    landings.push_back(static_cast<float>(t));
  }
  return landings;
}

// The tempo map of the beat chain: the tempo of the first beats, then a new entry where
// the median of the next eight intervals moves more than 3 % from the last entry's.
std::vector<BeatAnalysis::TempoChange> TempoMap(const std::vector<float>& beats) {
  std::vector<BeatAnalysis::TempoChange> map;
  constexpr std::size_t kSpan = 8;
  if (beats.size() < kSpan + 1) return map;
  std::vector<float> span(kSpan);
  for (std::size_t i = 0; i + kSpan < beats.size(); ++i) {
    for (std::size_t k = 0; k < kSpan; ++k) span[k] = beats[i + k + 1] - beats[i + k];
    std::nth_element(span.begin(), span.begin() + kSpan / 2, span.end());
    const float bpm = 60.0f / span[kSpan / 2];
    if (map.empty()) map.push_back({0.0f, bpm});
    else if (std::abs(bpm / map.back().bpm - 1) > 0.03f) map.push_back({beats[i], bpm});
  }
  return map;
}

BeatAnalysis Failure(BeatAnalysis::Status status, std::string message, double duration) {
  BeatAnalysis a;
  a.status = status;
  a.message = std::move(message);
  a.duration = duration;
  return a;
}

constexpr const char* kNoBeat = "no beat found";

std::string Seconds(double s) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f s", s);
  return buf;
}

BeatAnalysis TooShort(double duration) {
  return Failure(BeatAnalysis::Status::Error,
                 "too short: " + Seconds(duration) + " of audio, a tempo needs at least " +
                     Seconds(BeatTracker::kMinSeconds),
                 duration);
}

}  // namespace

OnsetEnvelope::OnsetEnvelope(int sampleRate)
    : rate_(std::max(1, sampleRate)),
      window_(PowerOfTwoNear(1024.0 * rate_ / 44100.0)),
      hop_(std::max(1, static_cast<int>(std::lround(rate_ / 100.0)))),
      fft_(std::make_unique<Fft>()) {
  fft_->cfg = kiss_fftr_alloc(window_, 0, nullptr, nullptr);
  fft_->spectrum.resize(static_cast<std::size_t>(window_ / 2 + 1));
  // The window's samples before the first one are zeros.
  buffer_.assign(static_cast<std::size_t>(window_), 0.0f);
  hann_.resize(static_cast<std::size_t>(window_));
  double sum = 0;
  for (int i = 0; i < window_; ++i) {
    hann_[static_cast<std::size_t>(i)] = static_cast<float>(0.5 - 0.5 * std::cos(2 * M_PI * (i + 0.5) / window_));
    sum += hann_[static_cast<std::size_t>(i)];
  }
  // A sine of amplitude 1 peaks at sum / 2 in its bin.
  for (float& w : hann_) w = static_cast<float>(w * 2.0 / sum);
  frame_.resize(static_cast<std::size_t>(window_));
  bins_ = std::clamp(static_cast<int>(kMaxOnsetHz * window_ / rate_), 1, window_ / 2);
  // Bins into bands equally spaced on the mel scale, so the low drums weigh as much as the
  // many high bins; a band that no bin's centre falls into is left out.
  const auto mel = [](double hz) { return 2595.0 * std::log10(1.0 + hz / 700.0); };
  const double lo = mel(kMinOnsetHz), hi = mel(kMaxOnsetHz);
  bandOf_.assign(static_cast<std::size_t>(bins_), 0);
  int bands = 0, lastRaw = -1;
  for (int b = 0; b < bins_; ++b) {
    const double hz = static_cast<double>(b + 1) * rate_ / window_;
    const int raw = std::clamp(static_cast<int>((mel(hz) - lo) / (hi - lo) * kBands), 0, kBands - 1);
    if (raw != lastRaw) {
      lastRaw = raw;
      ++bands;
      if (hz < kLowHz) lowBands_ = bands;
    }
    bandOf_[static_cast<std::size_t>(b)] = bands - 1;
  }
  band_.assign(static_cast<std::size_t>(bands), 0.0f);
  prevLog_.assign(static_cast<std::size_t>(bands), 0.0f);
  log_.assign(static_cast<std::size_t>(bands), 0.0f);
  // Frame k is centred on sample k * hop: the first one is due after half a window.
  nextFrame_ = static_cast<std::size_t>(window_ / 2);
  flux_.reserve(1 << 14);
  lowFlux_.reserve(1 << 14);
}

OnsetEnvelope::~OnsetEnvelope() = default;

double OnsetEnvelope::rms() const { return samples_ ? std::sqrt(sumSquares_ / static_cast<double>(samples_)) : 0.0; }

void OnsetEnvelope::Push(const float* interleaved, std::size_t frames, int channels) {
  if (channels < 1) return;
  const float scale = 1.0f / static_cast<float>(channels);
  const auto ch = static_cast<std::size_t>(channels);
  // The samples go on the end of buffer_ as mono; a frame reads the `window_` samples that
  // end at its sample, and what no later frame needs is dropped from the front now and then.
  const std::size_t at = buffer_.size();
  buffer_.resize(at + frames);
  float* mono = buffer_.data() + at;
  float squares = 0;
  if (ch == 2) {
    for (std::size_t f = 0; f < frames; ++f) mono[f] = (interleaved[2 * f] + interleaved[2 * f + 1]) * 0.5f;
  } else {
    for (std::size_t f = 0; f < frames; ++f) {
      float x = 0;
      for (std::size_t c = 0; c < ch; ++c) x += interleaved[f * ch + c];
      mono[f] = x * scale;
    }
  }
  for (std::size_t f = 0; f < frames; ++f) squares += mono[f] * mono[f];
  sumSquares_ += squares;
  const std::size_t end = samples_ + frames;
  // buffer_[k] holds sample k + dropped_ - window_ (the first window_ being zeros before
  // sample 0):
  // the window of the frame due at sample n (once n samples are in) starts at n - dropped_.
  while (nextFrame_ <= end) {
    Frame(buffer_.data() + (nextFrame_ - dropped_));
    nextFrame_ += static_cast<std::size_t>(hop_);
  }
  samples_ = end;
  // What comes before the next frame's window is not needed again.
  const std::size_t drop = nextFrame_ - dropped_;
  if (drop > (std::size_t{1} << 16)) {
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(drop));
    dropped_ += drop;
  }
}

void OnsetEnvelope::Frame(const float* window) {
  const auto w = static_cast<std::size_t>(window_);
  for (std::size_t i = 0; i < w; ++i) frame_[i] = window[i] * hann_[i];
  kiss_fftr(fft_->cfg, frame_.data(), fft_->spectrum.data());
  std::fill(band_.begin(), band_.end(), 0.0f);
  for (int b = 0; b < bins_; ++b) {
    const kiss_fft_cpx& c = fft_->spectrum[static_cast<std::size_t>(b + 1)];
    band_[static_cast<std::size_t>(bandOf_[static_cast<std::size_t>(b)])] += std::sqrt(c.r * c.r + c.i * c.i);
  }
  float flux = 0, low = 0;
  for (std::size_t k = 0; k < band_.size(); ++k) {
    const float l = std::log1p(kLogGain * band_[k]);
    log_[k] = l;
    const float rise = std::max(0.0f, l - prevLog_[k]);
    flux += rise;
    if (static_cast<int>(k) < lowBands_) low += rise;
  }
  flux_.push_back(first_ ? 0.0f : flux);
  lowFlux_.push_back(first_ ? 0.0f : low);
  first_ = false;
  std::swap(log_, prevLog_);
}

namespace BeatTracker {

BeatAnalysis Analyse(const OnsetEnvelope& envelope) {
  const double duration = envelope.seconds();
  if (duration < kMinSeconds) return TooShort(duration);
  if (envelope.rms() < kSilentRms) return Failure(BeatAnalysis::Status::NoBeat, std::string(kNoBeat) + ": the audio is silent", duration);
  const double hop = envelope.hopSeconds();
  const std::vector<float> o = Normalised(envelope.values(), hop);
  if (o.size() < 4) return Failure(BeatAnalysis::Status::NoBeat, std::string(kNoBeat) + ": the audio does not change", duration);
  const double longest = 60.0 / (kMinBpm * hop);
  const std::vector<float> r = Autocorrelation(o, static_cast<std::size_t>(std::ceil(longest * 1.03 * 8)) + 2);
  if (r.empty()) return Failure(BeatAnalysis::Status::NoBeat, std::string(kNoBeat) + ": the audio does not change", duration);
  const double found = BeatPeriod(r, hop);
  BeatAnalysis a;
  a.duration = duration;
  a.contrast = Contrast(envelope.values());
  // Periodicity at the tempo or at its half or double, whichever repeats most: a slow song
  // may repeat more at its eighths, a fast one at its bars.
  a.periodicity = std::max({At(r, found), At(r, found / 2), At(r, found * 2), 0.0f});
  if (a.contrast < kMinContrast || a.periodicity < kMinPeriodicity) {
    a.bpm = static_cast<float>(60.0 / (found * hop));
    a.status = BeatAnalysis::Status::NoBeat;
    a.message = std::string(kNoBeat) + (a.contrast < kMinContrast ? ": no onsets stand out of the sound"
                                                                  : ": nothing repeats at a steady tempo");
    return a;
  }
  // The chain follows the onsets and the bass together.
  std::vector<float> e = o;
  const std::vector<float> low = Normalised(envelope.lowValues(), hop);
  if (low.size() == e.size())
    for (std::size_t i = 0; i < e.size(); ++i) e[i] += kLowWeight * low[i];
  const std::vector<float> perBlock = LocalPeriods(o, found);
  // From the fastest level in range down: a level whose beats alternate strong and weak
  // is a subdivision, and the beat is twice as long.
  const double fastest = 60.0 / (kMaxBpm * hop), slowest = 60.0 / (kMinBpm * hop);
  float scale = 1;
  while (found * scale / 2 >= fastest) scale /= 2;
  std::vector<float> period = PerFrame(perBlock, o.size(), scale);
  std::vector<std::size_t> frames = TrackBeats(e, period);
  for (;;) {
    // A level is a subdivision when its beats alternate in the onsets and in the bass: a
    // kick on every beat under a snare on every other keeps the level.
    const float alternation =
        low.size() == o.size() ? std::max(Alternation(o, frames), Alternation(low, frames)) : Alternation(o, frames);
    if (found * scale * 2 > slowest * 1.02) break;
    if (alternation >= kAlternation) {
      // A fast level whose beats are even may still be eighths (off-beat chords, hats on
      // every eighth): the beat is where the kick and the snare take turns, so the half
      // level wins when it alternates clearly more than this one.
      if (60.0 / (found * scale * hop) <= kFastBpm) break;
      const std::vector<float> half = PerFrame(perBlock, o.size(), scale * 2);
      std::vector<std::size_t> halfFrames = TrackBeats(e, half);
      if (Alternation(o, halfFrames) >= alternation - kHalfMargin) break;
      scale *= 2;
      period = half;
      frames = std::move(halfFrames);
      break;
    }
    scale *= 2;
    period = PerFrame(perBlock, o.size(), scale);
    frames = TrackBeats(e, period);
  }
  // The bass has the last word on the phase: where it plays between the beats more than on
  // them (over a run of beats), the beats there are the midpoints (a chain drawn onto
  // off-beat chords).
  if (low.size() == o.size() && frames.size() > 8) {
    constexpr std::size_t kRun = 8;
    std::vector<std::size_t> shifted;
    shifted.reserve(frames.size());
    bool lastShifted = false;
    for (std::size_t start = 0; start + 1 < frames.size(); start += kRun) {
      const std::size_t stop = std::min(frames.size() - 1, start + kRun);
      double on = 0, mid = 0;
      for (std::size_t b = start; b < stop; ++b) {
        on += Strength(low, frames[b], 2);
        mid += Strength(low, (frames[b] + frames[b + 1]) / 2, 2);
      }
      const bool shift = mid > kBassShift * on;
      lastShifted = shift;
      for (std::size_t b = start; b < stop; ++b) {
        const std::size_t f = shift ? (frames[b] + frames[b + 1]) / 2 : frames[b];
        if (shifted.empty() || f > shifted.back()) shifted.push_back(f);
      }
    }
    if (!lastShifted && frames.back() > shifted.back()) shifted.push_back(frames.back());
    frames = std::move(shifted);
  }
  // Beats before the music starts or after it ends follow the tempo through silence: the
  // weak ones at either end go.
  std::vector<float> strength(frames.size());
  double sq = 0;
  for (std::size_t b = 0; b < frames.size(); ++b) {
    strength[b] = Strength(o, frames[b], 1);
    sq += static_cast<double>(strength[b]) * strength[b];
  }
  const float weak = frames.empty() ? 0.0f : static_cast<float>(0.5 * std::sqrt(sq / static_cast<double>(frames.size())));
  std::size_t first = 0, last = frames.size();
  while (first < last && strength[first] < weak) ++first;
  while (last > first && strength[last - 1] < weak) --last;
  if (last - first < 4) return Failure(BeatAnalysis::Status::NoBeat, std::string(kNoBeat) + ": too few beats", duration);
  frames = std::vector<std::size_t>(frames.begin() + static_cast<std::ptrdiff_t>(first),
                                    frames.begin() + static_cast<std::ptrdiff_t>(last));
  for (std::size_t f : frames) a.beats.push_back(static_cast<float>(PeakTime(o, f, hop)));
  a.startTime = a.beats.front();
  {
    std::vector<float> intervals;
    for (std::size_t i = 1; i < a.beats.size(); ++i) intervals.push_back(a.beats[i] - a.beats[i - 1]);
    std::nth_element(intervals.begin(), intervals.begin() + static_cast<std::ptrdiff_t>(intervals.size() / 2), intervals.end());
    a.bpm = 60.0f / intervals[intervals.size() / 2];
  }
  a.tempoMap = TempoMap(a.beats);

  a.landings = Landings(o, frames, a.beats,
                        std::vector<float>(strength.begin() + static_cast<std::ptrdiff_t>(first),
                                           strength.begin() + static_cast<std::ptrdiff_t>(last)),
                        period, hop);
  a.status = BeatAnalysis::Status::Ok;
  return a;
}

BeatAnalysis AnalysePcm(const float* interleaved, std::size_t frames, int channels, int sampleRate) {
  OnsetEnvelope envelope(sampleRate);
  envelope.Push(interleaved, frames, channels);
  return Analyse(envelope);
}

BeatAnalysis AnalyseFile(const std::string& mp3Path) {
  // The file is read as it is walked and decoded, block by block; only the onset envelope
  // is kept.
  const int fd = ::open(mp3Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (fd >= 0) ::close(fd);
    return Failure(BeatAnalysis::Status::Error, "cannot read " + mp3Path, 0);
  }
  engine::audio::Mp3Layout layout;
  std::string error;
  if (!engine::audio::WalkMp3File(fd, static_cast<std::size_t>(st.st_size), layout, error)) {
    ::close(fd);
    return Failure(BeatAnalysis::Status::Error, "not a playable MP3: " + error, 0);
  }
  engine::audio::Mp3Decoder decoder;  // owns fd from here on
  if (!decoder.OpenFile(fd, layout, error))
    return Failure(BeatAnalysis::Status::Error, "not a playable MP3: " + error, 0);
  const double length = static_cast<double>(decoder.length()) / decoder.rate();
  if (length < kMinSeconds) return TooShort(length);
  OnsetEnvelope envelope(decoder.rate());
  constexpr long kBlock = 4096;
  std::vector<float> block(static_cast<std::size_t>(kBlock * decoder.channels()));
  for (;;) {
    const long n = decoder.Read(block.data(), kBlock);
    if (n < 0)
      return Failure(BeatAnalysis::Status::Error,
                     "not a playable MP3: the decode fails after " + Seconds(envelope.seconds()),
                     envelope.seconds());
    if (n == 0) break;
    envelope.Push(block.data(), static_cast<std::size_t>(n), decoder.channels());
  }
  if (envelope.seconds() <= 0) return Failure(BeatAnalysis::Status::Error, "not a playable MP3: the frames decode to nothing", 0);
  return Analyse(envelope);
}

std::string NoteFile(const std::vector<float>& landings, float bpm,
                     const std::vector<BeatAnalysis::TempoChange>& tempoMap) {
  constexpr int kDivision = 960;
  constexpr int kKey = 60, kVelocity = 100, kHold = 60;
  const auto mpqn = static_cast<std::uint32_t>(std::clamp(std::lround(60000000.0 / std::max(1.0f, bpm)), 1L, 0xFFFFFFL));
  auto be16 = [](std::string& s, unsigned v) {
    s += static_cast<char>((v >> 8) & 0xFF);
    s += static_cast<char>(v & 0xFF);
  };
  auto be32 = [](std::string& s, std::uint32_t v) {
    for (int i = 3; i >= 0; --i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  auto vlq = [](std::string& s, std::uint32_t v) {
    char buf[5];
    int n = 0;
    buf[n++] = static_cast<char>(v & 0x7F);
    while (v >>= 7) buf[n++] = static_cast<char>(0x80 | (v & 0x7F));
    while (n) s += buf[--n];
  };
  auto track = [&](const std::string& body) {
    std::string t = "MTrk";
    be32(t, static_cast<std::uint32_t>(body.size()));
    return t + body;
  };
  // Ticks from the reader's own single-precision seconds per tick, so times come back
  // as written to within half a tick.
  const float secondsPerTick = (static_cast<float>(mpqn) / 1000000.0f) / kDivision;
  std::string tempo;
  vlq(tempo, 0);
  tempo += "\xFF\x51\x03";
  tempo += static_cast<char>((mpqn >> 16) & 0xFF);
  tempo += static_cast<char>((mpqn >> 8) & 0xFF);
  tempo += static_cast<char>(mpqn & 0xFF);
  if (tempoMap.size() > 1) {
    std::uint32_t at = 0;
    for (const BeatAnalysis::TempoChange& c : tempoMap) {
      char text[32];
      const int len = std::snprintf(text, sizeof text, "tempo %.1f", static_cast<double>(c.bpm));
      const auto tick = std::max(at, static_cast<std::uint32_t>(std::lround(std::max(0.0f, c.time) / secondsPerTick)));
      vlq(tempo, tick - at);
      tempo += "\xFF\x06";
      vlq(tempo, static_cast<std::uint32_t>(len));
      tempo.append(text, static_cast<std::size_t>(len));
      at = tick;
    }
  }
  vlq(tempo, 0);
  tempo += std::string("\xFF\x2F\x00", 3);

  std::vector<std::uint32_t> ticks;
  for (float t : landings) ticks.push_back(static_cast<std::uint32_t>(std::lround(std::max(0.0f, t) / secondsPerTick)));
  std::sort(ticks.begin(), ticks.end());
  std::string notes;
  std::uint32_t now = 0;
  for (std::size_t i = 0; i < ticks.size(); ++i) {
    vlq(notes, ticks[i] - now);
    notes += static_cast<char>(0x90);
    notes += static_cast<char>(kKey);
    notes += static_cast<char>(kVelocity);
    now = ticks[i];
    // The note sounds until shortly before the next one.
    std::uint32_t off = now + kHold;
    if (i + 1 < ticks.size()) off = std::min(off, std::max(now, ticks[i + 1]));
    vlq(notes, off - now);
    notes += static_cast<char>(0x80);
    notes += static_cast<char>(kKey);
    notes += static_cast<char>(0);
    now = off;
  }
  vlq(notes, 0);
  notes += std::string("\xFF\x2F\x00", 3);

  std::string f = "MThd";
  be32(f, 6);
  be16(f, 1);
  be16(f, 2);
  be16(f, kDivision);
  return f + track(tempo) + track(notes);
}

bool WriteNoteFile(const BeatAnalysis& analysis, const std::string& path, std::string& error) {
  if (!analysis.ok() || analysis.landings.size() < 2) {
    error = "no landings to write";
    return false;
  }
  return engine::WriteFileAtomic(path, NoteFile(analysis.landings, analysis.bpm, analysis.tempoMap), &error);
}

BeatAnalysis AnalyseSong(const std::string& mp3Path, const std::string& notePath) {
  BeatAnalysis a = AnalyseFile(mp3Path);
  if (!a.ok()) return a;
  std::string error;
  if (!WriteNoteFile(a, notePath, error)) {
    a.status = BeatAnalysis::Status::Error;
    a.message = error;
  }
  return a;
}

}  // namespace BeatTracker

#include "audio/BeatTracker.h"

#include <kiss_fftr.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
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
// A best tempo below 80 gives way to its double when that scores this share of it.
constexpr float kDoubleShare = 0.6f;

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

// The tempo prior: 1 across 80-160 beats per minute, falling off by octaves outside.
float TempoPrior(double bpm) {
  double octaves = 0;
  if (bpm < 80) octaves = std::log2(80 / bpm);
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
  // Below 80 the double tempo is taken when it is nearly as strong: it lies in the
  // preferred range, and a pattern repeating every two beats (a clave, a two-beat bass)
  // would otherwise set the beat on its strongest, possibly syncopated, hit.
  if (60.0 / (bestP * hopSeconds) < 80 && Score(r, bestP / 2, hopSeconds) >= kDoubleShare * best) bestP /= 2;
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
// intervals off the period.
std::vector<std::size_t> TrackBeats(const std::vector<float>& o, double period) {
  const std::size_t n = o.size();
  std::vector<float> score(n);
  std::vector<std::ptrdiff_t> back(n, -1);
  const auto near = static_cast<std::ptrdiff_t>(std::max(1.0, std::round(period / 2)));
  const auto far = static_cast<std::ptrdiff_t>(std::round(period * 2));
  std::vector<float> penalty(static_cast<std::size_t>(far + 1), 0.0f);
  for (std::ptrdiff_t d = near; d <= far; ++d) {
    const float q = static_cast<float>(std::log(static_cast<double>(d) / period));
    penalty[static_cast<std::size_t>(d)] = kTightness * q * q;
  }
  for (std::size_t i = 0; i < n; ++i) {
    float best = 0;
    std::ptrdiff_t from = -1;
    const auto ii = static_cast<std::ptrdiff_t>(i);
    for (std::ptrdiff_t d = near; d <= far && d <= ii; ++d) {
      const float s = score[static_cast<std::size_t>(ii - d)] - penalty[static_cast<std::size_t>(d)];
      if (s > best) {
        best = s;
        from = ii - d;
      }
    }
    score[i] = o[i] + best;
    back[i] = from;
  }
  // The chain ends at the best score within the last period.
  const std::size_t tail = std::min(n, static_cast<std::size_t>(std::ceil(period)));
  std::size_t end = n - tail;
  for (std::size_t i = n - tail; i < n; ++i)
    if (score[i] > score[end]) end = i;
  std::vector<std::size_t> beats;
  for (std::ptrdiff_t i = static_cast<std::ptrdiff_t>(end); i >= 0; i = back[static_cast<std::size_t>(i)])
    beats.push_back(static_cast<std::size_t>(i));
  std::reverse(beats.begin(), beats.end());
  return beats;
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
                            const std::vector<float>& beats, std::vector<float> beatStrength, double period,
                            double hop) {
  const auto middle = beatStrength.begin() + static_cast<std::ptrdiff_t>(beatStrength.size() / 2);
  std::nth_element(beatStrength.begin(), middle, beatStrength.end());
  const float strong = std::max(1.0f, 0.75f * *middle);
  const auto sixteenth = static_cast<std::size_t>(period / 4);
  const double minGap = BeatTracker::kMinLandingBeats * period * hop;
  std::vector<float> landings;
  for (std::size_t b = 0; b < frames.size(); ++b) {
    const std::size_t f = frames[b];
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
  ring_.assign(static_cast<std::size_t>(window_), 0.0f);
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
    }
    bandOf_[static_cast<std::size_t>(b)] = bands - 1;
  }
  band_.assign(static_cast<std::size_t>(bands), 0.0f);
  prevLog_.assign(static_cast<std::size_t>(bands), 0.0f);
  log_.assign(static_cast<std::size_t>(bands), 0.0f);
  // Frame k is centred on sample k * hop: the first one is due after half a window.
  nextFrame_ = static_cast<std::size_t>(window_ / 2);
  flux_.reserve(1 << 14);
}

OnsetEnvelope::~OnsetEnvelope() = default;

double OnsetEnvelope::rms() const { return samples_ ? std::sqrt(sumSquares_ / static_cast<double>(samples_)) : 0.0; }

void OnsetEnvelope::Push(const float* interleaved, std::size_t frames, int channels) {
  if (channels < 1) return;
  const float scale = 1.0f / static_cast<float>(channels);
  const auto w = static_cast<std::size_t>(window_);
  for (std::size_t f = 0; f < frames; ++f) {
    float x = 0;
    for (int c = 0; c < channels; ++c) x += interleaved[f * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)];
    x *= scale;
    sumSquares_ += static_cast<double>(x) * x;
    ++samples_;
    ring_[head_] = x;
    head_ = head_ + 1 == w ? 0 : head_ + 1;
    if (samples_ == nextFrame_) {
      Frame();
      nextFrame_ += static_cast<std::size_t>(hop_);
    }
  }
}

void OnsetEnvelope::Frame() {
  const auto w = static_cast<std::size_t>(window_);
  for (std::size_t i = 0; i < w; ++i) {
    const std::size_t j = head_ + i < w ? head_ + i : head_ + i - w;
    frame_[i] = ring_[j] * hann_[i];
  }
  kiss_fftr(fft_->cfg, frame_.data(), fft_->spectrum.data());
  std::fill(band_.begin(), band_.end(), 0.0f);
  for (int b = 0; b < bins_; ++b) {
    const kiss_fft_cpx& c = fft_->spectrum[static_cast<std::size_t>(b + 1)];
    band_[static_cast<std::size_t>(bandOf_[static_cast<std::size_t>(b)])] += std::sqrt(c.r * c.r + c.i * c.i);
  }
  float flux = 0;
  for (std::size_t k = 0; k < band_.size(); ++k) {
    const float l = std::log1p(kLogGain * band_[k]);
    log_[k] = l;
    flux += std::max(0.0f, l - prevLog_[k]);
  }
  flux_.push_back(first_ ? 0.0f : flux);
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
  const double period = BeatPeriod(r, hop);
  BeatAnalysis a;
  a.duration = duration;
  a.contrast = Contrast(envelope.values());
  a.bpm = static_cast<float>(60.0 / (period * hop));
  a.periodicity = std::max(At(r, period), 0.0f);
  if (a.contrast < kMinContrast || a.periodicity < kMinPeriodicity) {
    a.status = BeatAnalysis::Status::NoBeat;
    a.message = std::string(kNoBeat) + (a.contrast < kMinContrast ? ": no onsets stand out of the sound"
                                                                  : ": nothing repeats at a steady tempo");
    return a;
  }

  std::vector<std::size_t> frames = TrackBeats(o, period);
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
  // The compressed file stays in memory (the decoder reads from it); the audio is decoded
  // block by block and only its onset envelope is kept.
  auto bytes = std::make_shared<std::vector<std::uint8_t>>();
  {
    std::error_code ec;
    const auto size = std::filesystem::file_size(mp3Path, ec);
    std::ifstream in(mp3Path, std::ios::binary);
    if (ec || !in) return Failure(BeatAnalysis::Status::Error, "cannot read " + mp3Path, 0);
    bytes->resize(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(bytes->data()), static_cast<std::streamsize>(size));
    if (static_cast<std::uintmax_t>(in.gcount()) != size)
      return Failure(BeatAnalysis::Status::Error, "cannot read " + mp3Path, 0);
  }
  engine::audio::Mp3Layout layout;
  std::string error;
  if (!engine::audio::WalkMp3(bytes->data(), bytes->size(), layout, error))
    return Failure(BeatAnalysis::Status::Error, "not a playable MP3: " + error, 0);
  engine::audio::Mp3Decoder decoder;
  if (!decoder.Open(bytes, layout.begin, layout.end, error))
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

std::string NoteFile(const std::vector<float>& landings, float bpm) {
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
  std::string tempo;
  vlq(tempo, 0);
  tempo += "\xFF\x51\x03";
  tempo += static_cast<char>((mpqn >> 16) & 0xFF);
  tempo += static_cast<char>((mpqn >> 8) & 0xFF);
  tempo += static_cast<char>(mpqn & 0xFF);
  vlq(tempo, 0);
  tempo += std::string("\xFF\x2F\x00", 3);

  // Ticks from the reader's own single-precision seconds per tick, so times come back
  // as written to within half a tick.
  const float secondsPerTick = (static_cast<float>(mpqn) / 1000000.0f) / kDivision;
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
  return engine::WriteFileAtomic(path, NoteFile(analysis.landings, analysis.bpm), &error);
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

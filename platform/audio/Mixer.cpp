/*
 * Sums the playing voices into clamped stereo float blocks and keeps the clock that tells which
 * device frame is being heard. An SDL callback first times itself with OnCallback, then mixes: Mix
 * cuts the request into blocks, MixVoice moves each voice on and RenderVoice adds its samples. On
 * a sound card the blocks leave spans behind, which HeardPosition later matches against the clock.
 * None of these methods lock, so the caller must hold the mutex.
 */
#include "platform/audio/Mixer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace engine::audio {
namespace {
constexpr int kBlock = 512;
constexpr double kMaxStep = 8;  // the scratch buffers are sized for this
constexpr int kScratch = static_cast<int>(kBlock * kMaxStep) + 2 * Resampler::kHalfTaps * 8 + 64;
}  // namespace

double SteadySeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Negative positions pass through, as they stand for silence before the clip: with 100 looped
// frames, 250 becomes 50 and -20 stays.
double Voice::Wrap(double p) const {
  if (!loop || !pcm || pcm->frames <= 0 || p < pcm->frames) return p;
  return std::fmod(p, static_cast<double>(pcm->frames));
}

// Sets only the target, which MixVoice reaches over the next block. A 44100 Hz clip at pitch 1 on
// a 48000 Hz device gets 0.91875.
void Voice::UpdateStep(int deviceRate) {
  double srcRate = pcm && pcm->rate > 0 ? pcm->rate : deviceRate;
  targetStep = std::min(pitch * srcRate / deviceRate, kMaxStep);
}

Mixer& Mixer::Get() {
  static Mixer m;
  return m;
}

void Mixer::Add(const std::shared_ptr<Voice>& v) {
  if (left_.empty()) {
    left_.assign(kScratch, 0);
    right_.assign(kScratch, 0);
  }
  voices_.push_back(v);
}

void Mixer::Remove(const Voice* v) {
  voices_.erase(std::remove_if(voices_.begin(), voices_.end(),
                               [v](const std::shared_ptr<Voice>& x) { return x.get() == v; }),
                voices_.end());
}

void Mixer::Mix(float* out, int frames) {
  while (frames > 0) {
    int n = std::min(frames, kBlock);
    MixBlock(out, n);
    out += 2 * n;
    frames -= n;
  }
}

// Cuts the same blocks as Mix, because step and gain ramp over one block and other cuts would
// leave the voices at other positions.
void Mixer::Advance(int frames) {
  while (frames > 0) {
    int n = std::min(frames, kBlock);
    MixBlock(nullptr, n);
    frames -= n;
  }
}

void Mixer::MixBlock(float* out, int n) {
  if (!out) {
    for (auto& v : voices_) MixVoice(*v, nullptr, n);
    framesMixed += n;
    return;
  }
  std::memset(out, 0, sizeof(float) * 2 * n);
  for (auto& v : voices_) MixVoice(*v, out, n);
  for (int i = 0; i < 2 * n; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
  // The sink runs with the mutex held, so it must not call anything that locks it again, such as
  // Audio::FramesMixed.
  if (capture) capture(out, n);
  // Counted last: while the voices mix, framesMixed must still be the first device frame of this
  // block.
  framesMixed += n;
}

void Mixer::MixVoice(Voice& v, float* out, int n) {
  if (!v.playing) return;
  if (!v.pcm || v.pcm->frames <= 0) {
    v.playing = false;
    v.pos = 0;
    v.NewSegment();
    return;
  }
  const double frames = static_cast<double>(v.pcm->frames);
  if (v.fresh) {
    v.fresh = false;
    v.step = v.targetStep;
    v.gain = v.volume;
    if (std::isfinite(v.anchor) && !virtualDevice && clockStarted_) {
      // Late (a buffer's wait, a stalled device): skip what would have been heard by
      // now; early: that much silence first.
      const double late = HeardTime(static_cast<double>(framesMixed)) - v.anchor;
      // At 48000 Hz and step 0.5, 10 ms late skips 240 source frames; 10 ms early from 0 starts at
      // -240.
      v.pos = v.Wrap(v.pos + late * rate * v.step);
      v.segmentStart = v.pos;
    }
    // Used up even when the clock could not apply it, so it cannot shift a later block.
    v.anchor = std::numeric_limits<double>::quiet_NaN();
  }
  const double s0 = v.step, s1 = v.targetStep;
  const float g0 = v.gain, g1 = v.volume;
  const double p0 = v.pos;
  double pEnd = Resampler::ReadPosition(p0, s0, s1, n, n);
  int count = n;
  bool ends = false;
  // A one-shot clip ends inside this block: with 1000 frames, position 900 and a constant step of
  // 1, count becomes 100.
  if (!v.loop && pEnd >= frames) {
    count = 0;
    while (count < n && Resampler::ReadPosition(p0, s0, s1, n, count) < frames) ++count;
    pEnd = Resampler::ReadPosition(p0, s0, s1, n, count);
    ends = true;
  }
  // Rendering only reads the voice: skipping it leaves every position, step and gain
  // as they would be.
  if (out) RenderVoice(v, p0, s0, s1, n, count, g0, g1, out);

  // The virtual device needs no spans, since there the mixed position is the heard one. The ring
  // overwrites its oldest entry when full.
  if (!virtualDevice && count > 0) {
    Span& s = v.spans[v.spanHead];
    s = Span{framesMixed, count, p0, ends ? frames : pEnd, v.segment};
    v.spanHead = (v.spanHead + 1) % static_cast<int>(v.spans.size());
    v.spanCount = std::min<int>(v.spanCount + 1, static_cast<int>(v.spans.size()));
  }
  v.step = s1;
  v.gain = g1;
  if (ends) {
    v.playing = false;
    v.pos = 0;
    v.NewSegment();
  } else {
    v.pos = v.Wrap(pEnd);
  }
}

void Mixer::RenderVoice(Voice& v, double p0, double s0, double s1, int n, int count, float g0,
                        float g1, float* out) {
  // A ramp with one end above zero is still audible, so both ends must be silent to skip it.
  if (count <= 0 || (g0 <= 0 && g1 <= 0) || (s0 <= 0 && s1 <= 0)) return;
  Pcm& pcm = *v.pcm;
  const bool stereo = pcm.channels >= 2;
  float* L = left_.data();
  float* R = stereo ? right_.data() : nullptr;
  // Divided by n, not count, so a clip that ends early follows the same ramp as a full block.
  const float gstep = (g1 - g0) / n;
  if (s0 == 1.0 && s1 == 1.0 && p0 == std::floor(p0)) {
    // Whole frames at the source's own rate: a copy, bit for bit.
    pcm.Gather(static_cast<std::int64_t>(p0), count, v.loop, L, R, virtualDevice, v.head);
    if (!R) R = L;
    for (int j = 0; j < count; ++j) {
      float g = g0 + gstep * (j + 1);
      out[2 * j] += g * L[j];
      out[2 * j + 1] += g * R[j];
    }
    return;
  }
  auto kernel = Resampler::KernelFor(std::max(s0, s1));
  const double pFirst = p0;
  const double pLast = Resampler::ReadPosition(p0, s0, s1, n, count - 1);
  // The kernel reaches past both ends of the positions read: with half 16 and positions 100.5 to
  // 150.2, frames 85 to 166 are gathered.
  const std::int64_t base = static_cast<std::int64_t>(std::floor(std::min(pFirst, pLast))) - kernel->half + 1;
  const std::int64_t last = static_cast<std::int64_t>(std::floor(std::max(pFirst, pLast))) + kernel->half;
  const int len = static_cast<int>(std::min<std::int64_t>(last - base + 1, kScratch));
  pcm.Gather(base, len, v.loop, L, R, virtualDevice, v.head);
  // L[0] holds source frame `base`, hence the position relative to it.
  Resampler::Render(*kernel, L, R, p0 - static_cast<double>(base), s0, s1, n, count, g0, g1, out);
}

// Searches the spans from newest to oldest for the first that starts at or before the heard frame,
// then interpolates: 256 frames into a 512-frame span from 0 to 256 gives 128.
double Mixer::HeardPosition(const Voice& v) const {
  if (!v.playing) return v.pos;
  if (virtualDevice) return v.pos;
  const double f = HeardFrame(SteadySeconds());
  const int size = static_cast<int>(v.spans.size());
  for (int i = 0; i < v.spanCount; ++i) {
    const Span& s = v.spans[(v.spanHead - 1 - i + size) % size];
    if (s.segment != v.segment) break;
    if (f >= static_cast<double>(s.deviceFrame)) {
      double a = std::clamp((f - static_cast<double>(s.deviceFrame)) / s.frames, 0.0, 1.0);
      return v.Wrap(s.from + a * (s.to - s.from));
    }
  }
  return v.segmentStart;  // nothing of this stretch heard yet
}

void Mixer::Pause(Voice& v) {
  if (!v.playing) return;
  // Must come before `playing` is cleared and the spans are dropped; afterwards only the mixed
  // position, ahead of the listener, would be left.
  v.pos = HeardPosition(v);
  v.playing = false;
  v.NewSegment();
}

void Mixer::ResetClock(bool isVirtual, int latency) {
  virtualDevice = isVirtual;
  latencyFrames = latency;
  framesMixed = 0;
  clockStarted_ = false;
  steadyCallbacks_ = 0;
  lastCallback_ = 0;
  clockTime_ = 0;
  clockFrame_ = static_cast<double>(framesMixed);
  lastHeard_ = static_cast<double>(framesMixed);
  // Old spans carry device frames of the previous count and would match wrongly once it restarts
  // at 0.
  for (auto& v : voices_) v->spanCount = 0;
}

void Mixer::OnCallback(double now) {
  // Callbacks come in bursts and the dummy driver drifts: follow their times slowly,
  // and start over when they jump (a stall, a device change).
  const double frame = static_cast<double>(framesMixed);
  const double period = latencyFrames > 0 ? static_cast<double>(latencyFrames) / rate : 0.02;
  // A gap restarts the run: with 1024 frames at 48000 Hz the limit is about 74 ms.
  steadyCallbacks_ = clockStarted_ && now - lastCallback_ < 3 * period + 0.01 ? steadyCallbacks_ + 1 : 1;
  lastCallback_ = now;
  if (!clockStarted_) {
    clockStarted_ = true;
    clockTime_ = now;
    clockFrame_ = frame;
    return;
  }
  const double predicted = clockTime_ + (frame - clockFrame_) / rate;
  const double error = now - predicted;
  if (std::abs(error) > 0.05) {
    clockTime_ = now;
    clockFrame_ = frame;
  } else {
    // Takes up a twentieth of the error: a callback 10 ms late moves the clock by 0.5 ms.
    clockTime_ += error * 0.05;
  }
}

// Inverse of HeardFrame without its limits; the latency is added because a frame is heard that
// much after it is mixed.
double Mixer::HeardTime(double frame) const {
  return clockTime_ + (frame + latencyFrames - clockFrame_) / rate;
}

bool Mixer::Running(double now) const {
  if (virtualDevice) return true;
  const double period = latencyFrames > 0 ? static_cast<double>(latencyFrames) / rate : 0.02;
  return steadyCallbacks_ >= 4 && now - lastCallback_ < 4 * period + 0.02;
}

double Mixer::HeardFrame(double now) const {
  if (virtualDevice) return static_cast<double>(framesMixed);
  if (!clockStarted_) return lastHeard_;
  double f = clockFrame_ + (now - clockTime_) * rate - latencyFrames;
  f = std::min(f, static_cast<double>(framesMixed));
  // Keeps the heard frame from running backwards when OnCallback corrects the clock. This writes
  // lastHeard_, so even this const method needs the mutex.
  f = std::max(f, lastHeard_);
  lastHeard_ = f;
  return f;
}

}  // namespace engine::audio

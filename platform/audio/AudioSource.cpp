/*
 * Turns calls on a source into changes of one shared voice that the mixer plays. The voice is
 * registered with the mixer for the whole life of the source, and its fields are read and written
 * here only under the mixer's mutex. Clip, volume, pitch and loop are kept in the source as well,
 * so their getters take no lock. Start and SeekTo can tie the new position to the steady clock at
 * the moment of the call.
 */
#include "platform/audio/AudioSource.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/Log.h"
#include "platform/audio/Audio.h"
#include "platform/audio/Mixer.h"

namespace engine {

using audio::Mixer;

AudioSource::AudioSource() : voice_(std::make_shared<audio::Voice>()) {
  if (!Audio::IsInitialized()) {
    LogOnce("audio-no-init", "audio: Audio::Init was not called; using the virtual device");
    Audio::Init(true);
  }
  auto& m = Mixer::Get();
  std::lock_guard<std::mutex> lock(m.mutex);
  m.Add(voice_);
}

AudioSource::~AudioSource() {
  auto& m = Mixer::Get();
  std::lock_guard<std::mutex> lock(m.mutex);
  m.Remove(voice_.get());
}

void AudioSource::SetClip(std::shared_ptr<AudioClip> clip) {
  clip_ = std::move(clip);
  auto pcm = clip_ ? clip_->pcm() : nullptr;
  auto& m = Mixer::Get();
  std::lock_guard<std::mutex> lock(m.mutex);
  audio::Voice& v = *voice_;
  v.pcm = pcm;
  v.playing = false;
  v.pos = 0;
  v.NewSegment();
  v.UpdateStep(m.rate);
  v.step = v.targetStep;
}

void AudioSource::Play() { Start(false); }
void AudioSource::PlayNow() { Start(true); }

void AudioSource::Start(bool anchored) {
  if (!clip_) {
    LogOnce("audio-play-no-clip", "audio: Play on a source without a clip");
    return;
  }
  // Build the kernel here rather than on the audio thread.
  double srcRate = clip_->frequency() > 0 ? clip_->frequency() : Audio::kSampleRate;
  // The ratio is source frames per output frame: pitch 2 on a clip at half of kSampleRate gives 1.
  audio::Resampler::KernelFor(pitch_ * srcRate / Audio::kSampleRate);
  auto& m = Mixer::Get();
  std::lock_guard<std::mutex> lock(m.mutex);
  audio::Voice& v = *voice_;
  // A playing voice is left as it is, so PlayNow gives it no new anchor.
  if (v.playing) return;
  v.playing = true;
  v.fresh = true;
  // NaN stands for no anchor, so a plain Play overwrites the one left by an earlier PlayNow.
  v.anchor = anchored ? audio::SteadySeconds() : std::numeric_limits<double>::quiet_NaN();
  v.gain = v.volume;
  v.UpdateStep(m.rate);
  v.step = v.targetStep;
  v.NewSegment();
}

void AudioSource::Pause() {
  auto& m = Mixer::Get();
  std::lock_guard<std::mutex> lock(m.mutex);
  m.Pause(*voice_);
}

void AudioSource::Stop() {
  auto& m = Mixer::Get();
  std::lock_guard<std::mutex> lock(m.mutex);
  audio::Voice& v = *voice_;
  v.playing = false;
  v.pos = 0;
  v.NewSegment();
}

bool AudioSource::isPlaying() const {
  auto& m = Mixer::Get();
  std::lock_guard<std::mutex> lock(m.mutex);
  return voice_->playing;
}

double AudioSource::timeAsDouble() const {
  auto& m = Mixer::Get();
  std::lock_guard<std::mutex> lock(m.mutex);
  const audio::Voice& v = *voice_;
  const int rate = v.pcm && v.pcm->rate > 0 ? v.pcm->rate : Audio::kSampleRate;
  return m.HeardPosition(v) / rate;
}

std::int64_t AudioSource::timeSamples() const {
  auto& m = Mixer::Get();
  std::lock_guard<std::mutex> lock(m.mutex);
  // The small addition absorbs rounding: a position of 99.9999999 is reported as frame 100, not
  // 99.
  return static_cast<std::int64_t>(std::floor(m.HeardPosition(*voice_) + 1e-6));
}

namespace {
// Call with the mixer's mutex held. In a clip of 100 frames, frame 250 wraps to 50 when looping
// and stops at 100 otherwise; an empty clip skips fmod, which would give NaN for a zero divisor. A
// negative frame is kept, as it means silence before the start.
void Seek(audio::Voice& v, double frame) {
  if (v.pcm) {
    const double frames = static_cast<double>(v.pcm->frames);
    if (frame >= frames) frame = v.loop && frames > 0 ? std::fmod(frame, frames) : frames;
  }
  v.pos = frame;
  v.NewSegment();
  // Have the decoder start on the new place now rather than at the next mix.
  if (v.pcm && frame >= 0 && frame < static_cast<double>(v.pcm->frames)) {
    const std::int64_t chunk = static_cast<std::int64_t>(frame) >> audio::Pcm::kChunkShift;
    v.pcm->SetHead(v.head, static_cast<std::int64_t>(frame));
    // ClipStream::Step serves this chunk before its usual order.
    if (!v.pcm->ChunkReady(chunk)) v.pcm->wanted.store(chunk, std::memory_order_relaxed);
  }
}
}  // namespace

void AudioSource::SetTime(double seconds) { SeekTo(seconds, false); }
void AudioSource::SetTimeNow(double seconds) { SeekTo(seconds, true); }

void AudioSource::SeekTo(double seconds, bool anchored) {
  auto& m = Mixer::Get();
  std::lock_guard<std::mutex> lock(m.mutex);
  audio::Voice& v = *voice_;
  const int rate = v.pcm && v.pcm->rate > 0 ? v.pcm->rate : Audio::kSampleRate;
  // NaN and infinity go to the start, since neither can be a frame.
  Seek(v, std::isfinite(seconds) ? seconds * rate : 0.0);
  if (anchored && v.playing) {
    v.fresh = true;
    v.anchor = audio::SteadySeconds();
  }
}

void AudioSource::SetTimeSamples(std::int64_t frame) {
  auto& m = Mixer::Get();
  std::lock_guard<std::mutex> lock(m.mutex);
  Seek(*voice_, static_cast<double>(frame));
}

void AudioSource::SetVolume(float vol) {
  volume_ = std::isfinite(vol) ? std::clamp(vol, 0.0f, 1.0f) : 0.0f;
  auto& m = Mixer::Get();
  std::lock_guard<std::mutex> lock(m.mutex);
  voice_->volume = volume_;
  // A playing voice is left to ramp to the new volume; one that is not playing takes it at once.
  if (!voice_->playing) voice_->gain = volume_;
}

void AudioSource::SetPitch(float p) {
  // Non-finite input is caught first because std::clamp would pass NaN through.
  pitch_ = std::isfinite(p) ? std::clamp(p, 0.0f, 3.0f) : 1.0f;
  if (clip_) {
    double srcRate = clip_->frequency() > 0 ? clip_->frequency() : Audio::kSampleRate;
    audio::Resampler::KernelFor(pitch_ * srcRate / Audio::kSampleRate);
  }
  auto& m = Mixer::Get();
  std::lock_guard<std::mutex> lock(m.mutex);
  audio::Voice& v = *voice_;
  v.pitch = pitch_;
  v.UpdateStep(m.rate);
  if (!v.playing) v.step = v.targetStep;
}

void AudioSource::SetLoop(bool on) {
  loop_ = on;
  auto& m = Mixer::Get();
  std::lock_guard<std::mutex> lock(m.mutex);
  voice_->loop = on;
}

void AudioSource::OnEnable() {
  if (playOnAwake && clip_) Play();
}

void AudioSource::OnDisable() { Stop(); }

}  // namespace engine

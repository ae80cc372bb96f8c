/*
 * Answers a clip's questions about format, length and decoding progress from the shared Pcm block
 * it holds, and builds clips from float samples by converting them to 16 bits. A clip without a
 * block reports zeros and reads as silence.
 */
#include "platform/audio/AudioClip.h"

#include <algorithm>

#include "platform/audio/Pcm.h"

namespace engine {

AudioClip::AudioClip(std::string name, std::shared_ptr<audio::Pcm> pcm, AudioDataLoadState state)
    : name_(std::move(name)), pcm_(std::move(pcm)), state_(state) {}

int AudioClip::frequency() const { return pcm_ ? pcm_->rate : 0; }
int AudioClip::channels() const { return pcm_ ? pcm_->channels : 0; }
std::int64_t AudioClip::samples() const { return pcm_ ? pcm_->frames : 0; }
double AudioClip::lengthAsDouble() const {
  return pcm_ && pcm_->rate > 0 ? static_cast<double>(pcm_->frames) / pcm_->rate : 0.0;
}
// At 44100 Hz, 44100 frames with a leading skip of 441 give 1.01 s here and 1.0 s from
// lengthAsDouble().
double AudioClip::streamLengthAsDouble() const {
  return pcm_ && pcm_->rate > 0 ? static_cast<double>(pcm_->frames + leadingSkip_) / pcm_->rate : 0.0;
}
bool AudioClip::fullyDecoded() const { return pcm_ && pcm_->Complete(); }
std::size_t AudioClip::memoryBytes() const { return pcm_ ? pcm_->MemoryBytes() : 0; }

// `interleaved` must hold frames * channels floats. Zero frames is accepted and gives an empty
// clip; a bad channel count or rate gives null.
std::shared_ptr<AudioClip> AudioClip::Create(const std::string& name, int channels, int frequency,
                                             const float* interleaved, std::int64_t frames) {
  if (channels < 1 || channels > 2 || frequency <= 0 || frames < 0) return nullptr;
  auto pcm = std::make_shared<audio::Pcm>();
  pcm->Allocate(channels, frequency, frames);
  std::vector<std::int16_t> samples(static_cast<std::size_t>(frames * channels));
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = audio::ToPcm16(interleaved[i]);
  pcm->Fill(samples.data());
  return std::make_shared<AudioClip>(name, std::move(pcm), AudioDataLoadState::Loaded);
}

// The channel check guards the division, which drops an incomplete last frame: 5 floats in stereo
// make 2 frames.
std::shared_ptr<AudioClip> AudioClip::Create(const std::string& name, int channels, int frequency,
                                             const std::vector<float>& interleaved) {
  if (channels < 1) return nullptr;
  return Create(name, channels, frequency, interleaved.data(),
                static_cast<std::int64_t>(interleaved.size()) / channels);
}

// Always returns `count` values, or none when `count` is negative. Any channel other than 1, and
// channel 1 of a mono clip, gives the left side.
std::vector<float> AudioClip::ReadFrames(std::int64_t first, int count, int channel) const {
  std::vector<float> out(std::max(count, 0), 0.0f);
  if (!pcm_ || count <= 0) return out;
  std::vector<float> left(count), right(count);
  pcm_->Gather(first, count, false, left.data(), right.data());
  const bool useRight = channel == 1 && pcm_->channels >= 2;
  return useRight ? right : left;
}

}  // namespace engine

// WAV files (RIFF/WAVE, PCM 8/16/24/32-bit or 32-bit float, mono or stereo): the
// format of the sound-effect clips.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace engine::audio {

struct WavData {
  int channels = 0;
  int sampleRate = 0;
  std::vector<std::int16_t> samples;  // interleaved
};
// False, with `error`, for anything that is not a readable WAV file.
bool ParseWav(const std::uint8_t* data, std::size_t size, WavData& out, std::string& error);
// A 16-bit PCM WAV file of interleaved samples (tools and tests).
std::vector<std::uint8_t> EncodeWav16(const std::vector<std::int16_t>& interleaved, int channels,
                                      int sampleRate);

}  // namespace engine::audio

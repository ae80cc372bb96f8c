// Decoded audio as the mixer reads it: 16-bit interleaved frames in chunks that a
// decoder thread may still be filling. Internal to the audio layer.
//
// 16-bit storage keeps a 3-minute stereo song near 35 MB (float would be 69 MB). The
// mixer only reads chunks whose ready flag it has seen set (acquire), so a clip can
// play while the rest of it is decoded.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

namespace engine::audio {

struct Pcm {
  static constexpr int kChunkShift = 12;  // 4096 frames per chunk
  static constexpr std::int64_t kChunkFrames = std::int64_t{1} << kChunkShift;

  int channels = 0;
  int rate = 0;
  std::int64_t frames = 0;
  std::unique_ptr<std::int16_t[]> samples;  // frames * channels (pages touched as decoded)
  std::int64_t chunkCount = 0;
  std::unique_ptr<std::atomic<std::uint8_t>[]> chunkReady;
  std::atomic<std::int64_t> readyChunks{0};
  // The first chunk the mixer needed but found undecoded (-1: none); the decoder jumps there.
  std::atomic<std::int64_t> wanted{-1};

  // Allocates storage for `frames` frames; no chunk is ready yet.
  void Allocate(int channelCount, int sampleRate, std::int64_t frameCount);
  void MarkReady(std::int64_t chunk);
  void MarkAllReady();
  bool ChunkReady(std::int64_t chunk) const {
    return chunk >= 0 && chunk < chunkCount && chunkReady[chunk].load(std::memory_order_acquire);
  }
  bool Complete() const { return readyChunks.load(std::memory_order_acquire) >= chunkCount; }
  std::size_t MemoryBytes() const {
    return static_cast<std::size_t>(frames) * channels * sizeof(std::int16_t) +
           static_cast<std::size_t>(chunkCount);
  }
  // Copies frames [first, first + count) as float into left (and right for stereo).
  // With loop, frames past the end continue from the start. Frames outside the clip
  // read as 0. An undecoded chunk is asked for (`wanted`) and reads as 0, unless
  // `waitForDecode`: then it is waited for (the virtual device, where output must not
  // depend on thread timing).
  void Gather(std::int64_t first, int count, bool loop, float* left, float* right,
              bool waitForDecode = false);
};

inline std::int16_t ToPcm16(float v) {
  float s = v * 32768.0f;
  if (s >= 32767.0f) return 32767;
  if (s <= -32768.0f) return -32768;
  return static_cast<std::int16_t>(s < 0 ? s - 0.5f : s + 0.5f);
}

}  // namespace engine::audio

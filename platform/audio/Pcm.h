// Decoded audio as the mixer reads it: 16-bit interleaved frames in chunks that a
// decoder thread may still be filling. Internal to the audio layer.
//
// Each chunk has its own block, made when it is decoded. A clip longer than its window
// (a song) streams: the decoder keeps the chunks around the play heads (a little behind
// each, kAheadChunks ahead) and the first kPinnedChunks for a lap back to the start, and
// drops the rest, so the memory held stays near 4 MB whatever the song's length. A shorter
// clip, or one asked to be kept whole, is decoded whole and kept. The mixer reads a chunk
// only under `lock` after seeing its ready flag (acquire); the decoder publishes and drops
// blocks under the same lock, so a block is never freed while it is read.
#pragma once
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace engine::audio {

struct Pcm {
  static constexpr int kChunkShift = 12;  // 4096 frames per chunk
  static constexpr std::int64_t kChunkFrames = std::int64_t{1} << kChunkShift;
  // The streaming window, in chunks (at 44.1 kHz a chunk is 93 ms).
  static constexpr std::int64_t kPinnedChunks = 32;  // the first 3 s, always kept
  static constexpr std::int64_t kBehindChunks = 16;  // kept behind a head
  static constexpr std::int64_t kAheadChunks = 160;  // decoded ahead of a head (15 s)
  static constexpr int kHeads = 4;                   // voices playing one clip at once

  int channels = 0;
  int rate = 0;
  std::int64_t frames = 0;
  std::int64_t chunkCount = 0;
  std::unique_ptr<std::unique_ptr<std::int16_t[]>[]> blocks;  // per chunk; null until decoded
  std::unique_ptr<std::atomic<std::uint8_t>[]> chunkReady;
  std::atomic<std::int64_t> readyChunks{0};
  std::atomic<std::int64_t> heldChunks{0};
  // The first chunk the mixer needed but found undecoded (-1: none); the decoder jumps there.
  std::atomic<std::int64_t> wanted{-1};
  // Where each voice of the clip reads (chunks; -1: none), and the last chunk asked for
  // since a voice last said where it reads (a read with no voice: tools, a seek).
  std::atomic<std::int64_t> heads[kHeads];
  std::atomic<std::int64_t> lastWanted{-1};
  // Decode every chunk and drop none (tools; short clips are whole anyway).
  std::atomic<bool> keepWhole{false};
  mutable std::mutex lock;

  Pcm();
  // Sets the shape for `frames` frames; no chunk is ready yet.
  void Allocate(int channelCount, int sampleRate, std::int64_t frameCount);
  // Whether the clip streams (is longer than its window and not kept whole).
  bool Streams() const {
    return !keepWhole.load(std::memory_order_relaxed) && chunkCount > kPinnedChunks + kBehindChunks + kAheadChunks;
  }
  std::int64_t ChunkFrames(std::int64_t chunk) const {
    return std::min<std::int64_t>(kChunkFrames, frames - (chunk << kChunkShift));
  }
  // A block for one chunk's frames, to be filled and then published.
  std::unique_ptr<std::int16_t[]> NewBlock() const {
    return std::unique_ptr<std::int16_t[]>(new std::int16_t[static_cast<std::size_t>(kChunkFrames) * channels]);
  }
  // Installs a filled block as `chunk` and marks it ready.
  void Publish(std::int64_t chunk, std::unique_ptr<std::int16_t[]> block);
  // Drops a chunk's block (it reads as undecoded again).
  void Drop(std::int64_t chunk);
  // Fills the whole clip from interleaved frames and marks it ready (one thread, at creation).
  void Fill(const std::int16_t* interleaved);
  // Whether a chunk is to be kept (and decoded) for the current heads.
  bool Wanted(std::int64_t chunk) const;
  void MarkAllReady();
  bool ChunkReady(std::int64_t chunk) const {
    return chunk >= 0 && chunk < chunkCount && chunkReady[chunk].load(std::memory_order_acquire);
  }
  bool Complete() const { return readyChunks.load(std::memory_order_acquire) >= chunkCount; }
  std::size_t MemoryBytes() const {
    return static_cast<std::size_t>(heldChunks.load(std::memory_order_relaxed)) * kChunkFrames * channels *
               sizeof(std::int16_t) +
           static_cast<std::size_t>(chunkCount) * (sizeof(std::int16_t*) + 1);
  }
  // Asks for an undecoded chunk, unless an earlier one is still asked for; wakes the decoder.
  void Want(std::int64_t chunk);
  // Tells the decoder where voice `head` reads now (frame; with loop, wrapped).
  void SetHead(int head, std::int64_t frame);
  // Copies frames [first, first + count) as float into left (and right for stereo).
  // With loop, frames past the end continue from the start. Frames outside the clip
  // read as 0. An undecoded chunk is asked for (`wanted`) and reads as 0, unless
  // `waitForDecode`: then it is waited for (the virtual device, where output must not
  // depend on thread timing). `head` (0 .. kHeads-1, or -1) names the reading voice.
  void Gather(std::int64_t first, int count, bool loop, float* left, float* right,
              bool waitForDecode = false, int head = -1);
};

// Wakes the decoder thread (a chunk is wanted now); nothing when none runs.
void WakeDecoder();

inline std::int16_t ToPcm16(float v) {
  float s = v * 32768.0f;
  if (s >= 32767.0f) return 32767;
  if (s <= -32768.0f) return -32768;
  return static_cast<std::int16_t>(s < 0 ? s - 0.5f : s + 0.5f);
}

}  // namespace engine::audio

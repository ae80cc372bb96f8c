/*
 * Stores a clip as 16-bit frames in chunks that one thread fills while another reads. Allocate has
 * to come first, before either side uses the buffer, because it replaces the arrays and clears the
 * flags. Chunks are then published through MarkReady once their samples are written. Gather looks
 * at those flags before it converts a run to float, and leaves the number of a missed chunk in
 * `wanted`.
 */
#include "platform/audio/Pcm.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace engine::audio {

void Pcm::Allocate(int channelCount, int sampleRate, std::int64_t frameCount) {
  channels = channelCount;
  rate = sampleRate;
  frames = std::max<std::int64_t>(frameCount, 0);
  // Default-initialised on purpose: pages are only touched as the decoder fills them.
  samples.reset(new std::int16_t[static_cast<std::size_t>(std::max<std::int64_t>(frames, 1)) * channels]);
  // Rounds up so that a partial last chunk gets a flag too: 4097 frames give (4097 + 4095) >> 12 =
  // 2 chunks.
  chunkCount = (frames + kChunkFrames - 1) >> kChunkShift;
  chunkReady.reset(new std::atomic<std::uint8_t>[static_cast<std::size_t>(std::max<std::int64_t>(chunkCount, 1))]);
  for (std::int64_t i = 0; i < std::max<std::int64_t>(chunkCount, 1); ++i) chunkReady[i].store(0);
  readyChunks.store(0);
  wanted.store(-1);
}

void Pcm::MarkReady(std::int64_t chunk) {
  if (chunk < 0 || chunk >= chunkCount) return;
  // The exchange returns the old flag, so a chunk marked twice is counted once and Complete()
  // cannot turn true early. Release makes the samples written before this call visible to a reader
  // that sees the flag.
  if (chunkReady[chunk].exchange(1, std::memory_order_release) == 0)
    readyChunks.fetch_add(1, std::memory_order_acq_rel);
}

void Pcm::MarkAllReady() {
  for (std::int64_t c = 0; c < chunkCount; ++c) MarkReady(c);
}

void Pcm::Gather(std::int64_t first, int count, bool loop, float* left, float* right,
                 bool waitForDecode) {
  constexpr float kScale = 1.0f / 32768.0f;
  const bool stereo = channels >= 2;
  auto zero = [&](int at, int n) {
    std::memset(left + at, 0, sizeof(float) * n);
    if (stereo && right) std::memset(right + at, 0, sizeof(float) * n);
  };
  int j = 0;
  while (j < count) {
    std::int64_t idx = first + j;
    if (loop && frames > 0 && idx >= frames) idx %= frames;
    if (idx < 0) {
      // Frames before the start are silent even when looping: first = -100 with count = 256 gives
      // 100 zeros, then frames from 0.
      int n = static_cast<int>(std::min<std::int64_t>(count - j, -idx));
      zero(j, n);
      j += n;
      continue;
    }
    if (idx >= frames) {  // past the end of a clip that does not loop
      zero(j, count - j);
      break;
    }
    std::int64_t chunk = idx >> kChunkShift;
    // A run ends at the chunk's or the clip's end, so one flag covers it: from frame 4000 at most
    // 96 frames are taken.
    std::int64_t chunkEnd = std::min<std::int64_t>((chunk + 1) << kChunkShift, frames);
    int n = static_cast<int>(std::min<std::int64_t>(count - j, chunkEnd - idx));
    if (!ChunkReady(chunk) && waitForDecode) {
      // The decoder runs ahead at hundreds of times real time; the limit only guards
      // against a decoder that is gone.
      wanted.store(chunk, std::memory_order_relaxed);
      // Waits at least 2 s in all (20000 sleeps of 100 us); after that the run falls through to
      // silence.
      for (int i = 0; i < 20000 && !ChunkReady(chunk); ++i) std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    if (!ChunkReady(chunk)) {
      wanted.store(chunk, std::memory_order_relaxed);
      zero(j, n);
    } else if (stereo) {
      const std::int16_t* s = samples.get() + idx * channels;
      for (int k = 0; k < n; ++k, s += channels) {
        left[j + k] = s[0] * kScale;
        if (right) right[j + k] = s[1] * kScale;
      }
    } else {
      const std::int16_t* s = samples.get() + idx;
      for (int k = 0; k < n; ++k) left[j + k] = s[k] * kScale;
    }
    j += n;
  }
}

}  // namespace engine::audio

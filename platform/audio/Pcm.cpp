/*
 * Stores a clip as separately owned blocks of 16-bit samples and hands them out as float. Allocate
 * sets the shape and comes first, as the other methods index the arrays it makes. Publish and Drop
 * swap blocks under the mutex, and Gather copies under the same mutex, splitting each request at
 * chunk borders. Gather also leaves its position in atomics, from which Wanted works out which
 * chunks a long clip should hold.
 */
#include "platform/audio/Pcm.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace engine::audio {

Pcm::Pcm() {
  for (auto& h : heads) h.store(-1, std::memory_order_relaxed);
}

void Pcm::Allocate(int channelCount, int sampleRate, std::int64_t frameCount) {
  channels = channelCount;
  rate = sampleRate;
  frames = std::max<std::int64_t>(frameCount, 0);
  // Rounds up, so a partial last chunk counts: 10000 frames give 14095 >> 12 = 3 chunks.
  chunkCount = (frames + kChunkFrames - 1) >> kChunkShift;
  const auto slots = static_cast<std::size_t>(std::max<std::int64_t>(chunkCount, 1));
  blocks.reset(new std::unique_ptr<std::int16_t[]>[slots]);
  chunkReady.reset(new std::atomic<std::uint8_t>[slots]);
  for (std::size_t i = 0; i < slots; ++i) chunkReady[i].store(0);
  readyChunks.store(0);
  heldChunks.store(0);
  wanted.store(-1);
  lastWanted.store(-1);
  for (auto& h : heads) h.store(-1, std::memory_order_relaxed);
}

void Pcm::Publish(std::int64_t chunk, std::unique_ptr<std::int16_t[]> block) {
  if (chunk < 0 || chunk >= chunkCount) return;
  std::lock_guard<std::mutex> guard(lock);
  // Replacing a block already held must not count it twice, since MemoryBytes multiplies this
  // counter.
  if (!blocks[chunk]) heldChunks.fetch_add(1, std::memory_order_relaxed);
  blocks[chunk] = std::move(block);
  if (chunkReady[chunk].exchange(1, std::memory_order_release) == 0)
    readyChunks.fetch_add(1, std::memory_order_acq_rel);
}

void Pcm::Drop(std::int64_t chunk) {
  if (chunk < 0 || chunk >= chunkCount) return;
  // Declared outside the locked scope so the memory is freed after the mutex is released, keeping
  // a reader's wait short.
  std::unique_ptr<std::int16_t[]> gone;
  {
    std::lock_guard<std::mutex> guard(lock);
    if (chunkReady[chunk].exchange(0, std::memory_order_acq_rel) != 0)
      readyChunks.fetch_sub(1, std::memory_order_acq_rel);
    if (blocks[chunk]) heldChunks.fetch_sub(1, std::memory_order_relaxed);
    gone = std::move(blocks[chunk]);
  }
}

void Pcm::Fill(const std::int16_t* interleaved) {
  keepWhole.store(true);  // nothing decodes it again
  for (std::int64_t c = 0; c < chunkCount; ++c) {
    auto block = NewBlock();
    // The last chunk may be short: with 10000 stereo frames, chunk 2 copies 1808 frames, or 3616
    // samples. The rest of its block stays unset, and Gather never reads past `frames`.
    const std::int64_t n = ChunkFrames(c) * channels;
    std::copy(interleaved + (c << kChunkShift) * channels, interleaved + (c << kChunkShift) * channels + n, block.get());
    Publish(c, std::move(block));
  }
}

void Pcm::MarkAllReady() {
  for (std::int64_t c = 0; c < chunkCount; ++c)
    if (!ChunkReady(c)) {
      auto block = NewBlock();
      std::fill(block.get(), block.get() + kChunkFrames * channels, std::int16_t{0});
      Publish(c, std::move(block));
    }
}

bool Pcm::Wanted(std::int64_t chunk) const {
  if (!Streams() || chunk < kPinnedChunks) return true;
  auto near = [&](std::int64_t head) {
    if (head < 0) return false;
    // A head in chunk 100 keeps chunks 84 to 259.
    return chunk >= head - kBehindChunks && chunk < head + kAheadChunks;
  };
  for (const auto& h : heads)
    if (near(h.load(std::memory_order_relaxed))) return true;
  if (near(lastWanted.load(std::memory_order_relaxed))) return true;
  // Before any voice reads, the start is what will be played.
  bool none = lastWanted.load(std::memory_order_relaxed) < 0;
  for (const auto& h : heads) none = none && h.load(std::memory_order_relaxed) < 0;
  return none && chunk < kAheadChunks;
}

void Pcm::Want(std::int64_t chunk) {
  std::int64_t none = -1;
  // The exchange succeeds only from -1, so an earlier request stands and repeated calls do not
  // wake the decoder again.
  if (wanted.compare_exchange_strong(none, chunk, std::memory_order_relaxed)) WakeDecoder();
}

void Pcm::SetHead(int head, std::int64_t frame) {
  if (head < 0 || head >= kHeads || frames <= 0) return;
  if (frame >= frames) frame %= frames;
  heads[head].store(std::max<std::int64_t>(frame, 0) >> kChunkShift, std::memory_order_relaxed);
  lastWanted.store(-1, std::memory_order_relaxed);  // a voice reads: its head says where
}

void Pcm::Gather(std::int64_t first, int count, bool loop, float* left, float* right, bool waitForDecode,
                 int head) {
  constexpr float kScale = 1.0f / 32768.0f;
  const bool stereo = channels >= 2;
  auto zero = [&](int at, int n) {
    std::memset(left + at, 0, sizeof(float) * n);
    if (stereo && right) std::memset(right + at, 0, sizeof(float) * n);
  };
  // Without loop the position is held at the last frame, because SetHead would wrap one past the
  // end back to the start.
  if (head >= 0) SetHead(head, loop ? first : std::min(first, frames - 1));
  int j = 0;
  while (j < count) {
    std::int64_t idx = first + j;
    if (loop && frames > 0 && idx >= frames) idx %= frames;
    if (idx < 0) {
      // A start before the clip gives silence first, even with loop: first = -100 writes 100
      // zeros, then reads from frame 0.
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
    std::int64_t chunkEnd = std::min<std::int64_t>((chunk + 1) << kChunkShift, frames);
    // Ends the run at the chunk border: 256 frames from frame 4000 are read as 96, then 160.
    int n = static_cast<int>(std::min<std::int64_t>(count - j, chunkEnd - idx));
    if (!ChunkReady(chunk) && waitForDecode) {
      // The decoder runs ahead at hundreds of times real time; the limit only guards
      // against a decoder that is gone.
      Want(chunk);
      // Sleeps at least 2 s in total before giving up, and does so before taking the mutex, which
      // Publish needs to deliver the chunk.
      for (int i = 0; i < 20000 && !ChunkReady(chunk); ++i) std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    std::unique_lock<std::mutex> guard(lock);
    // Checked again under the mutex, since a Drop may have come after the check above.
    if (!ChunkReady(chunk)) {
      guard.unlock();
      Want(chunk);
      zero(j, n);
    } else if (stereo) {
      const std::int16_t* s = blocks[chunk].get() + (idx - (chunk << kChunkShift)) * channels;
      for (int k = 0; k < n; ++k, s += channels) {
        left[j + k] = s[0] * kScale;
        if (right) right[j + k] = s[1] * kScale;
      }
    } else {
      const std::int16_t* s = blocks[chunk].get() + (idx - (chunk << kChunkShift));
      for (int k = 0; k < n; ++k) left[j + k] = s[k] * kScale;
    }
    j += n;
  }
}

}  // namespace engine::audio

// Reading and decoding clips: what the audio worker thread (ClipLoader.cpp) runs for a
// request, and the tools' load on the calling thread. Nothing here starts a thread, opens
// the output device or downloads. Internal to the audio layer.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/AudioClip.h"
#include "platform/audio/Mp3.h"

namespace engine::audio {

struct Pcm;
using Bytes = std::vector<std::uint8_t>;

// The background decode of one MP3 clip.
struct ClipStream {
  std::weak_ptr<Pcm> pcm;
  std::unique_ptr<Mp3Decoder> decoder;
  std::int64_t cursor = 0;  // the decoder's next frame (always at a chunk start after a seek)
  std::vector<std::int64_t> held;  // a streamed clip's decoded chunks

  // Decodes up to `chunks` chunks (for a streamed clip: those its heads need, dropping
  // the ones they left); false once the clip is complete or gone. `idle`: nothing was to do.
  bool Step(std::int64_t chunks, bool* idle = nullptr);
  // Decodes the chunk at the cursor; a decode that ends early leaves silence.
  // Returns the frames the decoder produced.
  std::int64_t DecodeChunk(Pcm& p, std::int64_t chunk);
};

// The file name of a URL or path (no folders, query or fragment).
std::string ClipNameOf(const std::string& url);

// The clip of encoded bytes (`type` UNKNOWN: WAV when they start with "RIFF", else MPEG).
// An MP3 longer than its first chunks leaves the rest to `stream`. Null with `error`.
std::shared_ptr<AudioClip> DecodeClip(const std::string& name, AudioType type, const std::shared_ptr<Bytes>& bytes,
                                      std::string& error, std::shared_ptr<ClipStream>& stream);

// The clip of an opened decoder; the first chunks are decoded here, the rest left to `stream`.
std::shared_ptr<AudioClip> Mp3Clip(const std::string& name, std::unique_ptr<Mp3Decoder> decoder, std::string& error,
                                   std::shared_ptr<ClipStream>& stream);

// A plain path or "file://" URL read and decoded as above; other URLs fail ("unsupported URL").
std::shared_ptr<AudioClip> LoadLocalClip(const std::string& url, AudioType type, std::string& error,
                                         std::shared_ptr<ClipStream>& stream);

// The one log line of a failed load.
void LogClipFailure(const std::string& url, const std::string& error);

}  // namespace engine::audio

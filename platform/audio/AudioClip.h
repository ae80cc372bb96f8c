// Audio clips and the asynchronous audio-clip request.
//
// A clip holds decoded 16-bit frames at its own rate and channel count (mono or
// stereo); the mixer resamples it to the device. MP3 clips are decoded on the audio
// worker thread and stream: a request is done (and the clip "loaded") once the exact
// length is known and the first seconds are decoded; the rest follows in the
// background, ahead of playback (a seek far ahead is decoded first).
//
//   auto req = engine::AudioClipRequest::Get("file://" + path, engine::AudioType::MPEG);
//   engine::WaitUntil done{[req] { return req->isDone(); }};
//   co_await done;  // named: GCC 12 destroys temporaries of a co_await expression twice
//   if (req->ok()) source->SetClip(req->clip());
//
// Bad input (missing, empty, truncated, not MPEG audio, corrupt) makes the request
// fail with an error text and one log line ("audio: cannot load ..."); nothing throws.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {

namespace audio {
struct Pcm;
}

enum class AudioType { UNKNOWN, MPEG, WAV };
enum class AudioDataLoadState { Unloaded, Loading, Loaded, Failed };

class AudioClip {
 public:
  const std::string& name() const { return name_; }
  int frequency() const;
  int channels() const;
  // Length in frames (per channel) and in seconds; exact (gapless) for MP3.
  std::int64_t samples() const;
  double lengthAsDouble() const;
  // The length the way a file's duration is usually counted: the gapless length plus
  // the frames the decoder dropped at the start (an MP3's encoder and decoder delay).
  // Playback and positions use the exact frames above; this is what the music player
  // reports as the song's length.
  float length() const { return static_cast<float>(streamLengthAsDouble()); }
  double streamLengthAsDouble() const;
  std::int64_t leadingSkip() const { return leadingSkip_; }
  void SetLeadingSkip(std::int64_t frames) { leadingSkip_ = frames < 0 ? 0 : frames; }
  AudioDataLoadState loadState() const { return state_; }
  // True once every frame is decoded (the background decode has finished).
  bool fullyDecoded() const;
  // Bytes of decoded audio held.
  std::size_t memoryBytes() const;

  // A fully loaded clip from interleaved float frames in [-1, 1] (synthesised sounds).
  static std::shared_ptr<AudioClip> Create(const std::string& name, int channels, int frequency,
                                           const float* interleaved, std::int64_t frames);
  static std::shared_ptr<AudioClip> Create(const std::string& name, int channels, int frequency,
                                           const std::vector<float>& interleaved);
  // Copies frames [first, first + count) of one channel as float; frames not decoded
  // yet read as 0. For tools and tests.
  std::vector<float> ReadFrames(std::int64_t first, int count, int channel) const;

  // Internal: the decoded frames the mixer reads.
  const std::shared_ptr<audio::Pcm>& pcm() const { return pcm_; }
  AudioClip(std::string name, std::shared_ptr<audio::Pcm> pcm, AudioDataLoadState state);

 private:
  std::string name_;
  std::shared_ptr<audio::Pcm> pcm_;
  AudioDataLoadState state_;
  std::int64_t leadingSkip_ = 0;
};

// Loads a clip off the main thread; the frame loop polls isDone().
class AudioClipRequest {
 public:
  // `url`: "file://" + path, or a plain path. MPEG decodes MP3 (MPEG-1/2/2.5 layer I-III);
  // WAV reads PCM WAV files; UNKNOWN picks by content.
  static std::shared_ptr<AudioClipRequest> Get(const std::string& url, AudioType type);
  // Several loads at once, done in the order given.
  static std::vector<std::shared_ptr<AudioClipRequest>> GetAll(const std::vector<std::string>& urls, AudioType type);

  const std::string& url() const { return url_; }
  // On the virtual device the first poll of a file load waits for it to finish (a few
  // milliseconds), so the frame on which a load completes does not depend on thread
  // timing and headless runs repeat exactly. With a sound card, and for downloads, it
  // never waits.
  bool isDone() const;
  // Done and a clip was made.
  bool ok() const { return Finished() && clip_ != nullptr; }
  // Done and failed: the reason ("file not found", "truncated", ...). Empty otherwise.
  std::string error() const { return Finished() ? error_ : std::string(); }
  // The clip, once done (null on failure).
  std::shared_ptr<AudioClip> clip() const { return Finished() ? clip_ : nullptr; }
  // Blocks until done (tools and tests; never on the frame loop).
  void Wait() const;

  explicit AudioClipRequest(std::string url, AudioType type) : url_(std::move(url)), type_(type) {}
  // Called once by the loader thread.
  void Finish(std::shared_ptr<AudioClip> clip, std::string error);
  AudioType type() const { return type_; }

 private:
  bool Finished() const { return done_.load(std::memory_order_acquire); }
  std::string url_;
  AudioType type_;
  std::shared_ptr<AudioClip> clip_;
  std::string error_;
  std::atomic<bool> done_{false};
};

// Loads a clip and waits (tools). With `fullDecode` it also waits for the background
// decode to finish. Returns null with `error` set on failure.
std::shared_ptr<AudioClip> LoadAudioClip(const std::string& pathOrUrl, AudioType type,
                                         std::string* error = nullptr, bool fullDecode = false);

// Reads a local file (a path or "file://" URL) and decodes it as a request does, on the
// calling thread and with no worker thread, output device or download: the clip's length,
// rate and channel count are final, but only its first chunks are decoded (frames past
// them read 0). For tools that inspect a file. Null with `error` set (and the request's log
// line) on failure; other URLs fail as "unsupported URL".
std::shared_ptr<AudioClip> OpenAudioClip(const std::string& pathOrUrl, AudioType type, std::string* error = nullptr);

// Whether the bytes are MP3 audio: the frames run unbroken from the first to the end
// (ID3 tags aside) and the first of them decode to samples. False with `error` for
// anything else (an HTML page, a cut file, noise).
bool IsMp3Audio(const std::uint8_t* data, std::size_t size, std::string& error);

}  // namespace engine

// MP3 files: a frame walker that finds the audio between the tags and tells a
// truncated or corrupt file from a good one, and a libmpg123 decoder over bytes in
// memory (float output, gapless, lengths from mpg123_scan). Internal to the audio layer.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct mpg123_handle_struct;

namespace engine::audio {

struct MpegHeader {
  int version = 0;  // 10 = MPEG-1, 20 = MPEG-2, 25 = MPEG-2.5
  int layer = 0;
  int bitrate = 0;  // kbit/s; 0 = free format
  int sampleRate = 0;
  int channels = 0;
  int frameBytes = 0;  // 0 for free format
  int samplesPerFrame = 0;
};
// Parses the 4 header bytes at p; false when they are not a valid MPEG audio header.
bool ParseMpegHeader(const std::uint8_t* p, MpegHeader& h);

struct Mp3Layout {
  std::size_t begin = 0;  // first audio frame
  std::size_t end = 0;    // one past the last complete frame
  std::int64_t frames = 0;
  int sampleRate = 0;
  int channels = 0;
  std::int64_t headerFrames = -1;  // from a Xing/Info or VBRI header, when present
};
// Songs longer than this are refused.
inline constexpr double kMaxSongSeconds = 30 * 60;

// Skips ID3v2 tags and junk to the first run of frames, walks them to the end and
// checks the count against a Xing/Info/VBRI header. False, with `error`, for a file
// that holds no MPEG audio, is cut short, loses frame sync between frames or plays
// longer than kMaxSongSeconds (told from the frame count, before anything is decoded).
bool WalkMp3(const std::uint8_t* data, std::size_t size, Mp3Layout& out, std::string& error);
// The same over the first `size` bytes of an open file, read through a small window.
bool WalkMp3File(int fd, std::size_t size, Mp3Layout& out, std::string& error);

class Mp3Decoder {
 public:
  Mp3Decoder() = default;
  ~Mp3Decoder();
  Mp3Decoder(const Mp3Decoder&) = delete;
  Mp3Decoder& operator=(const Mp3Decoder&) = delete;

  enum class Output { Float, Pcm16 };
  // Opens the frames [begin, end) of `bytes` and scans them for the exact length.
  bool Open(std::shared_ptr<const std::vector<std::uint8_t>> bytes, std::size_t begin,
            std::size_t end, std::string& error, Output output = Output::Float);
  // The frames of a walked file, in memory or read from `fd` as decoded (the decoder
  // then owns and closes it). A Xing/Info frame count that the walk confirmed is taken as
  // the length; other files are scanned.
  bool Open(const Mp3Layout& layout, std::shared_ptr<const std::vector<std::uint8_t>> bytes, std::string& error,
            Output output = Output::Float);
  bool OpenFile(int fd, const Mp3Layout& layout, std::string& error, Output output = Output::Float);
  int rate() const { return rate_; }
  int channels() const { return channels_; }
  std::int64_t length() const { return length_; }  // frames, gapless
  // Frames the gapless decode drops before the first one it returns (the encoder delay
  // of the LAME/Xing tag plus the decoder's own delay); 0 when the file carries no tag.
  std::int64_t leadingSkip() const { return leadingSkip_; }
  bool Seek(std::int64_t frame);
  // Decodes up to maxFrames interleaved frames (float, or 16-bit when opened so); 0 at
  // the end, -1 on an error.
  long Read(float* out, long maxFrames);
  long Read(std::int16_t* out, long maxFrames);

 public:
  struct Source {
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
    std::size_t begin = 0, end = 0, pos = 0;  // pos: relative to begin
    int fd = -1;  // read from the file instead of `bytes` when set
  };
  bool Start(std::string& error, Output output);
  long ReadBytes(void* out, std::size_t sampleBytes, long maxFrames);
  mpg123_handle_struct* mh_ = nullptr;
  Source src_;
  int rate_ = 0, channels_ = 0;
  std::int64_t length_ = 0;
  std::int64_t leadingSkip_ = 0;
  bool headerExact_ = false;
};

}  // namespace engine::audio

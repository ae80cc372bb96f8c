/*
 * Checks MPEG audio frame by frame for damage and decodes it through mpg123. WalkMp3 and
 * WalkMp3File run the same Walk over memory or a file and fill an Mp3Layout with the byte range of
 * the frames and their count. Mp3Decoder takes that layout, and its read and seek callbacks show
 * mpg123 only that range, so tags around it stay out of sight. Open or OpenFile must succeed
 * before Seek and Read are used.
 */
#include "platform/audio/Mp3.h"

#include <mpg123.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include <unistd.h>

namespace engine::audio {
namespace {

// In kbit/s, by table row and the header's 4-bit index. 0 leaves the frame size unknown; -1 is
// never looked up, as ParseMpegHeader rejects index 15 first.
constexpr int kBitrates[5][16] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, -1},  // V1 L1
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, -1},     // V1 L2
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, -1},      // V1 L3
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, -1},    // V2 L1
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, -1},         // V2 L2, L3
};
constexpr int kRates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};

// Bitrate and channel count are left out, so they may change from frame to frame within one
// stream.
bool Same(const MpegHeader& a, const MpegHeader& b) {
  return a.version == b.version && a.layer == b.layer && a.sampleRate == b.sampleRate;
}

std::uint32_t Be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// A tag or padding that may follow the last frame.
bool TrailingTag(const std::uint8_t* p, std::size_t left) {
  auto is = [&](const char* s) {
    std::size_t n = std::strlen(s);
    return left >= n && std::memcmp(p, s, n) == 0;
  };
  return is("TAG") || is("APETAGEX") || is("LYRICS") || is("ID3") || is("3DI");
}

// The bytes walked: all in memory, or a file read through a window that slides forward.
struct MemoryBytes {
  // No bounds check here: the walkers compare positions with the size before they ask for bytes.
  const std::uint8_t* data;
  std::size_t size;
  const std::uint8_t* P(std::size_t pos, std::size_t) { return data + pos; }
};
// A returned pointer holds only until the next call to P, which may refill the buffer. The
// descriptor is borrowed and not closed here.
struct FileBytes {
  static constexpr std::size_t kWindow = 64 * 1024;  // far more than a frame header's reach
  int fd;
  std::size_t size;
  std::vector<std::uint8_t> buf = std::vector<std::uint8_t>(kWindow);
  std::size_t from = 0, to = 0;  // the file's bytes held in buf
  bool failed = false;
  // At least min(n, size - pos) bytes from pos (zeros after a read error).
  const std::uint8_t* P(std::size_t pos, std::size_t n) {
    n = std::min(n, size - std::min(pos, size));
    if (pos >= from && pos + n <= to) return buf.data() + (pos - from);
    from = pos;
    to = pos;
    std::size_t want = std::min(kWindow, size - pos);
    while (to - from < want) {
      // pread may return less than asked, hence the loop, and it leaves the descriptor's own
      // offset alone.
      const ssize_t got = pread(fd, buf.data() + (to - from), want - (to - from), static_cast<off_t>(to));
      // Zero counts as a failure too, since the file then ends before `size`. The zeros hold no
      // frame sync, so the walk runs on to its end and WalkMp3File reports `failed`.
      if (got <= 0) {
        failed = true;
        std::fill(buf.begin() + static_cast<std::ptrdiff_t>(to - from), buf.begin() + static_cast<std::ptrdiff_t>(want), 0);
        to = from + want;
        break;
      }
      to += static_cast<std::size_t>(got);
    }
    return buf.data();
  }
};

bool Trailing(auto& d, std::size_t pos, std::size_t size) {
  // Eight bytes cover \"APETAGEX\", the longest mark compared. `pos` must not pass `size`, or the
  // unsigned difference wraps.
  const std::size_t left = std::min<std::size_t>(size - pos, 8);
  return TrailingTag(d.P(pos, left), left);
}

// Frames chained from `at` (up to `need`); `clean` when the chain ends exactly at the
// end of the data or at a trailing tag.
int Chain(auto& d, std::size_t size, std::size_t at, int need, bool& clean) {
  clean = false;
  MpegHeader first, h;
  int n = 0;
  std::size_t pos = at;
  while (n < need) {
    // A tag or the end of the data counts only after at least one frame, so an empty chain is
    // never clean.
    if (pos == size || (n > 0 && Trailing(d, pos, size))) {
      clean = n > 0;
      return n;
    }
    if (pos + 4 > size || !ParseMpegHeader(d.P(pos, 4), h) || h.frameBytes == 0) return n;
    if (n == 0) first = h;
    else if (!Same(first, h)) return n;
    // A frame cut off by the end of the data is not counted and leaves the chain unclean.
    if (pos + h.frameBytes > size) return n;
    pos += h.frameBytes;
    ++n;
  }
  return n;
}

// Returns the first offset where three matching frames follow each other, or fewer that end
// cleanly, so a very short file is still found. Chance sync bits in other data rarely pass this.
// `size` means nothing was found.
std::size_t FindFrames(auto& d, std::size_t size, std::size_t from) {
  for (std::size_t i = from; i + 4 <= size; ++i) {
    // Chain may refill the window behind `p`, so `p` is read only before that call.
    const std::uint8_t* p = d.P(i, 2);
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) continue;
    bool clean = false;
    int n = Chain(d, size, i, 3, clean);
    if (n >= 3 || clean) return i;
  }
  return size;
}

// Frame count of a Xing/Info or VBRI header in the frame at p, or -1.
std::int64_t HeaderFrameCount(const std::uint8_t* p, const MpegHeader& h) {
  // The Xing or Info mark follows the 4-byte header and the side information, whose length depends
  // on version and channels: offset 36 for MPEG 1 stereo, 21 for mono.
  const int side = h.version == 10 ? (h.channels == 1 ? 17 : 32) : (h.channels == 1 ? 9 : 17);
  const int x = 4 + side;
  // The 12 bytes are mark, flags and count; the test keeps all three inside the frame.
  if (h.layer == 3 && x + 12 <= h.frameBytes &&
      (std::memcmp(p + x, "Xing", 4) == 0 || std::memcmp(p + x, "Info", 4) == 0)) {
    std::uint32_t flags = Be32(p + x + 4);
    // Bit 0 of the flags says that a frame count is present.
    if (flags & 1) return Be32(p + x + 8);
    return -1;
  }
  const int v = 4 + 32;
  if (v + 18 <= h.frameBytes && std::memcmp(p + v, "VBRI", 4) == 0) return Be32(p + v + 14);
  return -1;
}

std::once_flag g_init;

}  // namespace

// Reads four bytes at `p` and writes `h` only when it returns true. FF FB 90 00 gives MPEG 1 layer
// 3, 128 kbit/s, 44100 Hz, two channels, and 144 * 128000 / 44100 = 417 bytes.
bool ParseMpegHeader(const std::uint8_t* p, MpegHeader& h) {
  if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return false;
  const int ver = (p[1] >> 3) & 3, lay = (p[1] >> 1) & 3;
  const int bri = p[2] >> 4, sri = (p[2] >> 2) & 3, pad = (p[2] >> 1) & 1;
  // These field values are reserved or invalid; refusing them also keeps the table indexes below
  // in range.
  if (ver == 1 || lay == 0 || bri == 15 || sri == 3 || (p[3] & 3) == 2) return false;
  h.version = ver == 3 ? 10 : ver == 2 ? 20 : 25;
  h.layer = 4 - lay;
  const bool v1 = h.version == 10;
  const int table = v1 ? h.layer - 1 : (h.layer == 1 ? 3 : 4);
  h.bitrate = kBitrates[table][bri];
  h.sampleRate = kRates[v1 ? 0 : h.version == 20 ? 1 : 2][sri];
  h.channels = (p[3] >> 6) == 3 ? 1 : 2;
  h.samplesPerFrame = h.layer == 1 ? 384 : (h.layer == 3 && !v1) ? 576 : 1152;
  if (h.bitrate == 0) {
    // Still a valid header, but without a length the next frame cannot be located, so Chain and
    // Walk do not accept it.
    h.frameBytes = 0;
  } else if (h.layer == 1) {
    // Layer 1 counts in slots of four bytes, so the division is rounded down before the
    // multiplication and padding adds four bytes: 384 kbit/s at 44100 Hz gives 104 slots, 416
    // bytes.
    h.frameBytes = (12 * h.bitrate * 1000 / h.sampleRate + pad) * 4;
  } else {
    h.frameBytes = h.samplesPerFrame / 8 * h.bitrate * 1000 / h.sampleRate + pad;
  }
  return true;
}

namespace {
// `out` is cleared first and may be partly filled when the walk fails, so it is meaningful only on
// true.
bool Walk(auto& d, std::size_t size, Mp3Layout& out, std::string& error) {
  out = Mp3Layout{};
  if (size == 0) {
    error = "empty file";
    return false;
  }
  std::size_t pos = 0;
  // ID3v2 tags (several may be stacked), sized by their headers: a cover picture in
  // one is skipped whole, never searched for frame sync.
  while (pos + 10 <= size && std::memcmp(d.P(pos, 10), "ID3", 3) == 0 && d.P(pos, 10)[3] != 0xFF &&
         d.P(pos, 10)[4] != 0xFF) {
    const std::uint8_t* t = d.P(pos, 10);
    if ((t[6] | t[7] | t[8] | t[9]) & 0x80) break;  // not a valid synchsafe size
    // Each size byte carries seven bits: 0, 0, 2, 1 means 257 bytes, plus the 10 of the tag
    // header.
    std::size_t len = 10 + ((std::size_t{t[6]} << 21) | (std::size_t{t[7]} << 14) |
                            (std::size_t{t[8]} << 7) | t[9]);
    if (t[5] & 0x10) len += 10;  // footer
    if (pos + len > size) {
      error = "truncated (the ID3v2 tag runs past the end of the file)";
      return false;
    }
    pos += len;
  }
  MpegHeader h, first;
  // Bytes between the tags and the first run of frames are passed over without an error.
  std::size_t start = FindFrames(d, size, pos);
  if (start >= size) {
    error = "not MPEG audio (no run of valid frames found)";
    return false;
  }
  ParseMpegHeader(d.P(start, 4), first);
  out.begin = start;
  out.sampleRate = first.sampleRate;
  out.channels = first.channels;
  // FindFrames accepted this frame only with all its bytes present, so the whole frame can be
  // requested.
  out.headerFrames = HeaderFrameCount(d.P(start, static_cast<std::size_t>(first.frameBytes)), first);
  pos = start;
  std::int64_t frames = 0;
  while (pos < size) {
    // A header of another version, layer or sample rate counts as lost sync, like junk.
    if (pos + 4 <= size && ParseMpegHeader(d.P(pos, 4), h) && h.frameBytes > 0 && Same(first, h)) {
      if (pos + h.frameBytes > size) {
        error = "truncated (the last frame is cut short at byte " + std::to_string(size) + ")";
        return false;
      }
      pos += h.frameBytes;
      ++frames;
      continue;
    }
    if (Trailing(d, pos, size)) break;
    // Sync lost: junk between frames is damage; junk after the last frame is tolerated.
    std::size_t next = FindFrames(d, size, pos + 1);
    if (next < size) {
      error = "corrupt (frame sync lost at byte " + std::to_string(pos) + ")";
      return false;
    }
    // One to three bytes left over are taken as a header cut short; longer junk is dropped by
    // ending the range at `pos`.
    if (size - pos < 4) {
      error = "truncated (the file ends inside a frame header)";
      return false;
    }
    break;
  }
  out.end = pos;
  out.frames = frames;
  // 10000 frames of 1152 samples at 44100 Hz make about 261 seconds.
  const double seconds = static_cast<double>(frames) * first.samplesPerFrame / first.sampleRate;
  if (seconds > kMaxSongSeconds) {
    error = "too long (" + std::to_string(static_cast<long long>(std::ceil(seconds / 60))) +
            " minutes; songs of up to " + std::to_string(static_cast<int>(kMaxSongSeconds / 60)) +
            " minutes are played)";
    return false;
  }
  if (out.headerFrames >= 0) {
    // The info frame itself carries no audio and is not counted by encoders.
    const std::int64_t audioFrames = frames - 1;
    // One frame of slack admits headers that count the info frame as well: with 1001 frames
    // walked, 1000 and 1001 pass and 1002 is truncated. A header listing fewer is no error.
    if (out.headerFrames > audioFrames + 1) {
      error = "truncated (the header lists " + std::to_string(out.headerFrames) +
              " frames, the file holds " + std::to_string(audioFrames) + ")";
      return false;
    }
  }
  return true;
}
}  // namespace

bool WalkMp3(const std::uint8_t* data, std::size_t size, Mp3Layout& out, std::string& error) {
  MemoryBytes d{data, size};
  return Walk(d, size, out, error);
}

bool WalkMp3File(int fd, std::size_t size, Mp3Layout& out, std::string& error) {
  FileBytes d{fd, size};
  if (!Walk(d, size, out, error)) return false;
  // A read error was turned into zeros, which can pass for junk after the last frame, so a
  // successful walk must still be checked for it.
  if (d.failed) {
    error = "cannot read the file to its end";
    return false;
  }
  return true;
}

// ---------------------------------------------------------------- decoder

namespace {
// `pos` counts from `begin`, not from the start of the file. Returning 0 tells mpg123 the stream
// has ended, -1 that reading failed.
mpg123_ssize_t ReadCb(void* handle, void* buf, size_t n) {
  auto* s = static_cast<Mp3Decoder::Source*>(handle);
  const std::size_t len = s->end - s->begin;
  if (s->pos >= len) return 0;
  n = std::min(n, len - s->pos);
  if (s->fd >= 0) {
    const ssize_t got = pread(s->fd, buf, n, static_cast<off_t>(s->begin + s->pos));
    if (got < 0) return -1;
    n = static_cast<std::size_t>(got);
  } else {
    std::memcpy(buf, s->bytes->data() + s->begin + s->pos, n);
  }
  s->pos += n;
  return static_cast<mpg123_ssize_t>(n);
}
// Offsets are relative to the frame range, so seeking to the end yields the length without tags. A
// target outside the range fails and leaves `pos` as it was; the end itself is allowed.
off_t SeekCb(void* handle, off_t offset, int whence) {
  auto* s = static_cast<Mp3Decoder::Source*>(handle);
  const off_t len = static_cast<off_t>(s->end - s->begin);
  off_t to = whence == SEEK_SET ? offset : whence == SEEK_CUR ? static_cast<off_t>(s->pos) + offset : len + offset;
  if (to < 0 || to > len) return -1;
  s->pos = static_cast<std::size_t>(to);
  return to;
}
}  // namespace

// The handle goes first, because its callbacks read through src_. mpg123 got no cleanup callback,
// so the descriptor is closed here.
Mp3Decoder::~Mp3Decoder() {
  if (mh_) {
    mpg123_close(mh_);
    mpg123_delete(mh_);
  }
  if (src_.fd >= 0) close(src_.fd);
}

bool Mp3Decoder::Open(const Mp3Layout& layout, std::shared_ptr<const std::vector<std::uint8_t>> bytes,
                      std::string& error, Output output) {
  // Stricter than Walk, which lets the count differ: only an exact match lets Start skip the scan.
  // It must be set before Start reads it.
  headerExact_ = layout.headerFrames >= 0 && layout.headerFrames == layout.frames - 1;
  return Open(std::move(bytes), layout.begin, layout.end, error, output);
}

// Takes over the descriptor, also when Start fails: the destructor closes it, so the caller must
// not.
bool Mp3Decoder::OpenFile(int fd, const Mp3Layout& layout, std::string& error, Output output) {
  headerExact_ = layout.headerFrames >= 0 && layout.headerFrames == layout.frames - 1;
  src_ = Source{nullptr, layout.begin, layout.end, 0, fd};
  return Start(error, output);
}

bool Mp3Decoder::Open(std::shared_ptr<const std::vector<std::uint8_t>> bytes, std::size_t begin,
                      std::size_t end, std::string& error, Output output) {
  // The shared pointer keeps the bytes alive for as long as ReadCb copies from them.
  src_ = Source{std::move(bytes), begin, end, 0, -1};
  return Start(error, output);
}

// On failure the handle stays in mh_ for the destructor to free.
bool Mp3Decoder::Start(std::string& error, Output output) {
  const int encoding = output == Output::Pcm16 ? MPG123_ENC_SIGNED_16 : MPG123_ENC_FLOAT_32;
  // Older mpg123 needs one global init before the first handle; call_once covers decoders started
  // on several threads.
  std::call_once(g_init, [] {
#if MPG123_API_VERSION < 46
    mpg123_init();
#endif
  });
  int err = MPG123_OK;
  mh_ = mpg123_new(nullptr, &err);
  if (!mh_) {
    error = std::string("decoder: ") + mpg123_plain_strerror(err);
    return false;
  }
  mpg123_param(mh_, MPG123_FLAGS, MPG123_GAPLESS | MPG123_QUIET | MPG123_SKIP_ID3V2, 0);
  // Clears the default formats, then allows each rate in the one encoding asked for, so the
  // samples arrive in the type the caller reads.
  mpg123_format_none(mh_);
  const long* rates = nullptr;
  std::size_t count = 0;
  mpg123_rates(&rates, &count);
  for (std::size_t i = 0; i < count; ++i)
    mpg123_format(mh_, rates[i], MPG123_MONO | MPG123_STEREO, encoding);
  // The callbacks must be in place before the open, which starts reading. mpg123 keeps the address
  // of src_, so the decoder must not move while it is open.
  if (mpg123_replace_reader_handle(mh_, ReadCb, SeekCb, nullptr) != MPG123_OK ||
      mpg123_open_handle(mh_, &src_) != MPG123_OK) {
    error = std::string("decoder: ") + mpg123_strerror(mh_);
    return false;
  }
  long rate = 0;
  int channels = 0, got = 0;
  if (mpg123_getformat(mh_, &rate, &channels, &got) != MPG123_OK || rate <= 0 ||
      channels < 1 || channels > 2) {
    error = "not MPEG audio (the decoder found no format)";
    return false;
  }
  // ReadBytes works out its frame size from channels_, which holds only while the output keeps
  // this channel count.
  mpg123_format_none(mh_);
  mpg123_format(mh_, rate, channels, encoding);  // no format change midway
  // A Xing/Info header whose count the frame walk confirmed gives the exact length; any
  // other file is scanned for it (about 5 ms a minute of music).
  if (!headerExact_ && mpg123_scan(mh_) != MPG123_OK) {
    error = std::string("scan failed: ") + mpg123_strerror(mh_);
    return false;
  }
  const off_t length = mpg123_length(mh_);
  if (length <= 0) {
    error = "no audio frames";
    return false;
  }
  rate_ = static_cast<int>(rate);
  channels_ = channels;
  length_ = length;
  // mpg123 drops the tag's encoder delay plus its own decoder delay of 529 frames.
  long encoderDelay = -1;
  double unused = 0;
  // An encoder delay of 576 gives 1105 frames. Without a known delay leadingSkip_ keeps its value.
  if (mpg123_getstate(mh_, MPG123_ENC_DELAY, &encoderDelay, &unused) == MPG123_OK && encoderDelay >= 0)
    leadingSkip_ = encoderDelay + 529;
  return Seek(0);
}

// Counts in sample frames, not MPEG frames; mpg123 answers with the new position, or a negative
// value on failure.
bool Mp3Decoder::Seek(std::int64_t frame) {
  return mpg123_seek(mh_, static_cast<off_t>(frame), SEEK_SET) >= 0;
}

// The overload must match the Output given at opening, since the bytes are passed on without
// conversion.
long Mp3Decoder::Read(float* out, long maxFrames) { return ReadBytes(out, sizeof(float), maxFrames); }
long Mp3Decoder::Read(std::int16_t* out, long maxFrames) { return ReadBytes(out, sizeof(std::int16_t), maxFrames); }

// Returns sample frames, which may be fewer than asked: 2048 bytes of 16-bit stereo are 512. 0
// means the end or no data after eight tries, -1 an error with nothing decoded.
long Mp3Decoder::ReadBytes(void* out, std::size_t sampleBytes, long maxFrames) {
  const std::size_t frameBytes = channels_ * sampleBytes;
  const std::size_t want = static_cast<std::size_t>(maxFrames) * frameBytes;
  std::size_t got = 0;
  for (int tries = 0; got == 0 && tries < 8; ++tries) {
    std::size_t done = 0;
    int r = mpg123_read(mh_, static_cast<unsigned char*>(out), want, &done);
    got = done;
    if (r == MPG123_DONE) break;
    // Both results can come without samples, so the read is repeated, with a limit to keep it from
    // looping forever.
    if (r == MPG123_NEW_FORMAT || r == MPG123_NEED_MORE) continue;
    // Samples decoded before the error are handed out first.
    if (r != MPG123_OK) return got > 0 ? static_cast<long>(got / frameBytes) : -1;
  }
  return static_cast<long>(got / frameBytes);
}

}  // namespace engine::audio

/*
 * Converts between WAV bytes in memory and interleaved 16-bit samples. ParseWav first walks the
 * chunks, noting the format fields and where the data lies, and converts only after the walk, so
 * the order of the two chunks does not matter. The format checks come before the conversion
 * because the frame size is computed from those fields. EncodeWav16 goes the other way, writing a
 * fixed 44-byte header and then the samples.
 */
#include "platform/audio/Wav.h"

#include <cstring>

#include "platform/audio/Pcm.h"

namespace engine::audio {
namespace {
std::uint32_t Le32(const std::uint8_t* p) {
  // Built from single bytes, so neither the host's byte order nor the alignment of p matters. Each
  // byte is widened first, which keeps the top one from being shifted into a sign bit.
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
         (std::uint32_t{p[3]} << 24);
}
std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
}  // namespace

bool ParseWav(const std::uint8_t* data, std::size_t size, WavData& out, std::string& error) {
  if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0) {
    error = size == 0 ? "empty file" : "not a WAV file";
    return false;
  }
  int format = 0, channels = 0, bits = 0;
  std::uint32_t rate = 0;
  const std::uint8_t* pcm = nullptr;
  std::size_t pcmBytes = 0;
  std::size_t pos = 12;
  // Needs a whole 8-byte chunk header, which also keeps `size - body` from wrapping below zero.
  while (pos + 8 <= size) {
    const std::uint8_t* c = data + pos;
    std::size_t len = Le32(c + 4);
    std::size_t body = pos + 8;
    std::size_t avail = size - body;
    if (std::memcmp(c, "fmt ", 4) == 0) {
      if (len < 16 || len > avail) {
        error = "bad fmt chunk";
        return false;
      }
      format = Le16(c + 8);
      channels = Le16(c + 10);
      rate = Le32(c + 12);
      bits = Le16(c + 22);
      // The extensible form keeps the real format code in the first two bytes of its subformat
      // field, 24 bytes into the chunk body.
      if (format == 0xFFFE && len >= 40) format = Le16(c + 32);  // WAVE_FORMAT_EXTENSIBLE
    } else if (std::memcmp(c, "data", 4) == 0) {
      pcm = data + body;
      pcmBytes = len > avail ? avail : len;  // a cut-short data chunk keeps what is there
    }
    if (len > avail) break;
    // Chunks are padded to an even length: a 5-byte body advances by 6.
    pos = body + len + (len & 1);
  }
  if (!format || !pcm) {
    error = "no fmt or data chunk";
    return false;
  }
  if (channels < 1 || channels > 2 || rate < 1000 || rate > 384000) {
    error = "unsupported channel count or rate";
    return false;
  }
  const bool isFloat = format == 3 && bits == 32;
  if (!(format == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32)) && !isFloat) {
    error = "unsupported sample format";
    return false;
  }
  const std::size_t bytes = static_cast<std::size_t>(bits / 8);
  // Drops an incomplete last frame: 10 bytes of 16-bit stereo give 10 / 4 * 2 = 4 samples, leaving
  // 2 bytes unused.
  const std::size_t count = pcmBytes / (bytes * channels) * channels;
  out.channels = channels;
  out.sampleRate = static_cast<int>(rate);
  out.samples.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* s = pcm + i * bytes;
    std::int16_t v = 0;
    if (isFloat) {
      float f;
      // Copied because s need not be aligned for a float.
      std::memcpy(&f, s, 4);
      v = ToPcm16(f);
    } else if (bits == 8) {
      // 8-bit WAV samples are unsigned with silence at 128: 0 becomes -32768 and 255 becomes
      // 32512.
      v = static_cast<std::int16_t>((s[0] - 128) << 8);
    } else {
      // Little-endian puts the high bytes last, so a 24-bit sample is read from s + 1; the lower
      // bits are cut off, not rounded.
      v = static_cast<std::int16_t>(Le16(s + bytes - 2));  // the top 16 bits
    }
    out.samples[i] = v;
  }
  if (out.samples.empty()) {
    error = "no audio frames";
    return false;
  }
  return true;
}

std::vector<std::uint8_t> EncodeWav16(const std::vector<std::int16_t>& samples, int channels,
                                      int sampleRate) {
  std::vector<std::uint8_t> f;
  f.reserve(44 + samples.size() * 2);
  auto tag = [&](const char* t) {
    for (int i = 0; i < 4; ++i) f.push_back(static_cast<std::uint8_t>(t[i]));
  };
  auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) f.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  auto u16 = [&](std::uint16_t v) {
    f.push_back(static_cast<std::uint8_t>(v));
    f.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  const std::uint32_t dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
  tag("RIFF");
  // The RIFF size leaves out its own 8-byte header: 400 data bytes give 436 in a file of 444.
  u32(36 + dataBytes);
  tag("WAVE");
  tag("fmt ");
  u32(16);
  u16(1);
  u16(static_cast<std::uint16_t>(channels));
  u32(static_cast<std::uint32_t>(sampleRate));
  // Bytes per second, then bytes per frame: 44100 Hz stereo gives 176400 and 4.
  u32(static_cast<std::uint32_t>(sampleRate * channels * 2));
  u16(static_cast<std::uint16_t>(channels * 2));
  u16(16);
  tag("data");
  u32(dataBytes);
  for (std::int16_t s : samples) u16(static_cast<std::uint16_t>(s));
  return f;
}

}  // namespace engine::audio

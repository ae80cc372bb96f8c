// Test material for the audio layer: synthesized signals written as WAV and encoded to
// real MP3 files with lame, in a temporary folder per test program.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/audio/Wav.h"
#include "tests/support/Process.h"

namespace audiotest {

// A folder for this test program, removed when it exits.
inline const std::string& TempDir() {
  struct Dir {
    std::string path;
    Dir() {
      char tmpl[] = "/tmp/qv-audio-test-XXXXXX";
      const char* d = mkdtemp(tmpl);
      path = d ? d : "";
    }
    ~Dir() {
      if (!path.empty()) std::filesystem::remove_all(path);
    }
  };
  static Dir dir;
  return dir.path;
}

inline std::string PathFor(const std::string& name) { return TempDir() + "/" + name; }

inline void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

inline std::vector<std::int16_t> ToPcm16(const std::vector<float>& v) {
  std::vector<std::int16_t> out(v.size());
  for (size_t i = 0; i < v.size(); ++i)
    out[i] = static_cast<std::int16_t>(std::lround(std::clamp(v[i], -1.0f, 1.0f) * 32767.0f));
  return out;
}

inline void WriteWav(const std::string& path, const std::vector<float>& interleaved, int channels, int rate) {
  WriteBytes(path, engine::audio::EncodeWav16(ToPcm16(interleaved), channels, rate));
}

// Encodes a WAV file to MP3 with lame; `args` e.g. "-b 128" or "-V 2".
inline bool Lame(const std::string& wav, const std::string& mp3, const std::string& args) {
  std::vector<std::string> all = {"--quiet"};
  std::istringstream words(args);
  for (std::string w; words >> w;) all.push_back(w);
  all.push_back(wav);
  all.push_back(mp3);
  return testsupport::RunProgram("lame", all).status == 0;
}

// A signal with a quiet tone bed and short loud bursts ("markers") at given frames:
// the bursts survive MP3 coding and show where in the clip a mixed block came from.
inline std::vector<float> MarkedSignal(int rate, int channels, double seconds,
                                       const std::vector<double>& markerSeconds) {
  const std::int64_t frames = static_cast<std::int64_t>(std::llround(seconds * rate));
  std::vector<float> s(static_cast<size_t>(frames) * channels);
  for (std::int64_t i = 0; i < frames; ++i) {
    double t = static_cast<double>(i) / rate;
    float bed = static_cast<float>(0.02 * std::sin(2 * M_PI * 330 * t));
    for (int c = 0; c < channels; ++c) s[i * channels + c] = bed;
  }
  const int burst = rate / 200;  // 5 ms of 2 kHz
  for (double m : markerSeconds) {
    std::int64_t at = static_cast<std::int64_t>(std::llround(m * rate));
    for (int k = 0; k < burst && at + k < frames; ++k) {
      float v = static_cast<float>(0.8 * std::sin(2 * M_PI * 2000.0 * k / rate));
      for (int c = 0; c < channels; ++c) s[(at + k) * channels + c] = v;
    }
  }
  return s;
}

inline std::vector<float> Sine(int rate, int channels, double seconds, double hz, double amp = 0.5) {
  const std::int64_t frames = static_cast<std::int64_t>(std::llround(seconds * rate));
  std::vector<float> s(static_cast<size_t>(frames) * channels);
  for (std::int64_t i = 0; i < frames; ++i) {
    float v = static_cast<float>(amp * std::sin(2 * M_PI * hz * i / rate));
    for (int c = 0; c < channels; ++c) s[i * channels + c] = c == 0 ? v : -v;
  }
  return s;
}

// Makes name.mp3 from the signal (cached per test program).
inline std::string MakeMp3(const std::string& name, const std::vector<float>& signal, int channels,
                           int rate, const std::string& args) {
  std::string mp3 = PathFor(name + ".mp3");
  std::ifstream probe(mp3);
  if (probe.good()) return mp3;
  std::string wav = PathFor(name + ".wav");
  WriteWav(wav, signal, channels, rate);
  if (!Lame(wav, mp3, args)) ADD_FAILURE() << "lame failed for " << name;
  return mp3;
}

// Frames where the signal's envelope first rises above `threshold` after being below
// it for at least `gap` frames.
inline std::vector<std::int64_t> Onsets(const std::vector<float>& mono, float threshold, int gap) {
  std::vector<std::int64_t> at;
  std::int64_t quiet = gap;
  for (size_t i = 0; i < mono.size(); ++i) {
    if (std::abs(mono[i]) > threshold) {
      if (quiet >= gap) at.push_back(static_cast<std::int64_t>(i));
      quiet = 0;
    } else {
      ++quiet;
    }
  }
  return at;
}

}  // namespace audiotest

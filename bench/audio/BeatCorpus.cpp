// Renders one synthesised song (bench/audio/SongSynth.h) to a 16-bit WAV and its true
// beats, downbeats and note onsets to a JSON file:
//   beat_corpus OUT.wav OUT.json [key=value...]
// keys: bpm bpm2 changeAt rampBeats meter swing drums syncopated instrument seed seconds noise
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "bench/audio/SongSynth.h"
#include "platform/Json.h"

namespace {

// Writes a canonical 44-byte header and then the samples. The integers go out in the host's byte
// order, so the host must be little-endian, as RIFF requires.
bool WriteWav(const std::string& path, const std::vector<float>& stereo) {
  std::ofstream out(path, std::ios::binary);
  auto u32 = [&out](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&out](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  // Each float becomes one 2-byte sample, with both channels counted in size(): 1000 floats give
  // 2000 data bytes and a RIFF size of 2036.
  const auto bytes = static_cast<std::uint32_t>(stereo.size() * 2);
  out.write("RIFF", 4);
  u32(36 + bytes);
  out.write("WAVEfmt ", 8);
  u32(16);
  u16(1);
  u16(2);
  u32(songsynth::kRate);
  // Bytes per second: 2 channels of 2 bytes make a 4-byte frame.
  u32(songsynth::kRate * 4);
  u16(4);
  u16(16);
  out.write("data", 4);
  u32(bytes);
  // Clamping first makes peaks saturate instead of wrapping round: 1.5 becomes 32767 and -1.5
  // becomes -32767.
  for (float v : stereo) u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767))));
  // Stream errors stick, so this one test also catches a failed open.
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: beat_corpus OUT.wav OUT.json [key=value...]\n");
    return 2;
  }
  songsynth::Params p;
  // Later arguments overwrite earlier ones, so the last of a repeated key wins.
  for (int i = 3; i < argc; ++i) {
    const char* eq = std::strchr(argv[i], '=');
    if (!eq) {
      std::fprintf(stderr, "not key=value: %s\n", argv[i]);
      return 2;
    }
    const std::string key(argv[i], static_cast<std::size_t>(eq - argv[i]));
    // Text that is not a number reads as 0, so "drums=yes" turns the drums off while "drums=1"
    // turns them on.
    const double v = std::atof(eq + 1);
    if (key == "bpm") p.bpm = v;
    else if (key == "bpm2") p.bpm2 = v;
    else if (key == "changeAt") p.changeAt = v;
    else if (key == "rampBeats") p.rampBeats = v;
    else if (key == "meter") p.meter = static_cast<int>(v);
    else if (key == "swing") p.swing = v;
    else if (key == "drums") p.drums = v != 0;
    else if (key == "syncopated") p.syncopated = v != 0;
    else if (key == "instrument") p.instrument = static_cast<int>(v);
    else if (key == "seed") p.seed = static_cast<std::uint32_t>(v);
    else if (key == "seconds") p.seconds = v;
    else if (key == "noise") p.noise = static_cast<float>(v);
    else {
      std::fprintf(stderr, "unknown key: %s\n", key.c_str());
      return 2;
    }
  }
  const songsynth::Song s = songsynth::Render(p);
  // The WAV goes first, so a failure here leaves the JSON unwritten.
  if (!WriteWav(argv[1], s.pcm)) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  engine::Json j = {{"beats", s.beats}, {"downbeats", s.downbeats}, {"onsets", s.onsets}, {"seconds", p.seconds}};
  std::ofstream(argv[2]) << j.dump() << "\n";
  return 0;
}

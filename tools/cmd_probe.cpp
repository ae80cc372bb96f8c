// probe FILE.mp3 [--json]: the clip as the music player loads it: its length in seconds
// as the player reports it (the gapless audio plus the encoder and decoder delay the
// decode drops at the start, i.e. counted from the first frame), sample rate and
// channel count. Exit 1, with the reason on stderr,
// when the player could not load it.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/Json.h"
#include "platform/audio/AudioClip.h"
#include "tools/ContentTool.h"

namespace {

int Probe(const std::vector<std::string>& argv) {
  std::vector<std::string> args = argv;
  const bool json = contenttool::TakeFlag(args, "--json");
  if (args.size() != 1) {
    std::fprintf(stderr, "usage: quorvan-content probe FILE.mp3 [--json]\n");
    return 2;
  }
  std::string error;
  auto clip = engine::OpenAudioClip(args[0], engine::AudioType::MPEG, &error);
  if (!clip) {
    std::fprintf(stderr, "quorvan-content probe: %s: %s\n", args[0].c_str(), error.c_str());
    return 1;
  }
  if (json) {
    engine::Json out = {{"length", clip->streamLengthAsDouble()},
                        {"sampleRate", clip->frequency()},
                        {"channels", clip->channels()}};
    std::printf("%s\n", out.dump().c_str());
  } else {
    std::printf("length %.6f s\nsampleRate %d\nchannels %d\n", clip->streamLengthAsDouble(), clip->frequency(),
                clip->channels());
  }
  return 0;
}

}  // namespace

QV_CONTENT_COMMAND("probe", "probe FILE.mp3 [--json]", Probe);

#include "content/BinaryContentHeader.h"

namespace Quorvan::Synth::BinaryContent {

float BinaryContentHeader::SecondsPerTick(std::uint32_t microSecondsPerQuarterNote) const {
  if (TimeFormat == MidiTimeFormat::FamesPerSecond) {
    // 29 in the division word is the drop-frame rate of 29.97 frames per second.
    const float fps = smpteFramesPerSecond == 29 ? 29.97f : static_cast<float>(smpteFramesPerSecond);
    return 1.0f / (fps * static_cast<float>(ticksPerFrame));
  }
  return (static_cast<float>(microSecondsPerQuarterNote) / 1000000.0f) /
         static_cast<float>(deltaTicksPerQuarterNote);
}

}  // namespace Quorvan::Synth::BinaryContent

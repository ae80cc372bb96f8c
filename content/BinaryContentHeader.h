// The header chunk of a MIDI file as the reader keeps it.
#pragma once
#include <cstdint>

#include "content/BinaryContentHelper.h"

namespace Quorvan::Synth::BinaryContent {

class BinaryContentHeader {
 public:
  // Low 15 bits of the division word (also filled for SMPTE divisions, where it is not a
  // tick count; use SecondsPerTick for time).
  std::int32_t deltaTicksPerQuarterNote = 0;
  // The format word when it is 0, 1 or 2; otherwise left at SingleTrack.
  BinaryContent::MidiFormat MidiFormat = BinaryContent::MidiFormat::SingleTrack;
  // Bit 15 of the division word.
  MidiTimeFormat TimeFormat = MidiTimeFormat::TicksPerBeat;
  // SMPTE divisions only: frames per second as written (24, 25, 29 for 29.97 drop-frame, 30)
  // and ticks per frame. Both 0 for tick divisions.
  std::int32_t smpteFramesPerSecond = 0;
  std::int32_t ticksPerFrame = 0;

  // Seconds per tick in single precision: (mpqn / 1000000) / ticks per quarter note, or for
  // SMPTE divisions 1 / (frames per second x ticks per frame), 29 frames meaning 29.97.
  float SecondsPerTick(std::uint32_t microSecondsPerQuarterNote) const;
};

}  // namespace Quorvan::Synth::BinaryContent

// One track of a MIDI file (or the combined track of all of them).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "content/BinaryContentEvent.h"

namespace Quorvan::Synth::BinaryContent {

class BinaryContentTrack {
 public:
  // Note-on status events (0x9n), zero-velocity ones included.
  std::uint32_t notesPlayed = 0;
  // Sum of all delta times, in ticks.
  std::uint64_t totalTime = 0;
  // Distinct programs changed to on channels other than 9 (first-seen order), always
  // starting with 0; drumPrograms the same for channel 9.
  std::vector<std::uint8_t> programs;
  std::vector<std::uint8_t> drumPrograms;
  // The events in file order (for the combined track: merged by time). Owned by the file.
  std::vector<BinaryContentEvent*> midiEvents;
  // Texts of the last track-name, lyric and marker meta events; empty when there were none.
  std::optional<std::string> trackName;
  std::optional<std::string> lyricText;
  std::optional<std::string> markerText;
};

}  // namespace Quorvan::Synth::BinaryContent

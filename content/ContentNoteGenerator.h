// Quorvan::Data::ContentNoteGenerator: the note list of a MIDI file, one note per note-on
// event of the combined track, timed with the file's first tempo.
#pragma once
#include <cstdint>
#include <optional>

#include "content/INoteGenerator.h"

namespace Quorvan::Data {

// What the generator read from the file besides the notes (for inspection tools).
struct NoteSourceInfo {
  std::int32_t ticksPerQuarter = 0;  // the header's deltaTicksPerQuarterNote
  std::uint32_t mpqn = 0;            // the tempo used
  std::uint32_t bpm = 0;
  std::int32_t format = 0;           // MidiFormat
  std::int32_t tracks = 0;
  std::int32_t timeFormat = 0;       // MidiTimeFormat
  float secondsPerTick = 0;
  std::uint64_t combinedEvents = 0;
};

class ContentNoteGenerator : public INoteGenerator {
 public:
  static constexpr std::int32_t MicrosecondsPerSecond = 1000000;
  // Indexed by Difficulty.
  static constexpr std::uint8_t lowestNotes[5] = {60, 72, 84, 96, 120};
  static constexpr std::uint8_t highestNotes[5] = {64, 76, 88, 102, 124};

  // Empty source: warning, OnError("MIDI file is empty"), nothing else. Otherwise reads the
  // file (a ContentException "Midi Failed to Load!" escapes to the caller, with no callback;
  // a zero tempo is rejected the same way), then OnProgress(1, notes) and OnComplete(notes).
  // Only Easy yields notes; other difficulties give an empty list.
  void GenerateNotes(std::span<const std::uint8_t> source, Difficulty difficult, ProgressCallback OnProgress,
                     CompleteCallback OnComplete, ErrorCallback OnError) override;

  // The first difficulty whose note range holds `note`; Easy when none does.
  static Difficulty GetSuitableDifficulty(std::uint8_t note);

  // Filled by the last successful GenerateNotes on this object.
  std::optional<NoteSourceInfo> lastInfo;
};

}  // namespace Quorvan::Data

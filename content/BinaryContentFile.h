// Quorvan::Synth::BinaryContent::BinaryContentFile: a Standard MIDI File read from memory
// into a header, tracks of events and, on request, one combined track merged by time.
//
// The reader follows the SMF layout with a few deliberate simplifications that the note
// timing depends on: running status carries on after meta events and system records, a
// system record (status 0xF0..0xFE) is skipped by scanning to the next 0xF7, events after
// End_of_Track are still read, and only channel/meta kinds are recorded. Bytes missing at
// the end of a truncated file read as zero while the last event is completed.
//
// Bounded by construction: work and memory grow linearly with the input size whatever a
// chunk header claims.
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "content/BinaryContentEvent.h"
#include "content/BinaryContentHeader.h"
#include "content/BinaryContentTrack.h"

namespace Quorvan::Synth::BinaryContent {

class BinaryContentFile {
 public:
  // Parses the whole file. On any failure throws Quorvan::Content::ContentException
  // "Midi Failed to Load!" with the cause attached ("Not a valid midi file!",
  // "Invalid track!", "Invalid Var Int", an index error for data past the end of a chunk,
  // or an invalid time division).
  explicit BinaryContentFile(std::span<const std::uint8_t> bytes);

  BinaryContentFile(const BinaryContentFile&) = delete;
  BinaryContentFile& operator=(const BinaryContentFile&) = delete;
  BinaryContentFile(BinaryContentFile&&) noexcept;
  BinaryContentFile& operator=(BinaryContentFile&&) noexcept;
  ~BinaryContentFile();

  std::uint32_t BPM = 120;      // beats per minute; loading never changes it
  std::uint32_t MPQN = 500000;  // microseconds per quarter note; loading never changes it
  bool sequenceReadyFormat = false;
  BinaryContentHeader mheader;
  std::vector<BinaryContentTrack> tracks;
  std::optional<BinaryContentTrack> combinedTrack;  // empty until CombineTracks

  // Every event with exactly these two kinds, as the same objects the tracks hold. Scans
  // the tracks in file order when there is no combined track yet or isRequireOriginal is
  // true, otherwise the combined track.
  std::vector<BinaryContentEvent*> getAllMidiEventsofType(MidiChannelEvent eventChannelType,
                                                         MidiMetaEvent eventMetaType,
                                                         bool isRequireOriginal) const;

  // Builds combinedTrack: events of all tracks merged by absolute tick, ties in track order
  // and then file order; each event's sampleTime becomes the tick difference to the
  // previous combined event (deltaTime and deltaTimeFromStart stay). With a single track
  // the combined track is that track, with no tracks it is empty. Builds once: later calls
  // keep the first result, since a rebuild would accumulate sampleTime again.
  void CombineTracks();

  const BinaryContentHeader& MidiHeader() const { return mheader; }
  std::vector<BinaryContentTrack>& Tracks() { return tracks; }
  const std::vector<BinaryContentTrack>& Tracks() const { return tracks; }
  // Builds the combined track first when there is none.
  BinaryContentTrack& CombinedTrack();

  std::uint32_t MicroSecondsPerQuarterNote() const { return MPQN; }
  // Also sets BPM = 60000000 / value. Throws std::invalid_argument for 0.
  void MicroSecondsPerQuarterNote(std::uint32_t value);
  std::uint32_t BeatsPerMinute() const { return BPM; }
  // Also sets MPQN = 60000000 / value. Throws std::invalid_argument for 0.
  void BeatsPerMinute(std::uint32_t value);
  bool SequencerReady() const { return sequenceReadyFormat; }
  void SequencerReady(bool value) { sequenceReadyFormat = value; }

 private:
  class Parser;
  struct Storage;
  std::unique_ptr<Storage> storage_;  // the events, texts and byte arrays the tracks point at
};

}  // namespace Quorvan::Synth::BinaryContent

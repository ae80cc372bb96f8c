/*
 * Turns MIDI bytes into timed game notes in one pass. The file is parsed, its tempo fixes a single
 * seconds-per-tick factor, the tracks are merged, and a loop over the merged events derives each
 * note's key, time, duration and gesture flags. A summary is stored before the callbacks run, and
 * both callbacks run synchronously inside the call.
 */
#include "content/ContentNoteGenerator.h"

#include <algorithm>
#include <string>

#include "content/BinaryContentFile.h"
#include "content/ContentException.h"
#include "content/ContentServices.h"

namespace Quorvan::Data {

using namespace Quorvan::Synth::BinaryContent;
using Quorvan::Content::ContentException;
using Quorvan::Content::ContentServices;

void ContentNoteGenerator::GenerateNotes(std::span<const std::uint8_t> source, Difficulty difficult,
                                         ProgressCallback OnProgress, CompleteCallback OnComplete,
                                         ErrorCallback OnError) {
  if (source.empty()) {
    ContentServices::LogWarning("Trying to parse note data from empty MIDI content, stopping progress...");
    if (OnError) OnError("MIDI file is empty");
    return;
  }
  ContentServices::Log("Note BinaryContentFile " + std::to_string(source.size()));
  BinaryContentFile midi(source);

  // One tempo for the whole song: the first tempo event in track order.
  const auto tempos = midi.getAllMidiEventsofType(MidiChannelEvent::None, MidiMetaEvent::Tempo, false);
  if (!tempos.empty()) {
    const std::uint32_t mpqn = tempos.front()->Parameters[0].AsUInt();
    if (mpqn == 0)
      throw ContentException("Midi Failed to Load!", "Invalid tempo: zero microseconds per quarter note");
    midi.MicroSecondsPerQuarterNote(mpqn);
  }
  // Read after the tempo is set, because the factor depends on MPQN: 500000 with 480 ticks per
  // quarter note gives about 0.00104 seconds.
  const float spt = midi.mheader.SecondsPerTick(midi.MPQN);

  // Must follow the tempo search: once a combined track exists, that search would scan it and
  // return the earliest tempo by tick instead.
  midi.CombineTracks();
  if (!midi.combinedTrack) midi.CombineTracks();
  const std::vector<BinaryContentEvent*>& events = midi.combinedTrack->midiEvents;
  ContentServices::Log("Midi Event Length " + std::to_string(events.size()));

  std::vector<NoteData> notes;
  // Every note comes from a 0x9n event, and notesPlayed counts those.
  if (difficult == Difficulty::Easy) notes.reserve(std::min<std::size_t>(midi.combinedTrack->notesPlayed, events.size()));
  const BinaryContentEvent* previous = nullptr;
  for (std::size_t i = 0; i < events.size(); ++i) {
    const BinaryContentEvent& ev = *events[i];
    if (ev.midiMetaEvent != MidiMetaEvent::None) continue;
    int key = ev.parameter1;
    // Drawn for every non-meta event above 90, before the note-on test, so that a seeded
    // random source gives the same keys as it always has.
    if (key > 90) key = ContentServices::RandomRange(0, 120);
    if (ev.midiChannelEvent != MidiChannelEvent::Note_On) continue;
    // Tested inside the loop, so other difficulties consume the same random draws as Easy.
    if (difficult != Difficulty::Easy) continue;

    NoteData n;
    n.timeAppear = spt * static_cast<float>(ev.deltaTimeFromStart);
    n.nodeID = key;
    n.stringIndex = key % 12;
    // Remainders 8 to 11 are Multi: key 69 gives string 9 and Multi, key 60 gives string 0 and
    // Single.
    n.type = key % 12 >= 8 ? NoteDataType::Multi : NoteDataType::Single;
    n.noteOrder = static_cast<std::int32_t>(notes.size());
    // Distance from the previous note-on, not to a note-off; the first note and later notes of a
    // chord get 0.
    const std::int64_t gap =
        previous ? static_cast<std::int64_t>(ev.deltaTimeFromStart - previous->deltaTimeFromStart) : 0;
    // Gaps of up to 86 ticks count as no duration. At 480 ticks per quarter note and 500000
    // microseconds, a gap of 480 lasts 0.5 seconds.
    n.duration = gap > 86 ? spt * static_cast<float>(gap) : 0.0f;
    // i is the position among all combined events, meta events included, not the note number. A
    // note at 60 gets both flags, one at 15, 20 or 40 only the shake.
    if (i % 30 == 0) {
      n.isSlash = true;
      n.isShake = true;
    } else if (i % 15 == 0 || i % 20 == 0) {
      n.isShake = true;
    }
    notes.push_back(n);
    previous = &ev;
  }

  NoteSourceInfo info;
  info.ticksPerQuarter = midi.mheader.deltaTicksPerQuarterNote;
  info.mpqn = midi.MPQN;
  info.bpm = midi.BPM;
  info.format = static_cast<std::int32_t>(midi.mheader.MidiFormat);
  info.tracks = static_cast<std::int32_t>(midi.tracks.size());
  info.timeFormat = static_cast<std::int32_t>(midi.mheader.TimeFormat);
  info.secondsPerTick = spt;
  info.combinedEvents = events.size();
  // Set before the callbacks so they can read it; an empty source or an exception leaves the
  // earlier value.
  lastInfo = info;

  if (OnProgress) OnProgress(1.0f, notes);
  // The list is moved away here, so this has to come after OnProgress.
  if (OnComplete) OnComplete(std::move(notes));
}

Difficulty ContentNoteGenerator::GetSuitableDifficulty(std::uint8_t note) {
  // The ranges are inclusive and leave gaps: 74 falls in the second, while 70 lies between two and
  // ends up as Easy.
  for (int d = 0; d < 5; ++d)
    if (lowestNotes[d] <= note && note <= highestNotes[d]) return static_cast<Difficulty>(d);
  return Difficulty::Easy;
}

}  // namespace Quorvan::Data

// The MIDI reader: layout rules, the reader's deliberate quirks, the Standard MIDI File
// cases it must accept, its failures and the merge of tracks.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "content/BinaryContentFile.h"
#include "content/ContentException.h"
#include "tests/content/MidiBytes.h"

using namespace Quorvan::Synth::BinaryContent;
using Quorvan::Content::ContentException;
using namespace midibytes;

namespace {

// A one-track file around the given event bytes (no End_of_Track added).
Bytes OneTrack(const Bytes& events, std::uint16_t division = 480) {
  return Cat({Header(0, 1, division), Track(events)});
}

const BinaryContentTrack& OnlyTrack(const BinaryContentFile& f) {
  EXPECT_EQ(f.tracks.size(), 1u);
  return f.tracks.at(0);
}

}  // namespace

// ---- Failures -------------------------------------------------------------------------

struct FailureCase {
  const char* name;
  Bytes file;
  const char* cause;  // expected part of the cause's text
};

class ReaderFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(ReaderFailure, RaisesMidiFailedToLoadWithCause) {
  const FailureCase& c = GetParam();
  try {
    BinaryContentFile f(c.file);
    FAIL() << "loaded";
  } catch (const ContentException& e) {
    EXPECT_STREQ(e.what(), "Midi Failed to Load!");
    EXPECT_NE(e.CauseMessage().find(c.cause), std::string::npos) << e.CauseMessage();
    EXPECT_TRUE(e.Cause() != nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReaderFailure,
    testing::Values(
        FailureCase{"NotMThd", Cat({Text("RIFF"), U32(6), U16(0), U16(1), U16(96)}), "Not a valid midi file!"},
        FailureCase{"ShorterThanAnId", Text("MT"), "Not a valid midi file!"},
        FailureCase{"EmptyInput", {}, "Not a valid midi file!"},
        // Four bytes that are no chunk type where a track should start.
        FailureCase{"GarbageInsteadOfTrack", Cat({Header(0, 1, 96), {0x00, 0x01, 0x02, 0x03}, U32(0)}),
                    "Invalid track!"},
        // The header promises two tracks, the file holds one.
        FailureCase{"MissingTrack", Cat({Header(1, 2, 96), Track(kEndOfTrack)}), "Invalid track!"},
        // An unknown chunk whose length runs past the end leaves no room for the track.
        FailureCase{"UnknownChunkSwallowsRest", Cat({Header(0, 1, 96), Chunk("XFIH", {1, 2}, 1000), Track(kEndOfTrack)}),
                    "Invalid track!"},
        FailureCase{"FiveByteDelta", OneTrack({0x81, 0x80, 0x80, 0x80, 0x00, 0x90, 0x3C, 0x40}), "Invalid Var Int"},
        FailureCase{"FiveByteMetaLength", OneTrack({0x00, 0xFF, 0x01, 0x81, 0x80, 0x80, 0x80, 0x00}), "Invalid Var Int"},
        // A note-on cut short by its own chunk's length, with more file after it.
        FailureCase{"DataPastChunkEnd", Cat({Header(1, 2, 96), Track({0x00, 0x90, 0x3C}), Track(kEndOfTrack)}),
                    "past the end of the track chunk"},
        FailureCase{"TextPastChunkEnd",
                    Cat({Header(1, 2, 96), Track({0x00, 0xFF, 0x01, 0x05, 'a', 'b'}), Track(kEndOfTrack)}),
                    "past the end of the track chunk"},
        FailureCase{"SystemRecordWithoutF7",
                    Cat({Header(1, 2, 96), Track({0x00, 0xF0, 0x01, 0x02}), Track(kEndOfTrack)}), "0xF7"},
        FailureCase{"NoRunningStatusYet", OneTrack({0x00, 0x3C, 0x40}), "status byte"},
        FailureCase{"ZeroTicksPerQuarterNote", OneTrack(kEndOfTrack, 0), "zero ticks per quarter note"},
        FailureCase{"SmpteZeroTicksPerFrame", OneTrack(kEndOfTrack, 0xE700), "zero ticks per frame"},
        FailureCase{"NegativeTrackCount", Cat({Header(1, 0xFFFF, 96), Track(kEndOfTrack)}), "Invalid track count"},
        FailureCase{"NegativeTrackLength", Cat({Header(0, 1, 96), Chunk("MTrk", kEndOfTrack, 0x80000000u)}),
                    "Invalid track length"}),
    [](const testing::TestParamInfo<FailureCase>& i) { return std::string(i.param.name); });

// ---- Header ---------------------------------------------------------------------------

TEST(ReaderHeader, FormatDivisionAndTrackCount) {
  struct Case {
    std::uint16_t format, division;
    MidiFormat expectFormat;
    MidiTimeFormat expectTime;
    std::int32_t expectTicks;
  } cases[] = {
      {0, 480, MidiFormat::SingleTrack, MidiTimeFormat::TicksPerBeat, 480},
      {1, 96, MidiFormat::MultiTrack, MidiTimeFormat::TicksPerBeat, 96},
      {2, 0x7FFF, MidiFormat::MultiSong, MidiTimeFormat::TicksPerBeat, 0x7FFF},
      {3, 96, MidiFormat::SingleTrack, MidiTimeFormat::TicksPerBeat, 96},  // unknown format stays SingleTrack
      {1, 0xE728, MidiFormat::MultiTrack, MidiTimeFormat::FamesPerSecond, 0x6728},
  };
  for (const Case& c : cases) {
    BinaryContentFile f(Cat({Header(c.format, 1, c.division), Track(kEndOfTrack)}));
    EXPECT_EQ(f.MidiHeader().MidiFormat, c.expectFormat) << c.format;
    EXPECT_EQ(f.MidiHeader().TimeFormat, c.expectTime) << c.division;
    EXPECT_EQ(f.MidiHeader().deltaTicksPerQuarterNote, c.expectTicks) << c.division;
    EXPECT_EQ(f.tracks.size(), 1u);
  }
}

TEST(ReaderHeader, LongerHeaderIsSkippedShorterOneStillReadsSixBytes) {
  // Length 10: four extra header bytes are skipped before the first track.
  Bytes longer = Cat({Text("MThd"), U32(10), U16(1), U16(1), U16(96), {0xAA, 0xBB, 0xCC, 0xDD},
                      Track(Cat({NoteOn(0, 60), kEndOfTrack}))});
  BinaryContentFile a(longer);
  ASSERT_EQ(a.tracks.size(), 1u);
  EXPECT_EQ(a.tracks[0].midiEvents.size(), 2u);
  EXPECT_EQ(a.tracks[0].notesPlayed, 1u);

  // Length 4 is not trusted: the reader still takes the six bytes of a header body.
  Bytes shorter = Cat({Text("MThd"), U32(4), U16(1), U16(1), U16(96), Track(kEndOfTrack)});
  BinaryContentFile b(shorter);
  EXPECT_EQ(b.tracks.size(), 1u);
  EXPECT_EQ(b.MidiHeader().deltaTicksPerQuarterNote, 96);
}

TEST(ReaderHeader, SmpteDivisionIsDecoded) {
  struct Case {
    std::uint16_t division;
    int fps, ticksPerFrame;
    float secondsPerTick;
  } cases[] = {
      {0xE728, 25, 40, 1.0f / 1000.0f},   // -25 fps, 40 ticks per frame
      {0xE850, 24, 80, 1.0f / 1920.0f},   // -24
      {0xE264, 30, 100, 1.0f / 3000.0f},  // -30
      {0xE364, 29, 100, 1.0f / 2997.0f},  // -29 means 29.97 frames per second
  };
  for (const Case& c : cases) {
    BinaryContentFile f(OneTrack(kEndOfTrack, c.division));
    EXPECT_EQ(f.mheader.TimeFormat, MidiTimeFormat::FamesPerSecond);
    EXPECT_EQ(f.mheader.smpteFramesPerSecond, c.fps);
    EXPECT_EQ(f.mheader.ticksPerFrame, c.ticksPerFrame);
    // The tempo plays no part in an SMPTE division.
    EXPECT_FLOAT_EQ(f.mheader.SecondsPerTick(500000), c.secondsPerTick);
    EXPECT_FLOAT_EQ(f.mheader.SecondsPerTick(250000), c.secondsPerTick);
  }
  BinaryContentFile ticks(OneTrack(kEndOfTrack, 480));
  EXPECT_FLOAT_EQ(ticks.mheader.SecondsPerTick(500000), 0.5f / 480.0f);
}

// ---- Chunks ---------------------------------------------------------------------------

TEST(ReaderChunks, UnknownChunksBeforeBetweenAndAfterTracksAreSkipped) {
  Bytes file = Cat({Header(1, 2, 96), Chunk("XFIH", {1, 2, 3}), Track(Cat({NoteOn(0, 60), kEndOfTrack})),
                    Chunk("XFKM", Bytes(20, 0x90)), Chunk("abcd", {}), Track(Cat({NoteOn(5, 62), kEndOfTrack})),
                    Chunk("RIFF", {9, 9, 9})});
  BinaryContentFile f(file);
  ASSERT_EQ(f.tracks.size(), 2u);
  EXPECT_EQ(f.tracks[0].midiEvents[0]->parameter1, 60);
  EXPECT_EQ(f.tracks[1].midiEvents[0]->parameter1, 62);
  EXPECT_EQ(f.tracks[1].midiEvents[0]->deltaTime, 5u);
}

TEST(ReaderChunks, TrackClaimingMoreThanTheFileHoldsReadsOnlyWhatIsThere) {
  // Claims 2^31-1 bytes; running status is a note-on, so reading the claimed length as
  // zeros would make hundreds of millions of events. Only the present events come out, and
  // the End_of_Track whose length byte is missing reads it as zero.
  Bytes file = Cat({Header(0, 1, 96), Chunk("MTrk", {0x00, 0x90, 0x3C, 0x64, 0x10, 0x3E, 0x64, 0x00, 0xFF, 0x2F},
                                            0x7FFFFFFF)});
  BinaryContentFile f(file);
  const BinaryContentTrack& t = OnlyTrack(f);
  ASSERT_EQ(t.midiEvents.size(), 3u);
  EXPECT_EQ(t.midiEvents[1]->parameter1, 0x3E);
  EXPECT_EQ(t.midiEvents[2]->midiMetaEvent, MidiMetaEvent::End_of_Track);
  EXPECT_EQ(t.totalTime, 0x10u);
}

TEST(ReaderChunks, MissingBytesOfTheLastEventReadAsZero) {
  // The chunk says 4 bytes, the file ends after 3: the velocity reads as 0.
  Bytes file = Cat({Header(0, 1, 96), Chunk("MTrk", {0x00, 0x90, 0x3C}, 4)});
  BinaryContentFile f(file);
  const BinaryContentTrack& t = OnlyTrack(f);
  ASSERT_EQ(t.midiEvents.size(), 1u);
  EXPECT_EQ(t.midiEvents[0]->midiChannelEvent, MidiChannelEvent::Note_Off);
  EXPECT_EQ(t.midiEvents[0]->parameter2, 0);
  EXPECT_EQ(t.notesPlayed, 1u);

  // A text cut by the end of the file keeps the bytes present.
  BinaryContentFile g(Cat({Header(0, 1, 96), Chunk("MTrk", {0x00, 0xFF, 0x03, 0x0A, 'a', 'b', 'c'}, 1000)}));
  EXPECT_EQ(OnlyTrack(g).trackName, "abc");
  EXPECT_EQ(OnlyTrack(g).midiEvents[0]->parameter1, 10);

  // Past the end of a truncated file a system record can no longer close.
  EXPECT_THROW(BinaryContentFile(Cat({Header(0, 1, 96), Chunk("MTrk", {0x00, 0xF0, 0x01}, 500)})), ContentException);
}

// ---- Events ---------------------------------------------------------------------------

TEST(ReaderEvents, ChannelEventsRecordKindsAndData) {
  BinaryContentFile f(OneTrack(Cat({
      NoteOn(0, 60, 100, 3),               // 0 note-on ch 3
      NoteOn(10, 61, 0, 3),                // 1 velocity 0: a note-off, still counted
      NoteOff(0, 60, 3),                   // 2
      {0x00, 0xA4, 0x3C, 0x22},            // 3 note aftertouch ch 4
      {0x00, 0xB5, 0x07, 0x64},            // 4 controller ch 5: main volume 100
      {0x00, 0xC6, 0x05},                  // 5 program change ch 6
      {0x00, 0xD7, 0x33},                  // 6 channel aftertouch ch 7
      {0x00, 0xE8, 0x00, 0x40},            // 7 pitch bend centre
      {0x00, 0xE8, 0x00, 0x00},            // 8 pitch bend bottom
      {0x00, 0xE8, 0x7F, 0x7F},            // 9 pitch bend top
      kEndOfTrack,
  })));
  const BinaryContentTrack& t = OnlyTrack(f);
  ASSERT_EQ(t.midiEvents.size(), 11u);
  const auto& e = t.midiEvents;

  EXPECT_EQ(e[0]->midiChannelEvent, MidiChannelEvent::Note_On);
  EXPECT_EQ(e[0]->midiMetaEvent, MidiMetaEvent::None);
  EXPECT_EQ(e[0]->channel, 3);
  EXPECT_EQ(e[0]->parameter1, 60);
  EXPECT_EQ(e[0]->parameter2, 100);
  EXPECT_EQ(e[0]->Parameters[0].AsByte(), 3);
  EXPECT_EQ(e[0]->Parameters[1].AsByte(), 60);
  EXPECT_EQ(e[0]->Parameters[2].AsByte(), 100);
  EXPECT_EQ(e[1]->midiChannelEvent, MidiChannelEvent::Note_Off);
  EXPECT_EQ(e[2]->midiChannelEvent, MidiChannelEvent::Note_Off);
  EXPECT_EQ(t.notesPlayed, 2u);  // both 0x9n events, the zero-velocity one included

  EXPECT_EQ(e[3]->midiChannelEvent, MidiChannelEvent::Note_Aftertouch);
  EXPECT_EQ(e[3]->channel, 4);
  EXPECT_EQ(e[3]->parameter2, 0x22);
  EXPECT_TRUE(e[3]->Parameters[1].IsNothing());

  EXPECT_EQ(e[4]->midiChannelEvent, MidiChannelEvent::Controller);
  EXPECT_EQ(e[4]->GetControllerType(), ControllerType::MainVolume);
  EXPECT_EQ(e[4]->Parameters[2].AsByte(), 0x64);

  EXPECT_EQ(e[5]->midiChannelEvent, MidiChannelEvent::Program_Change);
  EXPECT_EQ(e[5]->parameter1, 5);
  EXPECT_EQ(e[6]->midiChannelEvent, MidiChannelEvent::Channel_Aftertouch);
  EXPECT_EQ(e[6]->parameter1, 0x33);

  EXPECT_EQ(e[7]->midiChannelEvent, MidiChannelEvent::Pitch_Bend);
  EXPECT_FLOAT_EQ(e[7]->Parameters[1].AsReal(), 0.0f);
  EXPECT_FLOAT_EQ(e[8]->Parameters[1].AsReal(), -1.0f);
  EXPECT_FLOAT_EQ(e[9]->Parameters[1].AsReal(), 8191.0f / 8192.0f);

  EXPECT_EQ(e[10]->midiMetaEvent, MidiMetaEvent::End_of_Track);
  EXPECT_EQ(e[10]->channel, 0);
  EXPECT_TRUE(e[10]->isMetaEvent());
  EXPECT_FALSE(e[10]->isChannelEvent());
  EXPECT_TRUE(e[0]->isChannelEvent());
  EXPECT_FALSE(e[0]->isMetaEvent());
}

TEST(ReaderEvents, DeltaTimesAccumulatePerTrack) {
  BinaryContentFile f(OneTrack(Cat({NoteOn(0, 60), NoteOn(0x7F, 61), NoteOn(0x80, 62),
                                    {0xFF, 0xFF, 0xFF, 0x7F, 0x90, 0x3F, 0x40},  // four-byte delta: 0x0FFFFFFF
                                    kEndOfTrack})));
  const BinaryContentTrack& t = OnlyTrack(f);
  ASSERT_EQ(t.midiEvents.size(), 5u);
  const std::uint64_t expect[] = {0, 0x7F, 0x7F + 0x80, 0x7F + 0x80 + 0x0FFFFFFFull, 0x7F + 0x80 + 0x0FFFFFFFull};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(t.midiEvents[i]->deltaTimeFromStart, expect[i]) << i;
  EXPECT_EQ(t.midiEvents[3]->deltaTime, 0x0FFFFFFFu);
  EXPECT_EQ(t.midiEvents[3]->sampleTime, 0x0FFFFFFFu);
  EXPECT_EQ(t.totalTime, expect[4]);
}

TEST(ReaderEvents, RunningStatusFollowsChannelMetaAndSystemRecords) {
  BinaryContentFile f(OneTrack({
      0x00, 0x91, 0x3C, 0x64,  // 0 note-on ch 1
      0x05, 0x3E, 0x00,        // 1 running status: note-on ch 1 velocity 0 -> note-off
      0x00, 0xFF, 0x01, 0x01, 'a',  // 2 text event
      0x00, 0x03, 0x01, 'b',   // 3 running status after a meta event: the byte is a meta type (track name)
      0x00, 0xF0, 0x7F, 0x01, 0xF7,  // 4 system record: its length byte is not read, skipped to 0xF7
      0x00, 0x05, 0x06, 0xF7,  // 5 running status after a system record: another record up to 0xF7
      0x00, 0xF7,              // 6 a 0xF7 status closes on itself
      0x00, 0x92, 0x40, 0x64,  // 7 note-on ch 2
      0x00, 0xFF, 0x2F, 0x00,  // 8 End_of_Track
      0x00, 0xC2, 0x09,        // 9 events after End_of_Track are still read
  }));
  const BinaryContentTrack& t = OnlyTrack(f);
  ASSERT_EQ(t.midiEvents.size(), 10u);
  const auto& e = t.midiEvents;
  EXPECT_EQ(e[1]->midiChannelEvent, MidiChannelEvent::Note_Off);
  EXPECT_EQ(e[1]->channel, 1);
  EXPECT_EQ(e[1]->parameter1, 0x3E);
  EXPECT_EQ(e[1]->deltaTime, 5u);
  EXPECT_EQ(t.notesPlayed, 3u);
  EXPECT_EQ(e[2]->midiMetaEvent, MidiMetaEvent::Text_Event);
  EXPECT_EQ(e[3]->midiMetaEvent, MidiMetaEvent::Sequence_Or_Track_Name);
  EXPECT_EQ(t.trackName, "b");
  for (int i : {4, 5, 6}) {
    EXPECT_EQ(e[i]->midiMetaEvent, MidiMetaEvent::None) << i;
    EXPECT_EQ(e[i]->midiChannelEvent, MidiChannelEvent::None) << i;
    EXPECT_TRUE(e[i]->isMetaEvent() && e[i]->isChannelEvent()) << i;
  }
  EXPECT_EQ(e[7]->midiChannelEvent, MidiChannelEvent::Note_On);
  EXPECT_EQ(e[7]->channel, 2);
  EXPECT_EQ(e[9]->midiChannelEvent, MidiChannelEvent::Program_Change);
  EXPECT_EQ(t.programs, (std::vector<std::uint8_t>{0, 9}));
}

TEST(ReaderEvents, MetaEventsRecordTheirData) {
  BinaryContentFile f(OneTrack({
      0x00, 0xFF, 0x00, 0x02, 0x00, 0x07,            // 0 sequence number
      0x00, 0xFF, 0x01, 0x03, 'a', 'b', 'c',         // 1 text
      0x00, 0xFF, 0x02, 0x01, 'C',                   // 2 copyright
      0x00, 0xFF, 0x03, 0x04, 'L', 'e', 'a', 'd',    // 3 track name
      0x00, 0xFF, 0x04, 0x03, 'S', 'a', 'x',         // 4 instrument
      0x00, 0xFF, 0x05, 0x02, 'l', 'a',              // 5 lyric
      0x00, 0xFF, 0x06, 0x01, 'M',                   // 6 marker
      0x00, 0xFF, 0x07, 0x02, 'c', 'p',              // 7 cue point
      0x00, 0xFF, 0x20, 0x01, 0x05,                  // 8 channel prefix
      0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,      // 9 tempo 500000
      0x00, 0xFF, 0x54, 0x05, 1, 2, 3, 4, 5,         // 10 SMPTE offset: first four bytes kept
      0x00, 0xFF, 0x58, 0x04, 6, 3, 24, 8,           // 11 time signature
      0x00, 0xFF, 0x59, 0x02, 0xFE, 0x01,            // 12 key signature
      0x00, 0xFF, 0x7F, 0x03, 0x43, 0x12, 0x00,      // 13 sequencer specific
      0x00, 0xFF, 0x21, 0x01, 0x02,                  // 14 port prefix: not a kind the reader names
      0x00, 0xFF, 0x2F, 0x00,                        // 15
  }));
  const BinaryContentTrack& t = OnlyTrack(f);
  ASSERT_EQ(t.midiEvents.size(), 16u);
  const auto& e = t.midiEvents;
  const MidiMetaEvent kinds[] = {
      MidiMetaEvent::Sequence_Number, MidiMetaEvent::Text_Event,   MidiMetaEvent::Copyright_Notice,
      MidiMetaEvent::Sequence_Or_Track_Name, MidiMetaEvent::Instrument_Name, MidiMetaEvent::Lyric_Text,
      MidiMetaEvent::Marker_Text, MidiMetaEvent::Cue_Point, MidiMetaEvent::Midi_Channel_Prefix_Assignment,
      MidiMetaEvent::Tempo, MidiMetaEvent::Smpte_Offset, MidiMetaEvent::Time_Signature,
      MidiMetaEvent::Key_Signature, MidiMetaEvent::Sequencer_Specific_Event, MidiMetaEvent::None,
      MidiMetaEvent::End_of_Track};
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(e[i]->midiMetaEvent, kinds[i]) << i;
    EXPECT_EQ(e[i]->midiChannelEvent, MidiChannelEvent::None) << i;
  }
  EXPECT_TRUE(e[0]->Parameters[0].IsNothing());
  EXPECT_EQ(e[1]->parameter1, 3);
  EXPECT_EQ(e[1]->Parameters[0].AsUInt(), 3u);
  EXPECT_EQ(e[1]->Parameters[1].AsText(), "abc");
  EXPECT_EQ(e[2]->Parameters[1].AsText(), "C");
  EXPECT_EQ(e[3]->Parameters[1].AsText(), "Lead");
  EXPECT_EQ(e[4]->Parameters[0].AsText(), "Sax");
  EXPECT_EQ(e[5]->Parameters[0].AsText(), "la");
  EXPECT_EQ(e[6]->Parameters[0].AsText(), "M");
  EXPECT_EQ(e[7]->Parameters[0].AsText(), "cp");
  EXPECT_EQ(t.trackName, "Lead");
  EXPECT_EQ(t.lyricText, "la");
  EXPECT_EQ(t.markerText, "M");
  EXPECT_EQ(e[8]->parameter1, 1);
  EXPECT_EQ(e[8]->Parameters[1].AsByte(), 5);
  EXPECT_EQ(e[9]->Parameters[0].AsUInt(), 500000u);
  EXPECT_EQ(e[9]->Parameters[4].AsUInt(), 3u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(e[10]->Parameters[i].AsByte(), i + 1);
  EXPECT_EQ(e[11]->Parameters[2].AsByte(), 24);
  EXPECT_EQ(e[12]->Parameters[0].AsByte(), 0xFE);
  EXPECT_TRUE(e[12]->Parameters[2].IsNothing());
  EXPECT_EQ(e[13]->Parameters[4].AsUInt(), 3u);
  EXPECT_EQ(e[13]->Parameters[0].AsBytes(), (std::vector<std::uint8_t>{0x43, 0x12, 0x00}));
}

TEST(ReaderEvents, LastTextOfEachKindWinsAndAbsentTextsStayEmpty) {
  BinaryContentFile f(OneTrack({0x00, 0xFF, 0x03, 0x01, 'x', 0x00, 0xFF, 0x03, 0x01, 'y', 0x00, 0xFF, 0x2F, 0x00}));
  EXPECT_EQ(OnlyTrack(f).trackName, "y");
  EXPECT_FALSE(OnlyTrack(f).lyricText.has_value());
  EXPECT_FALSE(OnlyTrack(f).markerText.has_value());
}

TEST(ReaderEvents, MetaLengthIsAVariableLengthQuantity) {
  // A 200-byte track name (length 0x81 0x48) followed by a note: the note is read where it is.
  const std::string name(200, 'n');
  BinaryContentFile f(OneTrack(Cat({{0x00, 0xFF, 0x03, 0x81, 0x48}, Text(name), NoteOn(7, 64), kEndOfTrack})));
  const BinaryContentTrack& t = OnlyTrack(f);
  ASSERT_EQ(t.midiEvents.size(), 3u);
  EXPECT_EQ(t.trackName, name);
  EXPECT_EQ(t.midiEvents[0]->Parameters[0].AsUInt(), 200u);
  EXPECT_EQ(t.midiEvents[0]->parameter1, 200);
  EXPECT_EQ(t.midiEvents[1]->midiChannelEvent, MidiChannelEvent::Note_On);
  EXPECT_EQ(t.midiEvents[1]->parameter1, 64);
  EXPECT_EQ(t.midiEvents[1]->deltaTimeFromStart, 7u);

  // Lengths that need more than one byte in a sequencer-specific event too.
  Bytes blob(300, 0x11);
  BinaryContentFile g(OneTrack(Cat({{0x00, 0xFF, 0x7F}, VarLen(300), blob, kEndOfTrack})));
  EXPECT_EQ(OnlyTrack(g).midiEvents[0]->Parameters[0].AsBytes().size(), 300u);
  EXPECT_EQ(OnlyTrack(g).midiEvents[0]->Parameters[4].AsUInt(), 300u);
  EXPECT_EQ(OnlyTrack(g).midiEvents[1]->midiMetaEvent, MidiMetaEvent::End_of_Track);
}

TEST(ReaderEvents, TextsAreDecodedAsUtf8) {
  // "é" stays, a lone 0xFF and a truncated sequence become U+FFFD each.
  BinaryContentFile f(OneTrack({0x00, 0xFF, 0x03, 0x06, 'a', 0xC3, 0xA9, 0xFF, 0xE2, 0x82, 0x00, 0xFF, 0x2F, 0x00}));
  EXPECT_EQ(OnlyTrack(f).trackName, "a\xC3\xA9\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(ReaderEvents, ProgramListsAreDistinctInFirstSeenOrder) {
  BinaryContentFile f(OneTrack({0x00, 0xC0, 0x05, 0x00, 0xC1, 0x05, 0x00, 0xC9, 0x07, 0x00, 0xC2, 0x00,
                                0x00, 0xC3, 0x03, 0x00, 0xC9, 0x07, 0x00, 0xFF, 0x2F, 0x00}));
  EXPECT_EQ(OnlyTrack(f).programs, (std::vector<std::uint8_t>{0, 5, 3}));
  EXPECT_EQ(OnlyTrack(f).drumPrograms, (std::vector<std::uint8_t>{0, 7}));
}

TEST(ReaderEvents, ControllerTypes) {
  const std::pair<std::uint8_t, ControllerType> cases[] = {
      {1, ControllerType::Modulation},        {7, ControllerType::MainVolume},
      {10, ControllerType::Pan},              {64, ControllerType::DamperPedal},
      {121, ControllerType::ResetControllers}, {123, ControllerType::AllNotesOff},
      {0, ControllerType::Unknown},           {11, ControllerType::Unknown},
  };
  for (const auto& [number, type] : cases) {
    BinaryContentFile f(OneTrack({0x00, 0xB0, number, 0x10, 0x00, 0x90, number, 0x10}));
    EXPECT_EQ(OnlyTrack(f).midiEvents[0]->GetControllerType(), type) << int(number);
    EXPECT_EQ(OnlyTrack(f).midiEvents[1]->GetControllerType(), ControllerType::None);
  }
  EXPECT_EQ(static_cast<int>(ControllerType::SoundController4), 26);
  EXPECT_EQ(static_cast<int>(ControllerType::SoundController6), 27);
  EXPECT_EQ(static_cast<int>(ControllerType::Unknown), 50);
}

// ---- Combining ------------------------------------------------------------------------

TEST(ReaderCombine, MergesByTickWithTiesInTrackOrder) {
  // Track 0: tempo@0, note 60@0, note 61@100, EOT@100
  // Track 1: note 70@0, note 71@50, note 72@100, EOT@100
  // Track 2: program 3@0 (ch 9), note 80@100, EOT@100
  Bytes file = Multi(96, {Cat({Tempo(0, 400000), NoteOn(0, 60), NoteOn(100, 61)}),
                          Cat({NoteOn(0, 70), NoteOn(50, 71), NoteOn(50, 72), {0x00, 0xC1, 0x04}}),
                          Cat({{0x00, 0xC9, 0x03}, NoteOn(100, 80)})});
  BinaryContentFile f(file);
  ASSERT_EQ(f.tracks.size(), 3u);
  EXPECT_FALSE(f.combinedTrack.has_value());
  const auto originalFirst = f.tracks[0].midiEvents[0];
  f.CombineTracks();
  ASSERT_TRUE(f.combinedTrack.has_value());
  const BinaryContentTrack& c = *f.combinedTrack;

  struct Expect {
    int track, index;
    std::uint32_t sampleTime;
  } expect[] = {
      {0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {2, 0, 0},                // tick 0
      {1, 1, 50},                                                 // tick 50
      {0, 2, 50}, {0, 3, 0}, {1, 2, 0}, {1, 3, 0}, {1, 4, 0}, {2, 1, 0}, {2, 2, 0},  // tick 100
  };
  ASSERT_EQ(c.midiEvents.size(), std::size(expect));
  for (std::size_t i = 0; i < std::size(expect); ++i) {
    EXPECT_EQ(c.midiEvents[i], f.tracks[expect[i].track].midiEvents[expect[i].index]) << i;
    EXPECT_EQ(c.midiEvents[i]->sampleTime, expect[i].sampleTime) << i;
  }
  EXPECT_EQ(c.totalTime, 100u);
  EXPECT_EQ(c.notesPlayed, 6u);
  EXPECT_EQ(c.programs, (std::vector<std::uint8_t>{0, 4}));
  EXPECT_EQ(c.drumPrograms, (std::vector<std::uint8_t>{0, 3}));
  // The same objects: deltaTime and deltaTimeFromStart keep their track values.
  EXPECT_EQ(f.tracks[0].midiEvents[2]->deltaTime, 100u);
  EXPECT_EQ(f.tracks[0].midiEvents[2]->deltaTimeFromStart, 100u);
  EXPECT_EQ(f.tracks[0].midiEvents[0], originalFirst);

  // Combining again changes nothing.
  f.CombineTracks();
  EXPECT_EQ(f.combinedTrack->midiEvents[4]->sampleTime, 50u);
  EXPECT_EQ(&f.CombinedTrack(), &*f.combinedTrack);
}

TEST(ReaderCombine, TicksPast32BitsKeepTheirOrder) {
  // 17 deltas of 0x0FFFFFFF pass 2^32: the last events lie beyond it and still come last.
  Bytes t0;
  for (int i = 0; i < 17; ++i) t0 = Cat({t0, NoteOn(0x0FFFFFFF, std::uint8_t(i))});
  Bytes file = Cat({Header(1, 2, 96), Track(t0), Track(NoteOn(5, 100))});
  BinaryContentFile f(file);
  f.CombineTracks();
  const auto& c = f.combinedTrack->midiEvents;
  ASSERT_EQ(c.size(), 18u);
  EXPECT_EQ(c[0], f.tracks[1].midiEvents[0]);
  for (std::size_t i = 1; i < c.size(); ++i) {
    EXPECT_EQ(c[i], f.tracks[0].midiEvents[i - 1]) << i;
    EXPECT_EQ(c[i]->deltaTimeFromStart, std::uint64_t{0x0FFFFFFF} * i) << i;
    EXPECT_EQ(c[i]->sampleTime, i == 1 ? 0x0FFFFFFFu - 5u : 0x0FFFFFFFu) << i;
  }
  EXPECT_EQ(f.combinedTrack->totalTime, std::uint64_t{0x0FFFFFFF} * 17);
}

TEST(ReaderCombine, OneTrackIsItsOwnCombinedTrackAndNoTracksGiveAnEmptyOne) {
  BinaryContentFile one(OneTrack(Cat({NoteOn(0, 60), NoteOn(10, 62), kEndOfTrack})));
  BinaryContentTrack& c = one.CombinedTrack();
  EXPECT_EQ(c.midiEvents, one.tracks[0].midiEvents);
  EXPECT_EQ(c.midiEvents[1]->sampleTime, 10u);
  EXPECT_EQ(c.notesPlayed, 2u);

  BinaryContentFile none(Header(1, 0, 96));
  EXPECT_TRUE(none.tracks.empty());
  EXPECT_TRUE(none.CombinedTrack().midiEvents.empty());
}

TEST(ReaderCombine, EventQueriesScanTracksOrTheCombinedTrack) {
  // Tempo events: track 0 at tick 10, track 1 at tick 0 and 20.
  BinaryContentFile f(Multi(96, {Tempo(10, 500000), Cat({Tempo(0, 400000), Tempo(20, 300000)})}));
  auto byTrack = f.getAllMidiEventsofType(MidiChannelEvent::None, MidiMetaEvent::Tempo, false);
  ASSERT_EQ(byTrack.size(), 3u);
  EXPECT_EQ(byTrack[0]->Parameters[0].AsUInt(), 500000u);
  EXPECT_EQ(byTrack[0], f.tracks[0].midiEvents[0]);
  f.CombineTracks();
  auto byTime = f.getAllMidiEventsofType(MidiChannelEvent::None, MidiMetaEvent::Tempo, false);
  ASSERT_EQ(byTime.size(), 3u);
  EXPECT_EQ(byTime[0]->Parameters[0].AsUInt(), 400000u);
  EXPECT_EQ(byTime[1]->Parameters[0].AsUInt(), 500000u);
  auto original = f.getAllMidiEventsofType(MidiChannelEvent::None, MidiMetaEvent::Tempo, true);
  EXPECT_EQ(original, byTrack);
  EXPECT_TRUE(f.getAllMidiEventsofType(MidiChannelEvent::Note_On, MidiMetaEvent::Tempo, false).empty());
}

TEST(ReaderTempo, AccessorsKeepBpmAndMpqnTogether) {
  BinaryContentFile f(OneTrack(Cat({Tempo(0, 300000), kEndOfTrack})));
  EXPECT_EQ(f.MicroSecondsPerQuarterNote(), 500000u);  // loading does not set the tempo
  EXPECT_EQ(f.BeatsPerMinute(), 120u);
  f.MicroSecondsPerQuarterNote(400000);
  EXPECT_EQ(f.BeatsPerMinute(), 150u);
  f.BeatsPerMinute(90);
  EXPECT_EQ(f.MicroSecondsPerQuarterNote(), 666666u);
  EXPECT_THROW(f.MicroSecondsPerQuarterNote(0), std::invalid_argument);
  EXPECT_THROW(f.BeatsPerMinute(0), std::invalid_argument);
  EXPECT_FALSE(f.SequencerReady());
}

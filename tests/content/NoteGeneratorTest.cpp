// The note generator and its entry point: note times, keys, marks, tempo choice, the
// callbacks' contract, and the loader's handling of encrypted and plain content.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "content/ContentException.h"
#include "content/ContentNoteGenerator.h"
#include "content/ContentServices.h"
#include "content/CryptoHelper.h"
#include "content/NoteGeneration.h"
#include "tests/content/MidiBytes.h"

using namespace Quorvan::Data;
using Quorvan::Content::ContentException;
using Quorvan::Content::ContentServices;
using Quorvan::Content::CryptoHelper;
using namespace midibytes;

namespace {

// Runs GenerateNotes and records what each callback saw.
struct Outcome {
  std::vector<NoteData> notes;
  int completes = 0, progresses = 0, errors = 0;
  float progress = -1;
  std::string error;
};

void GenerateInto(Outcome& r, const Bytes& file, Difficulty d = Difficulty::Easy) {
  ContentNoteGenerator g;
  g.GenerateNotes(
      file, d,
      [&](float p, const std::vector<NoteData>&) {
        ++r.progresses;
        r.progress = p;
      },
      [&](std::vector<NoteData> n) {
        ++r.completes;
        r.notes = std::move(n);
      },
      [&](const std::string& e) {
        ++r.errors;
        r.error = e;
      });
}

Outcome Generate(const Bytes& file, Difficulty d = Difficulty::Easy) {
  Outcome r;
  GenerateInto(r, file, d);
  return r;
}

std::vector<NoteData> Load(const Bytes& data) {
  std::vector<NoteData> out;
  int calls = 0;
  NoteGeneration::LoadFileContent(data, Difficulty::Easy, [&](std::vector<NoteData> n) {
    out = std::move(n);
    ++calls;
  }, nullptr);
  EXPECT_EQ(calls, 1);
  return out;
}

class NoteGeneratorTest : public testing::Test {
 protected:
  void SetUp() override { ContentServices::Reset(); }
  void TearDown() override { ContentServices::Reset(); }
};

}  // namespace

TEST_F(NoteGeneratorTest, NotesAtQuarterNotesOf480Ticks) {
  Outcome r = Generate(Multi(480, {Tempo(0, 500000), Cat({NoteOn(0, 60), NoteOn(480, 62), NoteOn(480, 64)})}));
  ASSERT_EQ(r.completes, 1);
  EXPECT_EQ(r.progresses, 1);
  EXPECT_FLOAT_EQ(r.progress, 1.0f);
  EXPECT_EQ(r.errors, 0);
  ASSERT_EQ(r.notes.size(), 3u);
  const float times[] = {0.0f, 0.5f, 1.0f}, durations[] = {0.0f, 0.5f, 0.5f};
  for (int i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(r.notes[i].timeAppear, times[i]);
    EXPECT_FLOAT_EQ(r.notes[i].duration, durations[i]);
    EXPECT_EQ(r.notes[i].noteOrder, i);
    EXPECT_EQ(r.notes[i].numberNoteID, 0);
  }
}

TEST_F(NoteGeneratorTest, DurationCountsOnlyGapsAbove86Ticks) {
  // 480 ticks per quarter at 500000: spt = 1/960 s.
  Outcome r = Generate(Multi(480, {Cat({NoteOn(0, 60), NoteOn(0, 61), NoteOn(86, 62), NoteOn(87, 63), NoteOn(0, 64, 0),
                                    NoteOff(10, 60), NoteOn(200, 65)})}));
  ASSERT_EQ(r.notes.size(), 5u);
  const float spt = 0.5f / 480.0f;
  EXPECT_FLOAT_EQ(r.notes[1].duration, 0.0f);  // same tick as the first
  EXPECT_FLOAT_EQ(r.notes[1].timeAppear, 0.0f);
  EXPECT_FLOAT_EQ(r.notes[2].duration, 0.0f);  // exactly 86
  EXPECT_FLOAT_EQ(r.notes[3].duration, 87 * spt);
  // The gap runs from the previous note-on, past the note-offs between.
  EXPECT_FLOAT_EQ(r.notes[4].duration, 210 * spt);
  EXPECT_FLOAT_EQ(r.notes[4].timeAppear, (86 + 87 + 210) * spt);
}

TEST_F(NoteGeneratorTest, KeysGivePitchClassAndType) {
  int draws = 0;
  ContentServices::Get().randomRange = [&](int lo, int hi) {
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 120);
    ++draws;
    return 44;
  };
  Outcome r = Generate(Multi(96, {Cat({NoteOn(0, 67), NoteOn(1, 68), NoteOn(1, 90), NoteOn(1, 91), NoteOn(1, 127),
                                   NoteOn(1, 0), NoteOn(1, 11)})}));
  ASSERT_EQ(r.notes.size(), 7u);
  struct Expect {
    int key, stringIndex;
    NoteDataType type;
  } expect[] = {{67, 7, NoteDataType::Single}, {68, 8, NoteDataType::Multi}, {90, 6, NoteDataType::Single},
                {44, 8, NoteDataType::Multi},  {44, 8, NoteDataType::Multi}, {0, 0, NoteDataType::Single},
                {11, 11, NoteDataType::Multi}};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(r.notes[i].nodeID, expect[i].key) << i;
    EXPECT_EQ(r.notes[i].stringIndex, expect[i].stringIndex) << i;
    EXPECT_EQ(r.notes[i].type, expect[i].type) << i;
  }
  EXPECT_EQ(draws, 2);
}

TEST_F(NoteGeneratorTest, RandomKeysAreDrawnForEveryNonMetaEventAbove90) {
  // A controller numbered 100, a note-off of key 100 and a note-on of key 100 each draw;
  // a meta event never does. Only the note-on becomes a note.
  int draws = 0;
  ContentServices::Get().randomRange = [&](int, int) { return ++draws; };
  Outcome r = Generate(Multi(96, {Cat({{0x00, 0xB0, 100, 1}, NoteOff(0, 100), {0x00, 0xFF, 0x7F, 0x01, 100},
                                   NoteOn(0, 100)})}));
  EXPECT_EQ(draws, 3);
  ASSERT_EQ(r.notes.size(), 1u);
  EXPECT_EQ(r.notes[0].nodeID, 3);

  // Other difficulties still draw, though they make no notes.
  draws = 0;
  EXPECT_TRUE(Generate(Multi(96, {NoteOn(0, 100)}), Difficulty::Normal).notes.empty());
  EXPECT_EQ(draws, 1);
}

TEST_F(NoteGeneratorTest, MarksFollowTheCombinedEventPosition) {
  // One track of 70 note-ons: position i of the combined track is note i.
  Bytes events;
  for (int i = 0; i < 70; ++i) events = Cat({events, NoteOn(10, 60)});
  Outcome r = Generate(Cat({Header(0, 1, 96), Track(events)}));
  ASSERT_EQ(r.notes.size(), 70u);
  for (int i = 0; i < 70; ++i) {
    const bool slash = i % 30 == 0, shake = slash || i % 15 == 0 || i % 20 == 0;
    EXPECT_EQ(r.notes[i].isSlash, slash) << i;
    EXPECT_EQ(r.notes[i].isShake, shake) << i;
  }
  EXPECT_TRUE(r.notes[0].isSlash);
  EXPECT_TRUE(r.notes[40].isShake);
  EXPECT_FALSE(r.notes[40].isSlash);

  // With a tempo event first, position 0 is not a note and its mark is lost; note k sits
  // at position k + 1.
  Outcome s = Generate(Multi(96, {Cat({Tempo(0, 500000), events})}));
  ASSERT_EQ(s.notes.size(), 70u);
  EXPECT_FALSE(s.notes[0].isShake);
  EXPECT_TRUE(s.notes[14].isShake);   // position 15
  EXPECT_TRUE(s.notes[29].isSlash);   // position 30
  EXPECT_FALSE(s.notes[30].isShake);  // position 31
}

TEST_F(NoteGeneratorTest, QuirkyThreeTrackFileGivesTheHandComputedList) {
  // Every combined event takes a position, whatever it is: system records, unnamed meta
  // events, note-offs and End_of_Track. Notes after End_of_Track still count, ties go in
  // track order, and a controller above 90 draws a random key too.
  std::vector<int> draws = {7, 20};
  ContentServices::Get().randomRange = [&](int, int) {
    const int v = draws.front();
    draws.erase(draws.begin());
    return v;
  };
  const Bytes t0 = {
      0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,  // @0   pos 0  tempo 500000
      0x00, 0xF0, 0x03, 0x01, 0x02, 0xF7,        // @0   pos 1  system record
      0x00, 0x90, 60, 0x64,                      // @0   pos 2  note 60
      0x0A, 0xFF, 0x21, 0x01, 0x00,              // @10  pos 6  port prefix: both kinds None
      0x14, 0xFF, 0x2F, 0x00,                    // @30  pos 8  End_of_Track
      0x42, 0x90, 64, 0x64,                      // @96  pos 12 note 64, after End_of_Track
  };
  const Bytes t1 = {
      0x00, 0xFF, 0x03, 0x01, 'B',  // @0   pos 3
      0x00, 0xC0, 0x05,             // @0   pos 4
      0x00, 0x90, 67, 0x64,         // @0   pos 5  note 67
      0x0A, 0x90, 68, 0x00,         // @10  pos 7  velocity 0: no note
      0x56, 0x90, 69, 0x64,         // @96  pos 13 note 69
      0x00, 0xFF, 0x2F, 0x00,       // @96  pos 14
  };
  const Bytes t2 = {
      0x32, 0xB0, 0x07, 0x64,       // @50  pos 9
      0x00, 0x0A, 0x40,             // @50  pos 10 running status
      0x00, 91, 0x30,               // @50  pos 11 controller 91: draws 7
      0x2E, 0x90, 91, 0x64,         // @96  pos 15 note 91 draws 20; shake
      0x00, 62, 0x7F,               // @96  pos 16 note 62 (running status)
      0x00, 0xFF, 0x2F, 0x00,       // @96  pos 17
      0x02, 0x90, 70, 0x64,         // @98  pos 18 note 70
      0x00, 0xFF, 0x01, 0x00,       // @98  pos 19
      0x56, 0x90, 71, 0x64,         // @184 pos 20 note 71: gap 86; shake
      0x57, 0x90, 72, 0x64,         // @271 pos 21 note 72: gap 87
  };
  Outcome r = Generate(Cat({Header(1, 3, 96), Track(t0), Track(t1), Track(t2)}));
  EXPECT_TRUE(draws.empty());
  // 96 ticks per quarter at 500000: a tick is 1/192 s.
  struct Expect {
    int key;
    float time, duration;
    int stringIndex;
    NoteDataType type;
    bool shake;
  } expect[] = {
      {60, 0.0f, 0.0f, 0, NoteDataType::Single, false},
      {67, 0.0f, 0.0f, 7, NoteDataType::Single, false},
      {64, 0.5f, 0.5f, 4, NoteDataType::Single, false},
      {69, 0.5f, 0.0f, 9, NoteDataType::Multi, false},
      {20, 0.5f, 0.0f, 8, NoteDataType::Multi, true},
      {62, 0.5f, 0.0f, 2, NoteDataType::Single, false},
      {70, 98 / 192.0f, 0.0f, 10, NoteDataType::Multi, false},
      {71, 184 / 192.0f, 0.0f, 11, NoteDataType::Multi, true},
      {72, 271 / 192.0f, 87 / 192.0f, 0, NoteDataType::Single, false},
  };
  ASSERT_EQ(r.notes.size(), std::size(expect));
  for (std::size_t i = 0; i < std::size(expect); ++i) {
    const NoteData& n = r.notes[i];
    EXPECT_EQ(n.nodeID, expect[i].key) << i;
    EXPECT_FLOAT_EQ(n.timeAppear, expect[i].time) << i;
    EXPECT_FLOAT_EQ(n.duration, expect[i].duration) << i;
    EXPECT_EQ(n.stringIndex, expect[i].stringIndex) << i;
    EXPECT_EQ(n.type, expect[i].type) << i;
    EXPECT_EQ(n.noteOrder, static_cast<int>(i));
    EXPECT_EQ(n.isShake, expect[i].shake) << i;
    EXPECT_FALSE(n.isSlash) << i;
  }
}

TEST_F(NoteGeneratorTest, FirstTempoInTrackOrderIsTheOnlyOne) {
  struct Case {
    const char* name;
    Bytes file;
    float secondNoteTime;  // second note at tick 96 of 96 per quarter: one quarter note
  } cases[] = {
      {"no tempo: 500000", Multi(96, {Cat({NoteOn(0, 60), NoteOn(96, 60)})}), 0.5f},
      {"tempo in a later track", Multi(96, {Cat({NoteOn(0, 60), NoteOn(96, 60)}), Tempo(0, 250000)}), 0.25f},
      {"second tempo of a track ignored",
       Multi(96, {Cat({Tempo(0, 1000000), NoteOn(0, 60), Tempo(10, 250000), NoteOn(86, 60)})}), 1.0f},
      // Track order, not time order: track 0's tempo at tick 50 wins over track 1's at tick 0.
      {"track order over time", Multi(96, {Cat({NoteOn(0, 60), Tempo(50, 2000000), NoteOn(46, 60)}), Tempo(0, 250000)}),
       2.0f},
  };
  for (const Case& c : cases) {
    Outcome r = Generate(c.file);
    ASSERT_EQ(r.notes.size(), 2u) << c.name;
    EXPECT_FLOAT_EQ(r.notes[1].timeAppear, c.secondNoteTime) << c.name;
  }
}

TEST_F(NoteGeneratorTest, SourceInfoReportsTheTempoUsed) {
  ContentNoteGenerator g;
  g.GenerateNotes(Multi(240, {Tempo(0, 400000), NoteOn(0, 60)}), Difficulty::Easy, nullptr, nullptr, nullptr);
  ASSERT_TRUE(g.lastInfo.has_value());
  EXPECT_EQ(g.lastInfo->mpqn, 400000u);
  EXPECT_EQ(g.lastInfo->bpm, 150u);
  EXPECT_EQ(g.lastInfo->ticksPerQuarter, 240);
  EXPECT_EQ(g.lastInfo->tracks, 2);
  EXPECT_EQ(g.lastInfo->format, 1);
}

TEST_F(NoteGeneratorTest, SmpteTimesUseFramesAndTicksPerFrame) {
  // 25 fps x 40 ticks per frame: 1000 ticks per second, whatever the tempo.
  Outcome r = Generate(Cat({Header(0, 1, 0xE728), Track(Cat({Tempo(0, 250000), NoteOn(0, 60), NoteOn(1000, 62),
                                                        NoteOn(500, 64), kEndOfTrack}))}));
  ASSERT_EQ(r.notes.size(), 3u);
  EXPECT_FLOAT_EQ(r.notes[1].timeAppear, 1.0f);
  EXPECT_FLOAT_EQ(r.notes[2].timeAppear, 1.5f);
  EXPECT_FLOAT_EQ(r.notes[2].duration, 0.5f);

  // 29 means 29.97 frames per second.
  Outcome d = Generate(Cat({Header(0, 1, 0xE364), Track(Cat({NoteOn(0, 60), NoteOn(2997, 62)}))}));
  ASSERT_EQ(d.notes.size(), 2u);
  EXPECT_NEAR(d.notes[1].timeAppear, 1.0f, 1e-5);
}

TEST_F(NoteGeneratorTest, SingleTrackFilesYieldTheirNotes) {
  Outcome r = Generate(Cat({Header(0, 1, 96), Track(Cat({Tempo(0, 500000), NoteOn(0, 60), NoteOn(96, 62), kEndOfTrack}))}));
  ASSERT_EQ(r.notes.size(), 2u);
  EXPECT_FLOAT_EQ(r.notes[1].timeAppear, 0.5f);
  EXPECT_TRUE(Generate(Header(1, 0, 96)).notes.empty());
}

TEST_F(NoteGeneratorTest, OnlyEasyMakesNotes) {
  const Bytes file = Multi(96, {Cat({NoteOn(0, 60), NoteOn(96, 62)})});
  for (Difficulty d : {Difficulty::SuperEasy, Difficulty::Normal, Difficulty::Advanced, Difficulty::SuperHard}) {
    Outcome r = Generate(file, d);
    EXPECT_EQ(r.completes, 1);
    EXPECT_TRUE(r.notes.empty());
  }
  EXPECT_EQ(Generate(file, Difficulty::Easy).notes.size(), 2u);
  EXPECT_TRUE(Generate(Multi(96, {Tempo(0, 500000)})).notes.empty());  // no note-ons
}

TEST_F(NoteGeneratorTest, EmptyContentReportsAnErrorAndNothingElse) {
  std::vector<std::string> warnings;
  ContentServices::Get().logWarning = [&](const std::string& w) { warnings.push_back(w); };
  Outcome r = Generate({});
  EXPECT_EQ(r.errors, 1);
  EXPECT_EQ(r.error, "MIDI file is empty");
  EXPECT_EQ(r.completes, 0);
  EXPECT_EQ(r.progresses, 0);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], "Trying to parse note data from empty MIDI content, stopping progress...");
  // Absent callbacks are allowed.
  ContentNoteGenerator().GenerateNotes({}, Difficulty::Easy, nullptr, nullptr, nullptr);
}

TEST_F(NoteGeneratorTest, LogsTheSizesItWorksOn) {
  std::vector<std::string> lines;
  ContentServices::Get().log = [&](const std::string& l) { lines.push_back(l); };
  const Bytes file = Multi(96, {NoteOn(0, 60)});
  Generate(file);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "Note BinaryContentFile " + std::to_string(file.size()));
  EXPECT_EQ(lines[1], "Midi Event Length 2");  // the note and End_of_Track
}

TEST_F(NoteGeneratorTest, UnreadableFilesAndZeroTempoThrowWithoutCallbacks) {
  const std::pair<Bytes, const char*> cases[] = {
      {Text("not a midi file"), "Not a valid midi file!"},
      {Multi(96, {Cat({Tempo(0, 0), NoteOn(0, 60)})}), "zero microseconds per quarter note"},
      {Multi(0, {NoteOn(0, 60)}), "zero ticks per quarter note"},
  };
  for (const auto& [file, cause] : cases) {
    Outcome r;
    try {
      GenerateInto(r, file);
      ADD_FAILURE() << "no error for " << cause;
    } catch (const ContentException& e) {
      EXPECT_STREQ(e.what(), "Midi Failed to Load!");
      EXPECT_NE(e.CauseMessage().find(cause), std::string::npos) << e.CauseMessage();
    }
    EXPECT_EQ(r.completes + r.progresses + r.errors, 0);
  }
}

TEST_F(NoteGeneratorTest, SuitableDifficultyByNoteRange) {
  const std::pair<int, Difficulty> cases[] = {
      {0, Difficulty::Easy},        {59, Difficulty::Easy},       {60, Difficulty::SuperEasy},
      {64, Difficulty::SuperEasy},  {65, Difficulty::Easy},       {72, Difficulty::Easy},
      {76, Difficulty::Easy},       {84, Difficulty::Normal},     {88, Difficulty::Normal},
      {89, Difficulty::Easy},       {96, Difficulty::Advanced},   {102, Difficulty::Advanced},
      {103, Difficulty::Easy},      {120, Difficulty::SuperHard}, {124, Difficulty::SuperHard},
      {125, Difficulty::Easy},      {255, Difficulty::Easy},
  };
  for (const auto& [note, d] : cases)
    EXPECT_EQ(ContentNoteGenerator::GetSuitableDifficulty(static_cast<std::uint8_t>(note)), d) << note;
}

// ---- LoadFileContent ------------------------------------------------------------------

TEST_F(NoteGeneratorTest, LoadsEncryptedAndPlainContentAlike) {
  const Bytes plain = Multi(480, {Tempo(0, 500000), Cat({NoteOn(0, 60), NoteOn(480, 62), NoteOn(480, 64)})});
  ASSERT_NE(plain.size() % 16, 0u);
  const auto fromPlain = Load(plain);
  const auto fromEncrypted = Load(CryptoHelper::EnCryptContentFile(plain));
  ASSERT_EQ(fromPlain.size(), 3u);
  ASSERT_EQ(fromEncrypted.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(fromPlain[i].timeAppear, fromEncrypted[i].timeAppear);
  EXPECT_FLOAT_EQ(fromEncrypted[2].timeAppear, 1.0f);
}

TEST_F(NoteGeneratorTest, PlainFileThatHappensToDecryptStillLoads) {
  // A plain file whose length is a multiple of 16 and whose last block "decrypts" with
  // valid padding: trailing bytes after the last track are ignored by the reader, so vary
  // them until decryption succeeds (about one try in 256).
  const Bytes midi = Multi(96, {Cat({NoteOn(0, 60), NoteOn(96, 62)})});
  Bytes candidate;
  bool found = false;
  for (std::uint32_t n = 0; n < 20000 && !found; ++n) {
    candidate = midi;
    const std::size_t pad = 16 - candidate.size() % 16 + 16;
    for (std::size_t i = 0; i < pad; ++i) candidate.push_back(static_cast<std::uint8_t>((n >> (8 * (i % 4))) + i));
    try {
      CryptoHelper::DeCryptContentFile(candidate);
      found = true;
    } catch (const ContentException&) {
    }
  }
  ASSERT_TRUE(found);
  const auto notes = Load(candidate);
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_FLOAT_EQ(notes[1].timeAppear, 0.5f);
}

TEST_F(NoteGeneratorTest, LoadFileContentPassesErrorsOn) {
  std::string logged;
  int notes = 0;
  NoteGeneration::LoadFileContent({}, Difficulty::Easy, [&](std::vector<NoteData>) { ++notes; },
                                  [&](const std::string& e) { logged = e; });
  EXPECT_EQ(logged, "MIDI file is empty");
  EXPECT_EQ(notes, 0);
  // An encrypted file that is not MIDI inside fails with the reader's error.
  const Bytes junk = CryptoHelper::EnCryptContentFile(Text("definitely not MIDI"));
  EXPECT_THROW(NoteGeneration::LoadFileContent(junk, Difficulty::Easy, [&](std::vector<NoteData>) { ++notes; },
                                               [&](const std::string&) { ++notes; }),
               ContentException);
  EXPECT_EQ(notes, 0);
}

TEST_F(NoteGeneratorTest, SaveToFileStreamWritesTestingMid) {
  const auto dir = std::filesystem::temp_directory_path() / ("qv-content-save-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  ContentServices::Get().persistentDataPath = [&] { return dir.string(); };
  const Bytes data = Multi(96, {NoteOn(0, 60)});
  NoteGeneration::saveToFileStream(data);
  NoteGeneration::saveToFileStream(data);  // overwritten, not appended
  std::ifstream in(dir / "testing.mid", std::ios::binary);
  const Bytes back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(back, data);

  ContentServices::Get().persistentDataPath = [&] { return (dir / "missing" / "deeper").string(); };
  EXPECT_THROW(NoteGeneration::saveToFileStream(data), ContentException);
  std::filesystem::remove_all(dir);
}

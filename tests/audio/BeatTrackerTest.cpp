#include "audio/BeatTracker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <vector>

#include "content/NoteGeneration.h"
#include "bench/audio/SongSynth.h"
#include "tests/audio/DrumSignal.h"
#include "tests/platform/audio/AudioTestUtil.h"

using namespace audiotest;

namespace {

constexpr int kRate = kDrumRate;

// The tempo rule: within 4 % of the true tempo, of its half or of its double.
bool TempoRight(double estimate, double truth) {
  // The tolerance scales with each candidate: for a truth of 128 the accepted ranges are 122.88 to
  // 133.12, 61.44 to 66.56 and 245.76 to 266.24.
  for (double t : {truth, truth / 2, truth * 2})
    if (std::abs(estimate - t) <= 0.04 * t) return true;
  return false;
}

// Distance from t to the nearest point of the grid offset + k * step.
double GridDistance(double t, double offset, double step) {
  // Rounding picks the nearest grid point on either side, and k may be negative for a t before the
  // offset. With t 0.85, offset 0.37 and step 0.46875 the quotient is 1.024, so k is 1 and the
  // distance 0.01125 s.
  const double k = std::round((t - offset) / step);
  return std::abs(t - (offset + k * step));
}

// The smallest gap is 0.6 of a beat at the estimated tempo: 0.28125 s at 128 bpm, so two landings
// an eighth apart (0.234 s) fail. A failed ASSERT here leaves only this helper; the calling test
// goes on.
void ExpectLandingsKeepTheRoadsGap(const BeatAnalysis& a) {
  ASSERT_GE(a.landings.size(), 2u);
  for (std::size_t i = 1; i < a.landings.size(); ++i)
    EXPECT_GE(a.landings[i] - a.landings[i - 1], 0.6f * 60.0f / a.bpm) << "landing " << i;
}

}  // namespace

TEST(BeatTrackerTest, DrumPatternsGiveTheirTempoAndBeats) {
  for (double bpm : {80.0, 100.0, 128.0, 150.0, 175.0}) {
    SCOPED_TRACE(testing::Message() << bpm << " bpm");
    const double offset = 0.37;
    const std::vector<float> pcm = Drums(bpm, 30.0, offset);
    // Samples are interleaved stereo, so the frame count is half the vector's size.
    const BeatAnalysis a = BeatTracker::AnalysePcm(pcm.data(), pcm.size() / 2, 2, kRate);
    ASSERT_TRUE(a.ok()) << a.message;
    EXPECT_TRUE(TempoRight(a.bpm, bpm)) << "estimate " << a.bpm;
    // This is the true beat. The count below uses the estimated one, so that a half-tempo result
    // needs only half as many beats: at 128 bpm 29 s hold 61.9 beats, and nine tenths of that
    // makes 55.
    const double beat = 60.0 / bpm;
    // Beats on the true beats (every other one at half tempo), from the start to the end.
    ASSERT_GE(a.beats.size(), static_cast<std::size_t>(29.0 / (60.0 / a.bpm) * 0.9));
    // Doubled tempo passes TempoRight, but beats between the true ones would lie half a beat off
    // this grid, 0.171 s at 175 bpm, and fail here.
    for (float t : a.beats) EXPECT_LE(GridDistance(t, offset, beat), 0.020) << "beat at " << t;
    // At half tempo the first beat found may be the pattern's second, hence the room of two beats:
    // up to 1.89 s at 80 bpm.
    EXPECT_LE(a.startTime, offset + 2 * beat + 0.02);
    EXPECT_FLOAT_EQ(a.startTime, a.beats.front());
    // Landings sound with the music: on a beat or an eighth, and never too close.
    for (float t : a.landings) EXPECT_LE(GridDistance(t, offset, beat / 2), 0.020) << "landing at " << t;
    ExpectLandingsKeepTheRoadsGap(a);
  }
}

TEST(BeatTrackerTest, AnMp3OfADrumPatternIsAnalysedFromTheDecode) {
  const std::string mp3 = MakeMp3("drums128", Drums(128, 40.0, 0.5), 2, kRate, "-b 128");
  const BeatAnalysis a = BeatTracker::AnalyseFile(mp3);
  ASSERT_TRUE(a.ok()) << a.message;
  EXPECT_TRUE(TempoRight(a.bpm, 128)) << a.bpm;
  EXPECT_NEAR(a.duration, 40.0, 0.05);
  // The gapless decode keeps the beats where they were in the WAV.
  for (float t : a.beats) EXPECT_LE(GridDistance(t, 0.5, 60.0 / 128), 0.020) << "beat at " << t;
}

TEST(BeatTrackerTest, SilenceAndNoiseHaveNoBeat) {
  const std::size_t frames = 30 * kRate;
  std::vector<float> silence(frames * 2, 0.0f);
  std::vector<float> noise(frames * 2);
  // A fixed seed gives the same noise in each run, so the verdict cannot vary. The unsigned
  // multiplication wraps modulo 2^32 by definition.
  std::uint32_t seed = 99;
  for (float& v : noise) {
    seed = seed * 1664525u + 1013904223u;
    // The top 24 bits fit a float exactly and divide to [0, 1), which is stretched to [-1, 1) and
    // scaled to [-0.3, 0.3). Left and right take successive values, so the channels differ.
    v = (static_cast<float>(seed >> 8) / static_cast<float>(1u << 24) * 2.0f - 1.0f) * 0.3f;
  }
  struct Case {
    const char* name;
    const std::vector<float>* pcm;
  };
  for (const Case& c : {Case{"silence", &silence}, Case{"white noise", &noise}}) {
    SCOPED_TRACE(c.name);
    const BeatAnalysis a = BeatTracker::AnalysePcm(c.pcm->data(), frames, 2, kRate);
    EXPECT_EQ(a.status, BeatAnalysis::Status::NoBeat) << a.bpm << " bpm, periodicity " << a.periodicity;
    // A search that may only match at position 0 is a prefix test; whatever follows the prefix is
    // free.
    EXPECT_EQ(a.message.rfind("no beat found", 0), 0u) << a.message;
    EXPECT_TRUE(a.landings.empty());
    // The same through a real file: no note file is written.
    const std::string mp3 = MakeMp3(std::string("nobeat_") + (c.pcm == &silence ? "silence" : "noise"), *c.pcm, 2,
                                    kRate, "-b 128");
    const std::string notes = PathFor("nobeat.mid");
    const BeatAnalysis f = BeatTracker::AnalyseSong(mp3, notes);
    EXPECT_EQ(f.status, BeatAnalysis::Status::NoBeat) << f.message << " " << f.bpm << " bpm, periodicity " << f.periodicity;
    EXPECT_FALSE(std::filesystem::exists(notes));
  }
}

TEST(BeatTrackerTest, FilesThatCannotBeAnalysedGiveAClearError) {
  const std::string shortMp3 = MakeMp3("drums2s", Drums(120, 2.0, 0.1), 2, kRate, "-b 128");
  const std::string junk = PathFor("junk.mp3");
  {
    // The inner scope closes the stream, so all 50000 bytes are on disk before the analysis opens
    // the file.
    std::ofstream f(junk, std::ios::binary);
    for (int i = 0; i < 5000; ++i) f << "not audio ";
  }
  // The first 40 % of a real MP3 and then garbage: frame sync is lost.
  const std::string cut = PathFor("cut.mp3");
  {
    std::vector<std::uint8_t> bytes = ReadBytes(MakeMp3("drums10s", Drums(120, 10.0, 0.1), 2, kRate, "-b 128"));
    // Each byte is 7 more than the one before, modulo 256, so within the tail 0xFF is followed by
    // 0x06 and the eleven set bits of an MPEG frame sync never occur.
    for (std::size_t i = bytes.size() * 2 / 5; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
    WriteBytes(cut, bytes);
  }
  struct Case {
    const char* name;
    std::string path;
    const char* says;
  };
  for (const Case& c : {Case{"2 s of audio", shortMp3, "too short"}, Case{"not an MP3", junk, "not a playable MP3"},
                        Case{"corrupt", cut, "not a playable MP3"},
                        Case{"missing", PathFor("none.mp3"), "cannot read"}}) {
    SCOPED_TRACE(c.name);
    const std::string notes = PathFor("error.mid");
    const BeatAnalysis a = BeatTracker::AnalyseSong(c.path, notes);
    EXPECT_EQ(a.status, BeatAnalysis::Status::Error);
    // Only a fragment of the message is compared, enough to tell the three kinds of failure apart.
    EXPECT_NE(a.message.find(c.says), std::string::npos) << a.message;
    EXPECT_FALSE(std::filesystem::exists(notes));
  }
  // The length limit also holds for samples passed in directly, with no file or decoder involved.
  const std::vector<float> twoSeconds = Drums(120, 2.0, 0.1);
  EXPECT_EQ(BeatTracker::AnalysePcm(twoSeconds.data(), twoSeconds.size() / 2, 2, kRate).status,
            BeatAnalysis::Status::Error);
}

// One of our songs: the tempo it was composed at, and a note file the game reads back
// with the landings at their times.
TEST(BeatTrackerTest, ASongOfOursGetsItsTempoAndAPlayableNoteFile) {
  const std::string song = std::string(QV_SOURCE_DIR) + "/assets/StreamingAssets/paper_kites.mp3";
  const std::string notes = PathFor("paper_kites.mid");
  const BeatAnalysis a = BeatTracker::AnalyseSong(song, notes);
  ASSERT_TRUE(a.ok()) << a.message;
  EXPECT_TRUE(TempoRight(a.bpm, 92)) << a.bpm;
  ExpectLandingsKeepTheRoadsGap(a);
  // At least about four landings in five beats: a song of 60 s at 92 bpm would need more than 73.
  EXPECT_GT(a.landings.size(), static_cast<std::size_t>(a.duration / (60.0 / a.bpm) * 0.8));

  const std::vector<std::uint8_t> bytes = ReadBytes(notes);
  // A MIDI header chunk is 14 bytes long; this guards the indexed reads below.
  ASSERT_GT(bytes.size(), 14u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "MThd");
  // Header numbers are big-endian 16-bit values, so bytes 9 and 11 are the low halves of the
  // format and the track count.
  EXPECT_EQ(bytes[9], 1) << "format 1";
  EXPECT_EQ(bytes[11], 2) << "two tracks";
  std::vector<Quorvan::Data::NoteData> read;
  Quorvan::Data::NoteGeneration::LoadFileContent(
      bytes, Quorvan::Data::Difficulty::Easy, [&](std::vector<Quorvan::Data::NoteData> n) { read = std::move(n); },
      [](const std::string& e) { ADD_FAILURE() << e; });
  // Equal sizes are required before the loop indexes both lists with the same i.
  ASSERT_EQ(read.size(), a.landings.size());
  for (std::size_t i = 0; i < read.size(); ++i) {
    EXPECT_NEAR(read[i].timeAppear, a.landings[i], 0.001) << "note " << i;
    EXPECT_LE(read[i].nodeID, 90);
  }
}

TEST(BeatTrackerTest, TheNoteFileHoldsEveryLandingAtItsTime) {
  // A chord (three landings at 0) and a long song: every note-on is written and read back.
  std::vector<float> landings = {0.0f, 0.0f, 0.0f, 0.5f, 0.51f};
  // 499 more landings bring the total to 504, the last near 236.9 s. Their spacing of 0.4737 s is
  // close to the 0.47356 s beat of 126.7 bpm but not equal, so they drift against the beat.
  for (int i = 1; i < 500; ++i) landings.push_back(0.51f + 0.4737f * i);
  const std::string bytes = BeatTracker::NoteFile(landings, 126.7f);
  std::vector<Quorvan::Data::NoteData> read;
  Quorvan::Data::NoteGeneration::LoadFileContent(
      std::vector<std::uint8_t>(bytes.begin(), bytes.end()), Quorvan::Data::Difficulty::Easy,
      [&](std::vector<Quorvan::Data::NoteData> n) { read = std::move(n); }, nullptr);
  ASSERT_EQ(read.size(), landings.size());
  // The tolerance stays at 0.6 ms however late the note is, so rounding errors must not add up
  // from note to note.
  for (std::size_t i = 0; i < read.size(); ++i) EXPECT_NEAR(read[i].timeAppear, landings[i], 0.0006) << "note " << i;
}

namespace {

// Beats matched one to one within 70 ms: 2PR / (P + R).
double FMeasure(const std::vector<float>& estimated, const std::vector<double>& truth) {
  std::vector<bool> used(truth.size(), false);
  int hits = 0;
  for (float t : estimated) {
    for (std::size_t i = 0; i < truth.size(); ++i) {
      if (!used[i] && std::abs(truth[i] - t) <= 0.070) {
        used[i] = true;
        ++hits;
        break;
      }
    }
  }
  if (hits == 0) return 0;
  const double p = static_cast<double>(hits) / static_cast<double>(estimated.size());
  const double r = static_cast<double>(hits) / static_cast<double>(truth.size());
  return 2 * p * r / (p + r);
}

}  // namespace

// Songs a player brings, as small renders: a slow ballad without drums, a fast one, a
// syncopated one with the chords on the off-beats, one whose tempo steps up. Each is
// encoded to MP3 and analysed from the decode: its beats are the true beats, its landings
// on them, and the tempo change is in the note file.
TEST(BeatTrackerTest, SlowFastSyncopatedAndChangingSongsKeepTheirBeat) {
  struct Case {
    const char* name;
    songsynth::Params p;
    double bpm;  // the tempo of most of the song
  };
  songsynth::Params slow{.bpm = 58, .drums = false, .instrument = 2, .seed = 11, .seconds = 40};
  songsynth::Params fast{.bpm = 196, .instrument = 3, .seed = 12, .seconds = 30};
  songsynth::Params syncopated{.bpm = 104, .syncopated = true, .instrument = 1, .seed = 13, .seconds = 30};
  songsynth::Params change{.bpm = 100, .bpm2 = 128, .changeAt = 0.45, .instrument = 0, .seed = 14, .seconds = 50};
  for (const Case& c : {Case{"slow", slow, 58}, Case{"fast", fast, 196}, Case{"syncopated", syncopated, 104},
                        Case{"tempo change", change, 128}}) {
    SCOPED_TRACE(c.name);
    const songsynth::Song song = songsynth::Render(c.p);
    const std::string mp3 = MakeMp3(std::string("synth_") + std::to_string(c.p.seed), song.pcm, 2, songsynth::kRate, "-b 128");
    const std::string notes = mp3 + ".notes.mid";
    const BeatAnalysis a = BeatTracker::AnalyseSong(mp3, notes);
    ASSERT_TRUE(a.ok()) << a.message;
    EXPECT_NEAR(a.bpm, c.bpm, 0.02 * c.bpm);
    EXPECT_GE(FMeasure(a.beats, song.beats), 0.9);
    std::size_t on = 0;
    for (float t : a.landings) {
      const auto it = std::lower_bound(song.onsets.begin(), song.onsets.end(), t - 0.05);
      if (it != song.onsets.end() && *it <= t + 0.05) ++on;
    }
    EXPECT_GE(on, a.landings.size() * 95 / 100) << "landings on a note";
    for (std::size_t i = 1; i < a.landings.size(); ++i)
      ASSERT_GE(a.landings[i] - a.landings[i - 1], BeatTracker::kMinLandingSeconds - 1e-4f) << "landing " << i;
    // The note file: one landing a note, and the tempo map as markers where it changes.
    std::ifstream in(notes, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const bool changes = c.p.bpm2 > 0;
    ASSERT_EQ(a.tempoMap.size() > 1, changes);
    if (changes) {
      EXPECT_NEAR(a.tempoMap.front().bpm, c.p.bpm, 0.03 * c.p.bpm);
      EXPECT_NEAR(a.tempoMap.back().bpm, c.p.bpm2, 0.03 * c.p.bpm2);
      const double changeTime = c.p.lead + c.p.changeAt * (c.p.seconds - c.p.lead);
      EXPECT_NEAR(a.tempoMap.back().time, changeTime, 3.0);
      char last[32];
      std::snprintf(last, sizeof last, "\xFF\x06%ctempo %.1f", static_cast<char>(std::strlen("tempo ") + 5),
                    static_cast<double>(a.tempoMap.back().bpm));
      EXPECT_NE(bytes.find(last), std::string::npos) << last;
    }
    std::vector<Quorvan::Data::NoteData> read;
    Quorvan::Data::NoteGeneration::LoadFileContent(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
        Quorvan::Data::Difficulty::Easy, [&read](std::vector<Quorvan::Data::NoteData> n) { read = std::move(n); },
        nullptr);
    ASSERT_EQ(read.size(), a.landings.size());
    for (std::size_t i = 0; i < read.size(); ++i) EXPECT_NEAR(read[i].timeAppear, a.landings[i], 0.002) << i;
  }
}

// Tempo and beats of a song from its decoded audio, and a note file of landings on them.
//
// The onset strength is the log-compressed spectral flux of a short-time FFT (a window of
// about 23 ms, a 10 ms hop), over all bands and over the bass bands alone, fed block by
// block so a long song keeps only these envelopes. The tempo is the period whose multiples
// the envelope's autocorrelation favours most (50-220 beats per minute); a local tempo
// follows it along the song (a path through the tempos of 8-second windows that pays for
// every change). The beats are the best-scoring chain of onsets at the local period
// (dynamic programming on the onsets plus the bass), first at the fastest level in range;
// a level whose beats alternate strong and weak is a subdivision, and the beat becomes
// its half. Landings sit on the beats, moved to a strong onset within a sixteenth note,
// never closer than the road's thinning keeps.
#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

struct BeatAnalysis {
  enum class Status { Ok, NoBeat, Error };
  Status status = Status::Error;
  std::string message;  // why, when not Ok
  float bpm = 0;                // the tempo of most of the song
  struct TempoChange {
    float time, bpm;
  };
  std::vector<TempoChange> tempoMap;  // the local tempo from each time on; starts at 0
  float startTime = 0;          // the first beat, seconds
  std::vector<float> beats;     // seconds, in order
  std::vector<float> landings;  // seconds, in order
  double duration = 0;          // seconds of audio analysed
  float periodicity = 0;        // how strongly the envelope repeats at the beat (0..1)
  float contrast = 0;           // how far onsets stand out: 95th / 50th percentile of the flux
  bool ok() const { return status == Status::Ok; }
};

// Onset strength of audio fed in blocks of interleaved frames.
class OnsetEnvelope {
 public:
  explicit OnsetEnvelope(int sampleRate);
  ~OnsetEnvelope();
  OnsetEnvelope(const OnsetEnvelope&) = delete;
  OnsetEnvelope& operator=(const OnsetEnvelope&) = delete;

  void Push(const float* interleaved, std::size_t frames, int channels);
  // Seconds per envelope value; value i describes the audio around i * hopSeconds().
  double hopSeconds() const { return static_cast<double>(hop_) / rate_; }
  const std::vector<float>& values() const { return flux_; }
  // The flux of the bands below about 200 Hz (bass and kick).
  const std::vector<float>& lowValues() const { return lowFlux_; }
  double seconds() const { return static_cast<double>(samples_) / rate_; }
  // Root mean square of the mono signal fed so far.
  double rms() const;
  int window() const { return window_; }

 private:
  void Frame(const float* window);
  struct Fft;
  int rate_, window_, hop_;
  std::unique_ptr<Fft> fft_;
  std::vector<float> buffer_;  // mono samples from dropped_ - window_ on
  std::size_t dropped_ = 0, nextFrame_ = 0;
  std::vector<float> hann_, frame_, band_, prevLog_, log_;
  std::vector<int> bandOf_;  // band of each bin from 1 on
  int bins_ = 0, lowBands_ = 0;
  bool first_ = true;
  std::vector<float> flux_, lowFlux_;
  std::size_t samples_ = 0;
  double sumSquares_ = 0;
};

namespace BeatTracker {

// Shorter audio gives an error: too few beats to tell a tempo.
constexpr double kMinSeconds = 5.0;
// Landings are at least this many beats apart (the road thins below 0.6 beat), and at
// least this many seconds: closer ones are more than a ball can be steered to.
constexpr float kMinLandingBeats = 0.65f;
constexpr float kMinLandingSeconds = 0.3f;
// Tempo range searched, beats per minute.
constexpr float kMinBpm = 50, kMaxBpm = 220;

BeatAnalysis Analyse(const OnsetEnvelope& envelope);
BeatAnalysis AnalysePcm(const float* interleaved, std::size_t frames, int channels, int sampleRate);
// Decodes the MP3 in blocks through the engine's reader; an unreadable, corrupt or too
// short file gives an error.
BeatAnalysis AnalyseFile(const std::string& mp3Path);
// A Standard MIDI File (format 1, one tempo, a tempo track and a note track) with one
// note-on per landing at its time. A tempo map with more than one entry goes in as marker
// events "tempo BPM" on the tempo track at the times of its changes: the ticks keep the
// one tempo, so every reader puts the notes where they were heard.
std::string NoteFile(const std::vector<float>& landings, float bpm,
                     const std::vector<BeatAnalysis::TempoChange>& tempoMap = {});
bool WriteNoteFile(const BeatAnalysis& analysis, const std::string& path, std::string& error);
// AnalyseFile, then the note file at `notePath` when a beat was found. A note file that
// cannot be written turns the result into an error.
BeatAnalysis AnalyseSong(const std::string& mp3Path, const std::string& notePath);

}  // namespace BeatTracker

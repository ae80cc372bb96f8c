// Offset calibration: a steady click (or only a flash) at 100 beats per minute, the player
// taps along, and the median of the taps' offsets becomes the audio (or visual) offset of
// the current output device.
//
//   CalibrationResult r = MeasureOffset(beats, taps);  // seconds on one clock
//   if (r.ok) settings::SetAudioOffsetMs(device, r.offsetMs); else show(r.spreadMs);
//
// The screen (the "Calibration" popup, built in scenes/) holds this component: its two
// rows show the offsets with -10, -1, +1, +10 buttons and a tap test each, a reset sets both
// to 0. During a test every pointer press on the pad (or Space / Enter / a controller's A)
// is a tap, timed at the frame it arrives.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "frontend/PopupUI.h"

namespace engine {
class AudioClip;
class AudioSource;
class Image;
class Text;
}  // namespace engine

inline constexpr double kCalibrationBpm = 100;
inline constexpr int kCalibrationTaps = 16;
inline constexpr int kCalibrationIgnored = 4;       // warm-up taps left out
inline constexpr double kCalibrationMaxSpreadMs = 40;  // interquartile range of the rest

struct CalibrationResult {
  bool ok = false;
  int offsetMs = 0;     // median of tap - nearest beat, positive when the taps come late
  double spreadMs = 0;  // interquartile range of the offsets used
  int used = 0;         // taps counted after the warm-up
};

// Offsets of taps after the warm-up against the nearest beat; not ok when fewer than
// kCalibrationTaps taps or beats are given or the spread is above the limit.
CalibrationResult MeasureOffset(const std::vector<double>& beats, const std::vector<double>& taps);

// A short click synthesised for the audio test (mono, the mixer's rate).
std::shared_ptr<engine::AudioClip> CalibrationClick();

class Calibration : public PopupUI {
 public:
  enum class Step { Idle, Audio, Visual };
  static inline Calibration* instance = nullptr;
  // Set by the command line (--calibrate): the home screen opens the popup at its start.
  static inline bool openAtStart = false;

  engine::Text* audioValue = nullptr;
  engine::Text* visualValue = nullptr;
  engine::Text* status = nullptr;     // instructions, progress and the last result
  engine::GameObject* pad = nullptr;  // where taps count; shown during a test
  engine::Image* flash = nullptr;     // lit on each beat
  engine::GameObject* rows = nullptr; // the offsets and their buttons; hidden during a test
  engine::AudioSource* click = nullptr;

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;
  void Close() override;
  // The back key: a test in progress stops (the popup stays); otherwise the popup closes.
  void OnBack() override;

  void StartTest(Step step);
  void Adjust(Step which, int deltaMs);
  void ResetOffsets();
  Step step() const { return step_; }
  // The output device the offsets belong to.
  static std::string Device();

 private:
  void Refresh();
  void Finish();
  Step step_ = Step::Idle;
  double nextBeat_ = 0;
  double flashUntil_ = 0;
  std::vector<double> beats_, taps_;
};

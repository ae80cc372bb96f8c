/*
 * Runs the tap test and stores its result as an offset for the current output device. StartTest
 * clears the lists and schedules the first beat, Update then records beats and taps on the
 * unscaled clock, and the last tap calls Finish, which has MeasureOffset judge them. step_ drives
 * it all: Update does nothing while it is Idle, and each way out of a test sets it back to Idle.
 * Offsets live in settings under the device name, and Refresh reads them from there.
 */
#include "frontend/Calibration.h"

#include <algorithm>
#include <cmath>

#include "audio/SoundManager.h"
#include "data/PlayerSettings.h"
#include "frontend/LocalizationManager.h"
#include "platform/Context.h"
#include "platform/Engine.h"
#include "platform/Input.h"
#include "platform/Log.h"
#include "platform/audio/Audio.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioSource.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Graphic.h"

static engine::ResetHook reset{"Calibration", [] {
  Calibration::instance = nullptr;
  Calibration::openAtStart = false;
}};

namespace {

// 60 / 100 gives a beat every 0.6 s.
constexpr double kBeat = 60.0 / kCalibrationBpm;
constexpr double kLeadIn = 1.0;     // seconds from the start of a test to its first beat
constexpr double kFlashTime = 0.1;  // seconds the flash stays lit
constexpr float kFlashAlpha = 0.85f, kCalmFlashAlpha = 0.3f;

// Linear interpolation between the closest ranks.
double Quantile(const std::vector<double>& sorted, double q) {
  // The input must be sorted and not empty, as size() - 1 would wrap around at zero. For 12 values
  // and q = 0.25 the rank is 2.75, so the result lies three quarters of the way from sorted[2] to
  // sorted[3].
  const double at = q * static_cast<double>(sorted.size() - 1);
  const auto lo = static_cast<std::size_t>(std::floor(at));
  // Keeps the upper rank inside the list when q is 1.
  const std::size_t hi = std::min(lo + 1, sorted.size() - 1);
  return sorted[lo] + (sorted[hi] - sorted[lo]) * (at - static_cast<double>(lo));
}

std::string Localized(const std::string& key) {
  return LocalizationManager::instance ? LocalizationManager::instance->GetLocalizedValue(key) : key;
}

std::string Format(std::string pattern, const std::string& value) {
  if (auto at = pattern.find("{0}"); at != std::string::npos) pattern.replace(at, 3, value);
  return pattern;
}

// Negative numbers bring their own sign and zero gets none: "+12 ms", "-5 ms", "0 ms".
std::string Ms(int ms) { return (ms > 0 ? "+" : "") + std::to_string(ms) + " ms"; }

}  // namespace

CalibrationResult MeasureOffset(const std::vector<double>& beats, const std::vector<double>& taps) {
  CalibrationResult r;
  // The untouched result has ok false and used 0, so callers must test ok before they use the
  // offset.
  if (beats.empty() || taps.size() < static_cast<std::size_t>(kCalibrationTaps)) return r;
  std::vector<double> offsets;
  for (std::size_t i = kCalibrationIgnored; i < taps.size(); ++i) {
    // The sign is kept while distances are compared by size. With beats at 1.0 and 1.6, a tap at
    // 1.55 starts as +0.55 and ends as -0.05, stored as -50 ms: early.
    double best = taps[i] - beats.front();
    for (double b : beats)
      if (std::abs(taps[i] - b) < std::abs(best)) best = taps[i] - b;
    offsets.push_back(best * 1000);
  }
  std::sort(offsets.begin(), offsets.end());
  r.used = static_cast<int>(offsets.size());
  // The median ignores a few stray taps that would pull an average. Of 16 taps 12 remain, so it is
  // midway between the sixth and seventh sorted offsets.
  r.offsetMs = static_cast<int>(std::lround(Quantile(offsets, 0.5)));
  r.spreadMs = Quantile(offsets, 0.75) - Quantile(offsets, 0.25);
  // A steady lateness passes however large it is; only uneven tapping is refused. A spread of
  // exactly the limit still counts.
  r.ok = r.spreadMs <= kCalibrationMaxSpreadMs;
  return r;
}

std::shared_ptr<engine::AudioClip> CalibrationClick() {
  // 25 ms of a 1.6 kHz tone with a fast decay: short, with a sharp start to tap on.
  const int rate = engine::Audio::kSampleRate;
  // A fortieth of the rate is 25 ms of frames. The decay leaves under 1% of the level by then, so
  // the clip ends without an audible cut.
  std::vector<float> frames(static_cast<std::size_t>(rate / 40));
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const double t = static_cast<double>(i) / rate;
    frames[i] = static_cast<float>(0.8 * std::sin(2 * 3.14159265358979 * 1600 * t) * std::exp(-t / 0.005));
  }
  return engine::AudioClip::Create("calibration-click", 1, rate, frames);
}

std::string Calibration::Device() { return engine::Audio::OutputDeviceName(); }

void Calibration::Awake() {
  instance = this;
  animate = PopUpAnimate::FADEIN;
}

void Calibration::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void Calibration::Start() {
  if (click) click->SetClip(CalibrationClick());
  if (pad) pad->SetActive(false);
  if (status) status->text = Localized("CAL_HINT");
  Refresh();
}

void Calibration::Close() {
  // Idle first, so that Update plays no further beat and takes no tap while the popup closes.
  step_ = Step::Idle;
  PopupUI::Close();
}

void Calibration::Refresh() {
  // The device is asked for on each call, so after a change of output the next refresh shows that
  // device's offsets.
  const std::string device = Device();
  if (audioValue) audioValue->text = Ms(settings::AudioOffsetMs(device));
  if (visualValue) visualValue->text = Ms(settings::VisualOffsetMs(device));
}

void Calibration::Adjust(Step which, int deltaMs) {
  SoundManager::PlayGameButton();
  const std::string device = Device();
  // Step::Idle matches neither branch and changes no offset.
  if (which == Step::Audio) settings::SetAudioOffsetMs(device, settings::AudioOffsetMs(device) + deltaMs);
  else if (which == Step::Visual) settings::SetVisualOffsetMs(device, settings::VisualOffsetMs(device) + deltaMs);
  Refresh();
}

void Calibration::ResetOffsets() {
  SoundManager::PlayGameButton();
  settings::SetAudioOffsetMs(Device(), 0);
  settings::SetVisualOffsetMs(Device(), 0);
  if (status) status->text = Localized("CAL_HINT");
  Refresh();
}

void Calibration::StartTest(Step step) {
  if (step == Step::Idle) return;
  step_ = step;
  beats_.clear();
  taps_.clear();
  // The first beat comes one second after the start, on the unscaled clock that Update also uses,
  // so a changed time scale doesn't bend the test.
  nextBeat_ = engine::Time::unscaledTimeAsDouble() + kLeadIn;
  flashUntil_ = 0;
  if (rows) rows->SetActive(false);
  if (pad) pad->SetActive(true);
  // Reduced motion: a soft flash, no brighter than the pad's own colour lifted a little.
  if (flash) flash->color.a = settings::ReduceMotion() ? kCalmFlashAlpha : kFlashAlpha;
  if (status) status->text = Format(Localized("CAL_TAPS"), "0");
}

void Calibration::Update() {
  if (step_ == Step::Idle) return;
  const double now = engine::Time::unscaledTimeAsDouble();
  // A beat is due once the frame that is closest to it starts.
  const double halfFrame = engine::Time::unscaledDeltaTime() / 2;
  if (now + halfFrame >= nextBeat_) {
    // In the audio test the beat is noted when the click should be heard, not when it is started.
    // With 40 ms of reported latency, a click started at 2.000 counts as 2.040, and a tap at 2.050
    // is 10 ms late; only the delay beyond the reported latency is measured.
    double heard = now;
    if (step_ == Step::Audio && click) {
      click->SetTime(0);
      click->Play();
      heard += engine::Audio::OutputLatency();
    }
    beats_.push_back(heard);
    flashUntil_ = now + kFlashTime;
    // Adds to the planned time rather than to now, so the rounding of each beat to a frame doesn't
    // build up.
    nextBeat_ += kBeat;
  }
  // The flash is lit on beats of both tests, not just the visual one.
  if (flash) flash->SetEnabled(now < flashUntil_);

  using engine::Input;
  bool tapped = Input::GetKeyDown(engine::Key::Space) || Input::GetKeyDown(engine::Key::Enter);
  if (!tapped && Input::GetMouseButtonDown() && pad) {
    engine::GameObject* hit =
        engine::EventSystem::Raycast(engine::Canvas::ScreenToCanvas(engine::Vector2(Input::mousePosition())));
    // A press counts if it hits the pad or anything inside it, found by climbing the parents. Keys
    // need no position, and a frame yields one tap at most.
    for (engine::Transform* t = hit ? &hit->transform() : nullptr; t && !tapped; t = t->parent())
      tapped = t->gameObject() == pad;
  }
  if (!tapped) return;
  taps_.push_back(now);
  if (status) status->text = Format(Localized("CAL_TAPS"), std::to_string(taps_.size()));
  if (static_cast<int>(taps_.size()) >= kCalibrationTaps) Finish();
}

void Calibration::OnBack() {
  if (step_ == Step::Idle) {
    Close();
    return;
  }
  // Stopping leaves the stored offsets as they were; the beats and taps gathered so far are
  // dropped by the next StartTest.
  step_ = Step::Idle;
  if (pad) pad->SetActive(false);
  if (flash) flash->SetEnabled(false);
  if (rows) rows->SetActive(true);
  if (status) status->text = Localized("CAL_HINT");
}

void Calibration::Finish() {
  // Remembered before the reset, since it decides below which offset is written.
  const Step done = step_;
  step_ = Step::Idle;
  if (pad) pad->SetActive(false);
  if (flash) flash->SetEnabled(false);
  if (rows) rows->SetActive(true);
  const CalibrationResult r = MeasureOffset(beats_, taps_);
  const std::string device = Device();
  // A refused test writes nothing, so the earlier offset stays in force and the player sees the
  // spread.
  if (!r.ok) {
    engine::LogInfo("calibration: taps rejected, spread " + std::to_string(std::lround(r.spreadMs)) + " ms");
    if (status) status->text = Format(Localized("CAL_UNEVEN"), std::to_string(std::lround(r.spreadMs)));
    return;
  }
  // Update never calls this while Idle, so anything but Audio is the visual test.
  if (done == Step::Audio) settings::SetAudioOffsetMs(device, r.offsetMs);
  else settings::SetVisualOffsetMs(device, r.offsetMs);
  engine::LogInfo("calibration: " + std::string(done == Step::Audio ? "audio" : "visual") + " offset " +
                  std::to_string(r.offsetMs) + " ms on " + device);
  if (status) status->text = Format(Localized(done == Step::Audio ? "CAL_AUDIO_SET" : "CAL_VISUAL_SET"), Ms(r.offsetMs));
  Refresh();
}

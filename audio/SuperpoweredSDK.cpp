#include "audio/SuperpoweredSDK.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "audio/BeatTracker.h"
#include "catalogue/RemoteFilesData.h"
#include "platform/Context.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/Singleton.h"
#include "platform/Text.h"
#include "platform/audio/Audio.h"
#include "platform/audio/AudioClip.h"

static engine::ResetHook reset{"SuperpoweredSDK", [] { SuperpoweredSDK::instance = nullptr; }};

namespace {

bool Approximately(float a, float b) {
  return std::abs(b - a) < std::max(1e-6f * std::max(std::abs(a), std::abs(b)), 1e-45f * 8);
}

}  // namespace

void SuperpoweredSDK::Awake() {
  if (!engine::KeepSingleton(instance, this)) return;
  audioSource = gameObject()->AddComponent<engine::AudioSource>();
  audioSource->playOnAwake = false;
}

void SuperpoweredSDK::OnDestroy() {
  engine::ReleaseSingleton(instance, this);
}

void SuperpoweredSDK::LoadMusic(const std::string& path, bool isPlayAfterLoad, bool isLoop) {
  musicLength = 0;
  isReady = false;
  TraceLog::Log("Musik Path :" + path);
  audioSource->SetLoop(isLoop);
  // A load still running for an older path must not attach its clip later.
  StopTask(loadTask_);
  loadTask_ = StartTask(LoadTask(path));
}

engine::Task SuperpoweredSDK::LoadTask(std::string path) {
  auto request = engine::AudioClipRequest::Get("file://" + path, engine::AudioType::MPEG);
  // Named: GCC 12 destroys temporaries of a co_await expression twice.
  engine::WaitUntil done{[request] { return request->isDone(); }};
  co_await done;
  if (!request->ok()) co_return;
  auto clip = request->clip();
  if (clip->loadState() != engine::AudioDataLoadState::Loaded) co_return;
  audioSource->SetClip(clip);
  isReady = true;
}

void SuperpoweredSDK::PlayMusic() { audioSource->Play(); }

void SuperpoweredSDK::PauseMusic() {
  onClock_ = false;
  SetTrim(0);
  audioSource->Pause();
}

void SuperpoweredSDK::SetTrim(double trim) {
  if (trim == trim_) return;
  trim_ = trim;
  audioSource->SetPitch(static_cast<float>(speed_ * (1 + trim_)));
}

void SuperpoweredSDK::PlayOnClock(float position) {
  if (audioSource->isPlaying()) audioSource->SetTimeNow(position);
  else {
    audioSource->SetTime(position);
    audioSource->PlayNow();
  }
  onClock_ = audioSource->isPlaying();
  SetTrim(0);
  clockPosition_ = position;
  clockFrame_ = engine::Time::frameCount();
  heldAt_ = audioSource->timeAsDouble();
  clockHeard_ = false;
  apartFrames_ = 0;
  corrections_ = 0;
}

void SuperpoweredSDK::Update() {
  if (!onClock_) return;
  if (!audioSource->isPlaying() || std::abs(engine::Time::timeScale() - 1.0f) > 1e-6f) {
    onClock_ = false;
    SetTrim(0);
    return;
  }
  // The frame of the start is the one the start was heard in: the clock moves from the next.
  if (engine::Time::frameCount() == clockFrame_) return;
  clockPosition_ += static_cast<double>(engine::Time::deltaTime()) * speed_;
  const double length = audioSource->clip() ? audioSource->clip()->length() : 0.0;
  if (length > 0 && clockPosition_ >= length) {
    if (!audioSource->loop()) {
      onClock_ = false;  // the end of the song: nothing left to follow
      SetTrim(0);
      return;
    }
    clockPosition_ = std::fmod(clockPosition_, length);
  }
  const double heard = audioSource->timeAsDouble();
  // A start or a move holds the position until its first buffer is heard: not apart yet.
  if (!clockHeard_ && heard == heldAt_) return;
  clockHeard_ = true;
  double apart = heard - clockPosition_;
  if (length > 0 && audioSource->loop()) apart = std::remainder(apart, length);
  apartFrames_ = std::abs(apart) > kClockTolerance ? apartFrames_ + 1 : 0;
  SetTrim(std::abs(apart) > kTrimDeadBand ? std::clamp(-apart * kTrimGain, -kTrimMax, kTrimMax) : 0.0);
  if (apartFrames_ < kClockFrames || !engine::Audio::IsRunning()) return;
  engine::LogInfo("music: " + std::to_string(static_cast<int>(std::lround(apart * 1000))) +
              " ms off the game clock; moved back onto it");
  SetTrim(0);
  audioSource->SetTimeNow(clockPosition_);
  heldAt_ = audioSource->timeAsDouble();
  clockHeard_ = false;
  apartFrames_ = 0;
  ++corrections_;
}

void SuperpoweredSDK::SetPosition(float position, bool andStop) {
  onClock_ = false;
  corrections_ = 0;
  SetTrim(0);
  audioSource->SetTime(position);
  if (andStop) PauseMusic();
  else PlayMusic();
}

float SuperpoweredSDK::GetPosition() const { return audioSource->time(); }

void SuperpoweredSDK::SetSpeed(float speed) {
  speed_ = std::clamp(std::isfinite(speed) ? speed : 1.0f, 0.0f, 3.0f);
  audioSource->SetPitch(static_cast<float>(speed_ * (1 + trim_)));
}

void SuperpoweredSDK::UpdateMusicLength() {
  musicLength = audioSource->clip() ? audioSource->clip()->length() : 0.0f;
}

void SuperpoweredSDK::SetVolume(float volume) {
  audioSource->SetVolume(volume);
  currVolume = volume;
}

bool SuperpoweredSDK::IsPlaying() const { return audioSource->isPlaying(); }

std::string SuperpoweredSDK::GetStreamingPath() const {
  return "jar:file://" + engine::Paths::AssetsDir() + "!/assets/";
}

std::string SuperpoweredSDK::GetPersistentPath() const { return engine::Paths::DataDir() + "/"; }

void SuperpoweredSDK::SmoothPlay(float sec) {
  StopTask(runningTask);
  runningTask = StartTask(FadeIn(sec));
}

void SuperpoweredSDK::SmoothPause(float sec, bool resetPosition) {
  StopTask(runningTask);
  runningTask = StartTask(FadeOut(sec, resetPosition));
}

// The number of steps is fixed from one frame's real duration at the start, so the
// fade lasts `sec` only at a steady frame rate. Its first step is applied in the frame
// of PlayMusic, so playback starts near silence.
engine::Task SuperpoweredSDK::FadeIn(float sec) {
  PlayMusic();
  const float start = 0;
  const float target = Approximately(currVolume, 0) ? 1.0f : currVolume;
  const float step = sec > 0 ? engine::Time::unscaledDeltaTime() / sec : 0;
  // A zero frame time (before the first frame) would never finish the fade.
  if (sec > 0 && target > 0 && step > 0) {
    float t = 0;
    while (t < 1) {
      t += step;
      SetVolume(start + (target - start) * std::min(t, 1.0f));
      co_await engine::NextFrame{};
    }
  }
  SetVolume(target);
}

engine::Task SuperpoweredSDK::FadeOut(float sec, bool resetPosition) {
  const float start = currVolume;
  const float step = sec > 0 ? engine::Time::unscaledDeltaTime() / sec : 0;
  if (sec > 0 && step > 0) {
    float t = 0;
    while (t < 1) {
      t += step;
      SetVolume(start * (1 - std::min(t, 1.0f)));
      co_await engine::NextFrame{};
    }
  }
  PauseMusic();
  SetVolume(0);
  if (resetPosition) SetPosition(0, true);
}

std::vector<float> SuperpoweredSDK::GetBPM(const std::string& path) const {
  const BeatAnalysis a = BeatTracker::AnalyseSong(path, RemoteFilesData::ImportedMidiName(path));
  if (a.ok()) return {a.bpm, a.startTime};
  engine::LogWarning("GetBPM " + path + ": " + a.message);
  return ParseBPM("120");
}

// "bpm|offsetMs": offset = offsetMs / 1000 + 0.835 of a beat, folded into one beat when
// it is longer. A part that does not parse ends the parse with the values found so far
// ("120" alone gives [120, 0]; text that is not a number gives [100, 0]).
std::vector<float> SuperpoweredSDK::ParseBPM(const std::string& bpmStr) {
  float bpm = 100, offset = 0;
  if (bpmStr.empty()) return {bpm, offset};
  const size_t bar = bpmStr.find('|');
  const auto value = engine::text::ParseFloatClib(bpmStr.substr(0, bar));
  if (!value) return {bpm, offset};
  bpm = *value;
  const float beat = 60.0f / bpm;
  if (bar == std::string::npos) return {bpm, offset};
  const size_t next = bpmStr.find('|', bar + 1);
  const auto ms =
      engine::text::ParseFloatClib(bpmStr.substr(bar + 1, next == std::string::npos ? std::string::npos : next - bar - 1));
  if (!ms) return {bpm, offset};
  offset = *ms / 1000.0f + beat * 0.835f;
  if (offset > beat) offset = std::fmod(offset, beat);
  return {bpm, offset};
}

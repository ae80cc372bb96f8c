// The music player: one scene-independent component owning one audio source, playing
// one MP3 at a time. Its position is the run's clock.
//
// A run plays on the game clock (PlayOnClock): the start is heard at the moment of the
// call, and while it plays at a time scale of 1 the music follows the game time that
// passed (times its speed). A small difference (an output clock a little faster or slower
// than the system's) is pulled back by playing up to kTrimMax faster or slower, far below
// what an ear hears. When the two part by more than kClockTolerance for kClockFrames
// frames in a row (a frame longer than the game's time step cap, an output device that
// stops calling back for a while) the music moves to where the game clock is.
// Pausing, stopping, another position or a time scale other than 1 ends the following.
//
// Loads go through the engine's asynchronous audio-clip request ("file://" + path);
// the load task attaches the clip and sets isReady when the request succeeds with a
// loaded clip. Fades (SmoothPlay, SmoothPause) run on real time, so they finish while
// the game's time scale is 0; at most one runs, a newer one replacing the older.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/Object.h"
#include "platform/audio/AudioSource.h"

class SuperpoweredSDK : public engine::Component {
 public:
  static inline SuperpoweredSDK* instance = nullptr;

  engine::AudioSource* audioSource = nullptr;
  float currVolume = 1.0f;
  float musicLength = 0;
  bool isReady = false;
  engine::TaskHandle runningTask;

  static constexpr double kClockTolerance = 0.010;
  static constexpr int kClockFrames = 3;
  static constexpr double kTrimDeadBand = 0.0015;  // seconds apart left alone
  static constexpr double kTrimGain = 0.5;         // speed trim per second apart
  static constexpr double kTrimMax = 0.003;

  void Awake() override;
  void OnDestroy() override;
  void Update() override;

  // Starts loading `path` (a file on the device); never starts playback.
  void LoadMusic(const std::string& path, bool isPlayAfterLoad, bool isLoop);
  void PlayMusic();
  void PauseMusic();
  // Moves to `position` seconds, then pauses (andStop) or plays.
  void SetPosition(float position, bool andStop);
  float GetPosition() const;
  // Plays from `position` seconds (negative: that much silence first) on the game clock,
  // see above. The volume is left as it is.
  void PlayOnClock(float position);
  bool IsOnClock() const { return onClock_; }
  // Times the music was moved back onto the game clock since it was last placed
  // (PlayOnClock, SetPosition).
  int ClockCorrections() const { return corrections_; }
  // Playback speed (tempo and pitch together), capped at 3.0.
  void SetSpeed(float speed);
  float GetSpeed() const { return speed_; }
  // The speed trim now applied on top of it to keep to the game clock (0 off the clock).
  double ClockTrim() const { return trim_; }
  void UpdateMusicLength();
  void SetVolume(float volume);
  float GetVolume() const { return currVolume; }
  bool IsPlaying() const;
  bool IsReady() const { return isReady; }
  // True while a LoadMusic is still under way (false once it is ready or has failed).
  bool IsLoading() const { return IsTaskRunning(loadTask_); }
  bool IsFinished() const { return isReady; }  // not the end of playback
  // Host message receiver: ready is "1" or anything else.
  void SetReady(const std::string& ready) { isReady = ready == "1"; }
  std::string GetStreamingPath() const;
  std::string GetPersistentPath() const;
  // Fade in over `sec` real seconds / fade out, pause and optionally rewind.
  void SmoothPlay(float sec);
  void SmoothPause(float sec, bool resetPosition);
  void RemoveMusic(const std::string& path) {}
  // [beats per minute, first beat in seconds] from an analysis of the file's audio, which
  // also writes the song's note file (RemoteFilesData::ImportedMidiName). [120, 0] when the
  // file does not decode, is too short or has no beat (BeatTracker::AnalyseSong says why).
  std::vector<float> GetBPM(const std::string& path) const;
  // "bpm|offsetMs" -> [bpm, offset in seconds]; see the tempo rules in the .cpp.
  static std::vector<float> ParseBPM(const std::string& bpmStr);

 private:
  engine::Task LoadTask(std::string path);
  engine::Task FadeIn(float sec);
  engine::Task FadeOut(float sec, bool resetPosition);
  engine::TaskHandle loadTask_;
  bool onClock_ = false;
  double clockPosition_ = 0;  // where the game clock says the music is
  long long clockFrame_ = 0;  // the frame of the PlayOnClock
  double heldAt_ = 0;         // the position as the start or move left it
  bool clockHeard_ = false;   // the music has been heard moving since
  int apartFrames_ = 0;
  int corrections_ = 0;
  float speed_ = 1;
  double trim_ = 0;
  void SetTrim(double trim);
};

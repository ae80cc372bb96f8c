// The home screen's menu music: the current song looped on the music player at a low
// volume, resumed where it was left, and song previews on an audio source of its own.
//
// A preview comes from the song's cached MP3, an imported song's own file or the root
// mirror's "Preview/" file. One that cannot be loaded or decoded plays nothing. Starting a
// preview fades the music player out, so the two never play at once.
#pragma once
#include <string>

#include "platform/Object.h"

namespace engine {
class AudioSource;
class GameObject;
}  // namespace engine

class GroundMusic : public engine::Component {
 public:
  static constexpr float volume = 0.4f;  // the background music's volume

  // The background song and where it resumes; kept across screens.
  static inline std::string songID;
  static inline float time = 0;

  bool isLoading = false;
  engine::TaskHandle runningTask;
  engine::AudioSource* audioSource = nullptr;  // previews
  bool waitingStop = false;                    // a preview fade-out runs
  // The previews' loading indicator (shown while a preview loads); may be absent.
  engine::GameObject* loadingImg = nullptr;

  void Awake() override;
  void OnDestroy() override;

  // Starts the background music when music is switched on and no load is under way.
  void PlayMusic();
  // Stops the running task, keeps the music player's position and fades it out, fades a
  // playing preview out; with `replayGround` the background music then resumes.
  void StopMusic(bool replayGround);
  void ResumeMusic();
  // Previews `songName` (a catalogue path or an imported song's file).
  void PlayMusicOnline(const std::string& songName);
  // The preview's source URL: "file://" + the cached MP3 when there is one, "file://" +
  // the path of an imported song, else the root mirror's "Preview/" + songName; empty
  // when the name is unusable.
  static std::string PreviewUrl(const std::string& songName);

 private:
  engine::Task LoadTask();
  engine::Task ReadyToPlay(std::string url);
  engine::Task SmoothPlayAudioSource(float timer);
  engine::Task SmoothPauseAudioSource(float timer);
  void StartPreviewFadeOut(float timer);
  void HideLoading();
  engine::TaskHandle fadeTask_;
  bool playingGround_ = false;  // the music player plays this screen's background music
};

// The single audio source on which every sound effect plays: the source of the first
// AudioPlayer created (the sound manager's object carries it). A new effect cuts off
// the one still playing.
#pragma once
#include <memory>

#include "platform/Object.h"
#include "platform/audio/AudioSource.h"

class AudioPlayer : public engine::Component {
 public:
  static inline AudioPlayer* instance = nullptr;
  // The shared effects source (null until an AudioPlayer is created).
  static inline engine::AudioSource* audioSource = nullptr;

  void Awake() override;
  void OnDestroy() override;

  // Nothing for an empty clip; else stops the source if it plays, sets clip, looping
  // and volume, and plays.
  static void Play(const std::shared_ptr<engine::AudioClip>& clip, float volume, bool isLoop);
  static void Stop();
  static void Pause();
  // The channel is not used: there is one effects source.
  static bool IsPlaying(int channel = 0);
};

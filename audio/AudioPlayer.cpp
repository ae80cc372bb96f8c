/*
 * The static playback calls work on a source claimed in Awake and released in OnDestroy; without
 * one they do nothing, and IsPlaying returns false.
 */
#include "audio/AudioPlayer.h"

#include "platform/Context.h"
#include "platform/Object.h"

// Statics outlive the objects they point to, and a leftover instance would make the next Awake
// return before claiming a source.
static engine::ResetHook reset{"AudioPlayer", [] {
  AudioPlayer::instance = nullptr;
  AudioPlayer::audioSource = nullptr;
}};

void AudioPlayer::Awake() {
  if (instance) return;
  instance = this;
  audioSource = gameObject()->GetComponent<engine::AudioSource>();
  if (!audioSource) audioSource = gameObject()->AddComponent<engine::AudioSource>();
  audioSource->playOnAwake = false;
}

void AudioPlayer::OnDestroy() {
  // A duplicate never claimed the source, so destroying it must leave the shared pointers alone.
  if (instance != this) return;
  instance = nullptr;
  audioSource = nullptr;
}

void AudioPlayer::Play(const std::shared_ptr<engine::AudioClip>& clip, float volume, bool isLoop) {
  if (!clip || !audioSource) return;
  if (audioSource->isPlaying()) audioSource->Stop();
  audioSource->SetClip(clip);
  audioSource->SetLoop(isLoop);
  audioSource->SetVolume(volume);
  audioSource->Play();
}

void AudioPlayer::Stop() {
  if (audioSource && audioSource->isPlaying()) audioSource->Stop();
}

void AudioPlayer::Pause() {
  if (audioSource && audioSource->isPlaying()) audioSource->Pause();
}

bool AudioPlayer::IsPlaying(int) { return audioSource && audioSource->isPlaying(); }

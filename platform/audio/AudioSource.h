// An audio source: plays one clip through the mixer.
//
// Position is counted in source frames consumed by the mixer, so it is exact: on the
// virtual device it is the frames mixed up to the current frame time; on a sound card
// it is corrected for the audio already mixed but not yet heard (see
// Audio::OutputLatency), i.e. it is what the listener hears now. While playback starts
// or after a seek, the position holds at the start point until the first new frame is
// heard.
//
// Play() continues from the current position (a playing source keeps playing);
// Pause() keeps the position; Stop() and the end of a clip that does not loop rewind
// to 0. A negative position plays that much silence before the clip starts. Pitch is
// the playback speed (tempo and pitch together), from 0 to 3; changes ramp over one
// mix block so they do not click. Volume 0 to 1, ramped the same way.
#pragma once
#include <cstdint>
#include <memory>

#include "platform/Object.h"
#include "platform/audio/AudioClip.h"

namespace engine {

namespace audio {
struct Voice;
}

class AudioSource : public Component {
 public:
  AudioSource();
  ~AudioSource() override;

  // Plays the clip when the source is enabled (on by default, as authored sources do).
  bool playOnAwake = true;

  const std::shared_ptr<AudioClip>& clip() const { return clip_; }
  // Setting a clip stops the source and rewinds it.
  void SetClip(std::shared_ptr<AudioClip> clip);

  void Play();
  // Play, with the start heard at the moment of the call: on a sound card the first
  // buffer comes later (half a buffer on average, more when the device stalls), and it
  // starts where the clip is by then. Keeps a source that plays on the frame clock.
  void PlayNow();
  void Pause();
  void UnPause() { Play(); }
  void Stop();
  bool isPlaying() const;

  // Seconds into the clip (what is heard now).
  float time() const { return static_cast<float>(timeAsDouble()); }
  double timeAsDouble() const;
  void SetTime(double seconds);
  // SetTime; a playing source is heard at `seconds` at the moment of the call (as PlayNow).
  void SetTimeNow(double seconds);
  // The same in frames of the clip.
  std::int64_t timeSamples() const;
  void SetTimeSamples(std::int64_t frame);

  float volume() const { return volume_; }
  void SetVolume(float v);
  float pitch() const { return pitch_; }
  void SetPitch(float p);
  bool loop() const { return loop_; }
  void SetLoop(bool on);

  void OnEnable() override;
  void OnDisable() override;

 private:
  std::shared_ptr<AudioClip> clip_;
  void Start(bool anchored);
  void SeekTo(double seconds, bool anchored);

  std::shared_ptr<audio::Voice> voice_;
  float volume_ = 1, pitch_ = 1;
  bool loop_ = false;
};

}  // namespace engine

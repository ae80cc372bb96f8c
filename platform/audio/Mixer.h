// The mixer: voices (one per audio source) summed into the device's stereo float
// blocks, and the device clock that maps "now" to the frame being heard. Internal to
// the audio layer; AudioSource and Audio are its public face.
//
// Threads: the SDL callback mixes on the audio thread, the virtual device on the main
// thread; sources change voices on the main thread. Everything below is guarded by
// `mutex`, held for one block at most (well under a millisecond).
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/audio/Pcm.h"
#include "platform/audio/Resampler.h"

namespace engine::audio {

// What one mixed block of a voice covered, to find the position heard later.
struct Span {
  std::int64_t deviceFrame = 0;  // first device frame of the block
  int frames = 0;                // device frames the voice played in it
  double from = 0, to = 0;       // source position at its start and end (unwrapped)
  std::uint32_t segment = 0;
};

struct Voice {
  std::shared_ptr<Pcm> pcm;
  int head = NextHead();  // the clip's play-head slot this voice reports its reads in
  bool playing = false;
  bool fresh = false;   // playing but not mixed yet: volume and speed apply at once
  bool loop = false;
  // Steady-clock seconds at which `pos` is to be heard (NaN: none). A sound card mixes a
  // fresh voice at its next buffer; with an anchor that first block starts where the
  // anchor's moment is heard then, so the start is neither late nor early.
  double anchor = std::numeric_limits<double>::quiet_NaN();
  double pos = 0;       // source frames; negative: silence before the clip
  double segmentStart = 0;
  std::uint32_t segment = 0;  // bumped by every play, pause, seek and stop
  float volume = 1;     // target
  float gain = 1;       // applied at the end of the last block
  double pitch = 1;
  double step = 1;      // source frames per device frame, applied
  double targetStep = 1;
  std::array<Span, 16> spans{};
  int spanCount = 0, spanHead = 0;

  // A new stretch of playback from `pos` (after a play, seek, pause or stop).
  void NewSegment() {
    ++segment;
    segmentStart = pos;
    spanCount = 0;
  }
  double Wrap(double p) const;
  static int NextHead() {
    static std::atomic<int> next{0};
    return next.fetch_add(1, std::memory_order_relaxed) % Pcm::kHeads;
  }
  void UpdateStep(int deviceRate);
};

class Mixer {
 public:
  static Mixer& Get();

  std::mutex mutex;

  // Everything below: with `mutex` held.
  void Add(const std::shared_ptr<Voice>& v);
  void Remove(const Voice* v);
  // Mixes `frames` device frames (any number) into `out` (overwritten), advancing
  // every playing voice and the device frame count.
  void Mix(float* out, int frames);
  // Advances every voice and the device frame count exactly as Mix(frames) would, in
  // the same blocks, without producing the samples: for a device nobody listens to.
  void Advance(int frames);
  // The source position the listener hears now.
  double HeardPosition(const Voice& v) const;
  // Pauses a voice where the listener is.
  void Pause(Voice& v);

  // The device clock. The virtual device hears what it mixed; a sound card hears the
  // frame mixed `latencyFrames` earlier, on a clock fitted to the callback times.
  void ResetClock(bool virtualDevice, int latencyFrames);
  void OnCallback(double now);  // at the start of an SDL callback
  double HeardFrame(double now) const;
  // The steady-clock second at which device frame `frame` will be heard (sound card,
  // clock started).
  double HeardTime(double frame) const;
  // The device clock moves: the virtual device always; a sound card once a few callbacks
  // have come in a row and the last one is recent.
  bool Running(double now) const;

  std::int64_t framesMixed = 0;
  bool virtualDevice = true;
  int latencyFrames = 0;
  int rate = 48000;
  std::function<void(const float*, int)> capture;

 private:
  // out == nullptr: advance only (see Advance).
  void MixBlock(float* out, int n);
  void MixVoice(Voice& v, float* out, int n);
  void RenderVoice(Voice& v, double p0, double s0, double s1, int n, int count, float g0,
                   float g1, float* out);

  std::vector<std::shared_ptr<Voice>> voices_;
  std::vector<float> left_, right_;
  double clockTime_ = 0, clockFrame_ = 0;
  bool clockStarted_ = false;
  int steadyCallbacks_ = 0;
  double lastCallback_ = 0;
  mutable double lastHeard_ = 0;
};

double SteadySeconds();

}  // namespace engine::audio

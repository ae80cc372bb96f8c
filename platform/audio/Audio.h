// The audio output: a mixer of our own on an SDL2 device (48 kHz, float, stereo, a
// 512-frame buffer) or on a virtual device driven by the frame clock, with the same
// mixing code.
//
// app/main.cpp calls Init once after the frame rate is set and Shutdown at exit:
//   engine::Audio::Init(headless);   // headless: the virtual device, no sound card
//   ...
//   engine::Audio::Shutdown();
//
// The virtual device mixes, at the start of every frame (the Input phase), the frames
// between the previous frame time and the current one: at a fixed 60 Hz each frame
// mixes exactly 800 frames, so a source playing at speed 1 for N frames is at N/60 s.
// With no capture set nothing hears the virtual device, so it only advances the
// sources (positions, speed and volume ramps, loops and ends exactly as mixing would)
// and produces no samples.
// With a window, Init tries the SDL device; when none opens (or only SDL's dummy or
// disk driver is there, which do not run in real time) it logs one warning and uses
// the virtual device, advanced by the measured frame times.
//
// Tests: call Init(true) in SetUp (after World::ClearHooks, which removes the frame
// hook); SetCapture receives every mixed block.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioSource.h"

namespace engine {

class Audio {
 public:
  static constexpr int kSampleRate = 48000;
  static constexpr int kChannels = 2;
  static constexpr int kBufferFrames = 512;

  struct Config {
    bool headless = true;
    // Accept SDL's dummy/disk drivers (benchmarks of the device path only).
    bool allowDummyDriver = false;
    int bufferFrames = kBufferFrames;
    // The virtual device as a card with this much output delay after the mixer (seconds)
    // that the position does not count: what OutputDevice() reports, nothing else changes.
    double virtualLatency = 0;
  };

  // The opened output as the run's timing sees it.
  struct Output {
    // "virtual", or "sdl:" + the driver, then ":" + the default device's name when SDL
    // gives one ("sdl:pulseaudio:Null Output"). Player settings kept per device use it.
    std::string name;
    // Seconds from a frame's heard position (what AudioSource::time reports) to its
    // leaving the speaker: the delay after the buffers the position already counts. 0 on
    // the virtual device unless Config::virtualLatency says otherwise; on SDL what the host
    // reports beyond the callback buffer, which the position counts (nothing on the
    // desktop; a browser's AudioContext baseLatency + outputLatency).
    double latency = 0;
    // Seconds from mixing a frame to its leaving the speaker that the game accounts for in
    // all: the buffered audio the position counts (on SDL one callback buffer) plus
    // `latency`. What the run report gives as "latencyMs".
    double accounted = 0;
  };
  static Output OutputDevice();
  // The output clock moves: always on the virtual device; on SDL once callbacks come
  // steadily (not before the first few, nor during a stall of the device).
  static bool IsRunning();

  // Starts opening the sound card of `config` (a window's: not headless) on a worker
  // thread, so that it opens beside the window's set-up; the next Init of the same
  // configuration waits for it and starts it, any other Init or Shutdown closes it. Call it
  // once SDL's video and event subsystems are up (WindowConfig::beside): SDL's
  // initialisation is not safe from two threads at once.
  static void OpenDeviceAhead(const Config& config);
  static void OpenDeviceAhead();
  // Opens the output (see above). Calling it again closes the previous output first.
  static void Init(bool headless);
  static void Init(const Config& config);
  // Closes the output; sources keep their state but no longer advance.
  static void Shutdown();

  static bool IsInitialized();
  // True when the virtual device is in use.
  static bool IsVirtual();
  // "virtual", or "sdl:" + the SDL driver name.
  static std::string DeviceName();
  // The output's name for what is kept per device: "virtual", or the SDL driver's
  // name ("pulseaudio", "alsa", "dummy", ...).
  static std::string OutputDeviceName();
  // Frames per device buffer (SDL) or 0 (virtual).
  static int BufferFrames();
  // Seconds from the mixing of a frame to its being heard, as the position correction
  // assumes: 0 on the virtual device; on SDL one queued buffer plus the one being
  // filled (2 x 512 / 48000 = 21.3 ms).
  static double OutputLatency();
  // Seconds from Play() to the first frame being heard, on average: 0 on the virtual
  // device; on SDL half a buffer waiting for the next callback plus one queued buffer
  // (768 / 48000 = 16 ms). AudioSource::PlayNow and SetTimeNow start past it, so a
  // source started with them has none; the position itself needs none either.
  static double StartLatency();
  // Device frames mixed since Init.
  static std::int64_t FramesMixed();

  // Receives every mixed block (interleaved stereo float). On SDL it runs on the audio
  // thread. Pass an empty function to remove it. On the virtual device samples are
  // only produced while a capture is set.
  static void SetCapture(std::function<void(const float* frames, int count)> sink);

  // Mixes the virtual device up to the current real time; the frame hook calls it.
  static void AdvanceVirtual();
};

}  // namespace engine

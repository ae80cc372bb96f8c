// The output devices: the SDL sound card and the virtual device of the frame clock.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/Context.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Sdl.h"
#include "platform/audio/Audio.h"
#include "platform/audio/AudioHost.h"
#include "platform/audio/Mixer.h"

namespace engine {
namespace {

struct DeviceState {
  bool initialized = false;
  // SDL's audio subsystem, once started, stays up for the life of the process: quitting it
  // joins the ALSA hotplug thread, which sleeps in 100 ms steps, so every quit (also after a
  // failed open, when no sound card is present) would hold the main thread that long.
  bool sdlAudio = false;
  SDL_AudioDeviceID device = 0;
  std::string name = "virtual";
  std::string deviceName;  // SDL's default output device, when it names one
  double virtualLatency = 0;
  int bufferFrames = 0;
  unsigned hookGeneration = 0;
  std::int64_t virtualTarget = 0;  // device frames the virtual clock has reached
  std::vector<float> block;
  // The sound card opened ahead of Init on a worker thread (Audio::OpenDeviceAhead): its
  // configuration and outcome, read once the thread is joined.
  std::thread ahead;
  Audio::Config aheadConfig;
  bool aheadOpened = false;
  std::string aheadWhy;
};

DeviceState& State() {
  static DeviceState s;
  return s;
}

void Callback(void*, Uint8* stream, int len) {
  auto& m = audio::Mixer::Get();
  std::lock_guard<std::mutex> lock(m.mutex);
  m.OnCallback(audio::SteadySeconds());
  m.Mix(reinterpret_cast<float*>(stream), len / static_cast<int>(sizeof(float) * Audio::kChannels));
}

// Opens the SDL device, paused; StartSdl starts it. Touches no state the main thread reads
// before Init, so it may run on a worker thread.
bool OpenSdl(const Audio::Config& config, std::string& why) {
  DeviceState& st = State();
  if (!sdl::Load(why)) return false;
  if (!st.sdlAudio) {
    if (sdl::api.InitSubSystem(SDL_INIT_AUDIO) != 0) {
      why = sdl::api.GetError();
      return false;
    }
    st.sdlAudio = true;
  }
  std::string driver = sdl::api.GetCurrentAudioDriver() ? sdl::api.GetCurrentAudioDriver() : "";
  if (!config.allowDummyDriver && (driver == "dummy" || driver == "disk")) {
    why = "only SDL's " + driver + " driver is available, which does not play in real time";
    return false;
  }
  SDL_AudioSpec want{}, have{};
  want.freq = Audio::kSampleRate;
  want.format = AUDIO_F32SYS;
  want.channels = Audio::kChannels;
  want.samples = static_cast<Uint16>(config.bufferFrames);
  want.callback = Callback;
  // No changes allowed: SDL converts to whatever the card takes, and the buffer stays ours.
  SDL_AudioDeviceID dev = sdl::api.OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (dev == 0) {
    why = sdl::api.GetError();
    return false;
  }
  st.device = dev;
  st.name = "sdl:" + driver;
  st.deviceName.clear();
  char* defaultName = nullptr;
  SDL_AudioSpec defaultSpec{};
  if (sdl::api.GetDefaultAudioInfo(&defaultName, &defaultSpec, 0) == 0 && defaultName) {
    st.deviceName = defaultName;
    sdl::api.free(defaultName);
  }
  st.bufferFrames = have.samples;
  return true;
}

void StartSdl() {
  DeviceState& st = State();
  {
    auto& m = audio::Mixer::Get();
    std::lock_guard<std::mutex> lock(m.mutex);
    m.rate = Audio::kSampleRate;
    m.ResetClock(false, st.bufferFrames);
  }
  sdl::api.PauseAudioDevice(st.device, 0);
}

bool SameDevice(const Audio::Config& a, const Audio::Config& b) {
  return a.headless == b.headless && a.allowDummyDriver == b.allowDummyDriver && a.bufferFrames == b.bufferFrames;
}

// Waits for a device opened ahead. True when it is the one `config` asks for (open, or
// failed with `why`); a device of another configuration is closed again.
bool TakeAhead(const Audio::Config& config, bool& opened, std::string& why) {
  DeviceState& st = State();
  if (!st.ahead.joinable()) return false;
  st.ahead.join();
  if (SameDevice(config, st.aheadConfig)) {
    opened = st.aheadOpened;
    why = st.aheadWhy;
    return true;
  }
  if (st.aheadOpened) sdl::api.CloseAudioDevice(st.device);
  st.device = 0;
  return false;
}

void UseVirtual() {
  DeviceState& st = State();
  st.name = "virtual";
  st.bufferFrames = 0;
  st.virtualTarget = std::llround(Time::unscaledTimeAsDouble() * Audio::kSampleRate);
  auto& m = audio::Mixer::Get();
  std::lock_guard<std::mutex> lock(m.mutex);
  m.rate = Audio::kSampleRate;
  m.ResetClock(true, 0);
}

}  // namespace

void Audio::Init(bool headless) {
  Config c;
  c.headless = headless;
  Init(c);
}

void Audio::Init(const Config& config) {
  if (State().initialized) Shutdown();
  DeviceState& st = State();
  st.initialized = true;
  st.virtualLatency = 0;
  std::string why;
  bool opened = false;
  if (!TakeAhead(config, opened, why) && !config.headless) opened = OpenSdl(config, why);
  if (opened) {
    StartSdl();
  } else {
    if (!config.headless)
      LogOnce("audio-fallback", "audio: no sound device (" + why + "); using the virtual device on the frame clock");
    UseVirtual();
    st.virtualLatency = std::max(0.0, config.virtualLatency);
  }
  // Frame hooks cannot be removed: an older hook sees a newer generation and does nothing.
  const unsigned generation = ++st.hookGeneration;
  World::AddHook(Phase::Input, [generation] {
    if (State().hookGeneration == generation) Audio::AdvanceVirtual();
  });
}

void Audio::OpenDeviceAhead() {
  Config c;
  c.headless = false;
  OpenDeviceAhead(c);
}

void Audio::OpenDeviceAhead(const Config& config) {
  DeviceState& st = State();
  if (st.initialized || st.ahead.joinable() || config.headless) return;
  st.aheadConfig = config;
  st.aheadOpened = false;
  st.aheadWhy.clear();
  st.ahead = std::thread([&st] {
    st.aheadOpened = OpenSdl(st.aheadConfig, st.aheadWhy);
    if (sdl::Loaded()) sdl::api.TLSCleanup();  // SDL's error text of this thread
  });
}

void Audio::Shutdown() {
  DeviceState& st = State();
  bool opened = false;
  std::string why;
  TakeAhead(Config{}, opened, why);  // a device opened ahead and never taken is closed
  if (!st.initialized) return;
  if (st.device) {
    sdl::api.CloseAudioDevice(st.device);
    st.device = 0;
  }
  ++st.hookGeneration;
  st.initialized = false;
  st.name = "virtual";
  st.deviceName.clear();
  st.virtualLatency = 0;
  st.bufferFrames = 0;
  auto& m = audio::Mixer::Get();
  std::lock_guard<std::mutex> lock(m.mutex);
  m.ResetClock(true, 0);
}

// The device closes with the world gone (its sources are destroyed first); Init opens it again.
static ResetHook audioReset{"Audio", [] { Audio::Shutdown(); }, ResetStage::Engine};

bool Audio::IsInitialized() { return State().initialized; }
bool Audio::IsVirtual() { return State().device == 0; }
std::string Audio::DeviceName() { return State().name; }
int Audio::BufferFrames() { return State().bufferFrames; }

std::string Audio::OutputDeviceName() {
  const std::string& n = State().name;
  if (n.rfind("sdl:", 0) == 0) return n.substr(4);
  return n.empty() ? "virtual" : n;
}

double Audio::OutputLatency() {
  return State().device ? 2.0 * State().bufferFrames / kSampleRate : 0.0;
}

Audio::Output Audio::OutputDevice() {
  const DeviceState& st = State();
  Output o;
  o.name = st.name;
  if (st.device && !st.deviceName.empty()) o.name += ":" + st.deviceName;
  o.latency = st.device ? audiohost::ReportedLatency() : st.virtualLatency;
  auto& m = audio::Mixer::Get();
  std::lock_guard<std::mutex> lock(m.mutex);
  o.accounted = (m.rate > 0 ? static_cast<double>(m.latencyFrames) / m.rate : 0.0) + o.latency;
  return o;
}

bool Audio::IsRunning() {
  auto& m = audio::Mixer::Get();
  std::lock_guard<std::mutex> lock(m.mutex);
  return m.Running(audio::SteadySeconds());
}

double Audio::StartLatency() {
  return State().device ? 1.5 * State().bufferFrames / kSampleRate : 0.0;
}

std::int64_t Audio::FramesMixed() {
  auto& m = audio::Mixer::Get();
  std::lock_guard<std::mutex> lock(m.mutex);
  return m.framesMixed;
}

void Audio::SetCapture(std::function<void(const float*, int)> sink) {
  auto& m = audio::Mixer::Get();
  std::lock_guard<std::mutex> lock(m.mutex);
  m.capture = std::move(sink);
}

void Audio::AdvanceVirtual() {
  DeviceState& st = State();
  if (!st.initialized || st.device) return;
  const std::int64_t target = std::llround(Time::unscaledTimeAsDouble() * kSampleRate);
  if (target < st.virtualTarget) st.virtualTarget = 0;  // World::Reset restarted real time at 0
  if (target == st.virtualTarget) return;
  int frames = static_cast<int>(std::min<std::int64_t>(target - st.virtualTarget, 60 * kSampleRate));
  st.virtualTarget = target;
  if (st.block.size() < 2 * static_cast<size_t>(kBufferFrames)) st.block.resize(2 * kBufferFrames);
  auto& m = audio::Mixer::Get();
  std::lock_guard<std::mutex> lock(m.mutex);
  // Without a capture nobody hears the virtual device: advance the voices by the same
  // arithmetic and skip the resampling (most of a headless frame), and with it the
  // waits for undecoded audio.
  while (frames > 0) {
    int n = std::min(frames, kBufferFrames);
    if (m.capture) m.Mix(st.block.data(), n);
    else m.Advance(n);
    frames -= n;
  }
}

}  // namespace engine

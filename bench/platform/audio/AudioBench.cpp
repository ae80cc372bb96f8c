// Audio goals on this machine:
//   a 3-minute 128 kbit/s stereo MP3 is ready <= 300 ms after the request,
//   mixing music + preview + effect at speed 1.15 costs <= 2% of one core,
//   music memory <= 40 MB for a 3-minute song (a song streams: about 4 MB whatever its length),
//   a whole decode <= 1.0x `mpg123 -t` on the same file,
//   SDL output latency <= 25 ms at our buffer size.
// The MP3s are made with lame from synthesized audio on the first run (a few seconds).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <samplerate.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <thread>

#include "platform/Engine.h"
#include "platform/audio/Audio.h"
#include "platform/audio/Mixer.h"
#include "platform/audio/Mp3.h"
#include "platform/audio/Pcm.h"
#include "platform/audio/Resampler.h"
#include "platform/audio/Wav.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string Dir() {
  static std::string d = [] {
    std::string p = "/tmp/qv-audio-bench";
    std::system(("mkdir -p " + p).c_str());
    return p;
  }();
  return d;
}

// A 3-minute stereo song-like signal: chords, a bass line, noise for the hats.
std::string Song3Min() {
  const std::string mp3 = Dir() + "/song180.mp3";
  if (std::ifstream(mp3).good()) return mp3;
  const int rate = 44100, frames = rate * 180;
  std::vector<std::int16_t> pcm(static_cast<size_t>(frames) * 2);
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> noise(-1, 1);
  const double notes[] = {220, 261.63, 329.63, 392, 293.66, 349.23};
  for (int i = 0; i < frames; ++i) {
    double t = static_cast<double>(i) / rate;
    int bar = static_cast<int>(t / 2) % 6;
    double chord = 0.12 * (std::sin(2 * M_PI * notes[bar] * t) + std::sin(2 * M_PI * notes[bar] * 1.25 * t) +
                           std::sin(2 * M_PI * notes[bar] * 1.5 * t));
    double bass = 0.2 * std::sin(2 * M_PI * notes[bar] / 2 * t);
    double beat = std::fmod(t, 0.25);
    double hat = 0.1 * noise(rng) * std::exp(-beat * 60);
    pcm[2 * i] = static_cast<std::int16_t>(std::lround((chord + bass + hat) * 32767 * 0.8));
    pcm[2 * i + 1] = static_cast<std::int16_t>(std::lround((chord - 0.5 * bass + hat) * 32767 * 0.8));
  }
  const std::string wav = Dir() + "/song180.wav";
  auto bytes = engine::audio::EncodeWav16(pcm, 2, rate);
  std::ofstream(wav, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::system(("lame --quiet -b 128 " + wav + " " + mp3).c_str());
  std::remove(wav.c_str());
  return mp3;
}

long RssKb() {
  std::ifstream f("/proc/self/statm");
  long pages = 0, rss = 0;
  f >> pages >> rss;
  return rss * (sysconf(_SC_PAGESIZE) / 1024);
}

// Time from the request to isDone (the player's isReady), and the memory a streamed song
// holds once its decoder has filled the window ahead of the play head.
void BM_Mp3ReadyAfterLoad(benchmark::State& state) {
  const std::string path = "file://" + Song3Min();
  double ready = 0, mb = 0, rssMb = 0;
  for (auto _ : state) {
    long rss0 = RssKb();
    auto t0 = Clock::now();
    auto req = engine::AudioClipRequest::Get(path, engine::AudioType::MPEG);
    while (!req->isDone()) std::this_thread::yield();
    auto t1 = Clock::now();
    auto clip = req->clip();
    if (!clip) {
      state.SkipWithError(req->error().c_str());
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the window fills
    ready += std::chrono::duration<double, std::milli>(t1 - t0).count();
    mb = clip->memoryBytes() / 1e6;
    if (rssMb == 0) rssMb = (RssKb() - rss0) / 1024.0;  // later runs reuse freed pages
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  state.counters["ready_ms"] = ready / state.iterations();
  state.counters["clip_MB"] = mb;
  state.counters["rss_growth_MB"] = rssMb;
}
BENCHMARK(BM_Mp3ReadyAfterLoad)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// A whole 3-minute MP3 decoded on one thread, beside `mpg123 -t` (decode only, no output)
// on the same file in the same run: as the clips decode now (read from the file, the
// length from the confirmed Xing/Info header, straight to 16-bit), and as they did before
// (see DecodeMs). Goal: ratio <= 1.0.
double g_walkMs = 0, g_openMs = 0;
// `before`: as the clips decoded before, from the file read whole, with the decoder's scan
// for the length and float output converted sample by sample.
double DecodeMs(const std::string& path, bool before) {
  namespace ea = engine::audio;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) return 0;
  auto t0 = Clock::now();
  ea::Mp3Layout layout;
  std::string error;
  ea::Mp3Decoder d;
  if (before) {
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(static_cast<std::size_t>(st.st_size));
    const bool read = ::read(fd, bytes->data(), bytes->size()) == static_cast<ssize_t>(bytes->size());
    ::close(fd);
    if (!read || !ea::WalkMp3(bytes->data(), bytes->size(), layout, error) ||
        !d.Open(bytes, layout.begin, layout.end, error))
      return 0;
  } else {
    if (!ea::WalkMp3File(fd, static_cast<std::size_t>(st.st_size), layout, error)) return 0;
    auto t1 = Clock::now();
    if (!d.OpenFile(fd, layout, error, ea::Mp3Decoder::Output::Pcm16)) return 0;
    g_walkMs = std::chrono::duration<double, std::milli>(t1 - t0).count();
    g_openMs = std::chrono::duration<double, std::milli>(Clock::now() - t1).count();
  }
  std::vector<std::int16_t> out(4096 * 2);
  std::vector<float> f(4096 * 2);
  std::int64_t frames = 0;
  for (;;) {
    long n = 0;
    if (!before) {
      n = d.Read(out.data(), 4096);
    } else {
      n = d.Read(f.data(), 4096);
      for (long i = 0; i < n * d.channels(); ++i)
        out[static_cast<std::size_t>(i)] = ea::ToPcm16(f[static_cast<std::size_t>(i)]);
    }
    if (n <= 0) break;
    frames += n;
  }
  benchmark::DoNotOptimize(out.data());
  return frames > 0 ? std::chrono::duration<double, std::milli>(Clock::now() - t0).count() : 0;
}

void BM_Mp3FullDecodeBesideMpg123(benchmark::State& state) {
  const std::string path = Song3Min();
  if (std::system("command -v mpg123 >/dev/null 2>&1") != 0) {
    state.SkipWithError("mpg123 is not installed (apt-get install mpg123)");
    return;
  }
  double ours = 0, before = 0, tool = 0;
  for (auto _ : state) {
    before += DecodeMs(path, true);
    ours += DecodeMs(path, false);
    auto t0 = Clock::now();
    if (std::system(("mpg123 -q -t '" + path + "' >/dev/null 2>&1").c_str()) != 0) {
      state.SkipWithError("mpg123 -t failed");
      return;
    }
    tool += std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["decode_ms"] = ours / n;
  state.counters["before_ms"] = before / n;
  state.counters["mpg123_t_ms"] = tool / n;
  state.counters["ratio"] = ours / tool;
  state.counters["ratio_before"] = before / tool;
  state.counters["walk_ms"] = g_walkMs;  // of the last decode: the frame walk, then the decoder's open and scan
  state.counters["open_ms"] = g_openMs;
}
BENCHMARK(BM_Mp3FullDecodeBesideMpg123)->Iterations(5)->Unit(benchmark::kMillisecond);

// One second of output with three voices at speed 1.15: the music and a preview (44.1 kHz
// stereo MP3s) and an effect (48 kHz mono, looping so that it sounds all along).
void BM_MixMusicPreviewEffect(benchmark::State& state) {
  const float speed = static_cast<float>(state.range(0)) / 100;
  engine::Audio::Init(true);
  auto music = engine::LoadAudioClip(Song3Min(), engine::AudioType::MPEG, nullptr, true);
  std::vector<float> fx(48000 / 4);
  for (size_t i = 0; i < fx.size(); ++i) fx[i] = static_cast<float>(0.3 * std::sin(i * 0.07) * std::exp(-i / 4000.0));
  auto effect = engine::AudioClip::Create("fx", 1, 48000, fx);
  auto* g = new engine::GameObject("bench");
  engine::AudioSource* s[3] = {g->AddComponent<engine::AudioSource>(), g->AddComponent<engine::AudioSource>(),
                               g->AddComponent<engine::AudioSource>()};
  s[0]->SetClip(music);
  s[1]->SetClip(music);
  s[1]->SetTime(60);
  s[2]->SetClip(effect);
  s[2]->SetLoop(true);
  for (auto* src : s) {
    src->SetPitch(speed);
    src->SetVolume(0.7f);
    src->Play();
  }
  std::vector<float> out(2 * 48000);
  auto& m = engine::audio::Mixer::Get();
  double seconds = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    {
      std::lock_guard<std::mutex> lock(m.mutex);
      m.Mix(out.data(), 48000);  // in blocks of 512, as the device asks
    }
    seconds += std::chrono::duration<double>(Clock::now() - t0).count();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["core_percent"] = 100.0 * seconds / state.iterations();  // per second of audio
  engine::World::Reset();
  engine::Audio::Shutdown();
}
BENCHMARK(BM_MixMusicPreviewEffect)->Arg(100)->Arg(115)->Unit(benchmark::kMillisecond);

// SDL's dummy driver stands in for a sound card: it calls back once per buffer, so the
// callback period shows the buffer SDL really uses. Latency from mixing a frame to
// hearing it: the buffer being filled plus the one queued before it.
void BM_SdlOutputLatency(benchmark::State& state) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  engine::Audio::Config c;
  c.headless = false;
  c.allowDummyDriver = true;
  std::vector<double> times;
  double uncounted = 0;
  for (auto _ : state) {
    engine::Audio::Init(c);
    uncounted = engine::Audio::OutputDevice().latency;
    if (engine::Audio::IsVirtual()) {
      state.SkipWithError("SDL's dummy driver did not open");
      return;
    }
    times.clear();
    std::mutex tm;
    engine::Audio::SetCapture([&](const float*, int) {
      std::lock_guard<std::mutex> l(tm);
      times.push_back(engine::audio::SteadySeconds());
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    engine::Audio::SetCapture({});
    engine::Audio::Shutdown();
  }
  double period = times.size() > 2 ? (times.back() - times.front()) / (times.size() - 1) : 0;
  state.counters["buffer_frames"] = engine::Audio::kBufferFrames;
  state.counters["callback_period_ms"] = period * 1000;
  state.counters["latency_ms"] = 2.0 * engine::Audio::kBufferFrames / engine::Audio::kSampleRate * 1000;
  state.counters["sdl_default_4096_latency_ms"] = 2.0 * 4096 / 48000 * 1000;
  // What the run's FixLatency takes from the device (before the player's offset): the
  // delay the heard position does not count.
  state.counters["uncounted_latency_ms"] = uncounted * 1000;
  unsetenv("SDL_AUDIODRIVER");
}
BENCHMARK(BM_SdlOutputLatency)->Iterations(1)->Unit(benchmark::kMillisecond);

// Error left after resampling a 44.1 kHz sine to 48 kHz at speed 1.15, in dB below the
// sine: ours, libsamplerate's fastest sinc (the reference), linear interpolation.
double ErrorDb(const std::vector<float>& out, double hz, double step, int from, int to) {
  double sig = 0, err = 0;
  for (int j = from; j < to; ++j) {
    double e = 0.5 * std::sin(2 * M_PI * hz * (j * step) / 44100);
    sig += e * e;
    err += (out[j] - e) * (out[j] - e);
  }
  return 10 * std::log10(err / sig);
}

void BM_ResamplerQuality(benchmark::State& state) {
  const double hz = state.range(0), speed = 1.15, step = speed * 44100 / 48000;
  const int n = 44100;
  std::vector<float> in(n);
  for (int i = 0; i < n; ++i) in[i] = static_cast<float>(0.5 * std::sin(2 * M_PI * hz * i / 44100));
  const int outN = 20000;
  double ours = 0, src = 0, lin = 0;
  for (auto _ : state) {
    auto k = engine::audio::Resampler::KernelFor(step);
    std::vector<float> o(2 * outN, 0), mono(outN);
    std::vector<float> padded(k->half, 0.0f);
    padded.insert(padded.end(), in.begin(), in.end());
    engine::audio::Resampler::Render(*k, padded.data() + k->half, nullptr, 0, step, step, outN, outN, 1, 1, o.data());
    for (int j = 0; j < outN; ++j) mono[j] = o[2 * j];
    ours = ErrorDb(mono, hz, step, 2000, outN - 2000);

    std::vector<float> so(outN + 100);
    SRC_DATA d{};
    d.data_in = in.data();
    d.input_frames = n;
    d.data_out = so.data();
    d.output_frames = outN + 100;
    d.src_ratio = 1.0 / step;
    d.end_of_input = 1;
    src_simple(&d, SRC_SINC_FASTEST, 1);
    src = ErrorDb(so, hz, step, 2000, outN - 2000);

    std::vector<float> lo(outN);
    for (int j = 0; j < outN; ++j) {
      double x = j * step;
      int i = static_cast<int>(x);
      lo[j] = static_cast<float>(in[i] + (x - i) * (in[i + 1] - in[i]));
    }
    lin = ErrorDb(lo, hz, step, 2000, outN - 2000);
  }
  state.counters["ours_dB"] = ours;
  state.counters["libsamplerate_fastest_dB"] = src;
  state.counters["linear_dB"] = lin;
}
BENCHMARK(BM_ResamplerQuality)->Arg(1000)->Arg(8000)->Arg(15000)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();

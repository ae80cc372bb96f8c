// The audio worker thread: reads and decodes clips for AudioClipRequest.
//
// A request is prepared at once (file read, frame walk, mpg123_scan, the first
// chunks decoded) and then done; the rest of an MP3 is decoded by slices, in the
// order playback needs it, round-robin between clips. A newer request is prepared
// before any further slice, so a load is never queued behind a long decode.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <mutex>
#include <thread>

#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/audio/Audio.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/Mp3.h"
#include "platform/audio/Pcm.h"
#include "platform/audio/Wav.h"
#include "platform/web/WebRequest.h"

namespace engine {
namespace {

using audio::Pcm;
using Bytes = std::vector<std::uint8_t>;

constexpr std::int64_t kFirstChunks = 4;   // decoded before the request is done (~0.35 s)
constexpr std::int64_t kSliceChunks = 16;  // per turn of the background decode (~1.4 s)

bool IsHttp(const std::string& url) {
  return url.compare(0, 7, "http://") == 0 || url.compare(0, 8, "https://") == 0;
}

std::string NameOf(const std::string& url) {
  std::string path = url.substr(0, url.find_first_of("?#"));
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string PathOf(const std::string& url) {
  const std::string file = "file://";
  if (url.compare(0, file.size(), file) == 0) return url.substr(file.size());
  return url;
}

bool ReadAll(const std::string& path, Bytes& out, std::string& error) {
  std::string why;
  if (!ReadFile(path, out, &why)) {
    error = errno == ENOENT ? "file not found" : why;
    return false;
  }
  if (out.empty()) {
    error = "empty file";
    return false;
  }
  return true;
}

// The background decode of one MP3 clip.
struct Stream {
  std::weak_ptr<Pcm> pcm;
  std::unique_ptr<audio::Mp3Decoder> decoder;
  std::int64_t cursor = 0;  // the decoder's next frame (always at a chunk start after a seek)
  std::vector<float> buffer;

  // Decodes up to `chunks` chunks; false once the clip is complete or gone.
  bool Step(std::int64_t chunks) {
    std::shared_ptr<Pcm> p = pcm.lock();
    if (!p) return false;
    for (std::int64_t done = 0; done < chunks; ++done) {
      if (p->Complete()) return false;
      std::int64_t chunk = cursor >> Pcm::kChunkShift;
      std::int64_t want = p->wanted.exchange(-1);
      std::int64_t target = -1;
      if (want >= 0 && !p->ChunkReady(want)) target = want;
      else if (chunk >= p->chunkCount || p->ChunkReady(chunk)) target = FirstMissing(*p, chunk);
      if (target >= 0 && target != chunk) {
        cursor = target << Pcm::kChunkShift;
        if (!decoder->Seek(cursor)) {
          FillSilence(*p, target);
          continue;
        }
        chunk = target;
      }
      DecodeChunk(*p, chunk);
    }
    return !p->Complete();
  }

  static std::int64_t FirstMissing(const Pcm& p, std::int64_t from) {
    for (std::int64_t c = from; c < p.chunkCount; ++c)
      if (!p.ChunkReady(c)) return c;
    for (std::int64_t c = 0; c < from && c < p.chunkCount; ++c)
      if (!p.ChunkReady(c)) return c;
    return -1;
  }

  static void FillSilence(Pcm& p, std::int64_t chunk) {
    std::int64_t a = chunk << Pcm::kChunkShift;
    std::int64_t b = std::min(a + Pcm::kChunkFrames, p.frames);
    std::fill(p.samples.get() + a * p.channels, p.samples.get() + b * p.channels, std::int16_t{0});
    p.MarkReady(chunk);
  }

  // Decodes the chunk at the cursor; a decode that ends early leaves silence.
  // Returns the frames the decoder produced.
  std::int64_t DecodeChunk(Pcm& p, std::int64_t chunk) {
    const std::int64_t end = std::min((chunk + 1) << Pcm::kChunkShift, p.frames);
    const int ch = p.channels;
    std::int64_t decoded = 0;
    buffer.resize(static_cast<std::size_t>(Pcm::kChunkFrames) * ch);
    while (cursor < end) {
      long n = decoder->Read(buffer.data(), static_cast<long>(std::min<std::int64_t>(end - cursor, Pcm::kChunkFrames)));
      if (n <= 0) {
        std::fill(p.samples.get() + cursor * ch, p.samples.get() + end * ch, std::int16_t{0});
        cursor = end;
        break;
      }
      std::int16_t* dst = p.samples.get() + cursor * ch;
      for (long i = 0; i < n * ch; ++i) dst[i] = audio::ToPcm16(buffer[i]);
      cursor += n;
      decoded += n;
    }
    p.MarkReady(chunk);
    if (cursor >= p.frames) cursor = p.frames;
    return decoded;
  }
};

class Loader {
 public:
  static Loader& Get() {
    static Loader loader;
    return loader;
  }
  ~Loader() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  // One lock and one wake-up for the whole list.
  void Submit(const std::vector<std::shared_ptr<AudioClipRequest>>& reqs) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (const auto& req : reqs) {
        if (IsHttp(req->url())) downloads_.push_back({req, WebRequest::Get(req->url())});
        else requests_.push_back(req);
      }
      if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
    }
    cv_.notify_all();
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    std::size_t turn = 0;
    while (true) {
      auto work = [this] { return stop_ || !requests_.empty() || !streams_.empty(); };
      if (!work()) {
        // Downloads are polled: their transfers run on the web layer's thread.
        if (Downloading()) cv_.wait_for(lock, std::chrono::milliseconds(2), work);
        else cv_.wait(lock, [&] { return work() || Downloading(); });
      }
      if (stop_) return;
      TakeFinishedDownloads();
      if (!work()) continue;
      if (!requests_.empty()) {
        auto req = requests_.front();
        requests_.pop_front();
        lock.unlock();
        auto stream = Prepare(*req);
        lock.lock();
        if (stream) streams_.push_back(std::move(stream));
        continue;
      }
      turn = turn % streams_.size();
      std::shared_ptr<Stream> s = streams_[turn];
      lock.unlock();
      bool more = s->Step(kSliceChunks);
      lock.lock();
      if (!more) streams_.erase(std::find(streams_.begin(), streams_.end(), s));
      else ++turn;
    }
  }

  bool Downloading() const { return !downloads_.empty(); }

  // With the lock held: downloads that finished become requests with their bytes.
  void TakeFinishedDownloads() {
    for (auto it = downloads_.begin(); it != downloads_.end();) {
      if (!it->web->isDone()) {
        ++it;
        continue;
      }
      auto bytes = std::make_shared<Bytes>();
      std::string error = it->web->error();
      if (error.empty()) bytes->assign(it->web->bytes().begin(), it->web->bytes().end());
      fetched_.push_back({it->request, bytes, error});
      it = downloads_.erase(it);
    }
    while (!fetched_.empty()) {
      Fetched f = fetched_.front();
      fetched_.pop_front();
      mutex_.unlock();
      std::shared_ptr<Stream> stream;
      std::string error = f.error.empty() ? "" : "download failed (" + f.error + ")";
      std::shared_ptr<AudioClip> clip;
      if (error.empty()) {
        if (f.bytes->empty()) error = "empty file";
        else clip = Decode(NameOf(f.request->url()), f.request->type(), f.bytes, error, stream);
      }
      Finish(*f.request, clip, error);
      mutex_.lock();
      if (stream) streams_.push_back(std::move(stream));
    }
  }

  static void Finish(AudioClipRequest& req, std::shared_ptr<AudioClip> clip, const std::string& error) {
    if (!clip) LogWarning("audio: cannot load " + req.url() + ": " + error);
    req.Finish(clip, clip ? std::string() : error);
  }

  static std::shared_ptr<Stream> Prepare(AudioClipRequest& req) {
    std::string error;
    std::shared_ptr<Stream> stream;
    std::shared_ptr<AudioClip> clip;
    if (req.url().find("://") != std::string::npos && req.url().compare(0, 7, "file://") != 0) {
      error = "unsupported URL";
    } else {
      auto bytes = std::make_shared<Bytes>();
      if (ReadAll(PathOf(req.url()), *bytes, error))
        clip = Decode(NameOf(PathOf(req.url())), req.type(), bytes, error, stream);
    }
    Finish(req, clip, error);
    return stream;
  }

  static std::shared_ptr<AudioClip> Decode(const std::string& name, AudioType type,
                                           const std::shared_ptr<Bytes>& bytes, std::string& error,
                                           std::shared_ptr<Stream>& stream) {
    if (type == AudioType::UNKNOWN)
      type = bytes->size() >= 12 && std::equal(bytes->begin(), bytes->begin() + 4, "RIFF") ? AudioType::WAV
                                                                                       : AudioType::MPEG;
    if (type == AudioType::WAV) {
      audio::WavData wav;
      if (!audio::ParseWav(bytes->data(), bytes->size(), wav, error)) return nullptr;
      auto pcm = std::make_shared<Pcm>();
      const std::int64_t frames = static_cast<std::int64_t>(wav.samples.size()) / wav.channels;
      pcm->Allocate(wav.channels, wav.sampleRate, frames);
      std::copy(wav.samples.begin(), wav.samples.end(), pcm->samples.get());
      pcm->MarkAllReady();
      return std::make_shared<AudioClip>(name, pcm, AudioDataLoadState::Loaded);
    }
    audio::Mp3Layout layout;
    if (!audio::WalkMp3(bytes->data(), bytes->size(), layout, error)) return nullptr;
    auto s = std::make_shared<Stream>();
    s->decoder = std::make_unique<audio::Mp3Decoder>();
    if (!s->decoder->Open(bytes, layout.begin, layout.end, error)) return nullptr;
    auto pcm = std::make_shared<Pcm>();
    pcm->Allocate(s->decoder->channels(), s->decoder->rate(), s->decoder->length());
    s->pcm = pcm;
    // The first chunks must decode: a file of frames that yield no audio is corrupt.
    const std::int64_t first = std::min(kFirstChunks, pcm->chunkCount);
    std::int64_t decoded = 0;
    for (std::int64_t c = 0; c < first; ++c) decoded += s->DecodeChunk(*pcm, c);
    if (decoded == 0) {
      error = "corrupt (the frames decode to nothing)";
      return nullptr;
    }
    if (!pcm->Complete()) stream = s;
    auto clip = std::make_shared<AudioClip>(name, pcm, AudioDataLoadState::Loaded);
    clip->SetLeadingSkip(s->decoder->leadingSkip());
    return clip;
  }

  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::shared_ptr<AudioClipRequest>> requests_;
  struct Download {
    std::shared_ptr<AudioClipRequest> request;
    std::shared_ptr<WebRequest> web;
  };
  struct Fetched {
    std::shared_ptr<AudioClipRequest> request;
    std::shared_ptr<Bytes> bytes;
    std::string error;
  };
  std::vector<Download> downloads_;
  std::deque<Fetched> fetched_;
  std::vector<std::shared_ptr<Stream>> streams_;
  std::thread thread_;
  bool stop_ = false;
};

}  // namespace

void AudioClipRequest::Finish(std::shared_ptr<AudioClip> clip, std::string error) {
  clip_ = std::move(clip);
  error_ = std::move(error);
  done_.store(true, std::memory_order_release);
}

bool AudioClipRequest::isDone() const {
  if (done_.load(std::memory_order_acquire)) return true;
  if (Audio::IsInitialized() && Audio::IsVirtual() && !IsHttp(url_)) Wait();
  return done_.load(std::memory_order_acquire);
}

void AudioClipRequest::Wait() const {
  while (!done_.load(std::memory_order_acquire)) std::this_thread::sleep_for(std::chrono::microseconds(200));
}

std::shared_ptr<AudioClipRequest> AudioClipRequest::Get(const std::string& url, AudioType type) {
  auto req = std::make_shared<AudioClipRequest>(url, type);
  Loader::Get().Submit({req});
  return req;
}

std::vector<std::shared_ptr<AudioClipRequest>> AudioClipRequest::GetAll(const std::vector<std::string>& urls,
                                                                        AudioType type) {
  std::vector<std::shared_ptr<AudioClipRequest>> reqs;
  for (const auto& url : urls) reqs.push_back(std::make_shared<AudioClipRequest>(url, type));
  Loader::Get().Submit(reqs);
  return reqs;
}

std::shared_ptr<AudioClip> LoadAudioClip(const std::string& pathOrUrl, AudioType type,
                                         std::string* error, bool fullDecode) {
  auto req = AudioClipRequest::Get(pathOrUrl, type);
  req->Wait();
  if (!req->ok()) {
    if (error) *error = req->error();
    return nullptr;
  }
  auto clip = req->clip();
  while (fullDecode && !clip->fullyDecoded()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return clip;
}

bool IsMp3Audio(const std::uint8_t* data, std::size_t size, std::string& error) {
  audio::Mp3Layout layout;
  if (!audio::WalkMp3(data, size, layout, error)) return false;
  // Decoding the first frames is enough to tell audio from frames that only look right.
  constexpr std::size_t kProbeBytes = 64 * 1024;
  const std::size_t end = std::min(layout.end, layout.begin + kProbeBytes);
  auto head = std::make_shared<const std::vector<std::uint8_t>>(data, data + end);
  audio::Mp3Decoder decoder;
  if (!decoder.Open(head, layout.begin, end, error)) return false;
  constexpr long kFrames = 1024;
  std::vector<float> out(static_cast<std::size_t>(kFrames * std::max(1, decoder.channels())));
  for (int i = 0; i < 4; ++i) {
    const long n = decoder.Read(out.data(), kFrames);
    if (n > 0) return true;
    if (n < 0) break;
  }
  error = "the frames decode to nothing";
  return false;
}

}  // namespace engine

// The audio worker thread: reads and decodes clips for AudioClipRequest (the decoding
// itself is ClipDecode.cpp's).
//
// A request is prepared at once (file read, frame walk, mpg123_scan, the first
// chunks decoded) and then done; the rest of an MP3 is decoded by slices, in the
// order playback needs it, round-robin between clips. A newer request is prepared
// before any further slice, so a load is never queued behind a long decode.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/audio/Audio.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/ClipDecode.h"
#include "platform/audio/Pcm.h"
#include "platform/web/WebRequest.h"

namespace engine {
namespace {

using audio::Bytes;
using audio::ClipStream;

// Outlives the Loader: WakeDecoder checks it so that a call during program exit does not touch the
// destroyed loader.
std::atomic<bool> g_loaderGone{false};

constexpr std::int64_t kSliceChunks = 16;  // per turn of the background decode (~1.4 s)

bool IsHttp(const std::string& url) {
  return url.compare(0, 7, "http://") == 0 || url.compare(0, 8, "https://") == 0;
}

// One worker thread serves all clips. mutex_ guards the queues and flags, and is released while a
// file is read, a download decoded or a slice run, so Submit and Wake do not wait for decoding.
// Only the worker changes streams_ and fetched_.
class Loader {
 public:
  static Loader& Get() {
    static Loader loader;
    return loader;
  }
  ~Loader() {
    g_loaderGone.store(true);
    {
      // stop_ is set under the lock, or the worker could miss it between its check and its wait.
      // It is looked at between jobs, so the join waits for the job in hand.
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
      // A streamed clip counts as work even when it needs nothing; the idle count below keeps that
      // from becoming a busy loop.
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
      // After a removal the turn stays, so the next stream slides into its place: of A, B and C,
      // when B at 1 finishes, C runs next; then 2 modulo 2 wraps to A.
      turn = turn % streams_.size();
      std::shared_ptr<ClipStream> s = streams_[turn];
      lock.unlock();
      bool idle = false;
      bool more = s->Step(kSliceChunks, &idle);
      lock.lock();
      // Counts idle turns in a row; any decoded chunk resets it. With three streams the worker
      // rests only after three such turns.
      idleTurns_ = idle ? idleTurns_ + 1 : 0;
      if (!more) streams_.erase(std::find(streams_.begin(), streams_.end(), s));
      else ++turn;
      // Streamed clips with all they need: look again a little later, or when woken.
      if (!streams_.empty() && idleTurns_ >= streams_.size() && requests_.empty() && !stop_) {
        // A wake that came earlier is forgotten here, which costs at most this wait of 5 ms.
        woken_ = false;
        cv_.wait_for(lock, std::chrono::milliseconds(5), [this] { return stop_ || woken_ || !requests_.empty(); });
        idleTurns_ = 0;
      }
    }
  }

 public:
  void Wake() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      woken_ = true;
    }
    cv_.notify_all();
  }

 private:

  bool Downloading() const { return !downloads_.empty(); }

  // With the lock held: downloads that finished become requests with their bytes.
  void TakeFinishedDownloads() {
    // Finished downloads are all collected before the lock is released, because Submit may grow
    // downloads_ meanwhile and make the iterator invalid.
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
      // Run's unique_lock still counts the mutex as held, so it must be locked again before this
      // returns.
      mutex_.unlock();
      std::shared_ptr<ClipStream> stream;
      std::string error = f.error.empty() ? "" : "download failed (" + f.error + ")";
      std::shared_ptr<AudioClip> clip;
      if (error.empty()) {
        if (f.bytes->empty()) error = "empty file";
        else clip = audio::DecodeClip(audio::ClipNameOf(f.request->url()), f.request->type(), f.bytes, error, stream);
      }
      Finish(*f.request, clip, error);
      mutex_.lock();
      if (stream) streams_.push_back(std::move(stream));
    }
  }

  static void Finish(AudioClipRequest& req, std::shared_ptr<AudioClip> clip, const std::string& error) {
    if (!clip) audio::LogClipFailure(req.url(), error);
    req.Finish(clip, clip ? std::string() : error);
  }

  // The request is finished while most of a long MP3 may still be undecoded; the returned stream,
  // null when nothing is left, carries the rest.
  static std::shared_ptr<ClipStream> Prepare(AudioClipRequest& req) {
    std::string error;
    std::shared_ptr<ClipStream> stream;
    std::shared_ptr<AudioClip> clip = audio::LoadLocalClip(req.url(), req.type(), error, stream);
    Finish(req, clip, error);
    return stream;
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
  std::vector<std::shared_ptr<ClipStream>> streams_;
  std::thread thread_;
  bool stop_ = false;
  bool woken_ = false;
  std::size_t idleTurns_ = 0;
};

}  // namespace

void audio::WakeDecoder() {
  if (!g_loaderGone.load()) Loader::Get().Wake();
}

// done_ is stored last, with release: a thread that sees it true by an acquire load also sees
// clip_ and error_ as written here.
void AudioClipRequest::Finish(std::shared_ptr<AudioClip> clip, std::string error) {
  clip_ = std::move(clip);
  error_ = std::move(error);
  done_.store(true, std::memory_order_release);
}

// On the virtual device a local load is waited for, so it is done at the first look whatever the
// disk's speed; downloads are still polled.
bool AudioClipRequest::isDone() const {
  if (done_.load(std::memory_order_acquire)) return true;
  if (Audio::IsInitialized() && Audio::IsVirtual() && !IsHttp(url_)) Wait();
  return done_.load(std::memory_order_acquire);
}

// Never call it on the worker thread, which is the one that finishes requests.
void AudioClipRequest::Wait() const {
  while (!done_.load(std::memory_order_acquire)) std::this_thread::sleep_for(std::chrono::microseconds(200));
}

std::shared_ptr<AudioClipRequest> AudioClipRequest::Get(const std::string& url, AudioType type) {
  auto req = std::make_shared<AudioClipRequest>(url, type);
  Loader::Get().Submit({req});
  return req;
}

// The result has one request per URL in the same order; a URL given twice is loaded twice.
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
  if (fullDecode && clip->pcm()) {
    // Must come before the wait below: a streamed clip decodes only around its heads and drops
    // what they leave, so it might never be complete.
    clip->pcm()->keepWhole.store(true);
    audio::WakeDecoder();
  }
  while (fullDecode && !clip->fullyDecoded()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return clip;
}

}  // namespace engine

// Web requests: GET of a URL into bytes or text, with progress and error text.
// http, https (certificates verified) and file:// URLs (regular files only); redirects (at most 5) only to http
// and https. A connection must open within 10 s, and a transfer that receives less than
// 1 byte/s for 15 s is abandoned. The body is capped per request, against the announced
// Content-Length and while receiving; a body shorter than its Content-Length, or an HTTP
// status other than 2xx, fails the request. libcurl's multi interface runs on one worker
// thread, so nothing blocks the frame loop. Poll isDone() each frame, or in a
// frame task: engine::WaitUntil done{[r] { return r->isDone(); }}; co_await done;
// (named: the condition holds a shared_ptr; see WaitUntil in Task.h)
//
//   auto r = engine::WebRequest::Get("file:///data/song.mp3");
//   ... later: if (r->isDone() && r->error().empty()) use(r->bytes());
#pragma once
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace engine {

class WebRequest {
 public:
  // Starts a GET at once. `maxBytes` caps the body (a larger one fails the request). With
  // `minBytesPerSecond`, a transfer that receives less than that over any whole
  // rate window (kRateWindowSeconds) is abandoned ("too slow": a song that would come slower than it
  // plays). A file:// URL is read as a regular file only, opened without blocking: a FIFO
  // or a device fails at once ("not a regular file").
  static std::shared_ptr<WebRequest> Get(const std::string& url, std::size_t maxBytes = 256u << 20,
                                         double minBytesPerSecond = 0);
  static constexpr int kRateWindowSeconds = 10;
  // The window of the minimum-rate watch, for requests started afterwards (tests);
  // kRateWindowSeconds again on Context::Reset.
  static void SetRateWindow(double seconds);

  const std::string& url() const { return url_; }
  bool isDone() const { return done_.load(std::memory_order_acquire); }
  // 0..1 while receiving (0 while the size is unknown), 1 once done.
  float downloadProgress() const;
  // Empty when the request succeeded; the failure's text otherwise ("HTTP 404", ...).
  std::string error() const;
  long responseCode() const { return responseCode_.load(); }
  // The body; valid once isDone().
  const std::vector<unsigned char>& bytes() const { return body_; }
  std::string text() const { return std::string(body_.begin(), body_.end()); }
  // Stops the transfer; the request ends with the error "aborted".
  void Abort() { abort_.store(true); }

  // Aborts the request when it goes out of scope: a frame task keeps one beside its
  // request, so a stopped or destroyed task stops its transfer too.
  struct AbortGuard {
    std::shared_ptr<WebRequest> request;
    ~AbortGuard() {
      if (request) request->Abort();
    }
  };

  // Seconds to open a connection, and seconds of less than 1 byte/s before a transfer is
  // abandoned; for requests started afterwards. The defaults (10 and 15) return on
  // Context::Reset.
  static void SetTimeouts(long connectSeconds, long stallSeconds);

  // Starts the transfer worker, which loads libcurl, ahead of the first request: a start
  // that downloads soon calls it while it has other work to do.
  static void Prepare();

  // Waits for the worker to finish every transfer (shutdown, tests).
  static void Shutdown();

 private:
  friend class WebWorker;
  WebRequest() = default;
  std::string url_;
  std::size_t maxBytes_ = 0;
  std::vector<unsigned char> body_;
  mutable std::mutex mutex_;
  std::string error_;
  std::atomic<bool> done_{false};
  std::atomic<bool> abort_{false};
  // Worker thread only.
  bool tooLarge_ = false;
  bool stalled_ = false;
  bool slow_ = false;
  double minRate_ = 0;
  double rateWindow_ = kRateWindowSeconds;
  long long rateMarkBytes_ = 0;
  std::chrono::steady_clock::time_point rateMarkTime_;
  long stallSeconds_ = 15;
  long long markBytes_ = 0;
  std::chrono::steady_clock::time_point markTime_;
  std::atomic<long> responseCode_{0};
  std::atomic<double> received_{0}, total_{0};
};

}  // namespace engine

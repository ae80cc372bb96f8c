// The browser's backend of WebRequest: the page's fetch (emscripten's Fetch API) on the
// main thread, whose callbacks come between frames. file:// URLs read the program's own
// file system (the packed assets, the stored songs).
#include <emscripten/emscripten.h>
#include <emscripten/fetch.h>
#include <emscripten/threading.h>

#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "platform/Context.h"
#include "platform/Paths.h"
#include "platform/web/WebRequest.h"

namespace engine {

namespace {
// Copied into each request by Start, so a change affects only requests started afterwards.
double g_rateWindow = WebRequest::kRateWindowSeconds;
ResetHook reset{"WebRequest", [] { WebRequest::SetRateWindow(WebRequest::kRateWindowSeconds); }, ResetStage::Engine};
}  // namespace

// Has the name that WebRequest declares as friend, which lets these static functions reach its
// private fields. Get leads to Start, which reads a file at once or begins a fetch; Progress
// watches the fetch and Done ends it. live() holds each request while its fetch runs.
class WebWorker {
 public:
  static void Finish(const std::shared_ptr<WebRequest>& r, const std::string& error) {
    {
      std::lock_guard<std::mutex> lock(r->mutex_);
      r->error_ = error;
    }
    // The body is emptied before done_ is set, so a caller never sees a partial body beside an
    // error. The release store pairs with the acquire load in isDone().
    if (!error.empty()) r->body_.clear();
    r->done_.store(true, std::memory_order_release);
  }

  static void Start(void* arg) {
    // Takes over and frees the holder first, so no early return below can leak it.
    std::shared_ptr<WebRequest> r = Take(arg);
    // An abort may come before this runs when Get was called on another thread; no fetch is begun
    // then.
    if (r->abort_.load()) return Finish(r, "aborted");
    const std::string& url = r->url_;
    if (url.rfind("file://", 0) == 0) return ReadLocal(r);
    if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0)
      return Finish(r, "unsupported URL: " + url);
    emscripten_fetch_attr_t attr;
    emscripten_fetch_attr_init(&attr);
    std::strcpy(attr.requestMethod, "GET");
    attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
    attr.onsuccess = &Done;
    // Success and failure share one handler, which tells them apart by the status.
    attr.onerror = &Done;
    attr.onprogress = &Progress;
    attr.timeoutMSecs = 0;
    WebRequest* raw = r.get();
    // Only a key into live(). The callbacks look it up there before they touch the request, so one
    // without an entry does no harm to a request already released.
    attr.userData = raw;
    r->rateWindow_ = g_rateWindow;
    r->rateMarkTime_ = std::chrono::steady_clock::now();
    // Must come before emscripten_fetch, so that the callbacks can find the request.
    live()[raw] = r;
    emscripten_fetch(&attr, url.c_str());
  }

  // Has no lock because only Start and the fetch callbacks use it, all on the main thread.
  static std::unordered_map<WebRequest*, std::shared_ptr<WebRequest>>& live() {
    static std::unordered_map<WebRequest*, std::shared_ptr<WebRequest>> m;
    return m;
  }

 private:
  // A pending start holds its request through a heap copy of the pointer.
  static std::shared_ptr<WebRequest> Take(void* arg) {
    auto* holder = static_cast<std::shared_ptr<WebRequest>*>(arg);
    std::shared_ptr<WebRequest> r = std::move(*holder);
    delete holder;
    return r;
  }

  static void ReadLocal(const std::shared_ptr<WebRequest>& r) {
    std::string text;
    const std::string path = r->url_.substr(std::strlen("file://"));
    if (!ReadFile(path, text)) return Finish(r, "cannot read " + path);
    // The cap is checked after the whole file was read, but before the text is copied into the
    // body.
    if (text.size() > r->maxBytes_) return Finish(r, "response too large");
    r->body_.assign(text.begin(), text.end());
    r->total_.store(static_cast<double>(text.size()));
    r->received_.store(static_cast<double>(text.size()));
    Finish(r, "");
  }

  static void Progress(emscripten_fetch_t* f) {
    auto it = live().find(static_cast<WebRequest*>(f->userData));
    if (it == live().end()) return;
    WebRequest& r = *it->second;
    // dataOffset is where the current chunk begins, so the sum is the number of bytes received so
    // far.
    r.received_.store(static_cast<double>(f->dataOffset + f->numBytes));
    if (f->totalBytes > 0) r.total_.store(static_cast<double>(f->totalBytes));
    // The minimum rate, checked as data comes (the browser keeps its own stall limits).
    const long long now = static_cast<long long>(f->dataOffset + f->numBytes);
    const auto clock = std::chrono::steady_clock::now();
    if (r.minRate_ > 0 && clock - r.rateMarkTime_ >= std::chrono::duration<double>(r.rateWindow_)) {
      // With minRate_ 1000 and a 10 s window, 9000 new bytes count as slow and 10000 do not. A
      // fetch that has all its announced bytes is never slow.
      r.slow_ = static_cast<double>(now - r.rateMarkBytes_) < r.minRate_ * r.rateWindow_ &&
                !(f->totalBytes > 0 && static_cast<unsigned long long>(now) >= f->totalBytes);
      r.rateMarkBytes_ = now;
      r.rateMarkTime_ = clock;
    }
    // Works only when the total size is known; otherwise Done applies the cap to the finished
    // body.
    r.tooLarge_ = f->totalBytes > 0 && static_cast<std::size_t>(f->totalBytes) > r.maxBytes_;
    if (r.abort_.load() || r.tooLarge_ || r.slow_) {
      emscripten_fetch_close(f);  // no further callbacks
      std::shared_ptr<WebRequest> keep = std::move(it->second);
      live().erase(it);
      char why[128];
      // Formatted in every case but used only when slow_ is set. That cause is named first, then
      // the size, and "aborted" is what remains.
      std::snprintf(why, sizeof why, "too slow: less than %.0f bytes/s over %g s", keep->minRate_, keep->rateWindow_);
      Finish(keep, keep->slow_ ? why : keep->tooLarge_ ? "response too large" : "aborted");
    }
  }

  static void Done(emscripten_fetch_t* f) {
    auto it = live().find(static_cast<WebRequest*>(f->userData));
    // No entry means that the request has already been ended, so only the fetch itself is left to
    // free.
    if (it == live().end()) {
      emscripten_fetch_close(f);
      return;
    }
    // The local pointer keeps the request alive after its entry is erased, until Finish has run.
    std::shared_ptr<WebRequest> r = std::move(it->second);
    live().erase(it);
    r->responseCode_.store(f->status);
    std::string error;
    if (r->abort_.load()) {
      error = "aborted";
    } else if (f->status == 0) {
      error = "cannot reach " + r->url_;
    } else if (f->status < 200 || f->status >= 300) {
      error = "HTTP " + std::to_string(f->status);
    } else if (static_cast<std::size_t>(f->numBytes) > r->maxBytes_) {
      error = "response too large";
    } else {
      // The data belongs to the fetch and is freed by the close below, so it is copied first.
      r->body_.assign(f->data, f->data + f->numBytes);
    }
    emscripten_fetch_close(f);
    Finish(r, error);
  }
};

std::shared_ptr<WebRequest> WebRequest::Get(const std::string& url, std::size_t maxBytes, double minBytesPerSecond) {
  // The constructor is private, so make_shared cannot be used.
  std::shared_ptr<WebRequest> r(new WebRequest());
  r->url_ = url;
  r->maxBytes_ = maxBytes;
  r->minRate_ = minBytesPerSecond;
  auto* holder = new std::shared_ptr<WebRequest>(r);
  // The fetch's callbacks come to the thread that started it: always the page's.
  if (emscripten_is_main_runtime_thread())
    WebWorker::Start(holder);
  else
    emscripten_async_run_in_main_runtime_thread(EM_FUNC_SIG_VI, &WebWorker::Start, holder);
  return r;
}

// The browser keeps its own connection and stall limits.
void WebRequest::SetTimeouts(long, long) {}

void WebRequest::SetRateWindow(double seconds) { g_rateWindow = seconds; }

float WebRequest::downloadProgress() const {
  // Reports 1 for a failed request as well, and 0 while the total is unknown.
  if (isDone()) return 1.0f;
  double total = total_.load();
  return total > 0 ? static_cast<float>(received_.load() / total) : 0.0f;
}

std::string WebRequest::error() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return error_;
}

void WebRequest::Prepare() {}

// Transfers end with the page; nothing runs beside it.
void WebRequest::Shutdown() {}

}  // namespace engine

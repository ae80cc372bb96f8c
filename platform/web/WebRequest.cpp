#include "platform/web/WebRequest.h"

#include <curl/curl.h>

#include <array>
#include <chrono>
#include <deque>
#include <thread>
#include <unordered_map>

#include "platform/Context.h"

namespace engine {

namespace {
constexpr long kConnectSeconds = 10;
constexpr long kStallSeconds = 15;
std::atomic<long> g_connectSeconds{kConnectSeconds};
std::atomic<long> g_stallSeconds{kStallSeconds};
ResetHook reset{"WebRequest", [] { WebRequest::SetTimeouts(kConnectSeconds, kStallSeconds); }, ResetStage::Engine};
}  // namespace

class WebWorker {
 public:
  static WebWorker& Get() {
    static WebWorker w;
    return w;
  }

  void Submit(std::shared_ptr<WebRequest> r) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      pending_.push_back(std::move(r));
      if (!thread_.joinable()) {
        stop_ = false;
        thread_ = std::thread([this] { Loop(); });
      }
    }
    if (multi_) curl_multi_wakeup(multi_);
  }

  void Stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    if (multi_) curl_multi_wakeup(multi_);
    if (thread_.joinable()) thread_.join();
  }

  ~WebWorker() { Stop(); }

 private:
  WebWorker() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    multi_ = curl_multi_init();
  }

  static size_t OnData(char* data, size_t size, size_t n, void* user) {
    auto* r = static_cast<WebRequest*>(user);
    size_t len = size * n;
    if (r->abort_.load()) return 0;
    if (r->body_.size() + len > r->maxBytes_) {
      r->tooLarge_ = true;
      return 0;
    }
    r->body_.insert(r->body_.end(), data, data + len);
    return len;
  }

  // Also the stall watch: the clock restarts whenever another `stall` bytes have come
  // in, so a transfer ends once fewer than 1 byte/s arrived over `stall` seconds.
  static int OnProgress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
    auto* r = static_cast<WebRequest*>(user);
    r->total_.store(static_cast<double>(total));
    r->received_.store(static_cast<double>(now));
    if (r->abort_.load()) return 1;
    const auto clock = std::chrono::steady_clock::now();
    if (now - r->markBytes_ >= r->stallSeconds_) {
      r->markBytes_ = now;
      r->markTime_ = clock;
    } else if (clock - r->markTime_ >= std::chrono::seconds(r->stallSeconds_)) {
      r->stalled_ = true;
      return 1;
    }
    return 0;
  }

  void Add(std::shared_ptr<WebRequest> r) {
    CURL* e = curl_easy_init();
    if (!e) {
      Finish(r, "cannot start a request");
      return;
    }
    curl_easy_setopt(e, CURLOPT_URL, r->url_.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https,file");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, g_connectSeconds.load());
    r->stallSeconds_ = g_stallSeconds.load();
    r->markTime_ = std::chrono::steady_clock::now();
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    // Refuses an announced Content-Length above the cap before any byte is stored.
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(r->maxBytes_));
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &WebWorker::OnData);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, r.get());
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &WebWorker::OnProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, r.get());
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errors_[e].data());
    errors_[e][0] = 0;
    curl_easy_setopt(e, CURLOPT_USERAGENT, "quorvan/1.0");
    active_[e] = std::move(r);
    curl_multi_add_handle(multi_, e);
  }

  void Finish(const std::shared_ptr<WebRequest>& r, const std::string& error) {
    {
      std::lock_guard<std::mutex> lock(r->mutex_);
      r->error_ = error;
    }
    r->done_.store(true, std::memory_order_release);
  }

  void Complete(CURL* e, CURLcode code) {
    auto it = active_.find(e);
    if (it == active_.end()) return;
    std::shared_ptr<WebRequest> r = std::move(it->second);
    active_.erase(it);
    long http = 0;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &http);
    r->responseCode_.store(http);
    curl_off_t announced = -1;
    curl_easy_getinfo(e, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    std::string error;
    if (r->stalled_) {
      error = "stalled: less than 1 byte/s for " + std::to_string(r->stallSeconds_) + " s";
    } else if (code == CURLE_ABORTED_BY_CALLBACK || (code == CURLE_WRITE_ERROR && r->abort_.load())) {
      error = "aborted";
    } else if (r->tooLarge_ || code == CURLE_FILESIZE_EXCEEDED) {
      error = "response too large";
    } else if (code != CURLE_OK) {
      const char* detail = errors_[e].data();
      error = *detail ? detail : curl_easy_strerror(code);
    } else if (http != 0 && (http < 200 || http >= 300)) {
      error = "HTTP " + std::to_string(http);
    } else if (announced >= 0 && static_cast<curl_off_t>(r->body_.size()) != announced) {
      error = "transfer cut short: " + std::to_string(r->body_.size()) + " of " + std::to_string(announced) +
              " bytes";
    }
    errors_.erase(e);
    curl_multi_remove_handle(multi_, e);
    curl_easy_cleanup(e);
    if (!error.empty()) r->body_.clear();
    Finish(r, error);
  }

  void Loop() {
    while (true) {
      std::deque<std::shared_ptr<WebRequest>> fresh;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stop_ && pending_.empty() && active_.empty()) return;
        fresh.swap(pending_);
      }
      for (auto& r : fresh) Add(std::move(r));
      int running = 0;
      curl_multi_perform(multi_, &running);
      int left = 0;
      while (CURLMsg* m = curl_multi_info_read(multi_, &left))
        if (m->msg == CURLMSG_DONE) Complete(m->easy_handle, m->data.result);
      if (active_.empty()) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stop_ && pending_.empty()) return;
      }
      curl_multi_poll(multi_, nullptr, 0, 100, nullptr);
    }
  }

  CURLM* multi_ = nullptr;
  std::mutex mutex_;
  std::deque<std::shared_ptr<WebRequest>> pending_;
  std::unordered_map<CURL*, std::shared_ptr<WebRequest>> active_;  // worker thread only
  std::unordered_map<CURL*, std::array<char, CURL_ERROR_SIZE>> errors_;
  std::thread thread_;
  bool stop_ = false;
};

std::shared_ptr<WebRequest> WebRequest::Get(const std::string& url, std::size_t maxBytes) {
  std::shared_ptr<WebRequest> r(new WebRequest());
  r->url_ = url;
  r->maxBytes_ = maxBytes;
  WebWorker::Get().Submit(r);
  return r;
}

void WebRequest::SetTimeouts(long connectSeconds, long stallSeconds) {
  g_connectSeconds.store(connectSeconds);
  g_stallSeconds.store(stallSeconds);
}

float WebRequest::downloadProgress() const {
  if (isDone()) return 1.0f;
  double total = total_.load();
  return total > 0 ? static_cast<float>(received_.load() / total) : 0.0f;
}

std::string WebRequest::error() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return error_;
}

void WebRequest::Shutdown() { WebWorker::Get().Stop(); }

}  // namespace engine

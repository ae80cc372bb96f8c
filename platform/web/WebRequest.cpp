#include "platform/web/WebRequest.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <thread>
#include <unordered_map>

#include "platform/Context.h"
#include "platform/SharedLibrary.h"

namespace engine {

namespace {
constexpr long kConnectSeconds = 10;
constexpr long kStallSeconds = 15;
// Atomic because callers set these while the worker reads them in Add. Add copies the stall time
// and the rate window into the request, so a later change leaves running transfers alone.
std::atomic<long> g_connectSeconds{kConnectSeconds};
std::atomic<long> g_stallSeconds{kStallSeconds};
std::atomic<double> g_rateWindow{WebRequest::kRateWindowSeconds};
// libcurl, opened with the first request (see platform/SharedLibrary.h).
#define QV_CURL_FUNCS(X) \
  X(global_init) \
  X(multi_init) \
  X(multi_wakeup) \
  X(multi_add_handle) \
  X(multi_remove_handle) \
  X(multi_perform) \
  X(multi_info_read) \
  X(multi_poll) \
  X(easy_init) \
  X(easy_setopt) \
  X(easy_getinfo) \
  X(easy_strerror) \
  X(easy_cleanup)

// One function pointer for each name in the list above, typed from curl's own header. decltype
// does not evaluate its operand, so the program needs no link to libcurl.
struct CurlApi {
#define QV_CURL_MEMBER(name) decltype(&::curl_##name) name = nullptr;
  QV_CURL_FUNCS(QV_CURL_MEMBER)
#undef QV_CURL_MEMBER
} g_curl;

// Called once, by the first request's worker; false with `why` when libcurl is missing.
bool LoadCurl(std::string& why) {
  void* lib = OpenSharedLibrary({"libcurl.so.4", "libcurl-gnutls.so.4", "libcurl.so"}, why);
  if (!lib) return false;
  // Filled locally and copied to g_curl only when every symbol was found, so a failed load leaves
  // g_curl all null.
  CurlApi api;
#define QV_CURL_RESOLVE(name) \
  if (!(api.name = reinterpret_cast<decltype(api.name)>(SharedSymbol(lib, "curl_" #name, why)))) return false;
  QV_CURL_FUNCS(QV_CURL_RESOLVE)
#undef QV_CURL_RESOLVE
  g_curl = api;
  return true;
}
}  // namespace

// The single worker. mutex_ guards pending_ and the four flags; active_ and errors_ belong to the
// worker thread and need no lock.
class WebWorker {
 public:
  static WebWorker& Get() {
    static WebWorker w;
    return w;
  }

  // Null queues nothing and only makes sure that the thread runs, which is how Prepare uses it.
  void Submit(std::shared_ptr<WebRequest> r) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (r) pending_.push_back(std::move(r));
      // A worker that ended in FailAll is still joinable and must be joined before thread_ is
      // assigned again, or std::thread would terminate the program. Joining under mutex_ cannot
      // deadlock: ended_ is set in that worker's last use of this lock.
      if (ended_ && thread_.joinable()) thread_.join();
      if (!thread_.joinable()) {
        stop_ = false;
        ended_ = false;
        launched_ = true;
        thread_ = std::thread([this] { Loop(); });
      }
    }
    // Cuts short the worker's poll so the request starts at once. While multi_ is still null no
    // wake-up is needed, as Loop looks at pending_ before its first poll.
    if (CURLM* m = multi_.load()) g_curl.multi_wakeup(m);
  }

  // Drains rather than aborts: Loop returns only when nothing is queued or active, so this blocks
  // until the last transfer has ended. A later Submit clears stop_ and starts a new thread on the
  // same multi handle.
  void Stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    if (CURLM* m = multi_.load()) g_curl.multi_wakeup(m);
    if (thread_.joinable()) thread_.join();
  }

  ~WebWorker() { Stop(); }

  // Waits until a worker started has set libcurl up (or found it missing): the exit's
  // clean-up of the libraries must not meet it halfway.
  void WaitStarted() {
    std::unique_lock<std::mutex> lock(mutex_);
    // Returns at once when no worker was ever launched, since started_ would then never be set.
    startedChanged_.wait(lock, [this] { return started_ || !launched_; });
  }

 private:
  WebWorker() = default;

  // On the worker thread, before its first transfer: libcurl loads there, not on the
  // thread that asked. "" when it is ready, else why not.
  const std::string& Start() {
    // The static runs this set-up once per process and keeps its result, a failure included. A
    // later worker thread gets the same answer without loading libcurl again.
    static const std::string why = [this] {
      std::string e;
      if (!LoadCurl(e)) return "no libcurl: " + e;
      g_curl.global_init(CURL_GLOBAL_DEFAULT);
      // The worker ends before the exit's clean-up of the TLS library (registered just
      // now, so run first otherwise), which frees the thread's own state only while the
      // thread runs.
      std::atexit([] { WebWorker::Get().Stop(); });
      multi_ = g_curl.multi_init();
      return multi_.load() ? std::string() : std::string("cannot start libcurl");
    }();
    return why;
  }

  // Without libcurl every request ends with the reason; the thread ends once none waits.
  void FailAll(const std::string& why) {
    // Taking the queue and setting ended_ under one lock leaves no gap: a request submitted before
    // it is failed here, and one submitted after it sees ended_ and starts a new worker.
    std::deque<std::shared_ptr<WebRequest>> fresh;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      fresh.swap(pending_);
      ended_ = true;
    }
    for (auto& r : fresh) Finish(r, why);
  }

  // Returning less than `len` makes libcurl end the transfer with CURLE_WRITE_ERROR. Complete
  // tells the two causes apart by abort_ and tooLarge_.
  static size_t OnData(char* data, size_t size, size_t n, void* user) {
    auto* r = static_cast<WebRequest*>(user);
    size_t len = size * n;
    if (r->abort_.load()) return 0;
    // Checked before the insert, so the body never grows past the cap even when the server
    // announced no length.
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
    // A non-zero return ends the transfer with CURLE_ABORTED_BY_CALLBACK; slow_ or stalled_ must
    // be set first, or Complete would report "aborted".
    auto* r = static_cast<WebRequest*>(user);
    r->total_.store(static_cast<double>(total));
    r->received_.store(static_cast<double>(now));
    if (r->abort_.load()) return 1;
    const auto clock = std::chrono::steady_clock::now();
    if (r->minRate_ > 0) {
      if (clock - r->rateMarkTime_ >= std::chrono::duration<double>(r->rateWindow_)) {
        // With minRate_ 1000 and a 10 s window, 9000 new bytes fail and 10000 pass. A transfer
        // that already holds all its announced bytes is not called slow. Windows follow one
        // another: the marks move only once a full window has passed.
        if (static_cast<double>(now - r->rateMarkBytes_) < r->minRate_ * r->rateWindow_ &&
            !(total > 0 && now >= total)) {
          r->slow_ = true;
          return 1;
        }
        r->rateMarkBytes_ = now;
        r->rateMarkTime_ = clock;
      }
    }
    // With stallSeconds_ at 15, each 15 further bytes move the mark. If only 14 came since the
    // mark and 15 s have gone by, the transfer is stalled.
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
    // ReadLocal runs to its end here on the worker, so the other transfers wait while a file is
    // read.
    if (r->url_.rfind("file://", 0) == 0) return ReadLocal(r);
    CURL* e = g_curl.easy_init();
    if (!e) {
      Finish(r, "cannot start a request");
      return;
    }
    g_curl.easy_setopt(e, CURLOPT_URL, r->url_.c_str());
    g_curl.easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https,file");
    // Leaves out file, so a redirect from a web server cannot lead to a local file.
    g_curl.easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    g_curl.easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    g_curl.easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
    g_curl.easy_setopt(e, CURLOPT_CONNECTTIMEOUT, g_connectSeconds.load());
    r->stallSeconds_ = g_stallSeconds.load();
    // Both clocks start now, so the time spent connecting counts towards the stall and rate limits
    // too.
    r->markTime_ = r->rateMarkTime_ = std::chrono::steady_clock::now();
    r->rateWindow_ = g_rateWindow.load();
    g_curl.easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    g_curl.easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    // Refuses an announced Content-Length above the cap before any byte is stored.
    g_curl.easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(r->maxBytes_));
    // Keeps libcurl from using signals for its timeouts, which does not suit a program with
    // several threads.
    g_curl.easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    g_curl.easy_setopt(e, CURLOPT_WRITEFUNCTION, &WebWorker::OnData);
    // The callbacks get a bare pointer; the shared_ptr stored in active_ below keeps the request
    // alive until Complete.
    g_curl.easy_setopt(e, CURLOPT_WRITEDATA, r.get());
    // libcurl calls the progress function only when this is 0. Without it abort, rate and stall
    // checks in OnProgress would not run.
    g_curl.easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    g_curl.easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &WebWorker::OnProgress);
    g_curl.easy_setopt(e, CURLOPT_XFERINFODATA, r.get());
    // libcurl writes to this buffer during the transfer. Values in an unordered_map keep their
    // address when it grows, so adding more requests does not move it.
    g_curl.easy_setopt(e, CURLOPT_ERRORBUFFER, errors_[e].data());
    errors_[e][0] = 0;
    g_curl.easy_setopt(e, CURLOPT_USERAGENT, "quorvan/1.0");
    active_[e] = std::move(r);
    g_curl.multi_add_handle(multi_.load(), e);
  }

  // A file:// URL: the file is read here, a regular file only and opened without blocking
  // (libcurl's own open waits for ever on a FIFO).
  void ReadLocal(const std::shared_ptr<WebRequest>& r) {
    std::string rest = r->url_.substr(7), path;
    // Drops the 9 letters of "localhost" and keeps the slash: "localhost/data/a.mp3" becomes
    // "/data/a.mp3".
    if (rest.rfind("localhost/", 0) == 0) rest = rest.substr(9);
    if (rest.empty() || rest[0] != '/') return Finish(r, "unsupported file URL " + r->url_);
    for (std::size_t i = 0; i < rest.size(); ++i) {
      const auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
      // Decodes percent escapes: "/my%20song.mp3" gives "/my song.mp3". A "%" without two hex
      // digits after it is kept as it is. An escaped "%3F" becomes a "?" in the path, while a bare
      // "?" or "#" ends the path below.
      if (rest[i] == '%' && i + 2 < rest.size() && hex(rest[i + 1]) && hex(rest[i + 2])) {
        path += static_cast<char>(std::stoi(rest.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else if (rest[i] == '?' || rest[i] == '#') {
        break;
      } else {
        path += rest[i];
      }
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return Finish(r, "cannot open " + path + ": " + std::strerror(errno));
    struct stat st {};
    std::string error;
    // Asks about the open descriptor, not the path, so the file checked is the one that is read.
    if (::fstat(fd, &st) != 0) error = std::strerror(errno);
    else if (!S_ISREG(st.st_mode)) error = S_ISDIR(st.st_mode) ? "is a folder" : "not a regular file";
    else if (static_cast<std::uint64_t>(st.st_size) > r->maxBytes_) error = "response too large";
    if (error.empty()) {
      r->total_.store(static_cast<double>(st.st_size));
      r->body_.reserve(static_cast<std::size_t>(st.st_size));
      char buf[1 << 16];  // NOLINT: a plain read buffer
      for (;;) {
        if (r->abort_.load()) {
          error = "aborted";
          break;
        }
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
          error = std::strerror(errno);
          break;
        }
        if (n == 0) break;
        // The file may have grown since fstat, so the cap is checked again for each block.
        if (r->body_.size() + static_cast<std::size_t>(n) > r->maxBytes_) {
          error = "response too large";
          break;
        }
        r->body_.insert(r->body_.end(), buf, buf + n);
        r->received_.store(static_cast<double>(r->body_.size()));
      }
    }
    ::close(fd);
    if (!error.empty()) {
      r->body_.clear();
      // These two texts stay bare so that they read the same as for a web transfer; the others get
      // the path in front.
      if (error != "aborted" && error != "response too large") error = path + ": " + error;
    }
    Finish(r, error);
  }

  void Finish(const std::shared_ptr<WebRequest>& r, const std::string& error) {
    {
      std::lock_guard<std::mutex> lock(r->mutex_);
      r->error_ = error;
    }
    // Must come last. The release store pairs with the acquire load in isDone(), which makes the
    // body and the error visible to the thread that polls.
    r->done_.store(true, std::memory_order_release);
  }

  // Sorts the outcome from the most specific cause to the least. slow_ and stalled_ come first
  // because libcurl reports both as an aborted callback, the same code as a real abort.
  void Complete(CURL* e, CURLcode code) {
    auto it = active_.find(e);
    if (it == active_.end()) return;
    std::shared_ptr<WebRequest> r = std::move(it->second);
    active_.erase(it);
    long http = 0;
    g_curl.easy_getinfo(e, CURLINFO_RESPONSE_CODE, &http);
    r->responseCode_.store(http);
    // Stays -1 when the server announced no length, and the length check below is then skipped.
    curl_off_t announced = -1;
    g_curl.easy_getinfo(e, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    std::string error;
    if (r->slow_) {
      char why[96];
      std::snprintf(why, sizeof why, "too slow: less than %.0f bytes/s over %g s", r->minRate_, r->rateWindow_);
      error = why;
    } else if (r->stalled_) {
      error = "stalled: less than 1 byte/s for " + std::to_string(r->stallSeconds_) + " s";
    } else if (code == CURLE_ABORTED_BY_CALLBACK || (code == CURLE_WRITE_ERROR && r->abort_.load())) {
      error = "aborted";
    } else if (r->tooLarge_ || code == CURLE_FILESIZE_EXCEEDED) {
      error = "response too large";
    } else if (code != CURLE_OK) {
      const char* detail = errors_[e].data();
      // The buffer holds the detailed message if libcurl wrote one; its first byte is 0 otherwise,
      // and the general text for the code is used. Either is copied into `error` before the buffer
      // is erased.
      error = *detail ? detail : g_curl.easy_strerror(code);
    } else if (http != 0 && (http < 200 || http >= 300)) {
      error = "HTTP " + std::to_string(http);
    } else if (announced >= 0 && static_cast<curl_off_t>(r->body_.size()) != announced) {
      // For example, 900 bytes received of 1000 announced fails here even though libcurl returned
      // CURLE_OK.
      error = "transfer cut short: " + std::to_string(r->body_.size()) + " of " + std::to_string(announced) +
              " bytes";
    }
    errors_.erase(e);
    g_curl.multi_remove_handle(multi_.load(), e);
    g_curl.easy_cleanup(e);
    // A failed request shows no partial body.
    if (!error.empty()) r->body_.clear();
    Finish(r, error);
  }

  void Loop() {
    const std::string& why = Start();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      started_ = true;
    }
    // Sent after a failed set-up too, so WaitStarted does not hang when libcurl is missing.
    startedChanged_.notify_all();
    if (!why.empty()) return FailAll(why);
    CURLM* const multi = multi_.load();
    while (true) {
      std::deque<std::shared_ptr<WebRequest>> fresh;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stop_ && pending_.empty() && active_.empty()) return;
        // Takes the whole queue under the lock and adds the requests outside it, so Submit does
        // not wait for file reads.
        fresh.swap(pending_);
      }
      for (auto& r : fresh) Add(std::move(r));
      int running = 0;
      g_curl.multi_perform(multi, &running);
      int left = 0;
      // Complete removes the handle, which ends the life of the message, so the handle and result
      // code are passed by value.
      while (CURLMsg* m = g_curl.multi_info_read(multi, &left))
        if (m->msg == CURLMSG_DONE) Complete(m->easy_handle, m->data.result);
      if (active_.empty()) {
        std::lock_guard<std::mutex> lock(mutex_);
        // Checked again here so that a stop ends the thread right after its last transfer, without
        // one more poll.
        if (stop_ && pending_.empty()) return;
      }
      // Sleeps until there is socket activity, a wake-up from Submit or Stop, or 100 ms have
      // passed.
      g_curl.multi_poll(multi, nullptr, 0, 100, nullptr);
    }
  }

  std::atomic<CURLM*> multi_{nullptr};  // set once by the worker, read by Submit and Stop
  std::mutex mutex_;
  std::deque<std::shared_ptr<WebRequest>> pending_;
  std::unordered_map<CURL*, std::shared_ptr<WebRequest>> active_;  // worker thread only
  std::unordered_map<CURL*, std::array<char, CURL_ERROR_SIZE>> errors_;
  std::thread thread_;
  bool stop_ = false;
  bool ended_ = false;  // the worker returned without libcurl
  bool launched_ = false, started_ = false;  // a worker was started; libcurl's set-up is over
  std::condition_variable startedChanged_;
};

// Each test's end (and the game's) waits for libcurl's set-up, which the exit must not cut.
namespace {
ResetHook reset{"WebRequest",
                [] {
                  WebWorker::Get().WaitStarted();
                  WebRequest::SetTimeouts(kConnectSeconds, kStallSeconds);
                  WebRequest::SetRateWindow(WebRequest::kRateWindowSeconds);
                },
                ResetStage::Engine};
}  // namespace

std::shared_ptr<WebRequest> WebRequest::Get(const std::string& url, std::size_t maxBytes, double minBytesPerSecond) {
  // The constructor is private, so make_shared cannot be used. All fields are set before Submit,
  // as the worker may read them at once.
  std::shared_ptr<WebRequest> r(new WebRequest());
  r->url_ = url;
  r->maxBytes_ = maxBytes;
  r->minRate_ = minBytesPerSecond;
  WebWorker::Get().Submit(r);
  return r;
}

void WebRequest::SetRateWindow(double seconds) { g_rateWindow.store(seconds); }

void WebRequest::SetTimeouts(long connectSeconds, long stallSeconds) {
  g_connectSeconds.store(connectSeconds);
  g_stallSeconds.store(stallSeconds);
}

float WebRequest::downloadProgress() const {
  // A failed request also reports 1. While receiving, 50 of 200 bytes give 0.25.
  if (isDone()) return 1.0f;
  double total = total_.load();
  return total > 0 ? static_cast<float>(received_.load() / total) : 0.0f;
}

std::string WebRequest::error() const {
  // Returns a copy made under the lock, since the worker may be writing the text.
  std::lock_guard<std::mutex> lock(mutex_);
  return error_;
}

void WebRequest::Prepare() { WebWorker::Get().Submit(nullptr); }

void WebRequest::Shutdown() { WebWorker::Get().Stop(); }

}  // namespace engine

// A tiny HTTP/1.0 server on 127.0.0.1 for tests: serves canned replies by path, each
// connection on its own thread, 404 for anything else. The port is picked by the system.
// Replies can misbehave the way real servers and networks do: redirect, announce more
// bytes than they send and hang up (a cut transfer) or fall silent (a stall), or send
// without end.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class HttpServer {
 public:
  enum class After {
    Close,    // hang up once the body is sent
    Stall,    // keep the connection open and send nothing more
    Endless,  // keep sending bytes until the client hangs up
  };
  struct Reply {
    int status = 200;
    std::string body;
    int chunkDelayMs = 0;  // send the body in 4 KiB pieces with this pause between
    std::string location = {};  // a Location header (redirects)
    long long contentLength = -1;  // the announced length: -1 the body's, -2 none
    After after = After::Close;
    std::string contentType = {};
  };

  explicit HttpServer(std::map<std::string, Reply> routes) : routes_(std::move(routes)) { Listen(); }
  explicit HttpServer(const std::map<std::string, std::string>& bodies) {
    for (const auto& [path, body] : bodies) routes_[path] = Reply{200, body, 0};
    Listen();
  }
  ~HttpServer() {
    stop_ = true;
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    thread_.join();
    for (std::thread& t : connections_) t.join();
  }
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  // The paths asked for, in order.
  std::vector<std::string> Requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }

 private:
  void Listen() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    listen(fd_, 16);
    thread_ = std::thread([this] { Accept(); });
  }

  void Accept() {
    while (!stop_) {
      int c = accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      connections_.emplace_back([this, c] { Serve(c); });
    }
  }

  // True once the client has hung up (or the server stops); waits up to `ms`.
  bool ClientGone(int c, int ms) const {
    pollfd p{c, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return stop_.load();
    char b;
    return recv(c, &b, 1, MSG_DONTWAIT | MSG_PEEK) <= 0 || stop_.load();
  }

  void Serve(int c) {
    std::string req;
    char buf[2048];
    while (req.find("\r\n\r\n") == std::string::npos) {
      ssize_t n = recv(c, buf, sizeof buf, 0);
      if (n <= 0) break;
      req.append(buf, static_cast<size_t>(n));
    }
    std::string path = req.size() > 4 ? req.substr(4, req.find(' ', 4) - 4) : "";
    {
      std::lock_guard<std::mutex> lock(mutex_);
      requests_.push_back(path);
    }
    auto it = routes_.find(path);
    Reply r = it == routes_.end() ? Reply{404, "not here", 0} : it->second;
    std::string head = "HTTP/1.0 " + std::to_string(r.status) + " X\r\n";
    if (r.contentLength != -2)
      head += "Content-Length: " +
              std::to_string(r.contentLength >= 0 ? r.contentLength : static_cast<long long>(r.body.size())) + "\r\n";
    if (!r.location.empty()) head += "Location: " + r.location + "\r\n";
    if (!r.contentType.empty()) head += "Content-Type: " + r.contentType + "\r\n";
    head += "\r\n";
    bool ok = send(c, head.data(), head.size(), MSG_NOSIGNAL) >= 0;
    for (size_t off = 0; ok && off < r.body.size() && !stop_; off += 4096) {
      ok = send(c, r.body.data() + off, std::min<size_t>(4096, r.body.size() - off), MSG_NOSIGNAL) >= 0;
      if (r.chunkDelayMs) std::this_thread::sleep_for(std::chrono::milliseconds(r.chunkDelayMs));
    }
    if (r.after == After::Stall) {
      while (!ClientGone(c, 20)) {
      }
    } else if (r.after == After::Endless) {
      const std::string piece(16384, 'e');
      while (!stop_ && send(c, piece.data(), piece.size(), MSG_NOSIGNAL) >= 0) {
      }
    }
    close(c);
  }

  std::map<std::string, Reply> routes_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::vector<std::thread> connections_;  // the accept thread's only
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
};

}  // namespace testsupport

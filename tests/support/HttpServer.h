// A tiny HTTP/1.0 server on 127.0.0.1 for tests: serves canned bodies by path, one
// connection at a time, 404 for anything else. The port is picked by the system.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>

namespace testsupport {

class HttpServer {
 public:
  struct Reply {
    int status = 200;
    std::string body;
    int chunkDelayMs = 0;  // send the body in 4 KiB pieces with this pause between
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
  }
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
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
    listen(fd_, 8);
    thread_ = std::thread([this] { Serve(); });
  }

  void Serve() {
    while (!stop_) {
      int c = accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      std::string req;
      char buf[2048];
      while (req.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        req.append(buf, static_cast<size_t>(n));
      }
      std::string path = req.size() > 4 ? req.substr(4, req.find(' ', 4) - 4) : "";
      auto it = routes_.find(path);
      Reply r = it == routes_.end() ? Reply{404, "not here", 0} : it->second;
      std::string head = "HTTP/1.0 " + std::to_string(r.status) + " X\r\nContent-Length: " +
                         std::to_string(r.body.size()) + "\r\n\r\n";
      send(c, head.data(), head.size(), MSG_NOSIGNAL);
      for (size_t off = 0; off < r.body.size() && !stop_; off += 4096) {
        send(c, r.body.data() + off, std::min<size_t>(4096, r.body.size() - off), MSG_NOSIGNAL);
        if (r.chunkDelayMs) std::this_thread::sleep_for(std::chrono::milliseconds(r.chunkDelayMs));
      }
      close(c);
    }
  }

  std::map<std::string, Reply> routes_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace testsupport

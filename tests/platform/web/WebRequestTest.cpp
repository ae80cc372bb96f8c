// Web requests against a real HTTP server on 127.0.0.1 and real files.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <thread>

#include "platform/web/WebRequest.h"
#include "tests/support/Process.h"

using engine::WebRequest;

namespace {

// A tiny HTTP/1.0 server: serves canned bodies by path, one connection at a time.
class TestServer {
 public:
  struct Reply {
    int status = 200;
    std::string body;
    int chunkDelayMs = 0;  // send the body in 4 KiB pieces with this pause between
  };
  explicit TestServer(std::map<std::string, Reply> routes) : routes_(std::move(routes)) {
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
  ~TestServer() {
    stop_ = true;
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    thread_.join();
  }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  void Serve() {
    while (!stop_) {
      int c = accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      std::string req;
      char buf[2048];
      while (req.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        req.append(buf, n);
      }
      std::string path = req.substr(4, req.find(' ', 4) - 4);
      auto it = routes_.find(path);
      Reply r = it == routes_.end() ? Reply{404, "not here"} : it->second;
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

void WaitDone(const std::shared_ptr<WebRequest>& r) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!r->isDone() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_TRUE(r->isDone()) << r->url();
}

}  // namespace

TEST(WebRequestTest, GetsBodiesAndReportsFailuresAsText) {
  std::string big(300000, 'x');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 26);
  TestServer server({{"/song.mp3", {200, big}}, {"/gone", {500, "oops"}}});
  struct Case {
    std::string path;
    std::string body;
    std::string error;
  };
  for (const Case& c : {Case{"/song.mp3", big, ""}, Case{"/missing.mid", "", "HTTP 404"},
                        Case{"/gone", "", "HTTP 500"}}) {
    auto r = WebRequest::Get(server.Url(c.path));
    WaitDone(r);
    EXPECT_EQ(r->error(), c.error) << c.path;
    EXPECT_EQ(r->text(), c.body) << c.path;
    EXPECT_FLOAT_EQ(r->downloadProgress(), 1.0f);
  }
}

TEST(WebRequestTest, ProgressRisesWhileABodyArrives) {
  TestServer server({{"/slow", {200, std::string(64 * 1024, 'z'), 15}}});
  auto r = WebRequest::Get(server.Url("/slow"));
  float seen = 0;
  bool partial = false;
  while (!r->isDone()) {
    float p = r->downloadProgress();
    EXPECT_GE(p, seen) << "progress never goes back";
    seen = p;
    partial = partial || (p > 0.0f && p < 1.0f);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(partial) << "a part-way figure was visible while the body arrived";
  EXPECT_TRUE(r->error().empty());
  EXPECT_EQ(r->bytes().size(), 64u * 1024);
}

TEST(WebRequestTest, FileUrlsRefusedHostsAndLimits) {
  testsupport::TempDir d("qv-web");
  {
    std::ofstream f(d / "a.csv", std::ios::binary);
    f << "Key,English\nHELLO,Hello\n";
  }
  auto file = WebRequest::Get("file://" + d.path() + "/a.csv");
  auto missing = WebRequest::Get("file://" + d.path() + "/nope.csv");
  auto refused = WebRequest::Get("http://127.0.0.1:1/x");
  auto ftp = WebRequest::Get("ftp://127.0.0.1/x");
  TestServer server({{"/big", {200, std::string(10000, 'b')}}});
  auto capped = WebRequest::Get(server.Url("/big"), 1000);
  for (auto& r : {file, missing, refused, ftp, capped}) WaitDone(r);
  EXPECT_EQ(file->text(), "Key,English\nHELLO,Hello\n");
  EXPECT_TRUE(file->error().empty());
  EXPECT_FALSE(missing->error().empty());
  EXPECT_FALSE(refused->error().empty());
  EXPECT_FALSE(ftp->error().empty()) << "only http, https and file are spoken";
  EXPECT_EQ(capped->error(), "response too large");
  EXPECT_TRUE(capped->bytes().empty());
}

TEST(WebRequestTest, AbortEndsATransfer) {
  TestServer server({{"/slow", {200, std::string(400 * 1024, 'z'), 20}}});
  auto r = WebRequest::Get(server.Url("/slow"));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  r->Abort();
  WaitDone(r);
  EXPECT_EQ(r->error(), "aborted");
}

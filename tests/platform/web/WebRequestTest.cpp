// Web requests against a real HTTP server on 127.0.0.1 and real files.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "platform/web/WebRequest.h"
#include "tests/support/HttpServer.h"
#include "tests/support/Process.h"

using engine::WebRequest;
using TestServer = testsupport::HttpServer;

namespace {

// Polls until the request is done, for 20 seconds at the most, so a hung transfer fails the test
// instead of blocking the run. A failed ASSERT leaves only this function, which has to return void
// for it; the caller carries on with its own checks.
void WaitDone(const std::shared_ptr<WebRequest>& r) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!r->isDone() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_TRUE(r->isDone()) << r->url();
}

}  // namespace

TEST(WebRequestTest, GetsBodiesAndReportsFailuresAsText) {
  std::string big(300000, 'x');
  // A repeating alphabet rather than a single letter, so that a lost or swapped piece changes the
  // comparison and not just the length.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 26);
  TestServer server({{"/song.mp3", {200, big}}, {"/gone", {500, "oops"}}});
  struct Case {
    std::string path;
    std::string body;
    std::string error;
  };
  // An HTTP error status drops the body: the server sends "oops" with the 500, yet the text is
  // empty. Progress still ends at 1 for failed requests.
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
  // Samples the progress while the transfer runs. At least one sample has to fall strictly between
  // 0 and 1, so the body must take longer to arrive than the 5 ms between samples.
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
    // The inner scope closes the stream, so the content is on disk before the request reads it.
    std::ofstream f(d / "a.csv", std::ios::binary);
    f << "Key,English\nHELLO,Hello\n";
  }
  auto file = WebRequest::Get("file://" + d.path() + "/a.csv");
  auto missing = WebRequest::Get("file://" + d.path() + "/nope.csv");
  auto refused = WebRequest::Get("http://127.0.0.1:1/x");
  auto ftp = WebRequest::Get("ftp://127.0.0.1/x");
  TestServer server({{"/big", {200, std::string(10000, 'b')}}});
  // The second argument caps the body size. With 10000 bytes against a cap of 1000 the request
  // fails, and what had already arrived is not handed out.
  auto capped = WebRequest::Get(server.Url("/big"), 1000);
  // All five were started before the first wait, so they may run side by side.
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
  // Still needed after Abort: the error is read only once the request reports that it is done.
  WaitDone(r);
  EXPECT_EQ(r->error(), "aborted");
}

// Servers and networks that misbehave: each ends the request with a failure and no body.
TEST(WebRequestTest, MisbehavingTransfersFail) {
  using After = TestServer::After;
  using Reply = TestServer::Reply;
  // Short limits keep the stall cases quick, and the second value returns in their message as "for
  // 1 s". The setting is static and outlives this test, so the last line sets longer limits again.
  WebRequest::SetTimeouts(2, 1);
  testsupport::TempDir d("qv-web");
  {
    std::ofstream f(d / "secret.txt", std::ios::binary);
    f << "local";
  }
  const std::string body(20000, 'q');
  // Replies with 50000 promise more than the 20000 bytes of the body: one connection then ends
  // early, the other stays open in silence. The 302 and 301 entries redirect to the path in their
  // fourth field.
  TestServer server({
      {"/cut", Reply{200, body, 0, "", 50000}},
      {"/stall", Reply{200, body, 0, "", 50000, After::Stall}},
      {"/silent", Reply{200, "", 0, "", -2, After::Stall}},
      {"/endless", Reply{200, "", 0, "", -2, After::Endless}},
      {"/announced", Reply{200, "tiny", 0, "", 5000000}},
      {"/loop", Reply{302, "", 0, "/loop"}},
      {"/to-file", Reply{302, "", 0, "file://" + d.path() + "/secret.txt"}},
      {"/moved", Reply{301, "", 0, "/target"}},
      {"/target", Reply{200, "arrived"}},
      {"/not-modified", Reply{304, ""}},
  });
  struct Case {
    const char* path;
    std::string error;  // "*" for any failure
    // One mebibyte unless a case sets its own; this is what finally stops the endless reply.
    std::size_t cap = 1u << 20;
  };
  // The body of /announced is four bytes and fits its cap of 1000, so that failure comes from the
  // announced length alone. A redirect from http to a file URL must fail, or a server could have
  // local files read. A 304 carries no body and counts as an error.
  for (const Case& c : {Case{"/cut", "*"}, Case{"/stall", "stalled: less than 1 byte/s for 1 s"},
                        Case{"/silent", "stalled: less than 1 byte/s for 1 s"},
                        Case{"/endless", "response too large"}, Case{"/announced", "response too large", 1000},
                        Case{"/loop", "*"}, Case{"/to-file", "*"}, Case{"/moved", ""},
                        Case{"/not-modified", "HTTP 304"}}) {
    SCOPED_TRACE(c.path);
    auto r = WebRequest::Get(server.Url(c.path), c.cap);
    WaitDone(r);
    if (c.error == "*") {
      EXPECT_NE(r->error(), "");
    } else {
      EXPECT_EQ(r->error(), c.error);
    }
    if (!r->error().empty()) {
      EXPECT_TRUE(r->bytes().empty());
    }
  }
  // Fetched again because the loop checks only the error of a successful case, not the body found
  // behind the redirect.
  auto moved = WebRequest::Get(server.Url("/moved"));
  WaitDone(moved);
  EXPECT_EQ(moved->text(), "arrived");
  WebRequest::SetTimeouts(10, 15);
}

// A TLS server whose certificate nobody signed: the handshake is refused.
TEST(WebRequestTest, TlsPeersAreVerified) {
  testsupport::TempDir d("qv-tls");
  // Makes a self-signed certificate and a key without a passphrase, so the server can start
  // unattended.
  auto made = testsupport::RunProgram("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                                                  d / "key.pem", "-out", d / "cert.pem", "-days", "1", "-subj",
                                                  "/CN=127.0.0.1"});
  ASSERT_EQ(made.status, 0) << made.out;
  // A free port: the system picks one, the server takes it over.
  int probe = socket(AF_INET, SOCK_STREAM, 0);
  // The port stays zero, which asks the system to choose one. getsockname then writes the choice
  // back into this struct, and the connect loop below uses it again.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(probe, reinterpret_cast<sockaddr*>(&a), &len);
  // Closed before the fork so that the server can bind the same port.
  close(probe);
  const std::string port = std::to_string(ntohs(a.sin_port));
  const std::string cert = d / "cert.pem", key = d / "key.pem";
  pid_t server = fork();
  if (server == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    execlp("openssl", "openssl", "s_server", "-accept", port.c_str(), "-cert", cert.c_str(), "-key", key.c_str(),
           "-www", "-quiet", static_cast<char*>(nullptr));
    // Reached only if the program could not be started. _exit ends the child at once, without
    // running the test program's exit handlers a second time.
    _exit(127);
  }
  ASSERT_GT(server, 0);
  bool up = false;
  // Waits up to 250 * 20 ms = 5 s for the server to listen. Each attempt takes a new socket, since
  // one whose connect failed can't be reused portably.
  for (int i = 0; i < 250 && !up; ++i) {
    int c = socket(AF_INET, SOCK_STREAM, 0);
    up = connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(c);
    if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // A plain condition rather than an ASSERT, so that the server is stopped and reaped below even
  // if it never came up.
  if (up) {
    auto r = WebRequest::Get("https://127.0.0.1:" + port + "/");
    WaitDone(r);
    // Looking for this word tells a refused certificate from any other connection failure.
    EXPECT_NE(r->error().find("certificate"), std::string::npos) << r->error();
    EXPECT_TRUE(r->bytes().empty());
  }
  kill(server, SIGTERM);
  waitpid(server, nullptr, 0);
  EXPECT_TRUE(up) << "the TLS server did not start";
}

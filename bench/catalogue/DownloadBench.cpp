// A 5 MB download from a server on 127.0.0.1: through engine::WebRequest (the worker
// thread, body into memory) beside the curl command fetching the same file (a fresh
// process per run, body to /dev/null; with one file a run its figure includes the
// process start, with ten a run (reused connection) it is close to the transfer alone).
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/web/WebRequest.h"
#include "tests/support/HttpServer.h"

namespace {

constexpr std::size_t kBytes = 5 * 1000 * 1000;

testsupport::HttpServer& Server() {
  static testsupport::HttpServer server(std::map<std::string, std::string>{{"/song.mp3", std::string(kBytes, 's')}});
  return server;
}

void BM_WebRequest(benchmark::State& state) {
  const std::string url = Server().Url("/song.mp3");
  for (auto _ : state) {
    auto r = engine::WebRequest::Get(url, 64u << 20);
    while (!r->isDone()) std::this_thread::sleep_for(std::chrono::microseconds(200));
    if (!r->error().empty() || r->bytes().size() != kBytes) state.SkipWithError(("failed: " + r->error()).c_str());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}
BENCHMARK(BM_WebRequest)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CurlCommand(benchmark::State& state) {
  const std::string url = Server().Url("/song.mp3");
  const int files = static_cast<int>(state.range(0));
  std::vector<std::string> args = {"curl", "-sSf"};
  for (int i = 0; i < files; ++i) args.insert(args.end(), {"-o", "/dev/null", url});
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto _ : state) {
    pid_t pid = fork();
    if (pid == 0) {
      execvp("curl", argv.data());
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("curl failed (is it installed?)");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * files * kBytes));
}
BENCHMARK(BM_CurlCommand)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

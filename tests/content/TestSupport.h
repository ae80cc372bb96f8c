// Files and child processes for the content tests.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/Process.h"

namespace testsupport {

namespace fs = std::filesystem;

inline std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

inline std::string ReadText(const std::string& path) {
  auto b = ReadBytes(path);
  return std::string(b.begin(), b.end());
}

struct Result {
  int exitCode = -1;
  std::string out, err;
};

// Runs a shell command line, capturing its output. The content key variables are cleared
// unless the command sets them itself.
inline Result Sh(const std::string& command) {
  RunOptions options;
  options.unset = {"QV_CONTENT_PASSPHRASE", "QV_CONTENT_SALT"};
  const RunResult run = RunShell(command, options);
  return {run.status, run.out, run.err};
}

}  // namespace testsupport

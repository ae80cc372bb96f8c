/*
 * Holds the entry point of quorvan-content and the helpers its commands share. Registrar objects
 * fill a table of commands during static initialization; main then looks up the first word, passes
 * the remaining words to that command and turns its result into the exit status. Commands use the
 * Take helpers to pull options out of their words, and ReadInput and WriteOutput to handle files
 * with uniform error messages on stderr.
 */
#include "tools/ContentTool.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

#include "platform/Paths.h"

namespace contenttool {
namespace {
struct Entry {
  // Kept as a pointer, not copied, so the text must live as long as the program, as a string
  // literal does.
  const char* usage;
  CommandFn fn;
};
std::map<std::string, Entry>& Commands() {
  // Created on first call, so registrars in other source files can run before this file's own
  // globals are initialized.
  static std::map<std::string, Entry> commands;
  return commands;
}
}  // namespace

Registrar::Registrar(const char* name, const char* usage, CommandFn fn) {
  Commands()[name] = Entry{usage, fn};
}

// Removes the first match only; a repeated flag stays in args for the caller to deal with.
bool TakeFlag(std::vector<std::string>& args, const std::string& flag) {
  auto it = std::find(args.begin(), args.end(), flag);
  if (it == args.end()) return false;
  args.erase(it);
  return true;
}

std::string TakeOption(std::vector<std::string>& args, const std::string& option,
                       const std::string& fallback) {
  auto it = std::find(args.begin(), args.end(), option);
  // An option that is the last word has no value: the fallback is returned and the word stays in
  // args.
  if (it == args.end() || it + 1 == args.end()) return fallback;
  std::string value = *(it + 1);
  args.erase(it, it + 2);
  return value;
}

bool TakeSeed(std::vector<std::string>& args, const char* command, std::optional<std::uint32_t>& seed) {
  auto it = std::find(args.begin(), args.end(), std::string("--seed"));
  if (it == args.end()) return true;
  const std::string value = it + 1 == args.end() ? std::string() : *(it + 1);
  args.erase(it, it + 1 == args.end() ? it + 1 : it + 2);
  std::uint64_t n = 0;
  auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
  // from_chars takes no sign and stops at the first non-digit: "-1" fails outright, "1.5" stops at
  // the dot. 4294967296 fits the 64-bit n and is caught by the last test.
  if (value.empty() || ec != std::errc() || end != value.data() + value.size() || n > UINT32_MAX) {
    std::fprintf(stderr, "quorvan-content %s: --seed needs a whole number from 0 to 4294967295, got '%s'\n", command,
                 value.c_str());
    return false;
  }
  seed = static_cast<std::uint32_t>(n);
  return true;
}

bool WriteOutput(const char* command, const std::string& path, const void* data, std::size_t size) {
  std::string error;
  struct stat st {};
  // A path that does not exist yet fails stat and goes on to the write, which creates it.
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    error = "cannot write " + path + ": not a regular file";
  else
    engine::WriteFileAtomic(path, data, size, &error);
  // An empty error is the only sign of success here.
  if (error.empty()) return true;
  std::fprintf(stderr, "quorvan-content %s: %s\n", command, error.c_str());
  return false;
}

namespace {
template <typename Buffer>
bool ReadInputInto(const char* command, const std::string& path, Buffer& out) {
  std::string why;
  if (engine::ReadFile(path, out, &why)) return true;
  std::fprintf(stderr, "quorvan-content %s: cannot read %s: %s\n", command, path.c_str(), why.c_str());
  return false;
}
}  // namespace

bool ReadInput(const char* command, const std::string& path, std::string& out) {
  return ReadInputInto(command, path, out);
}

bool ReadInput(const char* command, const std::string& path, std::vector<std::uint8_t>& out) {
  return ReadInputInto(command, path, out);
}

}  // namespace contenttool

static void Usage() {
  std::fprintf(stderr, "usage: quorvan-content COMMAND ...\n");
  for (const auto& [name, entry] : contenttool::Commands())
    std::fprintf(stderr, "  %s\n", entry.usage);
}

int main(int argc, char** argv) {
  if (argc < 2) {
    Usage();
    return 2;
  }
  auto it = contenttool::Commands().find(argv[1]);
  if (it == contenttool::Commands().end()) {
    std::fprintf(stderr, "quorvan-content: unknown command '%s'\n", argv[1]);
    Usage();
    return 2;
  }
  std::vector<std::string> args(argv + 2, argv + argc);
  const int status = it->second.fn(args);
  // Output that did not reach standard output (> /dev/full, a closed pipe) fails the command.
  errno = 0;
  // An earlier failed write leaves ferror set even if this flush succeeds; errno is then still 0
  // and the generic text is used.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "quorvan-content %s: cannot write to standard output: %s\n", argv[1],
                 errno ? std::strerror(errno) : "write error");
    // A command's own failure code is kept, so 2 stays 2; only a success becomes 1.
    return status == 0 ? 1 : status;
  }
  return status;
}

/*
 * Runs the command named by the first argument and returns its status to the shell. Registrar
 * objects in the command sources fill a shared table before main starts; main looks the name up
 * and passes on the remaining words. A missing or unknown name prints the usage lines and gives
 * status 2. The commands call back into the helpers here to pick out options and read input files.
 */
#include "tools/ContentTool.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "platform/Paths.h"

namespace contenttool {
namespace {
struct Entry {
  const char* usage;
  CommandFn fn;
};
// Built on first use, because registrars in other sources may run before this one's static objects
// exist.
std::map<std::string, Entry>& Commands() {
  static std::map<std::string, Entry> commands;
  return commands;
}
}  // namespace

Registrar::Registrar(const char* name, const char* usage, CommandFn fn) {
  Commands()[name] = Entry{usage, fn};
}

bool TakeFlag(std::vector<std::string>& args, const std::string& flag) {
  auto it = std::find(args.begin(), args.end(), flag);
  if (it == args.end()) return false;
  args.erase(it);
  return true;
}

std::string TakeOption(std::vector<std::string>& args, const std::string& option,
                       const std::string& fallback) {
  auto it = std::find(args.begin(), args.end(), option);
  // An option that comes last has no value: the fallback is returned and the word stays in `args`,
  // where the command can reject it.
  if (it == args.end() || it + 1 == args.end()) return fallback;
  std::string value = *(it + 1);
  args.erase(it, it + 2);
  return value;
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
  // The map is sorted, so usage is listed by command name, whatever order they registered in.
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
  return it->second.fn(args);
}

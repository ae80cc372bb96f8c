// quorvan-content: the authoring and inspection tool. Each command lives in its own
// cmd_*.cpp and registers itself with QV_CONTENT_COMMAND.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace contenttool {

// args: the words after the command name. Returns the process exit status.
using CommandFn = int (*)(const std::vector<std::string>& args);

struct Registrar {
  Registrar(const char* name, const char* usage, CommandFn fn);
};

// True when `flag` is among args (and removes it).
bool TakeFlag(std::vector<std::string>& args, const std::string& flag);
// The value after `option` (removing both), or `fallback` when absent.
std::string TakeOption(std::vector<std::string>& args, const std::string& option,
                       const std::string& fallback = "");

// Reads the regular file `path` whole. On failure (missing, unreadable, a folder, a FIFO
// or a device) prints "quorvan-content COMMAND: cannot read PATH: REASON" and is false.
bool ReadInput(const char* command, const std::string& path, std::string& out);
bool ReadInput(const char* command, const std::string& path, std::vector<std::uint8_t>& out);

}  // namespace contenttool

#define QV_CONTENT_CAT2(a, b) a##b
#define QV_CONTENT_CAT(a, b) QV_CONTENT_CAT2(a, b)
#define QV_CONTENT_COMMAND(name, usage, fn) \
  static ::contenttool::Registrar QV_CONTENT_CAT(qv_cmd_, __LINE__)(name, usage, fn)

// quorvan-content: the authoring and inspection tool. Each command lives in its own
// cmd_*.cpp and registers itself with QV_CONTENT_COMMAND.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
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

// --seed N, taken from args: N a whole number from 0 to 4294967295. False (with a message
// naming `command`) for anything else ("x", "-1", "nan", "1.5"); `seed` stays empty
// without the option.
bool TakeSeed(std::vector<std::string>& args, const char* command, std::optional<std::uint32_t>& seed);

// Writes OUT whole through a temporary file beside it, flushed and renamed (WriteFileAtomic);
// something other than a regular file at OUT (a device such as /dev/full, a FIFO) is
// refused, never replaced. On failure prints "quorvan-content COMMAND: REASON", false.
bool WriteOutput(const char* command, const std::string& path, const void* data, std::size_t size);

// Reads the regular file `path` whole. On failure (missing, unreadable, a folder, a FIFO
// or a device) prints "quorvan-content COMMAND: cannot read PATH: REASON" and is false.
bool ReadInput(const char* command, const std::string& path, std::string& out);
bool ReadInput(const char* command, const std::string& path, std::vector<std::uint8_t>& out);

}  // namespace contenttool

#define QV_CONTENT_CAT2(a, b) a##b
#define QV_CONTENT_CAT(a, b) QV_CONTENT_CAT2(a, b)
#define QV_CONTENT_COMMAND(name, usage, fn) \
  static ::contenttool::Registrar QV_CONTENT_CAT(qv_cmd_, __LINE__)(name, usage, fn)

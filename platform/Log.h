// Logging. Info lines are printed only when verbose (--verbose or a debug build);
// warnings and errors always go to stderr.
#pragma once
#include <string>

namespace engine {

void SetVerbose(bool on);
bool IsVerbose();
void LogInfo(const std::string& msg);
void LogWarning(const std::string& msg);
void LogError(const std::string& msg);
// Prints `msg` as a warning only the first time `key` is seen.
void LogOnce(const std::string& key, const std::string& msg);

}  // namespace engine

// The game's diagnostic log wrapper: writes only when verbose.
class TraceLog {
 public:
  static void Log(const std::string& msg) { engine::LogInfo(msg); }
};

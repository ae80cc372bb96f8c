/*
 * Writes messages to standard error, one line each, under a mutex that keeps lines from different
 * threads apart. Info lines return before taking the lock unless verbose is on. The same mutex
 * guards the keys LogOnce has seen.
 */
#include "platform/Log.h"

#include <cstdio>
#include <mutex>
#include <set>

#include "platform/Context.h"

namespace engine {
namespace {
#ifdef NDEBUG
bool g_verbose = false;
#else
bool g_verbose = true;
#endif
std::mutex g_mutex;
std::set<std::string> g_seen;  // LogOnce keys, forgotten by a context reset
ResetHook logOnceReset{"LogOnce", [] {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_seen.clear();
}, ResetStage::Last};
}  // namespace

void SetVerbose(bool on) { g_verbose = on; }
bool IsVerbose() { return g_verbose; }

void LogInfo(const std::string& msg) {
  if (!g_verbose) return;
  std::lock_guard<std::mutex> lock(g_mutex);
  std::fprintf(stderr, "%s\n", msg.c_str());
}
void LogWarning(const std::string& msg) {
  std::lock_guard<std::mutex> lock(g_mutex);
  std::fprintf(stderr, "warning: %s\n", msg.c_str());
}
void LogError(const std::string& msg) {
  std::lock_guard<std::mutex> lock(g_mutex);
  std::fprintf(stderr, "error: %s\n", msg.c_str());
}
void LogOnce(const std::string& key, const std::string& msg) {
  {
    // The block frees the mutex before LogWarning locks it again; std::mutex is not recursive.
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_seen.insert(key).second) return;
  }
  LogWarning(msg);
}

}  // namespace engine

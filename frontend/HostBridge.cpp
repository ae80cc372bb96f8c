/*
 * Gives the program one replaceable bridge to its host, created on first use as a desktop version
 * that logs and records calls.
 */
#include "frontend/HostBridge.h"

#include "platform/Context.h"
#include "platform/Log.h"

namespace {
std::unique_ptr<HostBridge> bridge;
engine::ResetHook reset{"HostBridge", [] { bridge.reset(); }};
}  // namespace

HostBridge& HostBridge::Get() {
  if (!bridge) bridge = std::make_unique<DesktopHostBridge>();
  return *bridge;
}

// Destroys the previous bridge, so references from an earlier Get become invalid; after a null,
// Get creates the desktop one.
void HostBridge::Install(std::unique_ptr<HostBridge> b) { bridge = std::move(b); }

void DesktopHostBridge::Call(const std::string& method, const std::vector<std::string>& args) {
  std::string line = "host: " + method;
  for (const std::string& a : args) line += " " + a;
  engine::LogInfo(line);
  calls.push_back({method, args});
}

std::vector<std::string> DesktopHostBridge::Methods() const {
  std::vector<std::string> names;
  names.reserve(calls.size());
  for (const CallRecord& c : calls) names.push_back(c.method);
  return names;
}

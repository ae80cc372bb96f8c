/*
 * Forwards permission queries and requests to one shared provider, built as the desktop one on
 * first use unless SetProvider installed another, and dropped again by the reset hook.
 */
#include "platform/Permissions.h"

#include "platform/Context.h"

namespace engine {

namespace {
std::unique_ptr<PermissionProvider> provider;
bool asks = false;

PermissionProvider& Current() {
  if (!provider) provider = std::make_unique<DesktopPermissions>();
  return *provider;
}

ResetHook reset{"Permissions", [] {
  provider.reset();
  asks = false;
}, ResetStage::Engine};
}  // namespace

void DesktopPermissions::Request(const std::vector<std::string>& names, ResultHandler done) {
  std::vector<PermissionResult> results;
  for (const std::string& n : names) results.push_back({n, true, false});
  // The handler runs before Request returns, with every name granted; an empty handler is skipped.
  if (done) done(results);
}

bool Permissions::AsksPlayer() { return asks; }
bool Permissions::IsGranted(const std::string& name) { return Current().IsGranted(name); }
void Permissions::Request(const std::vector<std::string>& names, PermissionProvider::ResultHandler done) {
  Current().Request(names, std::move(done));
}
void Permissions::OpenAppSettings() { Current().OpenAppSettings(); }

void Permissions::SetProvider(std::unique_ptr<PermissionProvider> p, bool asksPlayer) {
  provider = std::move(p);
  // A null provider forces the flag to false whatever asksPlayer says, since Current() then builds
  // the desktop one.
  asks = provider && asksPlayer;
}

}  // namespace engine

// Runtime permissions of the host platform: whether one is granted, asking for some, and
// the app's system settings page. The desktop grants everything; a platform that asks the
// player installs its own provider with SetProvider.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

struct PermissionResult {
  std::string name;
  bool granted = false;
  bool neverAskAgain = false;  // the player ticked "don't ask again"
};

class PermissionProvider {
 public:
  using ResultHandler = std::function<void(const std::vector<PermissionResult>&)>;
  virtual ~PermissionProvider() = default;
  virtual bool IsGranted(const std::string& name) = 0;
  // `done` gets one result per name, possibly later (on the main thread).
  virtual void Request(const std::vector<std::string>& names, ResultHandler done) = 0;
  virtual void OpenAppSettings() = 0;
};

// The desktop: nothing to ask, every permission is granted.
class DesktopPermissions : public PermissionProvider {
 public:
  bool IsGranted(const std::string&) override { return true; }
  void Request(const std::vector<std::string>& names, ResultHandler done) override;
  void OpenAppSettings() override {}
};

class Permissions {
 public:
  // True when the platform asks the player (a desktop provider never does).
  static bool AsksPlayer();
  static bool IsGranted(const std::string& name);
  static void Request(const std::vector<std::string>& names, PermissionProvider::ResultHandler done);
  static void OpenAppSettings();
  // Replaces the provider (null: back to the desktop one).
  static void SetProvider(std::unique_ptr<PermissionProvider> provider, bool asksPlayer);
};

}  // namespace engine

// The calls into the app's host activity (adverts, rating dialog, store page), by method
// name with string arguments. The ad layer installs the bridge to the host at start-up
// (HostBridge::Install); until then the default bridge logs each call and keeps the list,
// so tests can see what was asked.
//
//   HostBridge::Get().Call("showBannersADBottom", {"0"});
//   HostBridge::Get().HideBanner();
#pragma once
#include <memory>
#include <string>
#include <vector>

class HostBridge {
 public:
  // Banner types of "showBannersADBottom" / "showBannersADTop".
  enum TypeBanner { TYPE_BANNER = 0, TYPE_SMARTBANNER = 1, TYPE_MEDIUMBANNER = 2 };

  struct CallRecord {
    std::string method;
    std::vector<std::string> args;
  };

  virtual ~HostBridge() = default;
  // One host method call; no answer comes back here.
  virtual void Call(const std::string& method, const std::vector<std::string>& args = {}) = 0;
  // The banner when a scene has faded in / before a scene fades out.
  virtual void ShowBanner() { Call("showBannersAD"); }
  virtual void HideBanner() { Call("hideBannersAD"); }

  // The bridge in use (a DesktopHostBridge until another is installed).
  static HostBridge& Get();
  static void Install(std::unique_ptr<HostBridge> bridge);
};

// Logs every call ("host: method a b") and records it.
class DesktopHostBridge : public HostBridge {
 public:
  std::vector<CallRecord> calls;
  void Call(const std::string& method, const std::vector<std::string>& args = {}) override;
  // The recorded method names, in order.
  std::vector<std::string> Methods() const;
};

/*
 * Routes the host's named callbacks into the ad code. Awake registers a receiver that goes through
 * the static instance, and Receive picks the method by name. A loaded report raises the flag in
 * Api_Ads; a close fires the handler that AdsManager installed.
 */
#include "ads/JavaReceiverAds.h"

#include "ads/Api_Ads.h"
#include "platform/Host.h"
#include "platform/Log.h"
#include "platform/Singleton.h"

namespace {
// Callback texts are the host's: keep log lines short whatever it sends.
std::string Shown(const std::string& msg) { return msg.size() > 200 ? msg.substr(0, 200) + "..." : msg; }
}  // namespace

void JavaReceiverAds::Awake() {
  if (!engine::KeepSingleton(instance, this)) return;
  engine::Host::SetReceiver([](const std::string& method, const std::string& msg) {
    if (instance) instance->Receive(method, msg);
  });
}

void JavaReceiverAds::OnDestroy() {
  // A duplicate is not the instance and stops here, leaving the live receiver registered.
  if (!engine::ReleaseSingleton(instance, this)) return;
  OnRewardClosed = nullptr;
  engine::Host::SetReceiver(nullptr);
}

bool JavaReceiverAds::Receive(const std::string& method, const std::string& msg) {
  if (method == "receiveOnRewardLoaded") receiveOnRewardLoaded(msg);
  else if (method == "receiveOnRewardClosed") receiveOnRewardClosed(msg);
  else if (method == "receiveOnDataApp") receiveOnDataApp(msg);
  else {
    engine::LogWarning("host callback " + Shown(method) + " unknown: ignored");
    return false;
  }
  return true;
}

void JavaReceiverAds::receiveOnRewardLoaded(const std::string&) { Api_Ads::receiveOnRewardLoaded(); }

void JavaReceiverAds::receiveOnRewardClosed(const std::string& msg) {
  engine::LogInfo("receiveOnRewardClosed " + Shown(msg));
  if (!OnRewardClosed) return;
  // Taken out before the call because the handler may lead to another video request that installs
  // its own handler; clearing afterwards would erase that one.
  auto handler = std::move(OnRewardClosed);
  OnRewardClosed = nullptr;
  handler(msg == "sukses");
}

void JavaReceiverAds::receiveOnDataApp(const std::string&) {}

// Receives the host activity's callbacks by method name (one string argument each), on the
// main thread. Lives for the whole run of the game; a later copy destroys itself.
#pragma once
#include <functional>
#include <string>

#include "platform/Object.h"

class JavaReceiverAds : public engine::Component {
 public:
  static inline JavaReceiverAds* instance = nullptr;
  // One-shot: called with true when the video was watched to its reward, then removed.
  std::function<void(bool)> OnRewardClosed;

  void Awake() override;
  void OnDestroy() override;

  // One callback by name; an unknown name is logged and ignored. False when ignored.
  bool Receive(const std::string& method, const std::string& msg);
  void receiveOnRewardLoaded(const std::string& msg);
  // "sukses" (exactly) means the reward was earned; any other text means it was not.
  void receiveOnRewardClosed(const std::string& msg);
  void receiveOnDataApp(const std::string& msg);
};

// The revive offer: shown when a run ends by a fall and a revive is still allowed. Offers
// to continue for diamonds or for a rewarded video, counts down three seconds, and on
// running out (or a decline) hands over to the end-of-run screen.
#pragma once
#include <functional>
#include <vector>

#include "platform/Object.h"
#include "platform/ui/ScreenStack.h"
#include "rewards/VideoOnce.h"

namespace engine {
class Button;
class Image;
class Text;
}  // namespace engine

// A layer of the screen stack while it shows: the back key declines the revive.
class ContinueUI : public engine::Component, public engine::Layer {
 public:
  engine::Button* continueVideoButton = nullptr;    // its parent is the video group
  engine::Button* continueButtonDiamond = nullptr;
  engine::Text* countDownText = nullptr;
  engine::TaskHandle ie;                            // the running count-down
  engine::Text* continueText = nullptr;
  engine::Text* priceText = nullptr;
  std::vector<engine::GameObject*> countDownParts;  // decoration of the count-down
  int continuePrice = 20;
  bool alreadyUseDiamond = false;
  engine::Vector3 continueButtonDiamondPos{0};

  // The count-down ring (a radial fill drawn from the remaining time), may be absent.
  engine::Image* countDownRing = nullptr;

  // Asks for the revive video; unset: a rewarded video (REVIVE) through RewardedVideo.
  static inline std::function<void()> showRewardVideo;
  // Short of the price; unset: Util::ShowNeedMore (price, REVIVE, none).
  static inline std::function<void(int price)> showNeedMore;

  void ButtonVideo_Click();
  void ButtonDiamond_Click();
  void Cancel();
  // The revive video was watched: the run continues and the offer closes.
  void VideoCompleted();

  void Awake() override;
  void OnEnable() override;
  void Update() override;
  void OnDisable() override;
  void OnBack() override { Cancel(); }
  std::string LayerName() const override { return "revive"; }

 private:
  VideoOnce video_;
  engine::Task CountDown();
  void LayoutButtons(int balance);
  float remaining_ = 0;
  bool counting_ = false;
};

// The rewarded-video request of the menus: the screen asks for a video of a kind and is
// told whether the player watched it to the end. The ad layer installs its provider at
// start-up (RewardedVideo::Install, ads/AdsManager.h); until then a stand-in answers
// "not available" at once, which shows REWARD_VIDEO_UNAVAILABLE.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>

// Why a rewarded video is shown; selects what its completion does. The second names are
// the ones the menus have used so far.
enum class VIDEOREWARD : std::int32_t {
  SKIPABLE = 0,
  UNLOCKBALL = 1,
  UNLOCKTHEME = 2,
  UNLOCKSONG = 3,
  CONTINUE = 4,
  GETDIAMOND = 5,
  X2DIAMOND = 6,
  UPLOADSONG = 7,
  SKIPABLE_ENDGAME = 8,
  SKIPABLE_SCROLL = 9,
  LUCKY_SPIN = 10,
  CHALLENGE = 11,
  NONE = SKIPABLE,
  REVIVE = CONTINUE,
  DIAMONDS = GETDIAMOND,
  DOUBLEDIAMONDS = X2DIAMOND,
  LUCKYWHEEL = LUCKY_SPIN,
};

class RewardedVideo {
 public:
  // true: watched to the end; false: not shown or skipped.
  using Done = std::function<void(bool)>;
  virtual ~RewardedVideo() = default;
  virtual void Show(VIDEOREWARD reason, Done done) = 0;
  // After an answer of false: true when no video could be shown (the player is told so),
  // false when the player closed it before the end (nothing more happens).
  virtual bool LastWasUnavailable() const { return true; }

  // The provider in use (the desktop stand-in until another is installed).
  static RewardedVideo& Get();
  static void Install(std::unique_ptr<RewardedVideo> provider);
  // Asks the provider; when no video could be shown the player sees REWARD_VIDEO_UNAVAILABLE.
  static void Request(VIDEOREWARD reason, std::function<void()> onRewarded);
};

// No ad network: every request is answered "not available".
class DesktopRewardedVideo : public RewardedVideo {
 public:
  int requests = 0;
  void Show(VIDEOREWARD reason, Done done) override;
};

// The rewarded-video request of the menus: the screen asks for a video of a kind and is
// told whether the player watched it to the end. The desktop build has no ad network:
// its stand-in answers "not available" at once, which shows REWARD_VIDEO_UNAVAILABLE.
// The ad layer installs its own with RewardedVideo::Install.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>

// Why a rewarded video is shown; selects what its completion does.
enum class VIDEOREWARD : std::int32_t {
  NONE = 0,
  REVIVE = 1,
  UNLOCKSONG = 2,
  UNLOCKBALL = 3,
  DIAMONDS = 4,
  DOUBLEDIAMONDS = 5,
  LUCKYWHEEL = 6,
  UPLOADSONG = 7,
  UNLOCKTHEME = 8,
};

class RewardedVideo {
 public:
  // true: watched to the end; false: not shown or skipped.
  using Done = std::function<void(bool)>;
  virtual ~RewardedVideo() = default;
  virtual void Show(VIDEOREWARD reason, Done done) = 0;

  // The provider in use (the desktop stand-in until another is installed).
  static RewardedVideo& Get();
  static void Install(std::unique_ptr<RewardedVideo> provider);
  // Asks the provider; when it answers false the player sees REWARD_VIDEO_UNAVAILABLE.
  static void Request(VIDEOREWARD reason, std::function<void()> onRewarded);
};

// No ad network: every request is answered "not available".
class DesktopRewardedVideo : public RewardedVideo {
 public:
  int requests = 0;
  void Show(VIDEOREWARD reason, Done done) override;
};

// A rewarded video asked for by one screen. Its reward runs at most once per request and
// only while the asking screen still exists and the request is its latest: a second, late
// or stale answer (the screen was closed, a newer request replaced it) is dropped. After a
// reward, an open NeedDiamonds popup completes (the rest of the balance pays the price).
//
//   VideoOnce video_;                                      // a member of the screen
//   video_.Request(VIDEOREWARD::REVIVE, [this] { ... });   // destroyed with the screen
#pragma once
#include <functional>
#include <memory>

#include "frontend/RewardedVideo.h"

class VideoOnce {
 public:
  // Asks RewardedVideo for a video; an unwatched one shows REWARD_VIDEO_UNAVAILABLE.
  void Request(VIDEOREWARD reason, std::function<void()> onRewarded);
  // Drops the pending request, if any: its answer no longer rewards.
  void Forget() { ++*token_; }

 private:
  std::shared_ptr<unsigned> token_ = std::make_shared<unsigned>(0);
};

// A rewarded video asked for by one screen. Its reward runs at most once per request and
// only while the asking screen still exists and the request is its latest: a second, late
// or stale answer (the screen was closed, Forget was called) is dropped. While a request
// waits for its answer a new one is ignored. After a reward, an open NeedDiamonds popup
// completes (the rest of the balance pays the price).
//
//   VideoOnce video_;                                      // a member of the screen
//   video_.Request(VIDEOREWARD::REVIVE, [this] { ... });   // destroyed with the screen
#pragma once
#include <functional>
#include <memory>

#include "frontend/RewardedVideo.h"

class VideoOnce {
 public:
  // Asks RewardedVideo::Get() for a video; one not watched shows REWARD_VIDEO_UNAVAILABLE.
  // False (and nothing asked) while an earlier request waits.
  bool Request(VIDEOREWARD reason, std::function<void()> onRewarded);
  // Drops the pending request, if any: its answer no longer rewards.
  void Forget() {
    ++state_->id;
    state_->waiting = false;
  }
  bool waiting() const { return state_->waiting; }

 private:
  struct State {
    unsigned id = 0;
    bool waiting = false;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

#include "rewards/VideoOnce.h"

#include <string>

#include "platform/Log.h"
#include "rewards/RewardPopups.h"

void VideoOnce::Request(VIDEOREWARD reason, std::function<void()> onRewarded) {
  const unsigned id = ++*token_;
  std::weak_ptr<unsigned> token = token_;
  RewardedVideo::Request(reason, [token, id, reason, onRewarded = std::move(onRewarded)] {
    std::shared_ptr<unsigned> live = token.lock();
    if (!live || *live != id) {
      engine::LogInfo("rewarded video " + std::to_string(static_cast<int>(reason)) + ": stale answer dropped");
      return;
    }
    ++*live;  // answered: a repeat of this answer no longer matches
    if (onRewarded) onRewarded();
    NeedDiamonds::AfterReward();
  });
}

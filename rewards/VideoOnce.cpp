/*
 * Ties each video request to a number kept in shared state, so the callback can tell whether its
 * request still counts before it pays out.
 */
#include "rewards/VideoOnce.h"

#include <string>

#include "frontend/LocalizationManager.h"
#include "frontend/Util.h"
#include "platform/Log.h"
#include "rewards/RewardPopups.h"

bool VideoOnce::Request(VIDEOREWARD reason, std::function<void()> onRewarded) {
  const std::string tag = "rewarded video " + std::to_string(static_cast<int>(reason));
  if (state_->waiting) {
    engine::LogInfo(tag + ": one is already waiting");
    return false;
  }
  const unsigned id = ++state_->id;
  state_->waiting = true;
  // The callback holds just a weak pointer: once the owning VideoOnce is gone the lock fails and
  // the answer is dropped.
  std::weak_ptr<State> weak = state_;
  RewardedVideo::Get().Show(reason, [weak, id, tag, onRewarded = std::move(onRewarded)](bool watched) {
    std::shared_ptr<State> live = weak.lock();
    if (!live || live->id != id) {
      engine::LogInfo(tag + ": answer for a closed or older request dropped");
      return;
    }
    ++live->id;  // answered: a repeat of this answer no longer matches
    // Cleared before the reward runs, so onRewarded may itself call Request.
    live->waiting = false;
    if (!watched) {
      const std::string key = "REWARD_VIDEO_UNAVAILABLE";
      Util::ShowMessage(LocalizationManager::instance ? LocalizationManager::instance->GetLocalizedValue(key) : key, 0);
      return;
    }
    if (onRewarded) onRewarded();
    NeedDiamonds::AfterReward();
  });
  return true;
}

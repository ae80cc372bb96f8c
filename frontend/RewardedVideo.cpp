/*
 * Keeps one shared video provider, built as the desktop one on first use, and sends menu requests
 * through it. Request wraps the caller's callback so that the reward runs only after a full watch.
 */
#include "frontend/RewardedVideo.h"

#include "frontend/LocalizationManager.h"
#include "frontend/Util.h"
#include "platform/Context.h"
#include "platform/Log.h"

namespace {
std::unique_ptr<RewardedVideo> g_provider;
// Once reset, the next Get builds a desktop provider again, so an installed one must be installed
// anew.
engine::ResetHook reset{"RewardedVideo", [] { g_provider.reset(); }};
}  // namespace

RewardedVideo& RewardedVideo::Get() {
  if (!g_provider) g_provider = std::make_unique<DesktopRewardedVideo>();
  return *g_provider;
}

void RewardedVideo::Install(std::unique_ptr<RewardedVideo> provider) { g_provider = std::move(provider); }

void RewardedVideo::Request(VIDEOREWARD reason, std::function<void()> onRewarded) {
  Get().Show(reason, [onRewarded = std::move(onRewarded)](bool watched) {
    if (watched) {
      // Calling an empty std::function throws, so a request may come without a callback.
      if (onRewarded) onRewarded();
      return;
    }
    if (!Get().LastWasUnavailable()) return;
    const std::string key = "REWARD_VIDEO_UNAVAILABLE";
    Util::ShowMessage(LocalizationManager::instance ? LocalizationManager::instance->GetLocalizedValue(key) : key, 0);
  });
}

void DesktopRewardedVideo::Show(VIDEOREWARD reason, Done done) {
  ++requests;
  engine::LogInfo("rewarded video " + std::to_string(static_cast<int>(reason)) + ": not available");
  if (done) done(false);
}

/*
 * Carries one rewarded-video request at a time from asking to answer, and passes on banner and
 * interstitial requests. ShowRewardAds hands the request to Start, which plays a loaded video,
 * answers at once, or parks the request in pending_ behind the overlay for RetryAfterWait. The
 * host's close returns through the handler set on JavaReceiverAds to OnRewardClosed, which matches
 * it by id. When a request ends, pending_ is empty and lastOutcome set before the callback runs,
 * so the callback can read the outcome or ask for another video.
 */
#include "ads/AdsManager.h"

#include "ads/Api_Ads.h"
#include "ads/JavaReceiverAds.h"
#include "data/RemoteCfg.h"
#include "frontend/LocalizationManager.h"
#include "frontend/SceneFader.h"
#include "frontend/Util.h"
#include "platform/Log.h"
#include "platform/Singleton.h"

namespace {

constexpr float kWaitForVideo = 3;

// The enum value is the index, so the table must keep the order of VIDEOREWARD: 4 gives CONTINUE,
// 12 gives unknown.
const char* TypeName(VIDEOREWARD t) {
  static const char* const kNames[] = {"SKIPABLE",   "UNLOCKBALL", "UNLOCKTHEME",      "UNLOCKSONG",
                                       "CONTINUE",   "GETDIAMOND", "X2DIAMOND",        "UPLOADSONG",
                                       "SKIPABLE_ENDGAME", "SKIPABLE_SCROLL", "LUCKY_SPIN", "CHALLENGE"};
  const int i = static_cast<int>(t);
  return i >= 0 && i < 12 ? kNames[i] : "unknown";
}

void Answer(const AdsManager::Done& done, bool watched) {
  if (done) done(watched);
}

}  // namespace

void AdsManager::Awake() {
  if (!engine::KeepSingleton(instance, this)) return;
  sceneLoadedId_ = engine::World::sceneLoaded.Add([this](const std::string&) {
    if (pending_) DropPending("the scene changed");
  });
  // A duplicate has already returned without subscribing; OnDestroy checks this flag so that it
  // removes no subscription it never made.
  subscribed_ = true;
}

void AdsManager::OnDestroy() {
  if (subscribed_) engine::World::sceneLoaded.Remove(sceneLoadedId_);
  engine::ReleaseSingleton(instance, this);
}

void AdsManager::ShowRewardAds(VIDEOREWARD type, engine::Transform* src, bool wait, Done done) {
  if (pending_) {
    // The host tracks one video: a second request would take over the first one's answer.
    engine::LogWarning(std::string("rewarded video ") + TypeName(type) + " refused: " + TypeName(pending_->type) +
                       " is still " + (pending_->playing ? "playing" : "waiting"));
    lastOutcome = Outcome::Refused;
    Unavailable(std::move(done));
    return;
  }
  Request r;
  r.id = ++nextId_;
  r.type = type;
  r.src = src;
  r.done = std::move(done);
  Start(std::move(r), wait);
}

void AdsManager::Start(Request r, bool wait) {
  const long long id = r.id;
  // Set on each attempt because the receiver removes the handler after one close: a stray close
  // during the wait would otherwise leave the retry without one. The captured id ties the answer
  // to this request.
  if (JavaReceiverAds::instance)
    JavaReceiverAds::instance->OnRewardClosed = [this, id](bool rewarded) { OnRewardClosed(id, rewarded); };
  if (Api_Ads::isRewardReady) {
    rewardType = r.type;
    source = r.src;
    isInterstitialAdShow = true;
    r.playing = true;
    // Stored as playing before the host call, so a close arriving during that call already finds
    // its request.
    pending_ = std::move(r);
    Api_Ads::showRewardVideo();
    return;
  }
  if (!wait) {
    lastOutcome = Outcome::Unavailable;
    Unavailable(std::move(r.done));
    return;
  }
  rewardType = r.type;
  source = r.src;
  pending_ = std::move(r);
  if (SceneFader::instance) SceneFader::instance->ShowOverlay();
  StopTask(retry_);
  retry_ = StartTask(RetryAfterWait(id));
}

engine::Task AdsManager::RetryAfterWait(long long id) {
  // Real seconds: the revive offer and the pause stop game time.
  co_await engine::WaitRealSeconds{kWaitForVideo};
  if (SceneFader::instance) SceneFader::instance->HideOverlay();
  // The request may have been dropped or replaced during the wait; the id tells this task's
  // request from a newer one.
  if (!pending_ || pending_->id != id || pending_->playing) co_return;
  // Taken out before the second attempt, which either stores it again as playing or answers it. A
  // request made at 0 s is tried again at 3 s, and with wait false there is no third attempt.
  Request r = std::move(*pending_);
  pending_.reset();
  Start(std::move(r), false);
}

void AdsManager::Unavailable(Done done) {
  if (done) {
    done(false);
    return;
  }
  const std::string key = "REWARD_VIDEO_UNAVAILABLE";
  Util::ShowMessage(LocalizationManager::instance ? LocalizationManager::instance->GetLocalizedValue(key) : key, 0);
}

void AdsManager::OnRewardClosed(long long id, bool rewarded) {
  if (!pending_ || pending_->id != id || !pending_->playing) {
    engine::LogWarning("rewarded video close with no video playing: dropped");
    return;
  }
  isInterstitialAdShow = false;
  Request r = std::move(*pending_);
  pending_.reset();
  if (!rewarded) {
    lastOutcome = Outcome::Closed;
    engine::LogInfo(std::string("rewarded video ") + TypeName(r.type) + " closed before its end");
    Answer(r.done, false);
    return;
  }
  lastOutcome = Outcome::Watched;
  completion_ = std::move(r.done);
  CheckCompleteAdRewarded();
}

void AdsManager::CheckCompleteAdRewarded() {
  // The screen that asked for the video completes it (a popup, the song list, the run).
  Done done = std::move(completion_);
  // A moved-from std::function has no guaranteed value, so it is emptied explicitly; calling this
  // method again then answers nobody.
  completion_ = nullptr;
  engine::LogInfo(std::string("rewarded video ") + TypeName(rewardType) + " watched");
  Answer(done, true);
}

// Needs pending_ to be set. The request's callback is discarded without being called, and
// lastOutcome keeps its earlier value.
void AdsManager::DropPending(const char* why) {
  engine::LogWarning(std::string("rewarded video ") + TypeName(pending_->type) + " dropped: " + why);
  // The fader's own screen belongs to the scene change now; only the blocking layer goes.
  if (!pending_->playing && SceneFader::instance && SceneFader::instance->overlay)
    SceneFader::instance->overlay->SetActive(false);
  StopTask(retry_);
  pending_.reset();
  isInterstitialAdShow = false;
}

void AdsManager::ShowInterstitial() {
  gamesSinceAd = 0;
  Api_Ads::InterstitialShowad();
}

void AdsManager::ShowBanner() {
  const bool faderShowing = SceneFader::instance && SceneFader::instance->canvas &&
                            SceneFader::instance->canvas->activeInHierarchy();
  if (faderShowing || !allowBanner) Api_Ads::BannerHidead();
  else Api_Ads::showBannersAD();
}

void AdsManager::HideBanner() { Api_Ads::BannerHidead(); }

void AdsManager::SetNextAdsTime(int opt) {
  gamesSinceAd = 0;
  const RemoteCfg::Key key = opt == 0   ? RemoteCfg::Key::Ad_DelayBeforeFirstFS
                             : opt == 1 ? RemoteCfg::Key::Ad_DelayBetweenFS
                                        : RemoteCfg::Key::Ad_DelayBetweenRVAndFS;
  // The delay counts from now: with 30 configured, a call at 100 s gives 130.
  nextAdsTime = engine::Time::unscaledTimeAsDouble() + RemoteCfg::GetInt(key);
}

void AdsRewardedVideo::Show(VIDEOREWARD reason, Done done) {
  if (!AdsManager::instance) {
    engine::LogWarning("rewarded video asked for before the ad manager exists");
    if (done) done(false);
    return;
  }
  AdsManager::instance->ShowRewardAds(reason, nullptr, true, std::move(done));
}

// Useful after a false answer: Closed means the video was shown but ended early, while Refused and
// Unavailable mean this request showed none. Watched and None also give true.
bool AdsRewardedVideo::LastWasUnavailable() const {
  return !AdsManager::instance || AdsManager::instance->lastOutcome != AdsManager::Outcome::Closed;
}

// The game's side of the adverts: rewarded-video requests with their wait and their
// completion, interstitials and banners. Lives for the whole run of the game.
//
//   AdsManager::instance->ShowRewardAds(VIDEOREWARD::CONTINUE, nullptr, true,
//                                       [](bool watched) { if (watched) Revive(); });
//
// One request is tracked at a time, and it is answered at most once: a second close from
// the host, a close that comes when no video plays, or one after the scene changed is
// dropped; a request made while another waits or plays is refused.
#pragma once
#include <functional>
#include <optional>

#include "frontend/RewardedVideo.h"
#include "platform/Engine.h"
#include "platform/Object.h"

class AdsManager : public engine::Component {
 public:
  using Done = std::function<void(bool)>;
  enum class Outcome { None, Watched, Closed, Unavailable, Refused };

  static inline AdsManager* instance = nullptr;
  VIDEOREWARD rewardType = VIDEOREWARD::SKIPABLE;
  engine::Transform* source = nullptr;  // the song-list entry of an UNLOCKSONG video
  bool allowBanner = true;
  bool isInterstitialAdShow = false;   // a rewarded video is on screen
  // How the last request ended.
  Outcome lastOutcome = Outcome::None;
  // When the next interstitial may show (real seconds since the start), and the games
  // counted since the last one.
  double nextAdsTime = 0;
  int gamesSinceAd = 0;

  void Awake() override;
  void OnDestroy() override;

  // Requests a rewarded video for `type`; `done` hears once whether it was watched to
  // its reward. With no video ready and `wait`, input is blocked for 3 seconds and the
  // request is tried once more without waiting.
  void ShowRewardAds(VIDEOREWARD type, engine::Transform* src, bool wait, Done done = {});
  // True while a request waits for a video or its video plays.
  bool RequestPending() const { return pending_.has_value(); }
  void ShowInterstitial();
  // After a scene faded in: the banner, unless the fader's screen still shows.
  void ShowBanner();
  // Before a scene fades out.
  void HideBanner();
  // The completion of a watched video: what the request asked for.
  void CheckCompleteAdRewarded();
  void SetNextAdsTime(int opt);

 private:
  struct Request {
    long long id = 0;
    VIDEOREWARD type = VIDEOREWARD::SKIPABLE;
    engine::Transform* src = nullptr;
    Done done;
    bool playing = false;
  };
  std::optional<Request> pending_;
  Done completion_;
  long long nextId_ = 0;
  engine::TaskHandle retry_;
  engine::Event<const std::string&>::Id sceneLoadedId_ = 0;
  bool subscribed_ = false;

  void Start(Request request, bool wait);
  void OnRewardClosed(long long id, bool rewarded);
  void Unavailable(Done done);
  void DropPending(const char* why);
  engine::Task RetryAfterWait(long long id);
};

// The rewarded-video provider of the menus (RewardedVideo::Install): through AdsManager.
class AdsRewardedVideo : public RewardedVideo {
 public:
  void Show(VIDEOREWARD reason, Done done) override;
  bool LastWasUnavailable() const override;
};

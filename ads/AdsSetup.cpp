/*
 * Installs the advert host, builds the persistent AdsManager object and connects the ad layer to
 * the menus and the run. Menu calls reach AdsHostBridge by method name and leave through Api_Ads
 * or, for names it does not list, go directly to engine::Host. Game code reaches AdsManager
 * through static hooks that look up the instance at each call and do nothing while it is null, so
 * they depend on no particular object staying alive.
 */
#include "ads/AdsSetup.h"

#include "ads/AddOns.h"
#include "ads/AdsManager.h"
#include "ads/Api_Ads.h"
#include "ads/JavaReceiverAds.h"
#include "core/GameController.h"
#include "data/Configuration.h"
#include "data/RemoteCfg.h"
#include "frontend/HostBridge.h"
#include "platform/Host.h"
#include "platform/Log.h"
#include "platform/Options.h"

namespace {

// The menus' host calls, through the bridge (so each writes its own log line).
class AdsHostBridge : public HostBridge {
 public:
  void Call(const std::string& method, const std::vector<std::string>& args) override {
    // Later arguments count only for names passed on unchanged at the end of the chain.
    const std::string arg = args.empty() ? "" : args[0];
    // Turns the text argument into a banner type. An empty or non-numeric text makes std::stoi
    // throw and ends in the warning; "5" parses, but is then turned down by the range check in
    // Api_Ads.
    auto banner = [&](void (*show)(int)) {
      try {
        show(std::stoi(arg));
      } catch (const std::exception&) {
        engine::LogWarning(method + ": banner type \"" + arg + "\" is not a number");
      }
    };
    if (method == "showBannersADBottom") banner(Api_Ads::BannerShowadBottom);
    else if (method == "showBannersADTop") banner(Api_Ads::BannerShowadTop);
    else if (method == "showBannersAD") Api_Ads::showBannersAD();
    else if (method == "hideBannersAD") Api_Ads::BannerHidead();
    else if (method == "showInterstitialsAD") Api_Ads::InterstitialShowad();
    else if (method == "createRewardVideo") Api_Ads::createRewardVideo();
    else if (method == "createHouseAdsInterstitial") Api_Ads::createHouseAdsInterstitial();
    else if (method == "showHouseAdsInterstitial") Api_Ads::showHouseAdsInterstitial();
    else if (method == "showRateUsDialog") Api_Ads::showRateUsDialog();
    else if (method == "showRateUsDialogGame") Api_Ads::showRateUsDialogGame();
    else if (method == "requestDataApp") Api_Ads::requestDataApp();
    else if (method == "showToast") Api_Ads::showToast(arg);
    else engine::Host::Get().Call(method, args);
  }
  void ShowBanner() override {
    // Without a manager, neither the fader nor allowBanner is consulted.
    if (AdsManager::instance) AdsManager::instance->ShowBanner();
    else Api_Ads::showBannersAD();
  }
  void HideBanner() override {
    if (AdsManager::instance) AdsManager::instance->HideBanner();
    else Api_Ads::BannerHidead();
  }
};

}  // namespace

namespace ads {

void Install(const engine::Options& options) {
  const engine::HostKind kind = engine::Host::KindFor(options);
  // The host is installed before the components are built because InitAddOn's Start already calls
  // it.
  engine::Host::Install(engine::Host::Create(kind, engine::Host::VideoSecondsSetting()));

  {
    engine::World::BuildScope scope;
    auto* g = new engine::GameObject("AdsManager");
    g->AddComponent<JavaReceiverAds>();
    g->AddComponent<AdsManager>();
    if (!options.play.empty()) g->AddComponent<InitAddOn>();
  }
  RewardedVideo::Install(std::make_unique<AdsRewardedVideo>());
  HostBridge::Install(std::make_unique<AdsHostBridge>());

  GameController::onFall = [] {
    // Medium reaches the host as the text 240. Without a Configuration there is no vibration.
    if (Configuration::instance && Configuration::instance->VibrationIsOn()) Api_Ads::Vibrate(Api_Ads::Medium);
  };
  GameController::showInterstitial = [] {
    if (AdsManager::instance) AdsManager::instance->ShowInterstitial();
  };
  RemoteCfg::onAllowBanner = [] {
    if (AdsManager::instance) AdsManager::instance->allowBanner = true;
  };
  Configuration::setNextAdsTime = [](int opt) {
    if (AdsManager::instance) AdsManager::instance->SetNextAdsTime(opt);
  };
  engine::LogInfo(std::string("advert host: ") +
                  (kind == engine::HostKind::Sim ? "sim" : kind == engine::HostKind::None ? "none" : "auto"));
}

}  // namespace ads

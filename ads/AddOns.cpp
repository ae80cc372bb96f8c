/*
 * Turns button presses and scene start-up into Api_Ads requests. InitAddOn arms the rating dialog
 * by storing 1 under ShowRateUsDialog; an AddOnManagerScript with isShowRateUs set later shows the
 * dialog and stores 0, so one start-up leads to at most one automatic dialog. The button methods
 * pass straight through and leave that flag alone.
 */
#include "ads/AddOns.h"

#include "ads/Api_Ads.h"
#include "ads/JavaReceiverAds.h"
#include "platform/Prefs.h"

namespace {
constexpr const char* kShowRateUsDialog = "ShowRateUsDialog";
constexpr const char* kAppShowGameOpen = "AppShowGameOpen";
}  // namespace

void ADsManager::onCreateBannerTop() { Api_Ads::BannerShowadTop(Api_Ads::TYPE_BANNER); }
void ADsManager::onCreateBannerBottom() { Api_Ads::BannerShowadBottom(Api_Ads::TYPE_SMARTBANNER); }
void ADsManager::onShowInter() { Api_Ads::InterstitialShowad(); }
void ADsManager::onCreateRewarded() { Api_Ads::createRewardVideo(); }
void ADsManager::onHideBannner() { Api_Ads::BannerHidead(); }
void ADsManager::showRateApp() { Api_Ads::showRateUsDialog(); }
void ADsManager::showBannersAD() { Api_Ads::showBannersAD(); }

void AdsButton::showHouseAdsMoreGameDialog() { Api_Ads::showHouseAdsMoreGameDialog(); }
void AdsButton::InterstitialShowad() { Api_Ads::InterstitialShowad(); }
void AdsButton::showBannersAD() { Api_Ads::showBannersAD(); }
void AdsButton::openPrivacyURL() { Api_Ads::openPrivacyURL(); }
void AdsButton::RateUsDialogGame() { Api_Ads::showRateUsDialogGame(); }

void AddOnManagerScript::Awake() {
  // Drops a close handler left from before this scene, so a late close from the host finds nothing
  // to call.
  if (JavaReceiverAds::instance) JavaReceiverAds::instance->OnRewardClosed = nullptr;
}

void AddOnManagerScript::Start() { StartTask(ShowAddOns()); }

engine::Task AddOnManagerScript::ShowAddOns() {
  co_await engine::WaitSeconds{0.2f};
  if (isShowBannerAd) Api_Ads::showBannersAD();
  else Api_Ads::BannerHidead();
  co_await engine::WaitSeconds{1.0f};
  // Reached 1.2 seconds after Start in total. With isShowRateUs off, the stored 1 stays for a
  // later scene.
  if (isShowRateUs && engine::PlayerPrefs::GetInt(kShowRateUsDialog, 0) == 1) {
    Api_Ads::showRateUsDialog();
    engine::PlayerPrefs::SetInt(kShowRateUsDialog, 0);
  }
}

void InitAddOn::Start() {
  engine::PlayerPrefs::SetInt(kAppShowGameOpen, engine::PlayerPrefs::GetInt(kAppShowGameOpen, 0) + 1);
  engine::PlayerPrefs::SetInt(kShowRateUsDialog, 1);
  Api_Ads::BannerShowadBottom(Api_Ads::TYPE_BANNER);
  // Comes after the banner request, so the last thing the host hears is to keep the banner hidden.
  Api_Ads::BannerHidead();
  Api_Ads::createRewardVideo();
  Api_Ads::createHouseAdsInterstitial();
}

// The calls into the app's host activity, by method name with string arguments. Each
// writes its diagnostic line and calls the host (engine::Host); nothing comes back here:
// the host answers through JavaReceiverAds.
#pragma once
#include <string>

class Api_Ads {
 public:
  enum TypeBanner { TYPE_BANNER = 0, TYPE_SMARTBANNER = 1, TYPE_MEDIUMBANNER = 2 };
  enum TypeVibrate { Light = 0, Medium = 1, Weight = 2 };

  // The host has a rewarded video loaded.
  static inline bool isRewardReady = false;

  static void BannerShowadTop(int typeBanner);
  static void BannerShowadBottom(int typeBanner);
  static void showBannersAD();
  static void BannerHidead();
  static void InterstitialShowad();
  static void createRewardVideo();
  // Clears isRewardReady, then asks the host to play its video.
  static void showRewardVideo();
  static void checkVideoRewardReady();
  static void createHouseAdsInterstitial();
  static void showHouseAdsInterstitial();
  static void createInterstitialsCP();
  static void showInterstitialsCP();
  static void showRateUsDialog();
  static void showRateUsDialogGame();
  static void showHouseAdsMoreGameDialog();
  static void openPrivacyURL();
  static void requestDataApp();
  static void openApplicationPlayStore();
  static void moreAppOnApplicationPlayStore();
  static void showToast(const std::string& msg);
  static void Vibrate(int typeVibrate);

  static bool getRewardReady() { return isRewardReady; }
  static void receiveOnRewardLoaded() { isRewardReady = true; }
};

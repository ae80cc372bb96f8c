/*
 * Turns each request to the host into a log line and a call by method name with text arguments.
 * Most methods go through Send; the banner methods first check their type with BannerArg, while
 * showToast and Vibrate compose their own log lines. The shared state is isRewardReady: the
 * receiver raises it when the host reports a loaded video, AdsManager reads it, and
 * showRewardVideo lowers it.
 */
#include "ads/Api_Ads.h"

#include <vector>

#include "platform/Context.h"
#include "platform/Host.h"
#include "platform/Log.h"

namespace {

// The flag is static and would outlast a reset of the engine's context; the hook lowers it so that
// no old video still counts as loaded.
engine::ResetHook reset{"Api_Ads", [] { Api_Ads::isRewardReady = false; }};

// Logs before calling, so the request's line precedes anything logged while the host handles it.
void Send(const char* logLine, const char* method, std::vector<std::string> args = {}) {
  engine::LogInfo(logLine);
  engine::Host::Get().Call(method, args);
}

// "0", "1" or "2" for the three banner types; nothing for any other value.
bool BannerArg(int type, std::string& arg) {
  // For 3 or -1, arg stays untouched and the result is false, so the banner methods make no host
  // call.
  if (type < Api_Ads::TYPE_BANNER || type > Api_Ads::TYPE_MEDIUMBANNER) {
    engine::LogWarning("banner type " + std::to_string(type) + " unknown: no banner asked for");
    return false;
  }
  arg = std::to_string(type);
  return true;
}

}  // namespace

void Api_Ads::BannerShowadTop(int typeBanner) {
  std::string arg;
  if (BannerArg(typeBanner, arg)) Send("Show Banners Top", "showBannersADTop", {arg});
}

void Api_Ads::BannerShowadBottom(int typeBanner) {
  std::string arg;
  if (BannerArg(typeBanner, arg)) Send("Show Banners Bottom", "showBannersADBottom", {arg});
}

void Api_Ads::showBannersAD() { Send("Show showBannersAD", "showBannersAD"); }
void Api_Ads::BannerHidead() { Send("Hide Banners", "hideBannersAD"); }
void Api_Ads::InterstitialShowad() { Send("Show Interstitials", "showInterstitialsAD"); }
void Api_Ads::createRewardVideo() { Send("createRewardVideo", "createRewardVideo"); }

void Api_Ads::showRewardVideo() {
  // Lowered before the call: in the reverse order, a loaded report arriving during the call would
  // be wiped out.
  isRewardReady = false;
  Send("showRewardVideo", "showRewardVideo");
}

void Api_Ads::checkVideoRewardReady() { Send("checkVideoRewardReady", "checkVideoRewardReady"); }
void Api_Ads::createHouseAdsInterstitial() { Send("createHouseAdsInterstitial", "createHouseAdsInterstitial"); }
void Api_Ads::showHouseAdsInterstitial() { Send("showHouseAdsInterstitial", "showHouseAdsInterstitial"); }
void Api_Ads::createInterstitialsCP() { Send("createInterstitialsCP", "createInterstitialsCP"); }
void Api_Ads::showInterstitialsCP() { Send("Show Interstitials CP", "showInterstitialsCP"); }
void Api_Ads::showRateUsDialog() { Send("Show showRateUsDialog Api Ads", "showRateUsDialog"); }
void Api_Ads::showRateUsDialogGame() { Send("Show showRateUsDialogGame Api Ads", "showRateUsDialogGame"); }
void Api_Ads::showHouseAdsMoreGameDialog() { Send("showHouseAdsMoreGameDialog", "showHouseAdsMoreGameDialog"); }
void Api_Ads::openPrivacyURL() { Send("openPrivacyURL", "openPrivacyURL"); }
void Api_Ads::requestDataApp() { Send("requestDataApp", "requestDataApp"); }
void Api_Ads::openApplicationPlayStore() { Send("openApplicationPlayStore", "openApplicationPlayStore"); }
void Api_Ads::moreAppOnApplicationPlayStore() {
  Send("moreAppOnApplicationPlayStore", "moreAppOnApplicationPlayStore");
}

void Api_Ads::showToast(const std::string& msg) {
  engine::LogInfo("showToast " + msg);
  engine::Host::Get().Call("showToast", {msg});
}

void Api_Ads::Vibrate(int typeVibrate) {
  static const char* const kNames[] = {"Light", "Medium", "Weight"};
  static const char* const kMillis[] = {"140", "240", "360"};
  // The value indexes both tables, so the check must come first. Medium is 1, which logs "Vibrate
  // Medium" and sends "240".
  if (typeVibrate < Light || typeVibrate > Weight) {
    engine::LogWarning("vibrate type " + std::to_string(typeVibrate) + " unknown");
    return;
  }
  engine::LogInfo(std::string("Vibrate ") + kNames[typeVibrate]);
  engine::Host::Get().Call("Vibrate", {kMillis[typeVibrate]});
}

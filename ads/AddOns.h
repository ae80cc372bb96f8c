// Small scene components that forward button presses and scene start-up to the host.
#pragma once
#include "platform/Engine.h"
#include "platform/Object.h"

// Buttons of the menus bound to the host's banner, interstitial and rating calls.
class ADsManager : public engine::Component {
 public:
  void onCreateBannerTop();
  void onCreateBannerBottom();
  void onShowInter();
  void onCreateRewarded();
  void onHideBannner();
  void showRateApp();
  void showBannersAD();
};

// Buttons that call the host directly.
class AdsButton : public engine::Component {
 public:
  void showHouseAdsMoreGameDialog();
  void InterstitialShowad();
  void showBannersAD();
  void openPrivacyURL();
  void RateUsDialogGame();
};

// Per scene: the banner shortly after the scene starts, and the rating dialog once.
class AddOnManagerScript : public engine::Component {
 public:
  bool isShowRateUs = false;
  bool isShowBannerAd = true;

  void Awake() override;
  void Start() override;

 private:
  engine::Task ShowAddOns();
};

// The first scene's start-up: counts the launch and asks the host to prepare its adverts.
class InitAddOn : public engine::Component {
 public:
  void Start() override;
};

/*
 * Drives the loading screen until the song catalogue is ready and a minimum time has passed, then
 * leaves for the game or the home scene. Start loads the home scene in the background but holds
 * its activation, unless the intro is on; Update moves the progress bar each frame and makes the
 * final move. The intro setting decides the route in both, and async is only set when Start found
 * it off.
 */
#include "frontend/LoadingScript.h"

#include <algorithm>

#include "catalogue/RemoteFilesData.h"
#include "data/Configuration.h"
#include "data/CoreData.h"
#include "data/RemoteCfg.h"
#include "frontend/HostBridge.h"
#include "frontend/LocalizationManager.h"
#include "frontend/SceneFader.h"
#include "frontend/Util.h"
#include "platform/Context.h"
#include "platform/Log.h"
#include "platform/Prefs.h"
#include "platform/ui/Graphic.h"

using engine::PlayerPrefs;

static engine::ResetHook reset{"LoadingScript", [] { LoadingScript::instance = nullptr; }};

void LoadingScript::Awake() {
  instance = this;
  screen_.name = "loading";
  screen_.root = [this] { return &transform(); };
  engine::ScreenStack::Push(&screen_, engine::Band::Base);
}

void LoadingScript::OnDestroy() {
  engine::ScreenStack::Remove(&screen_);
  if (instance == this) instance = nullptr;
}

std::string LoadingScript::HomeScene() {
  return RemoteCfg::GetBool(RemoteCfg::Key::Enable_NoelEvent) ? "Home2" : "Home";
}

void LoadingScript::Start() {
  startWaitTime = engine::Time::time();
  if (Configuration::IntroIsOn()) {
    if (Configuration::instance) {
      Configuration::instance->showFacebookLogin = false;
      Configuration::instance->isTutorial = true;
    }
  } else {
    async = engine::World::LoadSceneAsync(HomeScene());
    // Keeps the loaded scene from taking over until Update sets this to true.
    async->allowSceneActivation = false;
  }
  if (RemoteCfg::instance) RemoteCfg::instance->LoadRemoteConfig();
  // Counted on each start of this screen, intro included; Update uses the parity of the count.
  PlayerPrefs::SetInt(kAppShowGameOpen, PlayerPrefs::GetInt(kAppShowGameOpen, 0) + 1);
  PlayerPrefs::SetInt(kShowRateUsDialog, 1);
  HostBridge& host = HostBridge::Get();
  host.Call("showBannersADBottom", {std::to_string(HostBridge::TYPE_BANNER)});
  host.Call("hideBannersAD");
  host.Call("createHouseAdsInterstitial");
  host.Call("createRewardVideo");
  host.Call("hideBannersAD");
  ShowStep("LOADING_SONGS", 0);
}

void LoadingScript::ShowStep(const std::string& key, float progress) {
  // The bar never moves back: after 0.9, a step reporting 0.2 leaves it at 0.9.
  if (progressBar) progressBar->fillAmount = std::max(progressBar->fillAmount, std::clamp(progress, 0.0f, 1.0f));
  if (stepText && LocalizationManager::instance) stepText->text = LocalizationManager::instance->GetLocalizedValue(key);
}

void LoadingScript::Update() {
  if (Configuration::instance && Configuration::instance->gameloaded) return;
  const float waited = engine::Time::time() - startWaitTime;
  const bool ready = RemoteFilesData::instance && RemoteFilesData::instance->IsReady();
  // The bar follows the minimum wait and stops short of the end until the songs are ready;
  // the line under it says what is being done.
  const char* step = !ready ? "LOADING_SONGS" : Configuration::IntroIsOn() ? "LOADING_FIRST_SONG" : "LOADING_HOME";
  // At one and a half times loadingTime the bar stands at 0.9 without the songs and at 1 with
  // them.
  ShowStep(step, std::min(waited / loadingTime, ready ? 1.0f : 0.9f));
  if (waited > loadingTime && ready && !moved) {
    if (Configuration::IntroIsOn()) {
      if (Configuration::instance) Configuration::instance->GameLoaded(true);
      // SetIntroOff makes the next frame's intro test fail, so without this flag Update would go
      // on into the home branch.
      moved = true;
      Configuration::SetIntroOff();
      ItemPtr song = CoreData::instance ? CoreData::instance->GetCurrentSong() : nullptr;
      const std::string path = song ? song->path : "";
      if (CoreData::instance && song) CoreData::instance->SetSelectedThemeBySong(path, false);
      Util::GoToGamePlay(path);
    } else {
      startWaitTime = engine::Time::time();
      if (Configuration::instance) Configuration::instance->GameLoaded(false);
      // An even count shows the advert: not on the first start, but on the second and fourth.
      if (PlayerPrefs::GetInt(kAppShowGameOpen, 0) % 2 == 0) HostBridge::Get().Call("showHouseAdsInterstitial");
      HostBridge::Get().Call("showRateUsDialog");
      if (SceneFader::instance) SceneFader::instance->allowFadeIn = false;
      if (async) async->allowSceneActivation = true;
    }
  } else if (waited > 5) {
    // Starts the wait again, so songs that become ready afterwards still wait for loadingTime to
    // pass from here. ShowStep keeps the bar from dropping meanwhile.
    startWaitTime = engine::Time::time();
  }
}

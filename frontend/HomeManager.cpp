/*
 * Runs the home screen: at start it shows the home tab, starts the menu music and lets the rating
 * request check its conditions. Tab changes go through ChangeContentTo, whose Flash holds
 * onTransition while the overlay fades in; ShowHome and the two tab buttons do nothing during that
 * time. The back key arrives through screen_, which is on the screen stack from Awake to
 * OnDestroy.
 */
#include "frontend/HomeManager.h"

#include "audio/GroundMusic.h"
#include "audio/SoundManager.h"
#include "data/CoreData.h"
#include "frontend/AchievementList.h"
#include "frontend/HomePopups.h"
#include "frontend/PopupUI.h"
#include "frontend/SettingList.h"
#include "data/PlayerSettings.h"
#include "frontend/Util.h"
#include "platform/Context.h"
#include "platform/Engine.h"
#include "platform/ui/Graphic.h"

static engine::ResetHook reset{"HomeManager", [] {
  HomeManager::instance = nullptr;
  HomeManager::toggleDiamond = nullptr;
  HomeManager::closePanel = nullptr;
}};

void HomeManager::Awake() {
  instance = this;
  screen_.name = "home";
  screen_.back = [this] { OnBackKey(); };
  screen_.root = [this] { return &transform(); };
  engine::ScreenStack::Push(&screen_, engine::Band::Base);
}

void HomeManager::Start() {
  ShowHome();
  if (groundMusic) groundMusic->PlayMusic();
  RateUs::CheckAndOpenRate();
}

void HomeManager::OnDestroy() {
  // The hook's callbacks capture this object, so it has to leave the stack before the object is
  // gone.
  engine::ScreenStack::Remove(&screen_);
  if (instance == this) instance = nullptr;
}

void HomeManager::ShowHome() {
  if (onTransition) return;
  AchievementList::RefreshBadge(achievementBadge);
  if (toggleDiamond) toggleDiamond(true);
  if (Tips::instance) engine::Destroy(Tips::instance->gameObject());
  if (songName) {
    ItemPtr song = CoreData::instance ? CoreData::instance->GetCurrentSong() : nullptr;
    songName->text = song ? song->name : "";
  }
  // Without tabs ChangeContentTo finds no object to activate, so the container is shown directly.
  if (contentTabs.empty() && homeContainer) homeContainer->SetActive(true);
  ChangeContentTo(0);
}

void HomeManager::ChangeContentTo(int index) {
  // A negative or too large index, like an empty slot, gives null: the old tab is still hidden and
  // activeId still moves.
  auto tab = [this](int i) -> engine::GameObject* {
    return i >= 0 && i < static_cast<int>(contentTabs.size()) ? contentTabs[i] : nullptr;
  };
  if (index == activeId) {
    if (engine::GameObject* g = tab(index)) g->SetActive(true);
    return;
  }
  // The swap below does not wait for the flash. With reduced motion no flash starts, so
  // onTransition stays false.
  if (bg2 && !settings::ReduceMotion()) StartTask(Flash());
  if (engine::GameObject* g = tab(activeId)) g->SetActive(false);
  activeId = index;
  if (engine::GameObject* g = tab(index)) g->SetActive(true);
}

engine::Task HomeManager::Flash() {
  onTransition = true;
  bg2->gameObject()->SetActive(true);
  bg2->SetFadeAlpha(0);
  bg2->CrossFadeAlpha(1, 0.3f, true);
  co_await engine::WaitRealSeconds{0.3f};
  bg2->CrossFadeAlpha(0, 0.2f, true);
  // Cleared before the fade-out, so the buttons answer again after 0.3 s although the overlay is
  // hidden only after 0.5 s.
  onTransition = false;
  co_await engine::WaitRealSeconds{0.2f};
  bg2->gameObject()->SetActive(false);
}

void HomeManager::ShowSettings() {
  if (onTransition) return;
  SoundManager::PlayGameButton();
  ChangeContentTo(3);
}

void HomeManager::ShowAchievement() {
  if (onTransition) return;
  SoundManager::PlayGameButton();
  if (toggleDiamond) toggleDiamond(true);
  ChangeContentTo(2);
}

void HomeManager::Play() {
  SoundManager::PlayGameButton();
  Util::GoToGamePlay("");
  if (groundMusic) groundMusic->StopMusic(false);
}

void HomeManager::ShowTips(int style) {
  SoundManager::PlayGameButton();
  if (Tips::instance) return;
  if (engine::GameObject* g = Util::ShowPopUp("Tips"))
    if (auto* tips = g->GetComponent<Tips>()) tips->SetStyle(style);
}

void HomeManager::OnBackKey() {
  // An instance can exist while its tab is hidden, hence the activeInHierarchy test; otherwise a
  // hidden tab would swallow the key.
  if (SettingList::instance && SettingList::instance->gameObject()->activeInHierarchy()) {
    SettingList::instance->Close();
    return;
  }
  if (AchievementList::instance && AchievementList::instance->gameObject()->activeInHierarchy()) {
    AchievementList::instance->Close();
    return;
  }
  if (closePanel && closePanel()) return;
  if (!ExitPopUp::instance) Util::ShowPopUp("ExitPopUp");
}

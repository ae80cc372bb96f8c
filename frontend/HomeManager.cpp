#include "frontend/HomeManager.h"

#include "audio/SoundManager.h"
#include "data/CoreData.h"
#include "frontend/PopupUI.h"
#include "frontend/Util.h"
#include "platform/Context.h"
#include "platform/Engine.h"
#include "platform/ui/Graphic.h"

static engine::ResetHook reset{"HomeManager", [] { HomeManager::instance = nullptr; }};

void HomeManager::Awake() { instance = this; }

void HomeManager::Start() { ShowHome(); }

void HomeManager::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void HomeManager::ShowHome() {
  if (homeContainer) homeContainer->SetActive(true);
  if (Tips::instance) engine::Destroy(Tips::instance->gameObject());
  if (!songName) return;
  ItemPtr song = CoreData::instance ? CoreData::instance->GetCurrentSong() : nullptr;
  songName->text = song ? song->name : "";
}

void HomeManager::Play() {
  SoundManager::PlayGameButton();
  Util::GoToGamePlay("");
}

void HomeManager::ShowTips(int style) {
  SoundManager::PlayGameButton();
  if (Tips::instance) return;
  if (engine::GameObject* g = Util::ShowPopUp("Tips"))
    if (auto* tips = g->GetComponent<Tips>()) tips->SetStyle(style);
}

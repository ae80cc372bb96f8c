#include "frontend/HomeManager.h"

#include "audio/SoundManager.h"
#include "data/CoreData.h"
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
  if (transform().Find("Tips")) return;
  if (engine::GameObject* tips = Util::ShowPopUp("Tips")) {
    tips->name = "Tips";
    if (Util::setTipsStyle) Util::setTipsStyle(tips, style);
  }
}

/*
 * Shows score and diamonds, and lets the diamond number run towards a new balance. UpdateDiamond
 * stores the change at once, while the display follows later: PlayTextEffect shows the amount,
 * QueueCount sets the step, and Update adds it frame by frame. While the bar is hidden, changes
 * gather in pendingCount_ until OnEnable queues them.
 */
#include "core/TopBar.h"

#include <cstdlib>
#include <string>

#include "audio/SoundManager.h"
#include "core/GameController.h"
#include "data/CoreData.h"
#include "platform/Context.h"
#include "platform/Engine.h"
#include "platform/Text.h"
#include "platform/render/Animator.h"
#include "platform/ui/Graphic.h"

static engine::ResetHook reset{"TopBar", [] {
  TopBar::instance = nullptr;
  TopBar::showFreeVideoPopup = nullptr;
}};

namespace {
void SetText(engine::Text* t, const std::string& s) {
  if (t) t->text = s;
}
void Play(engine::Animation* a) {
  if (a) a->Play();
}
}  // namespace

void TopBar::Awake() {
  instance = this;
  // The callback looks up instance when it is called, not when it is set; with no bar the change
  // goes straight to CoreData.
  CoreData::updateDiamond = [](int change, Income_Type reason) {
    if (TopBar::instance)
      TopBar::instance->UpdateDiamond(change, reason);
    else if (CoreData::instance)
      CoreData::instance->IncreaseDiamonds(change);
  };
}

void TopBar::OnDestroy() {
  // Only the current bar clears the shared state; one destroyed after another has taken over must
  // leave the new callback alone.
  if (instance == this) {
    instance = nullptr;
    CoreData::updateDiamond = nullptr;
  }
}

void TopBar::Start() {
  if (CoreData::instance) SetText(diamiondText, std::to_string(CoreData::instance->GetDiamonds()));
}

void TopBar::OnEnable() {
  if (!hasPending_) return;
  // Counting queued while the bar was hidden starts now.
  hasPending_ = false;
  QueueCount(pendingCount_);
  pendingCount_ = 0;
}

void TopBar::UpdateScore(int score) {
  SetText(scoreTextWhite, std::to_string(score));
  SetText(scoreTextBlack, std::to_string(score));
  Play(scorePlusAnim);
}

void TopBar::ToggleScore(bool enable) {
  engine::Text* t = scoreTextWhite ? scoreTextWhite : scoreTextBlack;
  if (!t) return;
  if (engine::Transform* p = t->transform().parent()) p->gameObject()->SetActive(enable);
}

void TopBar::ToggleDiamond(bool enable) {
  if (diamondContainer) diamondContainer->SetActive(enable);
}

void TopBar::GamePrepare() {
  ToggleScore(true);
  int score = GameController::controller ? GameController::controller->score : 0;
  SetText(scoreTextWhite, std::to_string(score));
  SetText(scoreTextBlack, std::to_string(score));
}

void TopBar::UpdateDiamond(int change, Income_Type /*type*/) {
  if (change < 0)
    SoundManager::PlayBuy();
  else if (change > 4)
    SoundManager::PlayCoins();
  if (gameObject()->activeInHierarchy()) {
    StartTask(PlayTextEffect(change));
  } else {
    pendingCount_ += change;
    hasPending_ = true;
  }
  if (CoreData::instance) CoreData::instance->IncreaseDiamonds(change);
}

void TopBar::ShowFreeVideo() {
  SoundManager::PlayGameButton();
  if (showFreeVideoPopup) showFreeVideoPopup();
}

void TopBar::QueueCount(int amount) {
  updateSign = amount >= 0 ? 1 : -1;
  updateAmount += std::abs(amount);
  // The cast truncates before the factor 4 applies, so the step is a multiple of 4, or 1 at the
  // least. With 0.02 second frames, 120 gives 4 x 2 = 8 and takes 15 frames; 30 gives 0 and so 1.
  int perFrame = 4 * static_cast<int>(engine::Time::deltaTime() * static_cast<float>(updateAmount));
  updateAmountFrame = perFrame == 0 ? 1 : perFrame;
}

engine::Task TopBar::PlayTextEffect(int amount) {
  SetText(diamondPlusText, amount > 0 ? "+" + std::to_string(amount) : "-" + std::to_string(std::abs(amount)));
  Play(diamondPlusAnim);
  if (diamondPlusText) diamondPlusText->gameObject()->SetActive(true);
  co_await engine::WaitSeconds{0.4f};
  if (diamondPlusText) diamondPlusText->gameObject()->SetActive(false);
  QueueCount(amount);
}

void TopBar::Update() {
  if (updateAmount <= 0) return;
  int rest = updateAmount - updateAmountFrame;
  // The last step takes just what is left, so the count does not overshoot.
  if (rest < 1) {
    updateAmountFrame = updateAmount;
    rest = 0;
  }
  // The text itself holds the running value, so anything else that writes to it shifts the count.
  int shown = diamiondText ? engine::text::ParseIntLeading(diamiondText->text) : 0;
  SetText(diamiondText, std::to_string(shown + updateAmountFrame * updateSign));
  updateAmount = rest;
}

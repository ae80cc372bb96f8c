/*
 * Keeps the play scene's screens in step with the run and drives the start screen's hint. The
 * controller registers its base layer in Awake and subscribes to the run in Start; from then on
 * run events hide or show the start screen. Showing it enables GameUI, which sets the title and
 * starts the hand particles after a short delay, and HandEffect then picks the emitting side frame
 * by frame.
 */
#include "core/UIController.h"

#include "core/GameController.h"
#include "data/CoreData.h"
#include "frontend/Util.h"
#include "platform/Context.h"
#include "platform/Engine.h"
#include "platform/render/ParticleSystem.h"
#include "platform/ui/Graphic.h"

static engine::ResetHook reset{"UIController", [] { UIController::ui = nullptr; }};

PauseScreen* UIController::pauseScreen() const {
  if (!pauseui) return nullptr;
  for (auto& c : pauseui->components())
    if (auto* p = dynamic_cast<PauseScreen*>(c.get())) return p;
  return nullptr;
}

void UIController::Awake() {
  ui = this;
  screen_.name = "run";
  screen_.back = [this] { Back(); };
  screen_.root = [this] { return &transform(); };
  engine::ScreenStack::Push(&screen_, engine::Band::Base);
}

void UIController::Back() {
  GameController* gc = GameController::controller;
  if (!gc) return;
  // While the state is DIE, the key goes home only if the start or end-of-run screen is showing.
  if (gc->game != GameStatus::DIE || (gameui && gameui->activeInHierarchy()) ||
      (gameover && gameover->activeInHierarchy()))
    Util::GoToHome();
}

void UIController::Start() {
  if (GameController::controller) GameController::controller->addSubcriber(this);
}

void UIController::OnDestroy() {
  engine::ScreenStack::Remove(&screen_);
  if (ui == this) ui = nullptr;
}

void UIController::gameStart() {
  if (gameui) gameui->SetActive(false);
}

void UIController::gameContinue() {
  if (gameui) gameui->SetActive(true);
}

void HandEffect::Update() {
  // Forgetting the last position while stopped keeps the next play from comparing against a stale
  // one; its first frame only records x.
  if (!left || !left->isPlaying()) {
    hasLast_ = false;
    return;
  }
  float x = transform().position().x;
  if (hasLast_) {
    // Moving from x 1.0 to 1.2 gives left 0 and right 1.8; an unchanged x counts as leftward.
    bool movingRight = x > lastX_;
    left->emission.rateOverTime = movingRight ? 0.0f : 1.8f;
    if (right) right->emission.rateOverTime = movingRight ? 1.8f : 0.0f;
  }
  lastX_ = x;
  hasLast_ = true;
}

void GameUI::OnEnable() {
  if (songTitle) {
    ItemPtr song = CoreData::instance ? CoreData::instance->GetCurrentSong() : nullptr;
    songTitle->text = song ? song->name : std::string();
  }
  if (handEffect) StartTask(PlayHint());
}

void GameUI::OnDisable() {
  if (handEffect && handEffect->left)
    handEffect->left->Stop(true, engine::ParticleSystemStopBehavior::StopEmittingAndClear);
}

engine::Task GameUI::PlayHint() {
  co_await engine::WaitSeconds{0.1f};
  if (handEffect->left) handEffect->left->Play();
  if (handEffect->right) handEffect->right->Play();
}

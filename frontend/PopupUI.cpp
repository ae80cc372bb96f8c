/*
 * Runs the opening and closing of popups and hands messages to the player one at a time.
 * Activation puts a popup on the screen stack and starts its opening task; HidePopup takes it off
 * and starts the closing task, which ends in OnHidden and then destroys or deactivates the object.
 * The open_ flag separates the two phases and keeps a closing from starting twice. MessagePopup
 * builds on this with a single instance and a shared queue: when one message has gone, OnHidden
 * shows the next.
 */
#include "frontend/PopupUI.h"

#include <deque>
#include <utility>

#include "audio/SoundManager.h"
#include "data/PlayerSettings.h"
#include "frontend/Util.h"
#include "platform/Context.h"
#include "platform/Engine.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Tween.h"

namespace {
// Messages waiting behind the one that shows: text and what closing it does.
std::deque<std::pair<std::string, int>> g_messages;
}  // namespace

static engine::ResetHook reset{"MessagePopup", [] {
  MessagePopup::instance = nullptr;
  Tips::instance = nullptr;
  g_messages.clear();
}};

namespace {
void SetLocalY(engine::GameObject* g, float y) {
  engine::Vector3 p = g->transform().localPosition;
  p.y = y;
  g->transform().localPosition = p;
}
}  // namespace

engine::GameObject* PopupUI::Window() {
  engine::Transform* w = transform().Find("Window");
  return w ? w->gameObject() : gameObject();
}

void PopupUI::OnEnable() {
  open_ = true;
  engine::ScreenStack::Push(this, engine::Band::Popup);
  // A popup reactivated while it was closing must stop that task, or it would still destroy or
  // deactivate the popup at its end.
  StopTask(hideTask_);
  showTask_ = StartTask(ShowPopup());
  if (animate == PopUpAnimate::AUTO) StartTask(AutoClose());
}

// Also covers a popup deactivated without HidePopup, which would otherwise stay on the stack.
void PopupUI::OnDisable() {
  open_ = false;
  engine::ScreenStack::Remove(this);
}

std::string PopupUI::LayerName() const { return gameObject() ? gameObject()->name : "popup"; }

engine::Task PopupUI::ShowPopup() {
  engine::GameObject* window = Window();
  // A fading close deactivates the window, so a popup kept for reuse has to switch it on again.
  window->SetActive(true);
  // Reduced motion: popups fade in where they stand instead of sliding.
  if (animate == PopUpAnimate::FADEIN || settings::ReduceMotion()) {
    if (bg) bg->CrossFadeAlpha(1, animateTime, true);
    co_await engine::WaitRealSeconds{animateTime};
    co_return;
  }
  if (bg) {
    bg->SetFadeAlpha(0);
    bg->CrossFadeAlpha(1, animateTime, true);
  }
  SetLocalY(window, moveY);
  engine::Tween::MoveLocalY(window, 0, animateTime, engine::EaseByName("easeOutExpo"), true);
  co_await engine::WaitRealSeconds{animateTime};
}

engine::Task PopupUI::AutoClose() {
  co_await engine::WaitSeconds{5};
  Close();
}

void PopupUI::Close() {
  SoundManager::PlayGameButton();
  HidePopup();
}

// open_ drops before the animation starts, so further calls during it return at once. The opening
// task is stopped so that the two don't overlap.
void PopupUI::HidePopup() {
  if (!open_) return;  // already closing
  open_ = false;
  engine::ScreenStack::Remove(this);
  StopTask(showTask_);
  hideTask_ = StartTask(Hide());
}

engine::Task PopupUI::Hide() {
  engine::GameObject* window = Window();
  if (animate == PopUpAnimate::FADEIN || settings::ReduceMotion()) {
    // When the popup is its own window it has to stay active until the wait below is over.
    if (window != gameObject()) window->SetActive(false);
    if (bg) bg->CrossFadeAlpha(0, animateTime, true);
  } else {
    if (bg) bg->CrossFadeAlpha(0, animateTime, true);
    engine::Tween::MoveLocalY(window, moveY, animateTime, engine::EaseByName("easeInExpo"), true);
  }
  co_await engine::WaitRealSeconds{animateTime};
  // Runs while the object still exists, so an override can still use the popup's members.
  OnHidden();
  if (destroyOnClose)
    engine::Destroy(gameObject());
  else
    gameObject()->SetActive(false);
}

// The first message popup keeps the place; a second one switches itself off and is destroyed.
void MessagePopup::Awake() {
  if (instance && instance != this) {
    gameObject()->SetActive(false);
    engine::Destroy(gameObject());
    return;
  }
  instance = this;
}

void MessagePopup::OnDestroy() {
  // After a normal closing OnHidden has already given up the instance, so nothing is queued again.
  if (instance != this) return;
  instance = nullptr;
  // Gone with its scene before the player closed it: it shows again first.
  if (!closed_ && !text_.empty()) g_messages.emplace_front(text_, func);
}

void MessagePopup::Set(const std::string& msg, int setFunc) {
  if (message) message->text = msg;
  text_ = msg;
  gameObject()->SetActive(true);
  func = setFunc;
}

void MessagePopup::Queue(const std::string& msg, int setFunc) { g_messages.emplace_back(msg, setFunc); }

std::size_t MessagePopup::Queued() { return g_messages.size(); }

bool MessagePopup::ShowQueued() {
  if (instance || g_messages.empty()) return false;
  // The message leaves the queue before it is shown. An instance set afterwards is the proof that
  // a popup came up; if there is none, the message returns to the front and the order is
  // unchanged.
  auto [msg, setFunc] = g_messages.front();
  g_messages.pop_front();
  Util::ShowMessage(msg, setFunc);
  if (instance) return true;
  g_messages.emplace_front(std::move(msg), setFunc);  // no screen to show it on yet
  return false;
}

void MessagePopup::OnHidden() {
  if (instance != this) return;
  // Cleared first, because ShowQueued refuses to show anything while an instance is set.
  instance = nullptr;
  ShowQueued();
}

void MessagePopup::Close() {
  if (!isOpen()) return;
  // Set before the actions below: if one of them takes the scene away, OnDestroy must not queue a
  // message the player has already closed.
  closed_ = true;
  SoundManager::PlayGameButton();
  if (func == 2) {
    if (Util::hooks.showGameOver) Util::hooks.showGameOver();
  } else if (func == 1) {
    Util::ReturnHome();
  }
  if (Util::hooks.cancelRevive) Util::hooks.cancelRevive();
  HidePopup();
}

void Tips::Awake() { instance = this; }

void Tips::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void Tips::OnBack() {
  // The button's visibility decides whether the back key works, so SetStyle governs both. A popup
  // without a close button stays open.
  if (closeBtn && closeBtn->activeSelf()) Close();
}

void Tips::SetStyle(int style) {
  const bool dismissable = style == 1;
  if (title1) title1->SetActive(dismissable);
  if (closeBtn) closeBtn->SetActive(dismissable);
  if (title2) title2->SetActive(!dismissable);
}

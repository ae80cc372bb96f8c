/*
 * Warns the player once when preferences cannot be stored, and builds a bare screen for a game
 * that cannot start. SaveNotice polls each frame and waits for a moment when a popup can be shown;
 * BuildRefusalScreen needs no popup, as it makes its own canvas.
 */
#include "scenes/Notices.h"

#include "core/GameController.h"
#include "frontend/LoadingScript.h"
#include "frontend/PopupUI.h"
#include "frontend/Util.h"
#include "platform/Application.h"
#include "platform/Context.h"
#include "platform/Engine.h"
#include "platform/Prefs.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"
#include "rewards/UiKit.h"

namespace scenes {

// Statics outlive the objects, so a reset has to clear them for the notice to appear again.
static engine::ResetHook reset{"SaveNotice", [] {
  SaveNotice::instance = nullptr;
  SaveNotice::shown = false;
}};

void SaveNotice::Awake() {
  instance = this;
  gameObject()->DontDestroyOnLoad();
}

void SaveNotice::OnDestroy() {
  // A component that is no longer the current instance must not clear its successor's pointer.
  if (instance == this) instance = nullptr;
}

void SaveNotice::Update() {
  // Stands before the checks so that saving is still retried after the notice has been shown.
  engine::PlayerPrefs::Save();
  if (shown || !engine::PlayerPrefs::savingFailed()) return;
  // The loading screen goes away with its popups: wait for the home screen or a run's
  // screen between runs.
  if (GameController::IsLive() || MessagePopup::instance || !Util::PopupRoot() || LoadingScript::instance) return;
  shown = true;
  Util::ShowMessage(uikit::L("PROGRESS_NOT_SAVED"), 0);
}

void BuildRefusalScreen(const std::string& message) {
  // Must stay open until the whole tree is built and configured.
  engine::World::BuildScope scope;
  auto* canvas = new engine::GameObject("Refusal");
  canvas->AddComponent<engine::Canvas>()->sortingOrder = 10;
  canvas->AddComponent<engine::RectTransform>()->Stretch();
  auto* bg = uikit::Fill("Backdrop", &canvas->transform())->AddComponent<engine::Image>();
  bg->sprite = engine::Sprite::Get("vgradient:#2A1E6E:#07061A");
  bg->raycastTarget = false;
  bg->spanWindow = true;
  uikit::Label(&canvas->transform(), "Title", "QUORVAN", {640, 160}, {0, 260}, 110, uikit::kWhite);
  uikit::Label(&canvas->transform(), "Message", message, {620, 320}, {0, 0}, 36, uikit::kWhite, false);
  uikit::PillButton(&canvas->transform(), "Close", "OK", {300, 100}, {0, -260}, uikit::kGreen,
                    [] { engine::Application::Quit(); });
}

}  // namespace scenes

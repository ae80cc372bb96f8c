/*
 * Builds the screens of the app's flow in code and makes them known to the engine by name.
 * RegisterFlowScenes comes first: it wires the hooks that reach into the play scene, then
 * registers popup templates and scene builders, whose objects are made when the name is loaded.
 * The popups share PopupShell for root, dimmer and window; the loading screen and the fader share
 * ScreenCanvas and ProgressBar. Builders hand their parts to components such as SceneFader or
 * Tips, which change them afterwards.
 */
#include "scenes/FlowScenes.h"

#include "catalogue/RemoteFilesData.h"
#include "core/UIController.h"
#include "frontend/AchievementList.h"
#include "frontend/LoadingScript.h"
#include "frontend/PopupUI.h"
#include "frontend/SceneFader.h"
#include "frontend/Util.h"
#include "platform/Application.h"
#include "platform/Engine.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"
#include "rewards/ContinueUI.h"
#include "rewards/RewardPopups.h"
#include "rewards/UiKit.h"
#include "scenes/HomeScene.h"

namespace scenes {

namespace {

using engine::GameObject;
using engine::Image;
using engine::Text;

// The top colour, then the bottom one. BuildHomeScreen spells out the same string for its
// backdrop, so change both together or the background jumps between loading and home.
constexpr const char* kBackdrop = "vgradient:#2A1E6E:#07061A";

// The loading scene passes 10, the order the home canvas has too, and the fader passes 100, which
// puts a fade over either screen.
GameObject* ScreenCanvas(const char* name, int order) {
  auto* g = new GameObject(name);
  g->AddComponent<engine::Canvas>()->sortingOrder = order;
  g->AddComponent<engine::RectTransform>()->Stretch();
  return g;
}

Image* Backdrop(engine::Transform* parent) {
  auto* g = uikit::Fill("Backdrop", parent);
  auto* img = g->AddComponent<Image>();
  img->sprite = engine::Sprite::Get(kBackdrop);
  img->raycastTarget = false;
  img->spanWindow = true;
  return img;
}

// A bar of `size`: a dark track and a filled image over it (returned).
Image* ProgressBar(engine::Transform* parent, const char* name, uikit::Vector2 size, uikit::Vector2 pos) {
  // Half the height as corner radius gives round ends: a bar 24 high gets 12.
  Image* track = uikit::Panel(parent, name, size, pos, engine::Color(1, 1, 1, 0.16f), size.y * 0.5f, false);
  auto* fillObj = uikit::Fill("Fill", &track->transform());
  auto* fill = fillObj->AddComponent<Image>();
  fill->color = uikit::kGreen;
  fill->type = engine::ImageType::Filled;
  fill->fillMethod = engine::FillMethod::Horizontal;
  // Starts empty. Callers keep this image and not the track, because its fillAmount is what shows
  // the progress.
  fill->fillAmount = 0;
  fill->raycastTarget = false;
  return fill;
}

// A popup's root: full screen, the dimming backdrop and the sliding "Window" panel.
template <typename T>
T* PopupShell(const char* name, uikit::Vector2 windowSize, uikit::Vector2 windowPos, Image*& window) {
  auto* root = uikit::Fill(name, nullptr);
  auto* popup = root->AddComponent<T>();
  popup->bg = uikit::Dimmer(&root->transform(), "Background");
  window = uikit::Panel(&root->transform(), "Window", windowSize, windowPos, uikit::kCard);
  return popup;
}

GameObject* BuildMessagePopup() {
  engine::World::BuildScope scope;
  Image* window = nullptr;
  auto* popup = PopupShell<MessagePopup>("MessagePopup", {600, 520}, {0, 0}, window);
  popup->message = uikit::Label(&window->transform(), "Message", "", {520, 300}, {0, 60}, 40, uikit::kWhite, false);
  popup->message->horizontalOverflow = engine::WrapMode::Wrap;
  uikit::PillButton(&window->transform(), "Close", uikit::L("OK"), {360, 110}, {0, -170}, uikit::kGreen,
                    [popup] { popup->Close(); });
  return popup->gameObject();
}

GameObject* BuildTips() {
  engine::World::BuildScope scope;
  Image* window = nullptr;
  auto* tips = PopupShell<Tips>("Tips", {600, 360}, {0, 260}, window);
  // The two titles are separate objects whose boxes overlap (centres at 60 and 40, 120 high). Tips
  // gets them and the close button as objects, so it can switch them on and off whole.
  tips->title1 = uikit::Label(&window->transform(), "Title1", uikit::L("TIPS"), {520, 120}, {0, 60}, 44)->gameObject();
  tips->title2 = uikit::Label(&window->transform(), "Title2", uikit::L("DOWNLOADING"), {520, 120}, {0, 40}, 44)->gameObject();
  tips->closeBtn = uikit::PillButton(&window->transform(), "Close", uikit::L("CLOSE"), {300, 100}, {0, -110},
                                     uikit::kGreen, [tips] { tips->Close(); })->gameObject();
  return tips->gameObject();
}

// The play-scene hooks look up UIController::ui when they are called, not here. They can therefore
// be installed at start-up, and do nothing while there is no play scene.
void InstallHooks() {
  Util::hooks.showGameOver = [] {
    if (UIController::ui && UIController::ui->gameover) UIController::ui->gameover->SetActive(true);
  };
  Util::hooks.hideGameOver = [] {
    if (UIController::ui && UIController::ui->gameover) UIController::ui->gameover->SetActive(false);
  };
  Util::hooks.cancelRevive = [] {
    UIController* ui = UIController::ui;
    // A continue screen that exists but is closed must not be cancelled, hence the test that it is
    // showing.
    if (!ui || !ui->continueui || !ui->continueui->activeInHierarchy()) return;
    if (auto* c = ui->continueui->GetComponent<ContinueUI>()) c->Cancel();
  };
  RemoteFilesData::showMessage = [](const std::string& msg) { Util::ShowMessage(msg, 0); };
  InstallAchievementPopup();
}

}  // namespace

// The component sits on the root and its canvas is a child, so switching the canvas off at the end
// hides the screen without switching off the fader itself. Caption, bar and overlay are hidden one
// by one as well, so turning the canvas on shows just the fade image, which starts transparent.
SceneFader* CreateSceneFader() {
  engine::World::BuildScope scope;
  auto* root = new GameObject("SceneFader");
  auto* fader = root->AddComponent<SceneFader>();
  GameObject* canvas = ScreenCanvas("Canvas", 100);
  canvas->transform().SetParent(&root->transform());
  fader->canvas = canvas;
  auto* imgObj = uikit::Fill("Fade", &canvas->transform());
  fader->img = imgObj->AddComponent<Image>();
  fader->img->color = engine::Color(0, 0, 0, 0);
  fader->text = uikit::Label(&canvas->transform(), "Caption", uikit::L("LOADING"), {600, 80}, {0, -40}, 44);
  fader->text->gameObject()->SetActive(false);
  auto* bar = uikit::Node("LoadingBar", &canvas->transform(), {560, 160}, {0, -120});
  fader->loadingBar = bar;
  uikit::Label(&bar->transform(), "Title", uikit::L("DOWNLOADING"), {560, 60}, {0, 50}, 36);
  fader->loadingProgress = ProgressBar(&bar->transform(), "Progress", {520, 28}, {0, -10});
  fader->percent = uikit::Label(&bar->transform(), "Percent", "", {300, 50}, {0, -60}, 32, uikit::kMuted);
  bar->SetActive(false);
  // Black at 0.01 leaves the picture beneath practically unchanged while the object still covers
  // the canvas.
  fader->overlay = uikit::Dimmer(&canvas->transform(), "Overlay", engine::Color(0, 0, 0, 0.01f))->gameObject();
  fader->overlay->SetActive(false);
  canvas->SetActive(false);
  return fader;
}

void BuildLoadingScene() {
  GameObject* canvas = ScreenCanvas("Canvas", 10);
  // Laid out on the whole screen from the first frame: the banner's strip, when it comes,
  // covers only the backdrop's bottom edge, so nothing moves.
  canvas->GetComponent<engine::Canvas>()->drawsReservedStrip = true;
  auto* loading = canvas->AddComponent<LoadingScript>();
  Backdrop(&canvas->transform());
  uikit::Label(&canvas->transform(), "Title", "QUORVAN", {640, 160}, {0, 140}, 110, uikit::kWhite);
  loading->progressBar = ProgressBar(&canvas->transform(), "Progress", {520, 24}, {0, -160});
  loading->stepText = uikit::Label(&canvas->transform(), "Step", "", {620, 56}, {0, -220}, 30, uikit::kMuted, false);
}

void BuildHomeScene() { BuildHomeScreen(); }

void RegisterFlowScenes() {
  InstallHooks();
  RegisterRewardPopups();
  RegisterHomeTemplates();
  engine::Resources::RegisterTemplate("Prefabs/MessagePopup", BuildMessagePopup);
  engine::Resources::RegisterTemplate("Prefabs/Tips", BuildTips);
  // A scene already registered under a name is kept, not replaced. Home and Home2 run the same
  // builder and differ in name and number.
  if (!engine::World::HasScene("Loading")) engine::World::RegisterScene("Loading", BuildLoadingScene, 0);
  if (!engine::World::HasScene("Home")) engine::World::RegisterScene("Home", BuildHomeScene, 1);
  if (!engine::World::HasScene("Home2")) engine::World::RegisterScene("Home2", BuildHomeScene, 3);
}

}  // namespace scenes

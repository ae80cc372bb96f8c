/*
 * Drives a run from the waiting road to the end screen and turns input into steering. GamePrepare
 * sets up the wait, a tap seen by OffGame calls GameStart, and GameStop ends the run or offers a
 * revive; GameContinue then leads back to the wait, so the next tap starts the ball again. Update
 * picks OnGame or OffGame each frame, and both pass the frame on to the registered subscribers.
 * Steering shares pos (where the drag began), centerX (the ball's x at that moment) and
 * destination (the x the ball glides to). A pause is simply a time scale other than 1.
 */
#include "core/GameController.h"

#include <cmath>

#include "audio/SuperpoweredSDK.h"
#include "core/Ball.h"
#include "core/Follow.h"
#include "core/Platform.h"
#include "core/RunReport.h"
#include "core/Spawner.h"
#include "core/TopBar.h"
#include "core/UIController.h"
#include "data/Configuration.h"
#include "data/PlayerSettings.h"
#include "data/PrefKeys.h"
#include "data/RemoteCfg.h"
#include "core/Localize.h"
#include "frontend/Util.h"
#include "platform/Context.h"
#include "platform/Engine.h"
#include "platform/Input.h"
#include "platform/Prefs.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/Renderer.h"
#include "platform/ui/FocusNavigation.h"

using engine::Input;
using engine::Time;

static engine::ResetHook reset{"GameController", [] {
  GameController::controller = nullptr;
  GameController::showInterstitial = nullptr;
  GameController::onFall = nullptr;
}};

namespace {
bool TimeScaleIsOne() { return std::abs(Time::timeScale() - 1.0f) < 1e-6f; }
bool MusicReady() { return SuperpoweredSDK::instance && SuperpoweredSDK::instance->isReady; }
void Show(engine::GameObject* g, bool on) {
  if (g) g->SetActive(on);
}
}  // namespace

void GameController::Awake() {
  // The list is emptied here, so a subscriber that registers before this Awake is lost.
  gameSubcribers.clear();
  controller = this;
  allowFS = false;
  startCall_ = [](GameSubscriber& s) { s.gameStart(); };
  continueCall_ = [](GameSubscriber& s) { s.gameContinue(); };
  overCall_ = [](GameSubscriber& s) { s.gameOver(); };
  onGameCall_ = [](GameSubscriber& s) { s.onGame(); };
  offGameCall_ = [](GameSubscriber& s) { s.offGame(); };
  // The stars of the current run, for the settings' interstitial rule.
  Configuration::currentRunStars = []() -> std::optional<int> {
    if (!controller) return std::nullopt;
    return controller->stars;
  };
}

void GameController::Start() {
  controller = this;
  if (MusicReady()) {
    GamePrepare();
  } else {
    RunReport::Begin();
    Util::ShowMessage(Localized("CANT_LOAD_SONG"), 1);
  }
  if (Configuration::instance) Configuration::instance->isTutorial = false;
}

void GameController::OnDestroy() {
  // If another controller has already taken over, the old one's destruction must leave its pointer
  // and hook alone.
  if (controller == this) {
    controller = nullptr;
    Configuration::currentRunStars = nullptr;
    engine::FocusNavigation::enabled = true;
  }
}

void GameController::Update() {
  // In a live run the arrows steer; elsewhere they move the menus' focus.
  engine::FocusNavigation::enabled = game != GameStatus::LIVE;
  if (game == GameStatus::LIVE) {
    // P (a controller's Start) pauses and resumes; a controller coming or going pauses.
    UIController* ui = UIController::ui;
    const bool paused = ui && ui->pauseui && ui->pauseui->activeInHierarchy();
    if (Input::GetKeyDown(engine::Key::Pause)) {
      if (paused) Resume();
      else Pause();
    } else if (Input::GetControllerChanged() && !paused) {
      // A controller change can only pause; pressing it back in does not resume the run.
      Pause();
    }
  }
  if (game == GameStatus::LIVE)
    OnGame();
  else
    OffGame();
  RunReport::Refresh();
}

// Returning to the foreground does not resume; the player does that with a tap or the pause key.
void GameController::OnApplicationPause(bool paused) {
  if (paused && game == GameStatus::LIVE) Pause();
}

// Stores the bare pointer, so the subscriber must outlive the events. One registered twice is
// called twice per event.
void GameController::addSubcriber(GameSubscriber* s) { gameSubcribers.push_back(s); }

void GameController::callEvent(const EventCall& call) {
  // A subscriber may register others while the event runs: index, not iterators.
  for (std::size_t i = 0; i < gameSubcribers.size(); ++i) call(*gameSubcribers[i]);
}

void GameController::OnGame() {
  // Subscribers stand still during a pause, but GameInput still runs because its tap handling is
  // what resumes.
  if (TimeScaleIsOne()) callEvent(onGameCall_);
  GameInput();
}

void GameController::OffGame() {
  if (!MusicReady()) return;
  engine::Vector3 p = Input::mousePosition();
  // Tracked while waiting, so the tap that starts the run is also the origin of its first drag.
  pos = engine::Vector2(p.x, p.y);
  centerX = 0;
  callEvent(offGameCall_);
  UIController* ui = UIController::ui;
  if (TapDown() && ui && ui->gameui && ui->gameui->activeInHierarchy())
    GameStart();
}

void GameController::ToggleOverlay(bool enable) {
  Spawner* sp = Spawner::s;
  if (sp && sp->followCamera)
    if (auto* f = sp->followCamera->GetComponent<Follow>(); f && f->overlay) f->overlay->SetActive(enable);
  if (sp && sp->roadOverlay) sp->roadOverlay->gameObject()->SetActive(enable);
}

void GameController::GamePrepare() {
  allowFS = true;
  stars = 0;
  // DIE also stands for the wait before a run: only outside LIVE does Update reach OffGame, where
  // the starting tap is read.
  game = GameStatus::DIE;
  score = 0;
  diamond = 0;
  ToggleOverlay(true);
  if (UIController::ui) Show(UIController::ui->gameui, true);
  if (TopBar::instance) TopBar::instance->GamePrepare();
  if (Spawner::s) Spawner::s->gamePrepare();
  ResetSteering();
  if (streakPs) {
    streakPs->Stop(true, engine::ParticleSystemStopBehavior::StopEmittingAndClear);
    // An effect named "Snow" plays during the wait too; others stay cleared until GameStart.
    if (streakPs->gameObject()->name == "Snow") streakPs->Play();
  }
  RunReport::Begin();
}

void GameController::GameStart() {
  game = GameStatus::LIVE;
  callEvent(startCall_);
  if (Ball::b) Ball::b->RunBall();
  // RunBall takes off without passing through Ball::Land, so the first tile gets its Hit here,
  // with a streak of 0.
  if (Spawner::s && !Spawner::s->blockList.empty()) Spawner::s->blockList[0]->Hit(0);
  if (streakPs) streakPs->Play();
  // A revived run has a replayCount above 0 and is not counted as another play.
  if (replayCount == 0)
    engine::PlayerPrefs::SetInt(prefkeys::PlayCount, engine::PlayerPrefs::GetInt(prefkeys::PlayCount, 0) + 1);
}

void GameController::GameStop() {
  game = GameStatus::DIE;
  if (onFall) onFall();
  bool debug = Configuration::instance && Configuration::instance->isDebug;
  // With a limit of 1, the first fall (replayCount 0) can offer a revive and the second (1 >= 1)
  // cannot. A score below the minimum or debug mode also goes straight to the end.
  bool skipRevive = replayCount >= RemoteCfg::GetInt(RemoteCfg::Key::Reborn_MaxReborn) ||
                    score < RemoteCfg::GetInt(RemoteCfg::Key::Reborn_MinScore) || debug;
  UIController* ui = UIController::ui;
  if (skipRevive) {
    // A new player's first fall shows how to steer first; the hint then opens the end screen.
    // (The hint removes itself once shown, so it is looked up by name.)
    const bool firstRun = replayCount == 0 && engine::PlayerPrefs::GetInt(prefkeys::PlayCount, 0) <= 1;
    engine::Transform* tip = ui && firstRun && Util::hooks.showGameOver ? ui->transform().Find("TouchTip") : nullptr;
    if (tip) Show(tip->gameObject(), true);
    else if (ui) Show(ui->gameover, true);
    if (Configuration::isAdAvailable() && allowFS) {
      Configuration::SetTutorialAdOn();
      if (showInterstitial) showInterstitial();
    }
  } else if (ui) {
    Show(ui->continueui, true);
  }
  RunReport::Ended(skipRevive ? "end" : "revive");
  callEvent(overCall_);
}

void GameController::GameContinue(int /*cost*/) {
  // Raised before the continue event, because Ball::EnableBall resets speed and endless lap when
  // the count is 0. The game stays DIE until the next tap.
  replayCount += 1;
  if (UIController::ui) Show(UIController::ui->gameui, true);
  if (TopBar::instance) TopBar::instance->ToggleScore(true);
  if (game == GameStatus::DIE) {
    callEvent(continueCall_);
    ResetSteering();
  }
}

// The ball stands on a fresh tile: a quick tap must not send it back to where it was
// steered before the fall.
void GameController::ResetSteering() {
  if (Ball::b && Ball::b->transCache) destination = centerX = Ball::b->transCache->position().x;
}

// Equals a drag of kKeySteerScreensPerSecond screen widths per second at the default sensitivity;
// the player's own sensitivity setting does not change it.
float GameController::KeySteerSpeed() {
  return RemoteCfg::GetFloat(RemoteCfg::Key::FingerSpeed) * static_cast<float>(settings::kDefaultSensitivity) /
         100.0f * settings::kKeySteerScreensPerSecond;
}

float GameController::SteerDirection() {
  float d = (Input::GetKey(engine::Key::Right) ? 1.0f : 0.0f) - (Input::GetKey(engine::Key::Left) ? 1.0f : 0.0f);
  d += Input::SteerAxis();
  return d < -1 ? -1 : (d > 1 ? 1 : d);
}

bool GameController::TapDown() {
  return Input::GetMouseButtonDown(0) || Input::GetKeyDown(engine::Key::Enter);
}

void GameController::GameInput() {
  Ball* ball = Ball::b;
  Spawner* sp = Spawner::s;
  if (!ball || !sp) return;
  engine::Transform& bt = *ball->transCache;
  if (TapDown()) {
    engine::Vector3 p = Input::mousePosition();
    pos = engine::Vector2(p.x, p.y);
    // Each new touch re-anchors the drag at the ball's present x, so touching elsewhere on the
    // screen does not make it jump.
    centerX = bt.position().x;
    Resume();
  } else if (Configuration::instance && Configuration::instance->isTutorial &&
             Input::GetMouseButtonUp(0)) {
    Pause();
  }
  // Tested after the tap handling, since a tap may just have resumed the run or left it paused.
  if (!TimeScaleIsOne()) return;
  const float fingerSpeed = RemoteCfg::GetFloat(RemoteCfg::Key::FingerSpeed);
  // The drag counts as a share of the screen width: with a finger speed of 10 and a sensitivity of
  // 50, a quarter of the width moves the target 10 * 0.25 * 0.5 = 1.25 from centerX.
  if (Input::GetMouseButton(0))
    destination = centerX + (Input::mousePosition().x - pos.x) * fingerSpeed *
                                static_cast<float>(settings::SteerSensitivity()) / 100.0f /
                                static_cast<float>(engine::Screen::width());
  // Keys and a stick move the ball at a steady speed per second, whatever the frame rate.
  float keyStep = 0;
  const float axis = SteerDirection();
  if (axis != 0 && !Input::GetMouseButton(0)) {
    keyStep = axis * KeySteerSpeed() * engine::Time::deltaTime();
    bt.SetPosition(bt.position() + engine::Vector3(keyStep, 0, 0));
    // Moving the target along with the ball leaves the glide below nothing to do; otherwise it
    // would pull the ball back towards the old target.
    destination = centerX = bt.position().x;
    engine::Vector3 p = Input::mousePosition();
    pos = engine::Vector2(p.x, p.y);
  }
  // A fixed fraction of the remaining distance each frame, whatever the frame time.
  float step = ball->timeScale * (destination - bt.position().x) /
               RemoteCfg::GetFloat(RemoteCfg::Key::FingerSensitivity) * (sp->bmp / 100.0f);
  // With a timeScale of 1, a bmp of 100 and a divisor of 5, a distance of 1 shrinks by 0.2, then
  // by 0.16, so the ball eases in.
  bt.SetPosition(bt.position() + engine::Vector3(step, 0, 0));
  // Added only now, for the roll: the key movement is already in the position and would otherwise
  // count twice.
  step += keyStep;
  // Roll about the world axes.
  engine::Vector3 euler = engine::Vector3(1, 0, 0) * ball->forwardSpeed *
                              (sp->GetCurrentJumpTime(false) / sp->jumpTime) +
                          engine::Vector3(0, 1, 0) * step * 2.0f;
  // The frame's turn goes on the left of the product; on the right it would turn about the ball's
  // own, already rolled axes.
  bt.SetRotation(engine::Euler(euler) * bt.rotation());
}

void GameController::Pause() {
  Ball* ball = Ball::b;
  Spawner* sp = Spawner::s;
  if (!TimeScaleIsOne() || !ball || !sp) return;
  // A ball at or below tile height is missing its tile, and that fall cannot be paused.
  if (!(ball->transCache->position().y > sp->blockPosition.y)) return;
  auto* music = SuperpoweredSDK::instance;
  if (music) {
    music->SmoothPause(0.5f, true);
    pauseTime = music->GetPosition();
  }
  // This stops Ball::Update, the onGame event and steering, which all require a scale of 1; it
  // also makes a second Pause return early.
  Time::SetTimeScale(0);
  UIController* ui = UIController::ui;
  if (ui && ui->pauseui) {
    ui->pauseui->SetActive(true);
    bool tutorial = Configuration::instance && Configuration::instance->isTutorial;
    if (!tutorial)
      if (PauseScreen* p = ui->pauseScreen())
        if (engine::GameObject* title = p->PauseTitle()) title->SetActive(false);
  }
}

void GameController::Resume() {
  UIController* ui = UIController::ui;
  // GameInput calls this on every tap, so it must do nothing unless the pause screen is showing.
  if (!ui || !ui->pauseui || !ui->pauseui->activeInHierarchy()) return;
  if (PauseScreen* p = ui->pauseScreen()) {
    p->Resume();
    return;
  }
  // No pause screen component yet: resume at once, as its immediate resume does.
  ui->pauseui->SetActive(false);
  Time::SetTimeScale(1);
  if (auto* music = SuperpoweredSDK::instance) {
    // Restarts from the position Pause stored, keeping the music in step with the halted ball.
    music->PlayOnClock(pauseTime);
    music->SetVolume(1);
    music->SmoothPlay(0.5f);
  }
}

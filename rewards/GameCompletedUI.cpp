#include "rewards/GameCompletedUI.h"

#include <cmath>

#include "core/GameController.h"
#include "core/Sounds.h"
#include "core/TopBar.h"
#include "data/Configuration.h"
#include "data/CoreData.h"
#include "data/PlayerSettings.h"
#include "data/PrefKeys.h"
#include "data/RemoteCfg.h"
#include "platform/Context.h"
#include "platform/Engine.h"
#include "platform/Input.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/Prefs.h"
#include "platform/render/Window.h"
#include "platform/ui/Button.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Tween.h"
#include "rewards/UiKit.h"

static engine::ResetHook reset{"GameCompletedUI", [] { GameCompletedUI::goHome = nullptr; }};

namespace {
void Show(engine::GameObject* g, bool on) {
  if (g) g->SetActive(on);
}
// Rounds half to even, as the count-up shows it.
int RoundEven(float v) { return static_cast<int>(std::nearbyint(v)); }
}  // namespace

void GameCompletedUI::Awake() {
  if (replayButton) replayButton->onClick += [this] { Replay(); };
  if (menuButton) menuButton->onClick += [this] { Back(); };
  if (shareButton) shareButton->onClick += [this] { Share(); };
}

void GameCompletedUI::OnEnable() {
  if (!effect) return;
  GameController* gc = GameController::controller;
  if (gc) gc->ToggleOverlay(false);
  if (TopBar::instance) TopBar::instance->ToggleScore(false);
  countDone_ = false;

  currentPath.clear();
  std::string name;
  if (CoreData::instance)
    if (auto song = CoreData::instance->GetCurrentSong()) {
      currentPath = song->path;
      name = song->name;
    }
  score = gc ? gc->score : 0;
  oldStars = CoreData::GetBestStars(currentPath);
  int runDiamonds = gc ? gc->diamond : 0;
  if (runDiamonds > 0) CoreData::UpdateDiamond(runDiamonds, Income_Type::COLLECT_DIAMOND);

  highestScore = CoreData::GetBestScore(currentPath);
  scoreUpdate = diamondUpdate = 0;
  stars = gc ? gc->stars : 0;
  bool newBestScore = highestScore < score;
  if (newBestScore) {
    CoreData::SetBestScore(score, currentPath);
    CoreData::SetBestStars(stars, currentPath);
    highestScore = score;
  }
  Show(newBest, newBestScore && score > 0);
  if (songName) songName->text = name;
  for (engine::GameObject* s : {star1, star2, star3}) Show(s, false);
  StartTask(StarReveal());
  if (rankText) rankText->text = "--";

  int replays = gc ? gc->replayCount : 0;
  if (replays > 0) engine::PlayerPrefs::SetInt(prefkeys::Revive, engine::PlayerPrefs::GetInt(prefkeys::Revive, 0) + replays);
  else if (retry > 0) engine::PlayerPrefs::SetInt(prefkeys::Retry, engine::PlayerPrefs::GetInt(prefkeys::Retry, 0) + 1);
  if (gc) {
    gc->replayCount = 0;
    int best = engine::PlayerPrefs::GetInt(prefkeys::PerfectCount, 0);
    engine::PlayerPrefs::SetInt(prefkeys::PerfectCount, std::max(best, gc->perfectCountMax));
  }
  if (bestScoreText) bestScoreText->text = std::to_string(highestScore);
  Show(x2Diamond, false);
  if (diamondIcon) {
    diamondIcon->transform().localPosition.x = 15;
    if (engine::Transform* row = diamondIcon->transform().parent()) row->gameObject()->SetActive(runDiamonds != 0);
  }
  x2DiamondAvailable = runDiamonds >= RemoteCfg::GetInt(RemoteCfg::Key::X2Diamond_Condition);
  if (songName && engine::Screen::width() > 0 &&
      static_cast<float>(engine::Screen::height()) / engine::Screen::width() <= 1.6f)
    songName->transform().localPosition.y = -50;
  if (scoreText) scoreText->text = "0";
  ShowDiamonds(0);
}

void GameCompletedUI::OnDisable() {
  if (!effect) return;
  for (engine::GameObject* s : {star1, star2, star3}) Show(s, false);
}

void GameCompletedUI::ShowDiamonds(int n) {
  if (diamondText) diamondText->text = "+" + std::to_string(n);
}

void GameCompletedUI::Update() {
  float dt = engine::Time::deltaTime();
  if (scoreUpdate < score) {
    scoreUpdate += dt * score;
    if (scoreText) scoreText->text = std::to_string(std::min(score, RoundEven(scoreUpdate)));
  } else {
    if (scoreText) scoreText->text = std::to_string(score);
    countDone_ = true;
  }
  int d = GameController::controller ? GameController::controller->diamond : 0;
  if (diamondUpdate < d) {
    diamondUpdate += dt * d;
    ShowDiamonds(std::min(d, RoundEven(diamondUpdate)));
  } else {
    ShowDiamonds(d);
  }
}

engine::Task GameCompletedUI::StarReveal() {
  co_await engine::WaitSeconds{0.5f};
  engine::GameObject* all[3] = {star1, star2, star3};
  const engine::AnimationCurve* curve = Configuration::instance ? &Configuration::instance->defaultCurve : nullptr;
  for (int k = 1; k <= 3 && k <= stars; ++k) {
    engine::GameObject* s = all[k - 1];
    if (!s) continue;
    s->SetActive(true);
    // The star slams down from large to its place; "scale 13" of the authored panel is
    // 3.5 times the star's size on ours.
    for (float t = 1; t > 0; t -= 3 * engine::Time::deltaTime()) {
      float c = curve ? curve->Evaluate(t) : t;
      float k2 = 1 + 2.5f * c;
      s->transform().localScale = engine::Vector3(k2, k2, 0);
      co_await engine::NextFrame{};
    }
    s->transform().localScale = engine::Vector3(1, 1, 0);
    if (!settings::ReduceMotion()) engine::Tween::ShakePosition(panel ? panel : gameObject(), {6, 6, 0}, 0.1f);
    if (starExplo) {
      starExplo->SetActive(true);
      starExplo->transform().localPosition = s->transform().localPosition;
    }
    if (k > oldStars) {
      int bonus = RemoteCfg::GetInt(RemoteCfg::Key::Diamond_StarBonus);
      CoreData::UpdateDiamond(bonus, Income_Type::COLLECT_STARS);
      if (GameController::controller) {
        GameController::controller->diamond += bonus;
        ShowDiamonds(GameController::controller->diamond);
        if (diamondIcon)
          if (engine::Transform* row = diamondIcon->transform().parent()) row->gameObject()->SetActive(true);
      }
    }
  }
  co_await engine::WaitSeconds{0.5f};
  if (CoreData::instance) CoreData::instance->UpdateAchievement();
}

void GameCompletedUI::Replay() {
  ++retry;
  Sounds::GameButton();
  effect = true;
  if (GameController::controller) GameController::controller->GamePrepare();
  gameObject()->SetActive(false);
}

void GameCompletedUI::Back() {
  if (Configuration::instance) Configuration::instance->isTutorial = false;
  Sounds::GameButton();
  if (goHome) goHome();
  else if (engine::World::HasScene("Home")) engine::World::LoadScene("Home");
}

void GameCompletedUI::Share() {
  if (!countDone_) return;
  effect = false;
  Sounds::GameButton();
  StartTask(ShareTask());
}

engine::Task GameCompletedUI::ShareTask() {
  co_await engine::EndOfFrame{};
  sharePath = engine::Paths::CacheDir() + "/screenshot.png";
  if (!engine::Window::Capture(sharePath)) engine::LogWarning("Share: the screen could not be captured");
  std::string compact;
  for (char c : appName)
    if (c != ' ') compact += c;
  shareText = std::string("What an awesome trending music game! \nVery funny, exicting, and challenge!\nCheck it Out! \xF0\x9F\x91\x89") +
              appName + "\xF0\x9F\x91\x88 \n#" + compact + " \n" + appUrl;
}

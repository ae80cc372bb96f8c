// The run's screens built as the play scene builds them, over the real tuning table,
// settings, progress store and localization, with a run controller and screen registry
// that are read but not run.
#pragma once
#include <gtest/gtest.h>

#include "catalogue/Item.h"
#include "catalogue/SongStore.h"
#include "core/GameController.h"
#include "core/UIController.h"
#include "data/Configuration.h"
#include "data/CoreData.h"
#include "data/RemoteCfg.h"
#include "frontend/LocalizationManager.h"
#include "platform/Engine.h"
#include "platform/Input.h"
#include "platform/Prefs.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Graphic.h"
#include "rewards/ContinueUI.h"
#include "rewards/GameCompletedUI.h"
#include "rewards/PauseUI.h"
#include "rewards/RunScreens.h"
#include "tests/support/EngineTest.h"

using engine::GameObject;

class RunScreensTest : public testsupport::EngineTest {
 protected:
  RunScreensTest() : EngineTest("qv-rewards") {}
  RunScreens screens;
  GameController* gc = nullptr;
  UIController* ui = nullptr;

  void SetUp() override {
    EngineTest::SetUp();
    engine::World::AddHook(engine::Phase::Input, [] { engine::Input::BeginFrame(); });
    engine::EventSystem::Install();
    ASSERT_TRUE(OpenPrefs());
    Persistent<RemoteCfg>("RemoteCfg");
    Persistent<Configuration>("Configuration");
    Persistent<CoreData>("CoreData");
    Persistent<LocalizationManager>("LocalizationManager");
    // The run controller and the screen registry, read but not run.
    auto* holder = new GameObject("Run");
    holder->SetActive(false);
    gc = holder->AddComponent<GameController>();
    ui = holder->AddComponent<UIController>();
    GameController::controller = gc;
    UIController::ui = ui;
    auto* canvas = new GameObject("Canvas");
    canvas->AddComponent<engine::Canvas>();
    {
      engine::World::BuildScope scope;
      screens = BuildRunScreens(&canvas->transform());
    }
    ui->gameui = screens.gameui;
    ui->gameover = screens.gameover;
    ui->continueui = screens.continueui;
    ui->pauseui = screens.pauseui;
    Frames(1);
  }
  void TearDown() override {
    // Set by hand above on a holder that never starts: cleared before the world goes.
    GameController::controller = nullptr;
    UIController::ui = nullptr;
    EngineTest::TearDown();
  }
  static void Set(const std::string& key, const std::string& value) { RemoteCfg::instance->MergePreKeys({{key, value}}); }
  // A tap at a canvas point (the reference canvas equals the screen here).
  static void TapAt(engine::Vector2 p) {
    engine::Input::QueuePointerDown(p);
    Frames(1);
    engine::Input::QueuePointerUp(p);
    Frames(1);
  }
  template <typename T>
  T* Get(GameObject* g) {
    return g->GetComponent<T>();
  }
};


// The run's screens in the game's play scene, built by the scenes library over the
// persistent components of start-up, with a run controller that is read but not run.
#pragma once
#include <gtest/gtest.h>

#include "core/GameController.h"
#include "core/TopBar.h"
#include "core/UIController.h"
#include "data/Configuration.h"
#include "data/CoreData.h"
#include "data/RemoteCfg.h"
#include "frontend/LocalizationManager.h"
#include "platform/Engine.h"
#include "platform/Input.h"
#include "platform/Options.h"
#include "platform/Prefs.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Graphic.h"
#include "records/Item.h"
#include "records/SongStore.h"
#include "rewards/ContinueUI.h"
#include "rewards/GameCompletedUI.h"
#include "rewards/PauseUI.h"
#include "rewards/RunScreens.h"
#include "scenes/Boot.h"
#include "scenes/MainGameScene.h"
#include "scenes/PlayLoader.h"
#include "tests/support/Process.h"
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
    std::string error;
    ASSERT_TRUE(scenes::CreatePersistentObjects(engine::Options(), error)) << error;
    scenes::PreparePlay();
    {
      engine::World::BuildScope scope;
      scenes::BuildMainGame();
    }
    gc = GameController::controller;
    ui = UIController::ui;
    ASSERT_TRUE(gc && ui && TopBar::instance);
    gc->gameObject()->SetActive(false);  // no run starts under the screens
    screens = {TopBar::instance->gameObject(), ui->gameui, ui->pauseui, ui->continueui, ui->gameover};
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


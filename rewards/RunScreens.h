// Builders of the play scene's on-screen parts, in the game's UI style: the start screen
// with its hand hint (GameUI), the top bar (TopBar), the pause screen (PauseUI), the
// revive offer (ContinueUI) and the end-of-run screen (GameCompletedUI).
//
//   auto* canvas = new engine::GameObject("Canvas");
//   canvas->AddComponent<engine::Canvas>()->sortingOrder = 10;
//   RunScreens s = BuildRunScreens(&canvas->transform());
//   ui->gameui = s.gameui; ui->pauseui = s.pauseui; ...   // the UIController registry
//
// The screens are built switched off except the start screen and the top bar; their
// components are set up when the builder returns (call it inside a World::BuildScope to
// let the caller adjust fields before Awake).
#pragma once
#include "platform/Object.h"

struct RunScreens {
  engine::GameObject* topbar = nullptr;
  engine::GameObject* gameui = nullptr;
  engine::GameObject* pauseui = nullptr;
  engine::GameObject* continueui = nullptr;
  engine::GameObject* gameover = nullptr;
  engine::GameObject* touchtip = nullptr;  // the touch hint before a new player's first end screen
};

engine::GameObject* BuildTopBar(engine::Transform* canvas);
engine::GameObject* BuildStartScreen(engine::Transform* canvas);
engine::GameObject* BuildPauseScreen(engine::Transform* canvas);
engine::GameObject* BuildContinueScreen(engine::Transform* canvas);
engine::GameObject* BuildCompletedScreen(engine::Transform* canvas);
engine::GameObject* BuildTouchTip(engine::Transform* canvas);
// All five, in drawing order (start screen and top bar below the panels).
RunScreens BuildRunScreens(engine::Transform* canvas);

// The home screen's reward features built in code: the daily gift and free-video popups
// ("Prefabs/DailyGift", "Prefabs/FreeVideo"), the ball collection panel, the diamond-video
// button and the tab bar's balls and free-reward buttons.
#pragma once

namespace engine {
class GameObject;
class Transform;
}  // namespace engine

class HomeManager;

namespace scenes {

// Registers the popup and row templates.
void RegisterHomeRewardTemplates();
// The ball collection panel under `canvas`, hidden.
engine::GameObject* BuildBallList(engine::Transform* canvas);
// The top bar's and tab bar's reward buttons, the free-video hook and the daily gift at start.
void WireHomeRewards(engine::Transform* canvas, HomeManager* home, engine::GameObject* topBar,
                     engine::GameObject* ballList);

}  // namespace scenes

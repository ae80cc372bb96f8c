// The play scene's four in-run screens, and the start screen with its hand hint.
#pragma once
#include "core/GameTypes.h"
#include "platform/Object.h"
#include "platform/ui/ScreenStack.h"

namespace engine {
class ParticleSystem;
}

// What the run controller needs of the pause screen. The pause screen's component
// implements it; without one, a resume is done here the way the pause screen's
// immediate resume does it.
class PauseScreen {
 public:
  virtual ~PauseScreen() = default;
  virtual void Resume() = 0;
  virtual engine::GameObject* PauseTitle() = 0;
};

class UIController : public engine::Component, public GameSubscriber {
 public:
  engine::GameObject* gameui = nullptr;      // the start screen (GameUI)
  engine::GameObject* gameover = nullptr;    // the end-of-run screen
  engine::GameObject* continueui = nullptr;  // the revive offer
  engine::GameObject* pauseui = nullptr;     // the pause screen
  static inline UIController* ui = nullptr;

  // The pause screen's interface, when its component has one.
  PauseScreen* pauseScreen() const;

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

  void gameStart() override;
  void gameContinue() override;
  void gameOver() override {}
  void onGame() override {}
  void offGame() override {}

 private:
  // The run's base layer: popups open under this object; the back key leaves a live run
  // (or its fall) for home at once, and the start or end-of-run screen too. The revive
  // offer is a layer of its own.
  engine::LayerHook screen_;
  void Back();
};

// The hand hint of the start screen: two particle systems, the one on the side the hand
// moves towards emitting.
class HandEffect : public engine::Component {
 public:
  engine::ParticleSystem* left = nullptr;
  engine::ParticleSystem* right = nullptr;
  void Update() override;

 private:
  float lastX_ = 0;
  bool hasLast_ = false;
};

// The start screen, which invites the first tap.
namespace engine {
class Text;
}

class GameUI : public engine::Component {
 public:
  HandEffect* handEffect = nullptr;
  // Shows the current song's title while the start screen is up (may be absent).
  engine::Text* songTitle = nullptr;
  void OnEnable() override;
  void OnDisable() override;

 private:
  engine::Task PlayHint();
};

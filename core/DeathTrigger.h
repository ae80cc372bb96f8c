// Volumes and obstacles that end a run: a ball that misses its tile falls into one.
#pragma once
#include "core/GameTypes.h"
#include "platform/Object.h"

class DeathTrigger : public engine::Component, public GameSubscriber {
 public:
  void Start() override;
  void OnTriggerEnter(engine::Collider& other) override;
  void OnCollisionEnter(engine::Collision& collision) override;

  void gameStart() override {}
  void gameContinue() override {}
  void gameOver() override {}
  void onGame() override {}
  void offGame() override {}

 private:
  engine::Task StopLater();
};

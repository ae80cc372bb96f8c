// The run controller of the play scene: the run's state and counters, the run events
// broadcast to subscribers, and the drag steering of the ball.
#pragma once
#include <functional>
#include <vector>

#include "core/GameTypes.h"
#include "platform/Object.h"

namespace engine {
class ParticleSystem;
}

class GameController : public engine::Component {
 public:
  using EventCall = std::function<void(GameSubscriber&)>;

  GameStatus game = GameStatus::DIE;
  int score = 0;            // tiles landed on in this run
  int diamond = 0;          // diamonds picked up in this run
  int perfectCountMax = 0;  // longest chain of perfect landings
  int replayCount = 0;      // revives used in this run
  int stars = 0;            // stars reached, 0..3
  float pauseTime = 0;      // music position at the last pause
  static inline GameController* controller = nullptr;
  engine::ParticleSystem* streakPs = nullptr;  // may be absent
  std::vector<GameSubscriber*> gameSubcribers;
  float destination = 0;  // world x the ball steers towards
  bool allowFS = true;    // a full-screen advert may follow a run without revive offer
  engine::Vector2 pos{0, 0};  // pointer position at the last touch-down
  float centerX = 0;          // ball x at the last touch-down

  // Shows an interstitial advert; set by the ad layer (nothing happens while unset).
  static inline std::function<void()> showInterstitial;
  // Called when the ball falls (the run ends or waits for a revive); the ad layer vibrates
  // the device with it when the player's vibration switch is on.
  static inline std::function<void()> onFall;

  void GamePrepare();
  void GameStart();
  void GameStop();
  void GameContinue(int cost);
  void Pause();
  void Resume();
  void ToggleOverlay(bool enable);
  void addSubcriber(GameSubscriber* s);
  void callEvent(const EventCall& call);
  // The app went to the background (true) or came back.
  void OnApplicationPause(bool paused);

  // World units per second the keys and a full stick steer.
  static float KeySteerSpeed();
  // -1 (left) .. 1 (right) from the arrow keys, A/D and a controller's stick.
  static float SteerDirection();
  // A tap this frame: the pointer went down, or Enter (a controller's A).
  static bool TapDown();

  // True when a controller exists and its run is LIVE.
  static bool IsLive() { return controller && controller->game == GameStatus::LIVE; }

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  void OnGame();
  void OffGame();
  void GameInput();
  void ResetSteering();

  // The five broadcasts, made once.
  EventCall startCall_, continueCall_, overCall_, onGameCall_, offGameCall_;
};

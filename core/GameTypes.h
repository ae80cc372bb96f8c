// The run's shared enumerations, contact tags, the run-event interface and the skin set.
#pragma once
#include <cstdint>
#include <memory>

#include "platform/Math.h"
#include "platform/Object.h"

namespace engine {
class Sprite;
class Texture;
}  // namespace engine

// State of the current run.
enum class GameStatus : std::int32_t {
  DIE = 0,    // no run in progress (before the first tap, after the end, on the end screens)
  P_DIE = 1,  // the ball struck a solid obstacle; the run ends 2 s later
  LIVE = 2,   // a run is in progress
};

inline const char* ToString(GameStatus s) {
  switch (s) {
    case GameStatus::DIE: return "DIE";
    case GameStatus::P_DIE: return "P_DIE";
    case GameStatus::LIVE: return "LIVE";
  }
  return "";
}

// Road layout mode, cycled by the road builder.
enum class GAME_PLAY : std::int32_t {
  NORMAL = 0,  // one tile per note
  GRID2 = 1,   // three lanes, one fake beside each real tile
  GRID3 = 2,   // three lanes, a fake in every lane the real tile leaves free
};

// Object tags the play scene's volumes compare (exact texts).
struct GAMETAG {
  static constexpr const char* Ball = "Ball";
  static constexpr const char* BlockClone = "BlockClone";
  static constexpr const char* Block = "Block";
  static constexpr const char* Perfect = "Perfect";
  static constexpr const char* Tree = "Tree";
  static constexpr const char* Ground = "Ground";
  static constexpr const char* Road = "Road";
};

// A listener of the run events. Subscribers register with GameController::addSubcriber
// when first activated and are never removed.
class GameSubscriber {
 public:
  virtual ~GameSubscriber() = default;
  virtual void gameStart() = 0;     // a run has just started
  virtual void gameContinue() = 0;  // a failed run is continued after a revive
  virtual void gameOver() = 0;      // the run has just ended
  virtual void onGame() = 0;        // each frame while LIVE and the time scale is 1
  virtual void offGame() = 0;       // each frame while not LIVE, once the music is ready
};

// One background theme's look, handed whole to the tiles.
struct SkinSet {
  engine::GameObject* bg = nullptr;  // the full-screen background
  std::shared_ptr<engine::Texture> psTexture;  // the tiles' burst texture
  std::shared_ptr<engine::Sprite> blockSprite;
  std::shared_ptr<engine::Sprite> shadowSprite;
  engine::Color blockColor{1, 1, 1, 1};
  std::shared_ptr<engine::Texture> road;  // ground texture
  engine::Color roadColor{1, 1, 1, 1};    // road flash colour
  engine::Color comboColor{1, 1, 1, 1};
  std::shared_ptr<engine::Sprite> knob;  // decorative scenery sprite, may be absent
};

// The end-of-run screen (first version): credits the run's diamonds, records the best
// score and stars, counts the score and diamonds up, reveals the stars with their bonus,
// and offers replay, home and a screenshot share. The next-song / next-ball offers and
// the lucky-spin and double-diamonds offers come with the reward popups.
#pragma once
#include <functional>
#include <string>

#include "platform/Object.h"

namespace engine {
class Button;
class Text;
}  // namespace engine

class GameCompletedUI : public engine::Component {
 public:
  engine::Button* menuButton = nullptr;
  engine::Button* replayButton = nullptr;
  engine::Button* shareButton = nullptr;
  engine::Text* scoreText = nullptr;
  engine::Text* bestScoreText = nullptr;
  engine::Text* diamondText = nullptr;
  engine::Text* rankText = nullptr;
  engine::Text* songName = nullptr;
  engine::GameObject* x2Diamond = nullptr;
  engine::GameObject* diamondIcon = nullptr;
  engine::GameObject* star1 = nullptr;
  engine::GameObject* star2 = nullptr;
  engine::GameObject* star3 = nullptr;
  engine::GameObject* starExplo = nullptr;
  engine::GameObject* panel = nullptr;  // the part that shakes when a star lands
  engine::GameObject* newBest = nullptr;  // "new best" badge, may be absent
  bool x2DiamondAvailable = false;
  int score = 0;
  int highestScore = 0;
  float scoreUpdate = 0;
  float diamondUpdate = 0;
  bool effect = true;
  int retry = 0;
  int stars = 0;
  int oldStars = 0;
  std::string currentPath;
  int selectedBallID = -1;

  // The share text composed by the last Share(), and where its screenshot went.
  std::string shareText;
  std::string sharePath;
  static inline const std::string appName = "Quorvan";
  static inline const std::string appUrl;  // the store link; empty: none
  // Goes to the home scene; unset: the "Home" scene when registered.
  static inline std::function<void()> goHome;

  void Replay();
  void Back();
  void Share();

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  engine::Task StarReveal();
  engine::Task ShareTask();
  void ShowDiamonds(int n);
  bool countDone_ = false;
};

// The end-of-run screen: credits the run's diamonds, records the best score and stars,
// counts the score and diamonds up, reveals the stars with their bonus, opens the lucky
// spin or the double-diamonds offer, offers one next step (another song or another ball
// to unlock) and replay, home, the song's leaderboard and a screenshot share.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/Object.h"
#include "records/Item.h"
#include "rewards/VideoOnce.h"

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
  // The next-song offer: children "SongName" and the price group (the price text's parent).
  engine::GameObject* unlockSong = nullptr;
  // The next-ball offer: "Btn/Play", "Btn/Purchase" ("Btn/Purchase/Text"), "Btn/Video",
  // "Container/Ball".
  engine::GameObject* unlockBall = nullptr;
  engine::GameObject* unlockSongPlay = nullptr;
  engine::GameObject* unlockVideo = nullptr;
  engine::GameObject* unlockPurchase = nullptr;
  engine::Text* unlockSongName = nullptr;
  engine::Text* unlockSongPrice = nullptr;
  engine::Text* unlockSongDesc = nullptr;
  engine::Button* rankButton = nullptr;
  ItemPtr nextSong;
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
  // Goes to the home scene; unset: Util::GoToHome.
  static inline std::function<void()> goHome;
  // Opens the song's leaderboard (path, best score); unset: no leaderboard in this build.
  static inline std::function<void(const std::string&, int)> showLeaderBoard;
  // The balls unlocked by a video instead of diamonds (the home ball list's video items).
  static const std::vector<int>& VideoBalls();

  void Replay();
  void Back();
  void Share();
  void NextSong_Click();
  void NextBall_Click();
  void X2Diamond_Click();
  void NextSong_VideoCompleted();
  void NextBall_VideoCompleted();
  void X2DiamondFinish();
  void Rank_Click();
  // The next-ball offer; false when there is no ball to offer.
  bool ShowNextBall();
  void ShowNextSong();
  // The end screen of the play scene, when one is built.
  static GameCompletedUI* Current();

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  engine::Task StarReveal();
  engine::Task ShareTask();
  void ShowDiamonds(int n);
  void OpenRewardOffers(int runDiamonds);
  bool countDone_ = false;
  bool x2Paid_ = false;  // the run's diamonds were doubled
  VideoOnce video_;
};

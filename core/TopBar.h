// The score and diamond display. Every visible change of the diamond balance goes
// through UpdateDiamond, which animates it and stores it in the progress store.
#pragma once
#include <functional>

#include "platform/Object.h"

namespace engine {
class Animation;
class Text;
}  // namespace engine
#include "data/CoreData.h"

class TopBar : public engine::Component {
 public:
  engine::Text* diamiondText = nullptr;
  engine::GameObject* diamondContainer = nullptr;
  engine::Text* scoreTextWhite = nullptr;
  engine::Text* scoreTextBlack = nullptr;
  int updateAmount = 0;
  int updateAmountFrame = 0;
  int updateSign = 1;
  engine::Text* diamondPlusText = nullptr;
  engine::Animation* diamondPlusAnim = nullptr;
  engine::Animation* scorePlusAnim = nullptr;
  engine::Animation* highScoreAnim = nullptr;
  static inline TopBar* instance = nullptr;

  // Opens the free-video popup; set by the home rewards (nothing happens while unset).
  static inline std::function<void()> showFreeVideoPopup;

  void UpdateScore(int score);
  void ToggleScore(bool enable);
  void ToggleDiamond(bool enable);
  void GamePrepare();
  void UpdateDiamond(int change, Income_Type type);
  void ShowFreeVideo();

  void Awake() override;
  void Start() override;
  void OnEnable() override;
  void Update() override;
  void OnDestroy() override;

 private:
  engine::Task PlayTextEffect(int amount);
  void QueueCount(int amount);
  int pendingCount_ = 0;  // counting queued while the bar was hidden
  bool hasPending_ = false;
};

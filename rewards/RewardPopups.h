// The reward popups of a run's end: the lucky-spin wheel, the double-diamonds offer and
// the popup that asks for more diamonds. Each is opened by name (Util::ShowPopUp
// "LuckySpin", "X2Diamond", "NeedDiamonds") once RegisterRewardPopups has registered its
// template, and holds itself in `instance` while it exists.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "frontend/PopupUI.h"
#include "frontend/RewardedVideo.h"
#include "records/Item.h"
#include "rewards/VideoOnce.h"

namespace engine {
class Image;
class ParticleSystem;
class Text;
}  // namespace engine

// A popup over the end screen: it hides the screen's ball preview while open, brings it
// back just before its closing animation ends, and drops its pending video on closing.
class EndScreenPopup : public PopupUI {
 public:
  engine::GameObject* ball = nullptr;  // the end screen's ball preview
  void Close() override;

 protected:
  void CoverBall();
  VideoOnce video_;

 private:
  engine::Task ShowBallLater();
};

// The wheel: slots 0 to 2 give LuckySpin_Item1..3 diamonds, slot 3 a locked ball or song.
// Every spin costs a video; a slot is won once per opening.
class LuckySpin : public EndScreenPopup {
 public:
  static inline LuckySpin* instance = nullptr;
  std::vector<engine::GameObject*> items;  // slots still on the wheel; names are weight classes
  engine::GameObject* activeBg = nullptr;  // the highlight frame
  engine::GameObject* activeItem = nullptr;
  engine::GameObject* closeBtn = nullptr;
  engine::GameObject* spinBtn = nullptr;
  engine::Text* spinText = nullptr;
  engine::ParticleSystem* effect = nullptr;
  bool isSpining = false;
  int activedItem = -1;                // index of the last won slot
  int activeBall = -1;
  int spinCount = 0;
  ItemPtr activeSong;
  float scaleMax = 1.1f;

  void Awake() override;
  void Start() override;
  void OnDestroy() override;
  void Close() override;

  void Spin_Click();
  // The spin a completed video pays for.
  void Spin();
  void ReceivedItem(int id);
  void BallSong_Click();
  // The slot index a spin lands on, among `items`.
  int PickResult() const;
  // Diamonds of a slot, 0 for the special one.
  int SlotDiamonds(engine::GameObject* slot) const;

 private:
  engine::Task Wheel(int destination);
  engine::Task Zoom(engine::GameObject* slot, bool in);
  void Highlight(engine::GameObject* slot);
};

// Offers the run's diamonds once more for a video.
class X2Diamond : public EndScreenPopup {
 public:
  static inline X2Diamond* instance = nullptr;
  engine::Text* diamondText = nullptr;
  float diamondUpdate = 0;

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;
  void Click();
  void X2DiamondFinish();

 private:
  bool paid_ = false;
};

// A price short by at most two thirds: the player pays every remaining diamond plus one
// video, which grants what the price was for.
class NeedDiamonds : public PopupUI {
 public:
  static inline NeedDiamonds* instance = nullptr;
  engine::Text* title = nullptr;
  engine::GameObject* videoBtn = nullptr;
  VIDEOREWARD rewardType = VIDEOREWARD::NONE;
  int extra = 0;
  int x = 0;  // missing diamonds
  // What a completed video grants; by default the run-end screen's handler of the type.
  std::function<void()> grant;

  void Awake() override;
  void OnDestroy() override;
  void SetNeedMore(int missing, VIDEOREWARD type, int source);
  void Video_Click();
  // The video's own reward has been granted: spend the rest of the balance (an import
  // spends it once its song is in) and close.
  void CompleteReward();
  // Closes; a revive offer on screen is declined.
  void Close() override;
  // After any completed video: completes the popup when it is open.
  static void AfterReward();
  // The run-end screen's handler for a video of `type`; empty when none applies.
  static std::function<void()> GrantFor(VIDEOREWARD type);

 private:
  VideoOnce video_;
  bool completed_ = false;
};

// Registers "Prefabs/LuckySpin", "Prefabs/X2Diamond" and "Prefabs/NeedDiamonds" and the
// hook that fills a freshly opened NeedDiamonds popup (idempotent).
void RegisterRewardPopups();

// The home screen's achievements tab: one row per achievement the player can reach here
// (title, progress towards the target, and a claim button once reached), and the
// "AchievementPopUp" popup that announces one reached during play.
//
// The rows are built from a template ("rowTemplate") under `container`, one SongList
// row pitch apart. Claiming takes the reward through AchievementManager::Receive.
#pragma once
#include <string>
#include <vector>

#include "data/AchievementManager.h"
#include "frontend/PopupUI.h"
#include "platform/Event.h"
#include "platform/Object.h"

namespace engine {
class RectTransform;
class Text;
}  // namespace engine

// One row: filled by AchievementList::Refresh.
class AchievementItem : public engine::Component {
 public:
  AchievementType type = AchievementType::LOGIN_1ST;
  engine::Text* title = nullptr;
  engine::Text* progress = nullptr;  // "value / target"
  engine::Text* reward = nullptr;    // the diamonds it gives
  engine::GameObject* rewardTag = nullptr;  // shown until reached
  engine::GameObject* claimButton = nullptr;
  engine::GameObject* doneMark = nullptr;

  void Show(const AchievementObj& a);
  // Takes the reward when reached; the list and the badge follow.
  void Claim_Click();
};

class AchievementList : public engine::Component {
 public:
  static inline AchievementList* instance = nullptr;
  engine::RectTransform* container = nullptr;
  std::string rowTemplate;
  float startY = -56;

  void Awake() override;
  void OnEnable() override;
  void OnDestroy() override;
  // Rebuilds the rows from the current progress.
  void Refresh();
  // Hides the tab and shows the home tab.
  void Close();

  // The achievements a player can reach in this build: the ones of the leaderboard, login
  // and share features are left out.
  static bool Shown(AchievementType type);
  // How many shown achievements wait to be claimed, each re-evaluated first (progress
  // may have moved on since the last check).
  static int WaitingCount();
  // The achievement's localized title, with its target.
  static std::string Title(const AchievementObj& a);
  // Shows the count of rewards waiting on `badge` (its parent hidden at 0).
  static void RefreshBadge(engine::Text* badge);
  // The item of `type`, when its row exists.
  AchievementItem* Item(AchievementType type) const;

 private:
  std::vector<AchievementItem*> items_;
  engine::Event<>::Id languageHandler_ = 0;
  bool subscribed_ = false;
};

// "AchievementPopUp": an achievement reached; claim its reward or close.
class AchievementPopUp : public PopupUI {
 public:
  static inline AchievementPopUp* instance = nullptr;
  engine::Text* title = nullptr;
  engine::Text* reward = nullptr;
  AchievementType type = AchievementType::LOGIN_1ST;

  void Awake() override;
  void OnDestroy() override;
  void Set(const AchievementObj& a);
  void Claim_Click();
};

// Connects AchievementManager's popup hooks to AchievementPopUp.
void InstallAchievementPopup();

// The home screen's ways to earn diamonds, balls and songs outside a run: the five-day
// daily gift, the free-video list with its half-hourly gift, the diamond-video button and
// the ball collection. Diamonds change only through TopBar::UpdateDiamond, unlocks only
// through CoreData; videos are asked for through RewardedVideo and reward at most once
// per request.
#pragma once
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "frontend/PopupUI.h"
#include "frontend/RewardedVideo.h"
#include "data/CoreData.h"
#include "platform/Math.h"

namespace engine {
class Image;
class Sprite;
class Text;
class RectTransform;
}  // namespace engine

namespace homerewards {
// Asks for a video of `reason`; `onRewarded` runs once at most, however often or late the
// provider answers.
void RequestVideo(VIDEOREWARD reason, std::function<void()> onRewarded);
// A run of `song` (the current song when empty); the menu music stops.
void PlaySong(const std::string& song);
// The diamonds given in place of an unlock, through the top bar when there is one.
void GiveDiamonds(int amount, Income_Type reason);
}  // namespace homerewards

// The five-day login streak.
class DailyGift : public PopupUI {
 public:
  static inline DailyGift* instance = nullptr;
  std::vector<engine::Image*> days;  // day 0 to 4; each holds "Item/Ball", "Item/Song", "Item/Diamond/Text"
  std::shared_ptr<engine::Sprite> receivedSprite;
  engine::GameObject* diamonEffect = nullptr;  // today's highlight
  engine::GameObject* claimBtn = nullptr;
  int activedDay = -1;
  engine::Text* countDownText = nullptr;

  // The claimable day index (0 to 4) for `now`, or -1 when none; may rewrite the stored
  // record when the streak restarts.
  static int GetActiveDay(std::time_t now);
  static int GetActiveDay();
  // The countdown text to the next local midnight.
  static std::string TimeToMidnight(std::time_t now);

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;
  // Fills the days and the claim button from the stored record.
  void Refresh();
  void Claim();
};

enum class FREEVIDEO_TYPE { SONG = 0, BALL = 1, THEME = 2, HOURLY = 3 };

class FreeVideoItem;

// The list of video unlocks plus the half-hourly gift row.
class FreeVideo : public PopupUI {
 public:
  static inline FreeVideo* instance = nullptr;
  static constexpr const char* kGiftKey = "hourlygift_time";
  static constexpr int kGiftSeconds = 1800;
  static constexpr int kGiftDiamonds = 5;
  std::shared_ptr<engine::Sprite> ballSprite, diamondSprite, musicSprite;  // row backgrounds by kind
  std::string button;  // the row template's resource path; rows go under `container`
  engine::GameObject* buttonVideoDiamond = nullptr;
  engine::GameObject* gift = nullptr;    // the timed-gift row
  std::vector<FreeVideoItem*> buttonList;
  float positionY = 0;
  int currentIndex = -1;  // row whose video is pending
  engine::RectTransform* container = nullptr;
  // Preview colour per ball id (the scene's ball looks).

  // From the top bar: opens the list (with an interstitial) unless it is open.
  static void ShowPopUp();
  // Seconds left until the timed gift (<= 0: ready) at `now`. A stored time later than now
  // (the clock went back) restarts the wait from now, so that no gift is paid twice.
  static long long GiftRemaining(std::time_t now);
  static void CompletedVideoAds();

  void Awake() override;
  void Start() override;
  void OnDestroy() override;
  void Build();
  FreeVideoItem* Row(int index) const;
};

class FreeVideoItem : public engine::Component {
 public:
  static constexpr const char* TIMEFORMAT = "{0:00} : {1:00}";
  engine::Text* title = nullptr;
  engine::Text* text = nullptr;
  engine::Image* bg = nullptr;
  engine::Image* ballPreview = nullptr;
  FREEVIDEO_TYPE type = FREEVIDEO_TYPE::SONG;
  std::string idString;  // song id
  int idInt = 0;         // ball or theme id
  int index = 0;
  engine::Color giftColorInactive{0.5f, 0.5f, 0.6f, 1};
  engine::Color giftColor{1, 1, 1, 1};
  engine::Image* giftImg = nullptr;
  std::string freeText;
  engine::GameObject* playMark = nullptr;  // the "Play" marker: shown until the video was watched

  void Start() override;
  void Update() override;
  void SetValues(FREEVIDEO_TYPE kind, const std::string& song, int id, int row);
  void Button_Click();
  void Completed();
  // The unlock a watched video of this kind gives, without starting anything.
  static void Unlock(FREEVIDEO_TYPE kind, const std::string& song, int id);
  // The timed gift's label for `remaining` seconds.
  static std::string GiftText(long long remaining, const std::string& freeText);

 private:
  void RequestUnlock(VIDEOREWARD reason);
};

// A button that gives the diamond-video bonus for a video.
class VideoDiamondBtn : public engine::Component {
 public:
  enum class Type { DEFAULT = 0, FreeVideo = 1 };
  static inline std::vector<VideoDiamondBtn*> all;
  engine::Text* diamondBonusText = nullptr;
  std::string text;
  Type type = Type::DEFAULT;

  void Awake() override;
  void Start() override;
  void OnDestroy() override;
  void ShowAds_Click();
  // The bonus after `bonus` with the remote step and bounds.
  static int NextBonus(int bonus);
  // Raises the bonus and counts every button's label up to it.
  static void IncreaseDiamondsVideoBonus();
  std::string Label(int bonus) const;

 private:
  engine::Task CountTo(int from, int to);
};

// The ball collection panel of the home screen.
class BallList : public engine::Component {
 public:
  static inline BallList* instance = nullptr;
  static inline const std::vector<int> videoItems = {6, 7, 10, 12, 18, 25, 28, 32};
  std::shared_ptr<engine::Sprite> selected, normal, lockVideo, lockNormal;
  std::vector<engine::GameObject*> balls;  // by id
  engine::GameObject* ballContainer = nullptr;
  engine::GameObject* videoBtn = nullptr;
  engine::GameObject* purchaseBtn = nullptr;
  engine::GameObject* selectedBtn = nullptr;
  engine::Text* priceText = nullptr;
  engine::Text* nameText = nullptr;  // the name of the ball last tapped (or selected)
  int selectedid = 0;

  static bool IsVideoBall(int id);
  void Awake() override;
  void Start() override;
  void OnEnable() override;
  void OnDestroy() override;
  void Open();
  void Click(int id);
  void PayDiamonds();
  void PlayVideo();
  void UnlockBall(int price);
  void Close();

 private:
  void Paint(int id, bool isSelected);
  bool started_ = false;
};

// On the home screen once the intro is over: opens the daily gift while a day is claimable.
class HomeRewardsStart : public engine::Component {
 public:
  void Start() override;
};

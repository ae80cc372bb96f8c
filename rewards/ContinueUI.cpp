/*
 * Runs the revive offer from its opening to one of three ends: paid with diamonds, paid by a
 * video, or given up. OnEnable derives the price from the run's replay count, lets LayoutButtons
 * choose the buttons and starts CountDown, which ends in Cancel unless a click stops it. A revive
 * goes through GameController's GameContinue; giving up opens the game-over screen instead. The
 * task `ie` and the flag `counting_` belong together: code that stops the task also clears the
 * flag, or Update would go on draining the ring.
 */
#include "rewards/ContinueUI.h"

#include <cmath>

#include "core/GameController.h"
#include "core/TopBar.h"
#include "core/UIController.h"
#include "data/Configuration.h"
#include "data/CoreData.h"
#include "data/RemoteCfg.h"
#include "frontend/Util.h"
#include "platform/Context.h"
#include "platform/Engine.h"
#include "platform/ui/Button.h"
#include "platform/ui/Graphic.h"
#include "rewards/UiKit.h"

// The hooks are static and outlive a panel. Once null, the click handlers use their built-in
// fallbacks.
static engine::ResetHook reset{"ContinueUI", [] {
  ContinueUI::showRewardVideo = nullptr;
  ContinueUI::showNeedMore = nullptr;
}};

namespace {
int Balance() { return CoreData::instance ? CoreData::instance->GetDiamonds() : 0; }
// The button's parent, so that hiding takes the whole group along; a button without a parent
// stands for itself.
engine::GameObject* VideoGroup(engine::Button* b) {
  if (!b) return nullptr;
  engine::Transform* p = b->transform().parent();
  return p ? p->gameObject() : b->gameObject();
}
}  // namespace

void ContinueUI::Awake() {
  // LayoutButtons may move this button, so its own place is kept here and put back at every
  // opening.
  if (continueButtonDiamond) continueButtonDiamondPos = continueButtonDiamond->transform().localPosition;
  if (continueVideoButton) continueVideoButton->onClick += [this] { ButtonVideo_Click(); };
  if (continueButtonDiamond) continueButtonDiamond->onClick += [this] { ButtonDiamond_Click(); };
}

void ContinueUI::OnEnable() {
  engine::ScreenStack::Push(this, engine::Band::Popup);
  GameController* gc = GameController::controller;
  if (TopBar::instance) TopBar::instance->ToggleScore(false);
  int replays = gc ? gc->replayCount : 0;
  // No replay yet means a new run, so the mark from the run before is dropped.
  if (replays == 0) alreadyUseDiamond = false;

  continuePrice = 50;
  std::vector<int> prices = RemoteCfg::GetIntArray(RemoteCfg::Key::Reborn_Price, ',');
  // With prices 50,100,200, replay count 0 costs 50, count 1 costs 100, and count 5 stays at the
  // last, 200. A negative count must become 0 before the cast, which would turn it into a huge
  // index. An empty list leaves the 50 above.
  if (!prices.empty()) continuePrice = prices[std::min<size_t>(static_cast<size_t>(std::max(replays, 0)), prices.size() - 1)];
  if (priceText) priceText->text = "-" + std::to_string(continuePrice);
  // LayoutButtons moves the button but does not move it back, so this comes first.
  if (continueButtonDiamond) continueButtonDiamond->transform().localPosition = continueButtonDiamondPos;
  LayoutButtons(Balance());

  // A count-down left from an earlier showing would otherwise cancel this one.
  StopTask(ie);
  ie = StartTask(CountDown());

  if (continueText) {
    int score = gc ? gc->score : 0;
    int best = 0;
    if (CoreData::instance)
      if (auto song = CoreData::instance->GetCurrentSong()) best = CoreData::GetBestScore(song->path);
    // With a score of 120 and a best of 200 the text asks for 80 more; an equal score gets the
    // plain text.
    if (score < best) {
      std::string msg = uikit::L("NEED_MORE_SCORE");
      std::string fill = "<size=42><color='#00E031'> " + std::to_string(best - score) + " </color></size>";
      size_t at = msg.find("{0}");
      if (at != std::string::npos) msg.replace(at, 3, fill);
      continueText->text = msg;
    } else {
      continueText->text = uikit::L("CONTINUE_TEXT");
    }
  }
}

// Needs continuePrice to be set. By default the video shows, and diamonds join it when the balance
// covers the price. "1:1" shows both, "0:1" the video alone, "1:0" diamonds if covered and
// otherwise the video, "1:3" both until diamonds were used in this run.
void ContinueUI::LayoutButtons(int balance) {
  std::string options = RemoteCfg::GetString(RemoteCfg::Key::Reborn_Options);
  engine::GameObject* video = VideoGroup(continueVideoButton);
  engine::GameObject* diamond = continueButtonDiamond ? continueButtonDiamond->gameObject() : nullptr;
  bool covers = balance >= continuePrice;
  bool showVideo = true, showDiamond = covers;
  if (options == "1:1") {
    showDiamond = true;
  } else if (options == "0:1") {
    showDiamond = false;
  } else if (options == "1:0") {
    showVideo = !covers;
    showDiamond = covers;
    // The video is hidden in this case, so the diamond button takes its place.
    if (covers && diamond && video) diamond->transform().localPosition = video->transform().localPosition;
  } else if (options == "1:3") {
    showDiamond = !alreadyUseDiamond;
  }
  if (video) video->SetActive(showVideo);
  if (diamond) diamond->SetActive(showDiamond);
}

engine::Task ContinueUI::CountDown() {
  float remaining = 3;
  counting_ = true;
  while (true) {
    remaining_ = remaining;
    if (countDownText) countDownText->text = std::to_string(static_cast<int>(std::round(remaining)));
    // The start value must be whole: 2.5 would step from 0.5 to -0.5, miss zero and never end.
    if (std::abs(remaining) < 1e-4f) break;
    co_await engine::WaitSeconds{1};
    remaining -= 1;
  }
  // Gives the 0 a frame on screen before the offer closes.
  co_await engine::NextFrame{};
  counting_ = false;
  Cancel();
}

void ContinueUI::Update() {
  // The ring empties smoothly between the digits.
  if (counting_) remaining_ = std::max(0.0f, remaining_ - engine::Time::deltaTime());
  // CountDown sets remaining_ afresh each second, so frame-time drift does not add up; 1.5 seconds
  // left fill half the ring.
  if (countDownRing) countDownRing->fillAmount = counting_ ? remaining_ / 3.0f : 0;
}

void ContinueUI::ButtonVideo_Click() {
  // Stopped first: a video that answers at once may already have closed the offer.
  StopTask(ie);
  counting_ = false;
  // The hook is handed no callback, so the run continues only once VideoCompleted is called.
  if (showRewardVideo) showRewardVideo();
  else video_.Request(VIDEOREWARD::REVIVE, [this] { VideoCompleted(); });
}

void ContinueUI::VideoCompleted() {
  if (!gameObject()->activeSelf()) return;  // declined or revived meanwhile
  // The argument has the value of SONG_PLAY_COST::RewardVideo; the diamond path passes 1, that of
  // Diamonds.
  if (GameController::controller) GameController::controller->GameContinue(2);
  gameObject()->SetActive(false);
}

void ContinueUI::OnDisable() {
  engine::ScreenStack::Remove(this);
  StopTask(ie);
  counting_ = false;
  video_.Forget();  // the offer is gone: a late video answer revives nothing
}

void ContinueUI::ButtonDiamond_Click() {
  // Checked again on the click, because "1:1" and "1:3" show this button even when the balance is
  // short.
  if (Balance() < continuePrice) {
    if (showNeedMore) showNeedMore(continuePrice);
    else Util::ShowNeedMore(continuePrice, static_cast<int>(VIDEOREWARD::REVIVE), 0);
  } else {
    if (GameController::controller) GameController::controller->GameContinue(1);
    if (TopBar::instance) TopBar::instance->UpdateDiamond(-continuePrice, Income_Type::NONE);
    else CoreData::UpdateDiamond(-continuePrice, Income_Type::NONE);
    alreadyUseDiamond = true;
    gameObject()->SetActive(false);
  }
  // Also reached when diamonds are short, so the count-down cannot close the offer behind the
  // need-more prompt.
  StopTask(ie);
  counting_ = false;
}

// Shared by the back key and the end of the count-down.
void ContinueUI::Cancel() {
  StopTask(ie);
  counting_ = false;
  if (UIController::ui && UIController::ui->gameover) UIController::ui->gameover->SetActive(true);
  gameObject()->SetActive(false);
  GameController* gc = GameController::controller;
  if (Configuration::isAdAvailable() && gc && gc->allowFS) {
    Configuration::SetTutorialAdOn();
    if (GameController::showInterstitial) GameController::showInterstitial();
  }
}

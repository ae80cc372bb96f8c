/*
 * Runs the end-of-run screen: it books the result, reveals the stars, counts up the numbers and
 * offers rewards, a next song or a next ball. OnEnable does the booking, and its order matters:
 * old bests are read before they are overwritten, and the doubling offer is settled before the
 * next unlock is chosen, since that choice depends on it. Afterwards Update and StarReveal run
 * side by side and share GameController's diamond count, which bonuses and the doubling raise
 * while Update counts towards it. The video offers go through one VideoOnce, which OnDisable tells
 * to forget its request. `effect` is false after a share and keeps OnEnable from booking the run
 * again.
 */
#include "rewards/GameCompletedUI.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "core/Ball.h"
#include "core/GameController.h"
#include "core/Sounds.h"
#include "core/TopBar.h"
#include "core/UIController.h"
#include "frontend/Util.h"
#include "data/Configuration.h"
#include "data/CoreData.h"
#include "data/DateTime.h"
#include "data/PlayerSettings.h"
#include "data/PrefKeys.h"
#include "data/RemoteCfg.h"
#include "platform/Context.h"
#include "platform/Engine.h"
#include "platform/Input.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/Prefs.h"
#include "platform/Random.h"
#include "platform/render/Material.h"
#include "platform/render/Renderer.h"
#include "platform/render/Window.h"
#include "platform/ui/Button.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Tween.h"
#include "records/SongStore.h"
#include "rewards/UiKit.h"

// With the hooks null, Back goes home through Util and the rank stays hidden.
static engine::ResetHook reset{"GameCompletedUI", [] {
  GameCompletedUI::goHome = nullptr;
  GameCompletedUI::showLeaderBoard = nullptr;
}};

namespace {
using uikit::Show;
// Rounds half to even, as the count-up shows it.
int RoundEven(float v) { return static_cast<int>(std::nearbyint(v)); }
int Balance() { return CoreData::instance ? CoreData::instance->GetDiamonds() : 0; }
using uikit::Child;
using uikit::Showing;
void SetLocalY(engine::GameObject* g, float y) {
  if (g) g->transform().localPosition.y = y;
}
// The ball's picture on a preview image, and its name on the label beside it.
void ShowBallLook(engine::GameObject* preview, engine::GameObject* name, int id) {
  if (preview)
    if (auto* img = preview->GetComponent<engine::Image>()) {
      img->sprite = engine::Sprite::Get(uikit::BallIcon(id));
      // Full white draws the sprite in its own colours, whatever tint the image had before.
      img->color = engine::Color(1, 1, 1, 1);
    }
  if (name)
    if (auto* t = name->GetComponent<engine::Text>()) t->text = uikit::BallName(id);
}
// Changes the ball in the scene at once; without a material, a ball or its renderer nothing
// happens.
void PutBallOnScene(int id) {
  auto m = Util::GetBallMaterial(id);
  if (m && Ball::b && Ball::b->mr) Ball::b->mr->SetSharedMaterial(m);
}
}  // namespace

// Balls that are unlocked by a video. ShowNextBall offers them when the balance is below the ball
// price and leaves them out of the balls for sale.
const std::vector<int>& GameCompletedUI::VideoBalls() {
  static const std::vector<int> ids = {6, 7, 10, 12, 18, 25, 28, 32};
  return ids;
}

// Null without a UI controller or a game-over panel. The panel need not be showing.
GameCompletedUI* GameCompletedUI::Current() {
  UIController* ui = UIController::ui;
  return ui && ui->gameover ? ui->gameover->GetComponent<GameCompletedUI>() : nullptr;
}

void GameCompletedUI::Awake() {
  if (replayButton) replayButton->onClick += [this] { Replay(); };
  if (menuButton) menuButton->onClick += [this] { Back(); };
  if (shareButton) shareButton->onClick += [this] { Share(); };
  if (rankButton) rankButton->onClick += [this] { Rank_Click(); };
}

void GameCompletedUI::OnEnable() {
  // After Share, opening the panel again must not credit the diamonds or start the reveal a second
  // time; Replay sets the flag back.
  if (!effect) return;
  GameController* gc = GameController::controller;
  if (gc) gc->ToggleOverlay(false);
  if (TopBar::instance) TopBar::instance->ToggleScore(false);
  countDone_ = false;

  currentPath.clear();
  std::string name;
  if (CoreData::instance)
    if (auto song = CoreData::instance->GetCurrentSong()) {
      currentPath = song->path;
      name = song->name;
    }
  score = gc ? gc->score : 0;
  // Must be read before SetBestStars below, because StarReveal pays a bonus only for stars beyond
  // this number.
  oldStars = CoreData::GetBestStars(currentPath);
  int runDiamonds = gc ? gc->diamond : 0;
  // Credits what the run collected. The controller's count is left as it is, since the count-up
  // and the doubling still read it.
  if (runDiamonds > 0) CoreData::UpdateDiamond(runDiamonds, Income_Type::COLLECT_DIAMOND);

  highestScore = CoreData::GetBestScore(currentPath);
  scoreUpdate = diamondUpdate = 0;
  stars = gc ? gc->stars : 0;
  // An equal score is not a new best and writes nothing.
  bool newBestScore = highestScore < score;
  if (newBestScore) {
    // Score and stars are written as a pair, so both stored values come from the same run.
    CoreData::SetBestScore(score, currentPath);
    CoreData::SetBestStars(stars, currentPath);
    highestScore = score;
  }
  Show(newBest, newBestScore && score > 0);
  if (songName) songName->text = name;
  for (engine::GameObject* s : {star1, star2, star3}) Show(s, false);
  // The stars and oldStars must be set by now, as the task works from them.
  StartTask(StarReveal());
  // The rank shows only where a leaderboard stands behind it.
  if (rankText) {
    rankText->text = "--";
    Show(rankText->gameObject(), showLeaderBoard && !currentPath.empty() && !SongStore::IsLocalSong(currentPath));
  }

  int replays = gc ? gc->replayCount : 0;
  // A revived run adds its number of revives and is not counted as a retry: two revives after a
  // replay add 2 to Revive and nothing to Retry.
  if (replays > 0) engine::PlayerPrefs::SetInt(prefkeys::Revive, engine::PlayerPrefs::GetInt(prefkeys::Revive, 0) + replays);
  else if (retry > 0) engine::PlayerPrefs::SetInt(prefkeys::Retry, engine::PlayerPrefs::GetInt(prefkeys::Retry, 0) + 1);
  if (gc) {
    // Cleared only after the count above has used it. ContinueUI takes zero as the start of a new
    // run, with the first price and diamonds unused.
    gc->replayCount = 0;
    int best = engine::PlayerPrefs::GetInt(prefkeys::PerfectCount, 0);
    // The stored value is the highest so far, so a weaker run leaves it unchanged.
    engine::PlayerPrefs::SetInt(prefkeys::PerfectCount, std::max(best, gc->perfectCountMax));
  }
  if (bestScoreText) bestScoreText->text = std::to_string(highestScore);
  Show(x2Diamond, false);
  if (diamondIcon) {
    // The icon's place without the doubling button; OpenRewardOffers moves it to -50 when the
    // button shows.
    diamondIcon->transform().localPosition.x = 15;
    // The row is hidden after a run without diamonds; a star bonus or the doubling brings it back.
    if (engine::Transform* row = diamondIcon->transform().parent()) row->gameObject()->SetActive(runDiamonds != 0);
  }
  x2DiamondAvailable = runDiamonds >= RemoteCfg::GetInt(RemoteCfg::Key::X2Diamond_Condition);
  x2Paid_ = false;
  // Has to run before the unlock offers, because it may withdraw x2DiamondAvailable, which decides
  // whether they may show a video.
  OpenRewardOffers(runDiamonds);
  // Squat screens get the title at a fixed height: 768 x 1024 gives 1.33 and counts, 1080 x 1920
  // gives 1.78 and does not. The width is tested first to keep the division from a zero.
  if (songName && engine::Screen::width() > 0 &&
      static_cast<float>(engine::Screen::height()) / engine::Screen::width() <= 1.6f)
    songName->transform().localPosition.y = -50;
  // The draw runs from 0 to 9: 7, 8 and 9 go straight to a song, and the rest try a ball first and
  // fall back to a song when none is left to offer.
  if (engine::Random::Range(0, 10) >= 7 || !ShowNextBall()) ShowNextSong();
  if (scoreText) scoreText->text = "0";
  ShowDiamonds(0);
}

// Opens at most one of three: the lucky spin, the doubling pop-up or the doubling button on the
// panel.
void GameCompletedUI::OpenRewardOffers(int runDiamonds) {
  (void)runDiamonds;
  // Takes a three-star run, and a best below three stars before it unless the configuration allows
  // the spin on every three-star run.
  const bool spin = stars == 3 && RemoteCfg::GetBool(RemoteCfg::Key::LuckySpin_Enable) &&
                    (oldStars < 3 || RemoteCfg::GetBool(RemoteCfg::Key::LuckySpin_Alway3Stars));
  // When the doubling is open too, a draw of 0 or 1 decides; on 0 the spin wins and the doubling
  // is withdrawn.
  if (spin && (!x2DiamondAvailable || engine::Random::Range(0, 2) == 0)) {
    x2DiamondAvailable = false;
    Util::ShowPopUp("LuckySpin");
  }
  if (!x2DiamondAvailable) return;
  // x2DiamondAvailable stays true for the pop-up as well as for the button, so the unlock offers
  // below hold back their videos in both cases.
  if (RemoteCfg::GetBool(RemoteCfg::Key::X2Diamond_Popup)) {
    Util::ShowPopUp("X2Diamond");
  } else {
    Show(x2Diamond, true);
    if (diamondIcon) diamondIcon->transform().localPosition.x = -50;
  }
}

// Picks a random locked ball, by video when the balance is below the ball price and for diamonds
// otherwise. False means that no ball fits; the panel is then left switched to the ball, and the
// caller must follow with ShowNextSong, which switches it back.
bool GameCompletedUI::ShowNextBall() {
  Show(unlockBall, true);
  Show(unlockSong, false);
  const int price = RemoteCfg::GetInt(RemoteCfg::Key::Price_Ball);
  const int count = CoreData::instance ? static_cast<int>(CoreData::instance->ballGradient.size()) : 0;
  const std::vector<int>& video = VideoBalls();
  const bool byVideo = Balance() < price;
  std::vector<int> candidates;
  if (byVideo) {
    // The fixed list may name more balls than are loaded: with 20 balls, 25, 28 and 32 are left
    // out.
    for (int id : video)
      if (id < count && !CoreData::IsOpenBall(id)) candidates.push_back(id);
  } else {
    for (int id = 0; id < count; ++id)
      if (!CoreData::IsOpenBall(id) && std::find(video.begin(), video.end(), id) == video.end())
        candidates.push_back(id);
  }
  if (candidates.empty()) return false;
  // NextBall_Click acts on whichever of these buttons is showing, so their visibility is the state
  // of the offer and not just its look.
  Show(Child(unlockBall, "Btn/Play"), false);
  if (byVideo) {
    Show(Child(unlockBall, "Btn/Purchase"), false);
    Show(Child(unlockBall, "Btn/Video"), true);
    // The result is still true, so no song takes the place of the hidden ball.
    if (x2DiamondAvailable) Show(unlockBall, false);  // never two video offers at once
  } else {
    if (engine::GameObject* t = Child(unlockBall, "Btn/Purchase/Text"))
      if (auto* text = t->GetComponent<engine::Text>()) text->text = std::to_string(price);
    Show(Child(unlockBall, "Btn/Purchase"), true);
    Show(Child(unlockBall, "Btn/Video"), false);
  }
  // The upper bound of the draw is exclusive, which keeps the index inside the list; an empty list
  // has already returned.
  selectedBallID = candidates[static_cast<size_t>(engine::Random::Range(0, static_cast<int>(candidates.size())))];
  ShowBallLook(Child(unlockBall, "Container/Ball"), Child(unlockBall, "Name"), selectedBallID);
  return true;
}

// Takes the first song in catalogue order that a video or the present balance can unlock. Failing
// that, it suggests the song with the fewest stars, leaving out hidden songs and the one just
// played.
void GameCompletedUI::ShowNextSong() {
  Show(unlockBall, false);
  Show(unlockSong, true);
  if (unlockSongDesc) unlockSongDesc->text = uikit::L("NEW_SONG_CAN_UNLOCK");
  engine::GameObject* nameObj = Child(unlockSong, "SongName");
  SetLocalY(nameObj, -2);
  const int balance = Balance();
  nextSong = nullptr;
  for (const auto& [path, item] : SongStore::songList) {
    // The song's current state decides, not the catalogue type alone, which is only passed along.
    SONGTYPE t = CoreData::GetSongType(path, item->type);
    if (t == SONGTYPE::VIDEO || (t == SONGTYPE::LOCK && item->diamonds <= balance)) {
      nextSong = item;
      break;
    }
  }
  if (!nextSong) {
    int fewest = 0;
    for (const auto& [path, item] : SongStore::songList) {
      if (path == currentPath || CoreData::GetSongType(path, item->type) == SONGTYPE::HIDE) continue;
      int s = CoreData::GetBestStars(path);
      // The strict comparison keeps the earlier song on a tie: with 2, 1 and 1 stars the second is
      // chosen. A locked song beyond the balance can be picked here too, and its click then leads
      // to the need-more prompt.
      if (!nextSong || s < fewest) {
        nextSong = item;
        fewest = s;
      }
    }
  }
  // Happens when the catalogue is empty or holds nothing but hidden songs and the current one.
  if (!nextSong) {
    Show(unlockSong, false);
    return;
  }
  if (unlockSongName) unlockSongName->text = nextSong->name;
  engine::GameObject* priceGroup = unlockSongPrice ? unlockSongPrice->transform().parent()->gameObject() : nullptr;
  switch (CoreData::GetSongType(nextSong->path, nextSong->type)) {
    case SONGTYPE::LOCK:
      Show(priceGroup, true);
      if (unlockSongPrice) unlockSongPrice->text = std::to_string(nextSong->diamonds);
      Show(unlockSongPlay, false);
      Show(unlockVideo, false);
      break;
    case SONGTYPE::VIDEO:
      Show(unlockSongPlay, false);
      Show(priceGroup, false);
      Show(unlockVideo, true);
      Show(unlockPurchase, false);
      SetLocalY(nameObj, 5);
      // As with the ball, a video unlock gives way to the doubling offer.
      if (x2DiamondAvailable) Show(unlockSong, false);
      break;
    // Songs that need no unlocking, so the text asks for a better result instead of announcing a
    // new song.
    default:
      Show(unlockSongPlay, true);
      Show(priceGroup, false);
      Show(unlockVideo, false);
      if (unlockSongDesc) unlockSongDesc->text = uikit::L("SONG_NEED_IMPROVE");
      break;
  }
}

// A visible play button means that nothing is left to unlock. Otherwise the song's state is asked
// again, and it is opened by video or for its price.
void GameCompletedUI::NextSong_Click() {
  if (!nextSong) return;
  const std::string path = nextSong->path;
  if (Showing(unlockSongPlay)) {
    Util::GoToGamePlay(path);
    return;
  }
  if (CoreData::GetSongType(path, nextSong->type) == SONGTYPE::VIDEO) {
    video_.Request(VIDEOREWARD::UNLOCKSONG, [this] { NextSong_VideoCompleted(); });
    return;
  }
  const int price = nextSong->diamonds;
  // The balance is compared at the click, as the fallback in ShowNextSong also offers songs that
  // cost more.
  if (Balance() < price) {
    Util::ShowNeedMore(price, static_cast<int>(VIDEOREWARD::UNLOCKSONG), 0);
    return;
  }
  // The price is handed over with the unlock; there is no separate debit here, unlike in
  // NextBall_Click.
  if (CoreData::instance) CoreData::instance->SetOpenSong(path, price, true);
  Show(unlockSongPlay, true);
  if (unlockSongPrice) Show(unlockSongPrice->transform().parent()->gameObject(), false);
  if (unlockSongDesc) unlockSongDesc->text = uikit::L("SONG_UNLOCKED");
  Util::GoToGamePlay(path);
}

void GameCompletedUI::NextSong_VideoCompleted() {
  if (!nextSong) return;
  const std::string path = nextSong->path;
  // Paid for by the video, so the price passed is 0.
  if (CoreData::instance) CoreData::instance->SetOpenSong(path, 0, true);
  Show(unlockVideo, false);
  Show(unlockSongPlay, true);
  if (unlockSongDesc) unlockSongDesc->text = uikit::L("SONG_UNLOCKED");
  Util::GoToGamePlay(path);
}

// The visible button decides the step: Play selects the ball and replays, Purchase pays for it,
// and otherwise a video is requested.
void GameCompletedUI::NextBall_Click() {
  Sounds::GameButton();
  // A negative id means that no ball has been picked.
  if (selectedBallID < 0) return;
  if (Showing(Child(unlockBall, "Btn/Play"))) {
    CoreData::SetSelectedBall(selectedBallID);
    // Shows the choice on the ball in the scene before the replay starts.
    PutBallOnScene(selectedBallID);
    Replay();
  } else if (Showing(Child(unlockBall, "Btn/Purchase"))) {
    const int price = RemoteCfg::GetInt(RemoteCfg::Key::Price_Ball);
    if (Balance() < price) {
      Util::ShowNeedMore(price, static_cast<int>(VIDEOREWARD::UNLOCKBALL), 0);
      return;
    }
    // The debit is made here, which is why SetOpenBall below gets a price of 0.
    CoreData::UpdateDiamond(-price, Income_Type::NONE);
    CoreData::SetOpenBall(selectedBallID, 0, true);
    Show(Child(unlockBall, "Btn/Play"), true);
    Show(Child(unlockBall, "Btn/Purchase"), false);
    Util::GoToGamePlay("");
  } else {
    video_.Request(VIDEOREWARD::UNLOCKBALL, [this] { NextBall_VideoCompleted(); });
  }
}

void GameCompletedUI::NextBall_VideoCompleted() {
  if (selectedBallID < 0) return;
  CoreData::SetOpenBall(selectedBallID, 0, true);
  Show(Child(unlockBall, "Btn/Play"), true);
  Show(Child(unlockBall, "Btn/Video"), false);
  Util::GoToGamePlay("");
}

void GameCompletedUI::X2Diamond_Click() {
  // The button's visibility is the gate: X2DiamondFinish hides it, so a later click asks for no
  // further video.
  if (!Showing(x2Diamond)) return;
  Sounds::GameButton();
  video_.Request(VIDEOREWARD::DOUBLEDIAMONDS, [this] { X2DiamondFinish(); });
}

// The button and icon are put back before the paid check, so a second call tidies the panel but
// pays nothing.
void GameCompletedUI::X2DiamondFinish() {
  if (diamondIcon) diamondIcon->transform().localPosition.x = 15;
  Show(x2Diamond, false);
  if (x2Paid_) return;  // one doubling per run
  x2Paid_ = true;
  GameController* gc = GameController::controller;
  const int run = gc ? gc->diamond : 0;
  // Pays the run's count once more, including star bonuses added by then: 10 collected and 5 in
  // bonuses give 15 extra. A run without diamonds gets the configured amount.
  const int extra = run > 0 ? run : RemoteCfg::GetInt(RemoteCfg::Key::Diamond_Video_1st);
  CoreData::UpdateDiamond(extra, Income_Type::VIDEO_X2);
  // Raises the target of the count-up; the diamonds themselves were credited just above.
  if (gc) gc->diamond += extra;
  if (diamondIcon)
    if (engine::Transform* row = diamondIcon->transform().parent()) row->gameObject()->SetActive(true);
}

void GameCompletedUI::Rank_Click() {
  if (currentPath.empty() || SongStore::IsLocalSong(currentPath)) return;
  if (showLeaderBoard) showLeaderBoard(currentPath, CoreData::GetBestScore(currentPath));
  else engine::LogInfo("leaderboard: not available in this build");
}

void GameCompletedUI::OnDisable() {
  video_.Forget();  // an answer after the screen closed rewards nothing
  // After a share the stars stay on, to match OnEnable, which would not reveal them again.
  if (!effect) return;
  for (engine::GameObject* s : {star1, star2, star3}) Show(s, false);
}

void GameCompletedUI::ShowDiamonds(int n) {
  if (diamondText) diamondText->text = "+" + std::to_string(n);
}

void GameCompletedUI::Update() {
  float dt = engine::Time::deltaTime();
  if (scoreUpdate < score) {
    // Adds the whole score per second, so large and small scores both take about one second to
    // count up.
    scoreUpdate += dt * score;
    // The last step may overshoot, for example 98 + 3 for a score of 100, so the shown number is
    // capped.
    if (scoreText) scoreText->text = std::to_string(std::min(score, RoundEven(scoreUpdate)));
  } else {
    if (scoreText) scoreText->text = std::to_string(score);
    // Opens the way for Share, which does nothing before this.
    countDone_ = true;
  }
  // Read afresh each frame, because bonuses and the doubling raise it during the count.
  int d = GameController::controller ? GameController::controller->diamond : 0;
  if (diamondUpdate < d) {
    diamondUpdate += dt * d;
    ShowDiamonds(std::min(d, RoundEven(diamondUpdate)));
  } else {
    ShowDiamonds(d);
  }
}

engine::Task GameCompletedUI::StarReveal() {
  co_await engine::WaitSeconds{0.5f};
  engine::GameObject* all[3] = {star1, star2, star3};
  // Without a configuration the star shrinks evenly instead of along the curve.
  const engine::AnimationCurve* curve = Configuration::instance ? &Configuration::instance->defaultCurve : nullptr;
  for (int k = 1; k <= 3 && k <= stars; ++k) {
    engine::GameObject* s = all[k - 1];
    if (!s) continue;
    s->SetActive(true);
    // The star slams down from large to its place; "scale 13" of the authored panel is
    // 3.5 times the star's size on ours.
    for (float t = 1; t > 0; t -= 3 * engine::Time::deltaTime()) {
      float c = curve ? curve->Evaluate(t) : t;
      // t falls from 1 to 0 in a third of a second. With the plain fallback the size goes from 3.5
      // at t = 1 through 2 at t = 0.4 towards 1.
      float k2 = 1 + 2.5f * c;
      s->transform().localScale = engine::Vector3(k2, k2, 0);
      co_await engine::NextFrame{};
    }
    // The loop ends on the first t at or below zero without drawing it, so the exact final size is
    // set here.
    s->transform().localScale = engine::Vector3(1, 1, 0);
    if (!settings::ReduceMotion()) engine::Tween::ShakePosition(panel ? panel : gameObject(), {6, 6, 0}, 0.1f);
    if (starExplo) {
      starExplo->SetActive(true);
      // One explosion object serves the stars in turn and is moved to the one that has just
      // landed.
      starExplo->transform().localPosition = s->transform().localPosition;
    }
    // With an old best of 1 star and 3 now, the second and third star pay and the first does not.
    if (k > oldStars) {
      int bonus = RemoteCfg::GetInt(RemoteCfg::Key::Diamond_StarBonus);
      CoreData::UpdateDiamond(bonus, Income_Type::COLLECT_STARS);
      if (GameController::controller) {
        // Joining the run's count lets the bonus show in the count-up and be part of a later
        // doubling.
        GameController::controller->diamond += bonus;
        ShowDiamonds(GameController::controller->diamond);
        if (diamondIcon)
          if (engine::Transform* row = diamondIcon->transform().parent()) row->gameObject()->SetActive(true);
      }
    }
  }
  co_await engine::WaitSeconds{0.5f};
  // Comes last, when the star bonuses have been booked.
  if (CoreData::instance) CoreData::instance->UpdateAchievement();
}

// The raised retry makes the next result count as a retry, provided the run had no revive.
// `effect` is set before the panel is hidden, so that OnDisable clears the stars even after a
// share.
void GameCompletedUI::Replay() {
  ++retry;
  Sounds::GameButton();
  effect = true;
  if (GameController::controller) GameController::controller->GamePrepare();
  gameObject()->SetActive(false);
}

void GameCompletedUI::Back() {
  if (Configuration::instance) Configuration::instance->isTutorial = false;
  Sounds::GameButton();
  if (goHome) goHome();
  else Util::GoToHome();
}

void GameCompletedUI::Share() {
  // The picture should show the final score, so a click during the count-up is ignored.
  if (!countDone_) return;
  // From here on, hiding and showing the panel leaves the result as it stands, until Replay.
  effect = false;
  Sounds::GameButton();
  StartTask(ShareTask());
}

engine::Task GameCompletedUI::ShareTask() {
  // Waits for the frame to be drawn, as the picture is taken from the window.
  co_await engine::EndOfFrame{};
  std::string compact;
  // A hashtag ends at a space, so spaces are dropped; the same short form starts the file name.
  for (char c : appName)
    if (c != ' ') compact += c;
  shareText = std::string("What an awesome trending music game! \nVery funny, exicting, and challenge!\nCheck it Out! \xF0\x9F\x91\x89") +
              appName + "\xF0\x9F\x91\x88 \n#" + compact + " \n" + appUrl;
  // The picture goes into the player's pictures folder under a name of its own, the text
  // onto the clipboard, and the player is told where the picture went.
  const std::string folder = engine::Paths::PicturesDir();
  char stamp[32] = "";
  const std::time_t now = DateTime::Now();
  std::tm tm{};
  localtime_r(&now, &tm);
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
  // Without a pictures folder the path stays empty, which leads to the failure branch below.
  sharePath = folder.empty() ? "" : folder + "/" + compact + "-" + stamp + ".png";
  // The stamp is exact to the second, so further shares within one second get -2, -3 and so on
  // instead of overwriting a picture.
  for (int n = 2; !sharePath.empty() && engine::FileExists(sharePath); ++n)
    sharePath = folder + "/" + compact + "-" + stamp + "-" + std::to_string(n) + ".png";
  std::string why;
  // The empty path is tested first, so no capture is tried without a place to put it.
  if (sharePath.empty() || !engine::Window::Capture(sharePath, &why)) {
    engine::LogWarning("Share: the picture could not be saved" + (why.empty() ? std::string() : ": " + why));
    // An empty sharePath marks that there is no saved picture.
    sharePath.clear();
    Util::ShowMessage(uikit::L("SHARE_FAILED"), 0);
    co_return;
  }
  // The picture is already saved here; if the clipboard refuses the text, only the message
  // differs.
  std::string said = uikit::L(engine::Window::SetClipboardText(shareText) ? "SHARE_SAVED" : "SHARE_SAVED_ONLY");
  if (auto at = said.find("{0}"); at != std::string::npos) said.replace(at, 3, sharePath);
  engine::LogInfo("Share: picture saved to " + sharePath);
  Util::ShowMessage(said, 0);
}

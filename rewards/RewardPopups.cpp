/*
 * Builds and runs the popups for a lucky spin, a doubled run reward and a price the player cannot
 * meet. RegisterRewardPopups ties prefab names to builders, which create the widgets and wire the
 * buttons; Start or SetNeedMore then fills in the current values. A tap on a video button only
 * hands a callback to the video request, and the payout happens in that callback. For the wheel
 * the callback is Spin, which goes through PickResult and Wheel to ReceivedItem. Diamonds won on
 * the wheel go both to the balance in CoreData and to the run's count in GameController, which
 * X2Diamond reads.
 */
#include "rewards/RewardPopups.h"

#include <algorithm>
#include <cstdlib>

#include "core/Ball.h"
#include "core/GameController.h"
#include "core/Sounds.h"
#include "core/UIController.h"
#include "data/CoreData.h"
#include "data/RemoteCfg.h"
#include "frontend/Util.h"
#include "platform/Context.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Random.h"
#include "platform/physics/Physics.h"
#include "platform/render/Material.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/Renderer.h"
#include "platform/ui/Button.h"
#include "platform/ui/Graphic.h"
#include "rewards/ContinueUI.h"
#include "rewards/GameCompletedUI.h"
#include "rewards/UiKit.h"

// The static pointers outlive the popups they refer to, so a reset has to clear them or later code
// would follow a dangling instance.
static engine::ResetHook reset{"RewardPopups", [] {
  LuckySpin::instance = nullptr;
  X2Diamond::instance = nullptr;
  NeedDiamonds::instance = nullptr;
}};

namespace {

using uikit::Child;
using uikit::Show;
using uikit::Showing;
void SetText(engine::GameObject* g, const std::string& s) {
  if (g)
    if (auto* t = g->GetComponent<engine::Text>()) t->text = s;
}
// In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int RoundEven(float v) { return static_cast<int>(std::nearbyint(v)); }
int RunDiamonds() { return GameController::controller ? GameController::controller->diamond : 0; }
// The end screen's ball preview (hidden while a popup covers it).
engine::GameObject* EndScreenBall() {
  GameCompletedUI* end = GameCompletedUI::Current();
  return end ? Child(end->unlockBall, "Container/Ball") : nullptr;
}
// Replaces the first "{0}" only; a text without the placeholder comes back unchanged.
std::string Replace0(std::string s, const std::string& with) {
  size_t at = s.find("{0}");
  if (at != std::string::npos) s.replace(at, 3, with);
  return s;
}

}  // namespace

// ---------------------------------------------------------------- LuckySpin

void LuckySpin::Awake() { instance = this; }

void LuckySpin::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void LuckySpin::Start() {
  instance = this;
  Show(activeBg, false);
  CoverBall();
  // Index 3 is the special slot, whose label depends on the prize drawn below.
  for (size_t i = 0; i < items.size(); ++i) {
    if (i == 3) continue;
    SetText(Child(items[i], "Text"), "+" + std::to_string(SlotDiamonds(items[i])));
  }
  engine::Physics::gravity = engine::Vector3(0, -9.8f, 0);
  if (spinText) spinText->text = uikit::L("SPIN") + "   ";

  std::vector<int> locked;
  const int balls = CoreData::instance ? static_cast<int>(CoreData::instance->ballGradient.size()) : 0;
  // Starts at 1, so ball 0 is never drawn as a prize. An empty list leaves activeBall at -1, which
  // the code below reads as "no ball to win".
  for (int id = 1; id < balls; ++id)
    if (!CoreData::IsOpenBall(id)) locked.push_back(id);
  activeBall = locked.empty() ? -1 : locked[static_cast<size_t>(engine::Random::Range(0, static_cast<int>(locked.size())))];

  if (items.size() < 4) return;
  engine::GameObject* special = items[3];
  // The coin matters only when both kinds can be won: heads keeps the ball, tails asks for a song.
  // Heads without a locked ball falls back to a song, and tails without a song falls back to the
  // ball.
  const bool coin = engine::Random::Range(0, 2) == 0;
  activeSong = nullptr;
  if (!(coin && activeBall >= 0) && CoreData::instance) activeSong = CoreData::instance->GetRandomSong();
  if (!activeSong && activeBall < 0) {
    // Nothing locked is left to win: the wheel goes on without its special slot.
    Show(special, false);
    // PickResult and Wheel work on whatever is in items, so removing the slot here is enough to
    // keep a spin from landing on it.
    items.erase(items.begin() + 3);
    return;
  }
  const bool ballPrize = activeBall >= 0 && (coin || !activeSong);
  Show(Child(special, "Ball"), ballPrize);
  Show(Child(special, "Song"), !ballPrize);
  if (ballPrize) {
    // ReceivedItem and BallSong_Click test activeSong once the ball case has failed, so it must
    // stay null when the prize is a ball.
    activeSong = nullptr;
    auto m = Util::GetBallMaterial(activeBall);
    if (engine::GameObject* b = Child(special, "Ball"))
      if (auto* img = b->GetComponent<engine::Image>()) img->color = m ? m->color : engine::Color(1, 1, 1, 1);
  } else {
    SetText(Child(special, "Song/Text"), activeSong->name);
  }
}

// A direct "Text" child marks a diamond slot; the special slot has its label under "Song" and
// yields 0. The amount follows the sibling index because items shrinks: once slot 0 has been won
// and removed, slot 1 sits at items[0] but still pays LuckySpin_Item2.
int LuckySpin::SlotDiamonds(engine::GameObject* slot) const {
  if (!slot || !Child(slot, "Text")) return 0;
  // The slot's place on the authored wheel, not among the slots left.
  int index = 0;
  if (engine::Transform* p = slot->transform().parent())
    for (int i = 0; i < p->childCount(); ++i)
      if (p->GetChild(i) == &slot->transform()) index = i;
  const RemoteCfg::Key keys[] = {RemoteCfg::Key::LuckySpin_Item1, RemoteCfg::Key::LuckySpin_Item2,
                                 RemoteCfg::Key::LuckySpin_Item3};
  return index < 3 ? RemoteCfg::GetInt(keys[index]) : 0;
}

void LuckySpin::Spin_Click() {
  // Refuses a second request while a wheel is turning or a video is pending, so one payout cannot
  // overlap another.
  if (isSpining || video_.waiting()) return;
  ++spinCount;
  Sounds::GameButton();
  video_.Request(VIDEOREWARD::LUCKYWHEEL, [this] { Spin(); });
}

void LuckySpin::Spin() {
  if (isSpining) return;
  isSpining = true;
  // The slot won last time leaves the wheel only now, at the next spin, so that its prize could
  // still be tapped in between. Winning index 2 of {0, 1, 2, 3} leaves {0, 1, 3} here. This must
  // come before PickResult, which would otherwise be able to draw the same slot again.
  if (activedItem >= 0 && activedItem < static_cast<int>(items.size())) {
    engine::GameObject* won = items[static_cast<size_t>(activedItem)];
    Show(Child(won, "Deactive"), true);
    Show(Child(won, "Ball"), false);
    Show(Child(won, "Song/Text"), false);
    if (auto* img = won->GetComponent<engine::Image>()) img->SetEnabled(false);
    items.erase(items.begin() + activedItem);
    activedItem = -1;
  }
  // With a single slot left there is nothing to draw, so it is awarded without turning the wheel.
  // With none left, ReceivedItem just ends the spin.
  if (items.size() < 2) {
    ReceivedItem(0);
    return;
  }
  const int r = PickResult();
  // Seven full rounds are added to the drawn index. With 4 slots and r = 2 the destination is 30,
  // and 30 % 4 is 2 again.
  StartTask(Wheel(r + 7 * static_cast<int>(items.size())));
}

// Draws evenly unless the remote switch is on. With it, a slot weighs 50 minus 10 times the number
// in its name, so slots "0" to "3" weigh 50, 40, 30 and 20, 140 in total. A draw of 95 passes the
// running sums 50 and 90 and stops at 120, which is index 2. Weights stay with the names when
// slots are removed.
int LuckySpin::PickResult() const {
  const int n = static_cast<int>(items.size());
  if (n == 0) return 0;
  if (!RemoteCfg::GetBool(RemoteCfg::Key::LuckySpin_DecreaseProbability)) return engine::Random::Range(0, n);
  std::vector<int> weights;
  int total = 0;
  for (engine::GameObject* slot : items) {
    // The floor of 0 keeps a name of 5 or more from lowering the total; such a slot is not drawn
    // while another has weight.
    int w = std::max(0, 50 - 10 * std::atoi(slot->name.c_str()));
    weights.push_back(w);
    total += w;
  }
  if (total <= 0) return engine::Random::Range(0, n);
  const int draw = engine::Random::Range(0, total);
  int run = 0;
  for (int i = 0; i < n; ++i) {
    run += weights[static_cast<size_t>(i)];
    if (run > draw) return i;
  }
  return n - 1;
}

void LuckySpin::Highlight(engine::GameObject* slot) {
  // Only a change of slot shrinks the old one. ReceivedItem highlights the slot the wheel has just
  // stopped on, and that one simply grows again from normal size.
  if (activeItem && activeItem != slot) StartTask(Zoom(activeItem, false));
  activeItem = slot;
  if (!slot) return;
  Show(activeBg, true);
  if (activeBg) activeBg->transform().localPosition = slot->transform().localPosition;
  StartTask(Zoom(slot, true));
}

// Steps the highlight from index 0 up to the destination, then pays. Steps take 0.2 seconds until
// the last five, which slow down to 0.3, 0.4, 0.5, 0.6 and 0.7. The slot count is read once, which
// holds because Spin refuses to change items while isSpining is set.
engine::Task LuckySpin::Wheel(int destination) {
  const int n = static_cast<int>(items.size());
  float wait = 0.2f;
  for (int k = 0; k <= destination; ++k) {
    if (destination - k <= 4) wait += 0.1f;
    co_await engine::WaitSeconds{wait};
    Sounds::GameButton();
    Highlight(items[static_cast<size_t>(k % n)]);
  }
  ReceivedItem(destination % n);
}

// Moves the scale by 1 per second, so the default span of 0.1 takes about a tenth of a second, and
// then sets the exact end value. Shrinking is skipped unless the slot is at full size, so a slot
// that never finished growing does not jump up first.
engine::Task LuckySpin::Zoom(engine::GameObject* slot, bool in) {
  const float span = scaleMax - 1;
  if (!in && std::abs(slot->transform().localScale.x - scaleMax) > 1e-4f) co_return;
  float s = in ? 1 : scaleMax;
  for (float t = 0; t < span; t += engine::Time::deltaTime()) {
    slot->transform().localScale = engine::Vector3(s, s, 1);
    co_await engine::NextFrame{};
    s += (in ? 1 : -1) * engine::Time::deltaTime();
    s = std::clamp(s, 1.0f, scaleMax);
  }
  s = in ? scaleMax : 1;
  slot->transform().localScale = engine::Vector3(s, s, 1);
}

// Every spin ends here, and each path clears isSpining; otherwise neither Spin_Click nor Close
// would work again.
void LuckySpin::ReceivedItem(int id) {
  if (items.empty()) {
    isSpining = false;
    return;
  }
  id = std::clamp(id, 0, static_cast<int>(items.size()) - 1);
  engine::GameObject* slot = items[static_cast<size_t>(id)];
  Sounds::CheckPoint();
  Highlight(slot);
  if (effect) {
    effect->transform().localPosition = slot->transform().localPosition;
    effect->Play();
  }
  // The slot just won is still counted in items, so a size of 1 means that nothing remains for
  // another spin.
  if (items.size() <= 1 || spinCount >= RemoteCfg::GetInt(RemoteCfg::Key::LuckySpin_MaxSpin)) {
    Show(spinBtn, false);
    Show(closeBtn, true);
  } else if (spinText) {
    spinText->text = uikit::L("SPIN_AGAIN");
  }
  // The kind of prize is read from the slot's children: "Text" means diamonds, a visible "Ball"
  // the ball, and otherwise the song. Diamonds are added to the run's count as well, so a later
  // doubling includes them.
  if (Child(slot, "Text")) {
    const int d = SlotDiamonds(slot);
    CoreData::UpdateDiamond(d, Income_Type::LUCKY_SPIN);
    if (GameController::controller) GameController::controller->diamond += d;
  } else if (Showing(Child(slot, "Ball")) && activeBall >= 0) {
    CoreData::SetOpenBall(activeBall, -1, true);
  } else if (activeSong) {
    Show(Child(slot, "Song/Text"), true);
    if (CoreData::instance) CoreData::instance->SetOpenSong(activeSong->path, -1, true);
  }
  // Remembered as an index into items, which stays valid because the list next changes in Spin,
  // where this very slot is taken out.
  activedItem = id;
  isSpining = false;
}

// Acts only on the highlighted slot, and only once its ball or song is open, so tapping the
// special slot before it has been won does nothing. A ball is put on and the run replayed; a song
// starts its own run.
void LuckySpin::BallSong_Click() {
  engine::GameObject* slot = activeItem;
  if (!slot || isSpining) return;
  if (Showing(Child(slot, "Ball")) && activeBall >= 0 && CoreData::IsOpenBall(activeBall)) {
    Sounds::GameButton();
    if (auto m = Util::GetBallMaterial(activeBall))
      if (Ball::b && Ball::b->mr) Ball::b->mr->SetSharedMaterial(m);
    HidePopup();
    if (GameCompletedUI* end = GameCompletedUI::Current()) end->Replay();
  } else if (Showing(Child(slot, "Song")) && activeSong && CoreData::GetSongType(activeSong->path, activeSong->type) == SONGTYPE::OPEN) {
    Sounds::GameButton();
    Util::GoToGamePlay(activeSong->path);
  }
}

void LuckySpin::Close() {
  if (isSpining) return;  // the prize of a paid spin is not given up
  EndScreenPopup::Close();
}

// ---------------------------------------------------------------- EndScreenPopup

void EndScreenPopup::CoverBall() {
  // The preview is looked up once and kept, so that ShowBallLater brings back the same object that
  // was hidden here.
  if (!ball) ball = EndScreenBall();
  Show(ball, false);
}

void EndScreenPopup::Close() {
  // A repeated call would start the closing animation and the ball's return a second time.
  if (!isOpen()) return;
  video_.Forget();
  PopupUI::Close();
  StartTask(ShowBallLater());
}

engine::Task EndScreenPopup::ShowBallLater() {
  // Waits in real time, so a stopped game clock cannot hold the ball back. An animateTime of 0.5
  // waits 0.4 seconds; anything up to 0.1 waits 0.
  co_await engine::WaitRealSeconds{std::max(0.0f, animateTime - 0.1f)};
  Show(ball, true);
}

// ---------------------------------------------------------------- X2Diamond

void X2Diamond::Awake() { instance = this; }

void X2Diamond::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void X2Diamond::Start() {
  instance = this;
  CoverBall();
  diamondUpdate = 0;
  if (diamondText) diamondText->text = "+" + std::to_string(RunDiamonds());
}

void X2Diamond::Update() {
  const int d = RunDiamonds();
  if (!diamondText) return;
  if (diamondUpdate < d) {
    // The step is scaled by the total, so any amount counts up in about one second: 40 diamonds
    // show +20 after half a second. The min below hides an overshoot on a long frame.
    diamondUpdate += engine::Time::deltaTime() * d;
    diamondText->text = "+" + std::to_string(std::min(d, RoundEven(diamondUpdate)));
  } else {
    diamondText->text = "+" + std::to_string(d);
  }
}

void X2Diamond::Click() {
  if (paid_ || !isOpen()) return;
  Sounds::GameButton();
  video_.Request(VIDEOREWARD::DOUBLEDIAMONDS, [this] { X2DiamondFinish(); });
}

void X2Diamond::X2DiamondFinish() {
  if (paid_) return;
  // Set before paying, so a second callback finds the reward already given, and Click stops asking
  // for videos.
  paid_ = true;
  // The end screen keeps the one doubling of the run (and its reward for a run without diamonds).
  if (GameCompletedUI* end = GameCompletedUI::Current()) {
    end->X2DiamondFinish();
  } else {
    // Adding the run's count to itself doubles it: 25 becomes 50, while the balance grows by 25.
    const int d = RunDiamonds();
    CoreData::UpdateDiamond(d, Income_Type::VIDEO_X2);
    if (GameController::controller) GameController::controller->diamond += d;
  }
  Close();
}


// ---------------------------------------------------------------- NeedDiamonds

void NeedDiamonds::Awake() {
  if (instance && instance != this) {
    // One at a time: the newer request replaces the older popup.
    engine::Destroy(instance->gameObject());
  }
  instance = this;
}

// A replaced popup may be destroyed after the newer one has registered itself, so only the current
// holder clears the pointer.
void NeedDiamonds::OnDestroy() {
  if (instance == this) instance = nullptr;
}

// A grant set beforehand is kept; GrantFor fills in only when there is none.
void NeedDiamonds::SetNeedMore(int missing, VIDEOREWARD type, int source) {
  x = missing;
  rewardType = type;
  extra = source;
  if (title) title->text = Replace0(uikit::L("NEED_MORE_DIAMONDS"), std::to_string(missing));
  if (!grant) grant = GrantFor(type);
  // Without something to grant, the video would only take the diamonds.
  Show(videoBtn, static_cast<bool>(grant));
}

void NeedDiamonds::Video_Click() {
  if (!isOpen() || completed_ || !grant) return;
  Sounds::GameButton();
  video_.Request(rewardType, grant);
}

// Runs after the grant, once per popup. With 12 diamonds left it books -12 and the balance ends at
// 0.
void NeedDiamonds::CompleteReward() {
  if (completed_) return;
  completed_ = true;
  // The rest of the balance pays the price; an import takes it only once its song is in.
  const int balance = CoreData::instance ? CoreData::instance->GetDiamonds() : 0;
  if (balance > 0 && rewardType != VIDEOREWARD::UPLOADSONG) CoreData::UpdateDiamond(-balance, Income_Type::NONE);
  video_.Forget();
  // Calls the base version because this class's own Close would decline the revive that the video
  // has just paid for.
  PopupUI::Close();
}

void NeedDiamonds::Close() {
  if (!isOpen()) return;
  video_.Forget();
  PopupUI::Close();
  if (Util::hooks.cancelRevive) Util::hooks.cancelRevive();
}

void NeedDiamonds::AfterReward() {
  if (instance && instance->isOpen()) instance->CompleteReward();
}

// Returns a handler only if the screen it needs exists now. The handler looks that screen up again
// when it runs, since the screen may be gone by the time the video ends.
std::function<void()> NeedDiamonds::GrantFor(VIDEOREWARD type) {
  switch (type) {
    case VIDEOREWARD::REVIVE:
      if (UIController::ui && UIController::ui->continueui)
        return [] {
          if (UIController::ui && UIController::ui->continueui)
            if (auto* c = UIController::ui->continueui->GetComponent<ContinueUI>()) c->VideoCompleted();
        };
      break;
    case VIDEOREWARD::UNLOCKSONG:
      if (GameCompletedUI::Current())
        return [] {
          if (GameCompletedUI* end = GameCompletedUI::Current()) end->NextSong_VideoCompleted();
        };
      break;
    case VIDEOREWARD::UNLOCKBALL:
      if (GameCompletedUI::Current())
        return [] {
          if (GameCompletedUI* end = GameCompletedUI::Current()) end->NextBall_VideoCompleted();
        };
      break;
    default:
      break;
  }
  return {};
}

// ---------------------------------------------------------------- templates

namespace {

using engine::Color;
using engine::GameObject;
using uikit::Vector2;

// Puts the popup component on a full-screen root with a dimmer and a centred window, and hands the
// window back through the reference for the caller to fill.
template <typename T>
T* Shell(const char* name, Vector2 size, engine::Image*& window) {
  GameObject* root = uikit::Fill(name, nullptr);
  auto* popup = root->AddComponent<T>();
  popup->bg = uikit::Dimmer(&root->transform(), "Background");
  window = uikit::Panel(&root->transform(), "Window", size, {0, 0}, uikit::kCard);
  return popup;
}

GameObject* BuildLuckySpin() {
  engine::World::BuildScope scope;
  engine::Image* window = nullptr;
  auto* spin = Shell<LuckySpin>("LuckySpin", {640, 980}, window);
  engine::Transform* w = &window->transform();
  uikit::Label(w, "Title", uikit::L("LUCKY_SPIN"), {560, 90}, {0, 410}, 58, uikit::kGold);

  GameObject* wheel = uikit::Node("Wheel", w, {560, 560}, {0, 70});
  auto* frame = uikit::Panel(&wheel->transform(), "ActiveBg", {270, 250}, {0, 0}, uikit::kGold, 34, false);
  spin->activeBg = frame->gameObject();
  // Clockwise from the top left, so the highlight goes round.
  const Vector2 at[4] = {{-135, 130}, {135, 130}, {135, -130}, {-135, -130}};
  // Slots shares the wheel's origin with the frame and the burst, because Highlight and
  // ReceivedItem copy a slot's localPosition to them unchanged.
  GameObject* slots = uikit::Node("Slots", &wheel->transform(), {560, 560}, {0, 0});
  for (int i = 0; i < 4; ++i) {
    // The name is data: PickResult parses it as the slot's weight class.
    auto* slot = uikit::Panel(&slots->transform(), std::to_string(i), {240, 220}, at[i], Color(0.2f, 0.18f, 0.42f, 1), 28);
    engine::Transform* st = &slot->transform();
    // SlotDiamonds and ReceivedItem tell the slots apart by these child names, so a direct "Text"
    // child must not be added to the special slot.
    if (i < 3) {
      uikit::Picture(st, "Icon", "gem:96", {80, 80}, {0, 40}, uikit::kWhite);
      uikit::Label(st, "Text", "+0", {220, 70}, {0, -55}, 46, uikit::kWhite);
    } else {
      auto* ball = uikit::Picture(st, "Ball", "circle:128", {120, 120}, {0, 10}, uikit::kWhite);
      ball->gameObject()->SetActive(false);
      GameObject* song = uikit::Node("Song", st, {220, 200}, {0, 0});
      uikit::Label(&song->transform(), "Note", "\xE2\x99\xAB", {120, 110}, {0, 35}, 90, uikit::kPink);
      uikit::Label(&song->transform(), "Text", "", {220, 60}, {0, -60}, 28, uikit::kWhite);
      song->SetActive(false);
      auto* prize = slot->gameObject()->AddComponent<engine::Button>();
      // Zoom already drives this object's scale, so the press effect is kept neutral.
      prize->pressedScale = 1;
      prize->onClick += [spin] { spin->BallSong_Click(); };
    }
    auto* off = uikit::Panel(st, "Deactive", {240, 220}, {0, 0}, Color(0.05f, 0.04f, 0.1f, 0.72f), 28, false);
    uikit::Label(&off->transform(), "Check", "\xE2\x9C\x93", {120, 120}, {0, 0}, 90, uikit::kMuted);
    off->gameObject()->SetActive(false);
    spin->items.push_back(slot->gameObject());
  }
  GameObject* burst = uikit::Node("Effect", &wheel->transform(), {10, 10}, {0, 0});
  auto* ps = burst->AddComponent<engine::ParticleSystem>();
  ps->main.startLifetime = 0.6f;
  ps->main.startSpeed = 320;
  ps->main.startSize = 26;
  ps->main.maxParticles = 40;
  ps->main.loop = false;
  ps->main.startColor = uikit::kGold;
  // No steady emission, no loop and no play on awake: the effect is a single burst of 30 each time
  // ReceivedItem calls Play.
  ps->emission.rateOverTime = 0;
  ps->emission.bursts = {{0, 30}};
  ps->main.playOnAwake = false;
  auto* r = burst->AddComponent<engine::ParticleSystemRenderer>();
  r->material()->SetTexture("_MainTex", engine::Texture::Get("star:64"));
  r->material()->blend = engine::BlendMode::Alpha;
  spin->effect = ps;

  auto* spinBtn = uikit::PillButton(w, "Spin", "", {420, 124}, {0, -310}, uikit::kGreen, [spin] { spin->Spin_Click(); });
  // The button is made with an empty caption; Start and ReceivedItem write it through this
  // pointer.
  if (engine::Transform* t = spinBtn->transform().Find("Face/Text")) spin->spinText = t->gameObject()->GetComponent<engine::Text>();
  spin->spinBtn = spinBtn->gameObject();
  auto* close = uikit::PillButton(w, "Close", uikit::L("CLOSE"), {320, 110}, {0, -430}, Color(1, 1, 1, 0.92f),
                                  [spin] { spin->Close(); });
  spin->closeBtn = close->gameObject();
  // Stays hidden until ReceivedItem finds that no further spin is possible.
  spin->closeBtn->SetActive(false);
  return spin->gameObject();
}

GameObject* BuildX2Diamond() {
  engine::World::BuildScope scope;
  engine::Image* window = nullptr;
  auto* x2 = Shell<X2Diamond>("X2Diamond", {600, 640}, window);
  engine::Transform* w = &window->transform();
  uikit::Label(w, "Title", "x2", {400, 120}, {0, 220}, 96, uikit::kGold);
  uikit::Picture(w, "Icon", "gem:96", {110, 110}, {-110, 40}, uikit::kWhite);
  x2->diamondText = uikit::Label(w, "Diamonds", "+0", {260, 110}, {70, 40}, 72, uikit::kWhite);
  uikit::PillButton(w, "Video", "\xE2\x96\xB6  x2", {420, 124}, {0, -120}, uikit::kGreen, [x2] { x2->Click(); });
  uikit::PillButton(w, "Close", uikit::L("NO_THANKS"), {320, 96}, {0, -250}, Color(1, 1, 1, 0.92f), [x2] { x2->Close(); });
  return x2->gameObject();
}

GameObject* BuildNeedDiamonds() {
  engine::World::BuildScope scope;
  engine::Image* window = nullptr;
  auto* need = Shell<NeedDiamonds>("NeedDiamonds", {600, 600}, window);
  engine::Transform* w = &window->transform();
  uikit::Picture(w, "Icon", "gem:96", {110, 110}, {0, 190}, uikit::kWhite);
  need->title = uikit::Label(w, "Title", "", {520, 160}, {0, 40}, 38, uikit::kWhite, false);
  need->title->horizontalOverflow = engine::WrapMode::Wrap;
  need->videoBtn = uikit::PillButton(w, "Video", "\xE2\x96\xB6  " + uikit::L("FREE"), {420, 124}, {0, -120}, uikit::kGreen,
                                     [need] { need->Video_Click(); })->gameObject();
  uikit::PillButton(w, "Close", uikit::L("CLOSE"), {320, 96}, {0, -240}, Color(1, 1, 1, 0.92f), [need] { need->Close(); });
  return need->gameObject();
}

}  // namespace

void RegisterRewardPopups() {
  engine::Resources::RegisterTemplate("Prefabs/LuckySpin", BuildLuckySpin);
  engine::Resources::RegisterTemplate("Prefabs/X2Diamond", BuildX2Diamond);
  engine::Resources::RegisterTemplate("Prefabs/NeedDiamonds", BuildNeedDiamonds);
  Util::hooks.setNeedMore = [](engine::GameObject* g, int need, int rewardType, std::function<void()> grant) {
    auto* popup = g ? g->GetComponent<NeedDiamonds>() : nullptr;
    if (!popup) return;
    // Must be set before SetNeedMore, which picks the fallback and decides from grant whether the
    // video button shows.
    popup->grant = std::move(grant);
    popup->SetNeedMore(need, static_cast<VIDEOREWARD>(rewardType), 0);
  };
}

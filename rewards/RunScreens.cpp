/*
 * Builds the run's user interface in code: a tree of nodes per screen under the given canvas, with
 * one controller component on the tree's root. Each builder makes its graphics with the uikit
 * helpers and stores pointers to the parts that change in the controller's fields, so the
 * controller finds them ready-made. Control comes back through button handlers that capture the
 * raw controller pointer, which works because button and controller sit in the same tree. Small
 * animations are lambdas of t, the fraction from 0 to 1 of the state's length. Siblings draw in
 * creation order, so the order of calls decides what covers what.
 */
#include "rewards/RunScreens.h"

#include <cmath>

#include "core/TopBar.h"
#include "core/UIController.h"
#include "frontend/TouchTip.h"
#include "platform/Engine.h"
#include "platform/render/Animator.h"
#include "platform/render/ParticleSystem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"
#include "rewards/ContinueUI.h"
#include "rewards/GameCompletedUI.h"
#include "rewards/PauseUI.h"
#include "rewards/UiKit.h"

using engine::Color;
using engine::GameObject;
using engine::Transform;
using engine::Vector2;
using engine::Vector3;
using namespace uikit;

namespace {

constexpr float kPi = 3.14159265f;

// A one-shot pop: scale up and back over `len` seconds.
void AddPop(engine::Animator* a, const char* name, float len, float amount) {
  a->AddState({name, len, false, [amount](GameObject& g, float t) {
                 // The sine is 0 at both ends, so the object starts and finishes at scale 1. The
                 // last factor weakens the second half, which makes the rise sharper than the
                 // fall: with amount 0.12, t = 0.5 gives 1 + 0.12 * 1 * 0.85, about 1.10.
                 float s = 1 + amount * std::sin(t * kPi) * (1 - t * 0.3f);
                 g.transform().localScale = Vector3(s, s, 1);
               }});
}

// Makes an emitter with no size of its own that rides on its parent. The dots have no speed, so
// the trail comes purely from the parent's movement.
engine::ParticleSystem* HintTrail(Transform* parent, const char* name) {
  auto* g = new GameObject(name, parent);
  g->AddComponent<engine::RectTransform>()->sizeDelta = {0, 0};
  auto* ps = g->AddComponent<engine::ParticleSystem>();
  ps->main.startLifetime = 0.9f;
  ps->main.startSpeed = 0;
  ps->main.startSize = 34;
  // The cap leaves room for the hand's sway: 680 units per 2.4 s loop is about 283 units a second,
  // or some 10 dots, plus 1.8 by time. At 0.9 s of life that is about 10.5 dots alive on average.
  // Raise it along with the rates or the lifetime, or dots will go missing.
  ps->main.maxParticles = 16;
  ps->main.startColor = Color(1, 1, 1, 0.9f);
  ps->shape.enabled = false;
  ps->emission.rateOverTime = 1.8f;
  ps->emission.rateOverDistance = 0.035f;  // a dot every ~30 units the hand moves
  ps->sizeOverLifetime.enabled = true;
  ps->sizeOverLifetime.curve = engine::AnimationCurve::Linear(0, 1, 1, 0.3f);
  ps->colorOverLifetime.enabled = true;
  // Alpha reaches 0 exactly at the end of life, so a dot fades out instead of vanishing abruptly.
  ps->colorOverLifetime.color.SetKeys({{Color(1, 1, 1), 0}, {uikit::kCyan, 1}}, {{0.9f, 0}, {0, 1}});
  auto* r = g->AddComponent<engine::ParticleSystemRenderer>();
  r->material()->SetTexture("_MainTex", engine::Texture::Get("circle:64"));
  r->material()->blend = engine::BlendMode::Alpha;
  return ps;
}

// The next-step offers of the end screen: another song (name, description, price, play
// and video buttons) or another ball (its preview, play, purchase and video buttons).
void BuildNextOffers(GameCompletedUI* ui, Transform* pt) {
  // The song row and the ball row occupy the same place and both start switched off, so only one
  // of them should be shown at a time.
  auto* song = Panel(pt, "UnlockSong", {600, 124}, {0, -265}, Color(1, 1, 1, 0.1f), 30);
  Transform* st = &song->transform();
  // The whole row is the button. The price, play and video faces below take no pointer hits, so a
  // press on them counts as a press on the row and ends in the same handler.
  auto* songButton = song->gameObject()->AddComponent<engine::Button>();
  songButton->pressedScale = 0.97f;
  songButton->onClick += [ui] { ui->NextSong_Click(); };
  GameObject* nameObj = Node("SongName", st, {360, 50}, {-80, -2});
  ui->unlockSongName = Label(&nameObj->transform(), "Text", "", {360, 50}, {0, 14}, 32, kWhite, true, 3);
  ui->unlockSongDesc = Label(&nameObj->transform(), "Desc", "", {360, 40}, {0, -28}, 24, kMuted, false, 3);
  // Price, Play and Video share one spot at x 195. They are stored as separate objects so that the
  // face which fits the offer can be shown and the others hidden.
  auto* priceGroup = Panel(st, "Price", {170, 84}, {195, 0}, kGold, 42, false);
  Picture(&priceGroup->transform(), "Icon", "gem:96", {44, 44}, {-45, 0}, kWhite);
  ui->unlockSongPrice = Label(&priceGroup->transform(), "Text", "0", {100, 70}, {25, 0}, 36, kInk);
  ui->unlockPurchase = priceGroup->gameObject();
  ui->unlockSongPlay = Panel(st, "Play", {170, 84}, {195, 0}, kGreen, 42, false)->gameObject();
  Label(&ui->unlockSongPlay->transform(), "Text", "\xE2\x96\xB6  " + L("PLAY"), {160, 70}, {0, 0}, 30, kInk);
  ui->unlockVideo = Panel(st, "Video", {170, 84}, {195, 0}, kPink, 42, false)->gameObject();
  Label(&ui->unlockVideo->transform(), "Text", "\xE2\x96\xB6  " + L("FREE"), {160, 70}, {0, 0}, 30, kWhite);
  ui->unlockSong = song->gameObject();
  ui->unlockSong->SetActive(false);

  auto* ball = Panel(pt, "UnlockBall", {600, 124}, {0, -265}, Color(1, 1, 1, 0.1f), 30);
  Transform* bt = &ball->transform();
  GameObject* container = Node("Container", bt, {110, 110}, {-220, 0});
  Picture(&container->transform(), "Ball", "circle:128", {96, 96}, {0, 0}, kWhite);
  Label(bt, "Caption", L("NEW_BALL"), {240, 40}, {-40, 18}, 28, kMuted, false, 3);
  Label(bt, "Name", "", {240, 50}, {-40, -18}, 34, kWhite, true, 3);
  GameObject* btns = Node("Btn", bt, {170, 84}, {195, 0});
  auto* play = PillButton(&btns->transform(), "Play", "\xE2\x96\xB6  " + L("PLAY"), {170, 84}, {0, 0}, kGreen, nullptr);
  auto* buy = PillButton(&btns->transform(), "Purchase", "", {170, 84}, {0, 0}, kGold, nullptr);
  // PillButton puts an empty centred "Text" on the face. It is removed because this button shows a
  // gem and a number side by side instead.
  if (Transform* face = buy->transform().Find("Face")) {
    if (Transform* t = face->Find("Text")) engine::Destroy(t->gameObject());
    Picture(face, "Icon", "gem:96", {44, 44}, {-45, 0}, kWhite);
  }
  // This label hangs on the button, not on its face, so its y of 4 repeats the face's own lift and
  // keeps the number level with the gem.
  Label(&buy->transform(), "Text", "0", {100, 70}, {25, 4}, 36, kInk);
  auto* video = PillButton(&btns->transform(), "Video", "\xE2\x96\xB6  " + L("FREE"), {170, 84}, {0, 0}, kPink, nullptr);
  // The three buttons lie on top of each other and lead to one handler, so NextBall_Click itself
  // has to work out which kind of offer was pressed.
  for (engine::Button* b : {play, buy, video}) b->onClick += [ui] { ui->NextBall_Click(); };
  ui->unlockBall = ball->gameObject();
  ui->unlockBall->SetActive(false);
}

}  // namespace

// Every part is anchored to the top edge, so the bar keeps its distance from it on any screen
// height. The root stays switched on.
GameObject* BuildTopBar(Transform* canvas) {
  GameObject* root = Fill("TopBar", canvas);
  auto* bar = root->AddComponent<TopBar>();

  // Score: drawn twice, a dark copy under the white one.
  GameObject* score = Node("Score", &root->transform(), {400, 150}, {0, -60}, {0.5f, 1}, {0.5f, 1});
  // The dark copy is created first so that the white one covers it, and its offset of 3 right and
  // 6 down makes it a shadow. Both texts must be given the same score.
  auto* black = Label(&score->transform(), "ScoreBlack", "0", {400, 150}, {3, -6}, 110, Color(0.05f, 0.03f, 0.15f, 0.5f));
  auto* white = Label(&score->transform(), "ScoreWhite", "0", {400, 150}, {0, 0}, 110, kWhite);
  // Label turns best fit on. Here it would shrink the digits as the score grows longer, and could
  // size the two copies differently.
  black->bestFit = white->bestFit = false;
  white->outlineColor = Color(0.05f, 0.02f, 0.15f, 0.22f);
  white->outlineWidth = 3;
  bar->scoreTextBlack = black;
  bar->scoreTextWhite = white;
  // The animation sits on the common parent, so both copies of the score scale together.
  auto* pop = score->AddComponent<engine::Animation>();
  AddPop(pop, "Pop", 0.16f, 0.12f);
  pop->defaultState = "Pop";
  bar->scorePlusAnim = pop;

  // Diamonds: a pill at the top right.
  GameObject* dia = Node("Diamonds", &root->transform(), {200, 64}, {-24, -28}, {1, 1}, {1, 1});
  auto* pill = dia->AddComponent<engine::Image>();
  pill->sprite = engine::Sprite::Get("roundrect:72:32");
  pill->type = engine::ImageType::Sliced;
  pill->color = Color(0.04f, 0.03f, 0.14f, 0.45f);
  pill->raycastTarget = false;
  Picture(&dia->transform(), "Icon", "gem:96", {50, 50}, {-66, 2}, kWhite);
  auto* count = Label(&dia->transform(), "Count", "0", {120, 56}, {22, 0}, 38, kWhite, true, 5);
  count->shadowColor = Color(0, 0, 0, 0.3f);
  bar->diamiondText = count;
  bar->diamondContainer = dia;
  auto* plus = Label(&root->transform(), "DiamondPlus", "+1", {200, 60}, {-24, -100}, 40, kGold, true, 5);
  auto* prt = plus->gameObject()->GetComponent<engine::RectTransform>();
  // Label centres its anchors, so the corner anchoring is applied afterwards. It matches the
  // diamond pill's, which keeps the "+1" under the pill.
  prt->anchorMin = prt->anchorMax = {1, 1};
  prt->pivot = {1, 1};
  plus->shadowColor = Color(0, 0, 0, 0.35f);
  plus->gameObject()->SetActive(false);
  bar->diamondPlusText = plus;
  auto* rise = plus->gameObject()->AddComponent<engine::Animation>();
  rise->AddState({"Rise", 0.4f, false, [plus](GameObject& g, float t) {
                    // Starts at the y the label was built with and ends 30 units higher, at -70.
                    // Only y is written, so x stays as placed; if the label is moved, change the
                    // -100 here too.
                    g.transform().localPosition.y = -100 + 30 * t;
                    // Fully opaque for the first 70% of the rise, then a linear fade: t = 0.85
                    // gives 1 - 0.15 / 0.3 = 0.5, and t = 1 gives 0.
                    plus->color.a = t < 0.7f ? 1 : 1 - (t - 0.7f) / 0.3f;
                  }});
  rise->defaultState = "Rise";
  bar->diamondPlusAnim = rise;
  return root;
}

// This screen is left switched on, since it is what the player sees before the run begins.
GameObject* BuildStartScreen(Transform* canvas) {
  GameObject* root = Fill("GameUI", canvas);
  auto* ui = root->AddComponent<GameUI>();

  auto* title = Label(&root->transform(), "Hint", L("TAP_TO_PLAY"), {640, 80}, {0, -20}, 52, kWhite);
  title->shadowColor = Color(0.05f, 0.02f, 0.2f, 0.55f);
  title->outlineColor = Color(0.05f, 0.02f, 0.2f, 0.2f);
  // The song being played, between the score and the road.
  ui->songTitle = Label(&root->transform(), "SongTitle", "", {640, 56}, {0, 425}, 34, Color(1, 1, 1, 0.85f), false);
  ui->songTitle->shadowColor = Color(0.05f, 0.02f, 0.2f, 0.5f);
  auto* sub = Label(&root->transform(), "SubHint", L("DRAG_TO_MOVE"), {640, 50}, {0, -82}, 30,
                    Color(1, 1, 1, 0.8f), false);
  sub->shadowColor = Color(0.05f, 0.02f, 0.2f, 0.4f);
  sub->outlineColor = Color(0.05f, 0.02f, 0.2f, 0.2f);
  auto* breathe = title->gameObject()->AddComponent<engine::Animator>();
  breathe->AddState({"Breathe", 1.6f, true, [title](GameObject& g, float t) {
                       // One full sine turn per loop, from 1.05 at t = 0.25 to 0.95 at t = 0.75.
                       // It ends where it began, so the loop has no visible jump.
                       float s = 1 + 0.05f * std::sin(t * 2 * kPi);
                       g.transform().localScale = Vector3(s, s, 1);
                     }});
  breathe->defaultState = "Breathe";

  // The swipe track the hand travels along.
  auto* track = Panel(&root->transform(), "Track", {380, 14}, {0, -190}, Color(1, 1, 1, 0.22f), 7, false);
  // The track is 380 wide, so its ends are at 190 either side. The arrows are centred at 224, just
  // outside them.
  Label(&track->transform(), "Left", "\xE2\x97\x80", {60, 60}, {-224, 0}, 36, Color(1, 1, 1, 0.7f));
  Label(&track->transform(), "Right", "\xE2\x96\xB6", {60, 60}, {224, 0}, 36, Color(1, 1, 1, 0.7f));

  // Created after the track so that the hand passes over it. The trails and the picture are
  // children, so moving this one node moves them all.
  GameObject* hand = Node("Hand", &root->transform(), {120, 120}, {0, -205});
  auto* effect = hand->AddComponent<HandEffect>();
  effect->left = HintTrail(&hand->transform(), "Left");
  effect->right = HintTrail(&hand->transform(), "Right");
  // The picture is shifted right and down from the node's centre, so the trails emerge 16 units
  // left of and 40 above its middle.
  auto* img = Picture(&hand->transform(), "Image", "hand:128", {120, 120}, {16, -40});
  (void)img;
  auto* sway = hand->AddComponent<engine::Animator>();
  sway->AddState({"Sway", 2.4f, true, [](GameObject& g, float t) {
                    // Swings 170 units to each side, which keeps the node 20 units inside the
                    // track's ends. Changing the track's width means changing this too.
                    g.transform().localPosition.x = 170 * std::sin(t * 2 * kPi);
                  }});
  sway->defaultState = "Sway";
  ui->handEffect = effect;
  return root;
}

GameObject* BuildPauseScreen(Transform* canvas) {
  GameObject* root = Fill("PauseUI", canvas);
  auto* p = root->AddComponent<PauseUI>();
  auto* dim = Dimmer(&root->transform(), "Overlay");
  p->overlay = dim;
  // The overlay itself is the resume button, so a tap anywhere on it starts the countdown.
  auto* tap = dim->gameObject()->AddComponent<engine::Button>();
  // A scale of 1 turns off the press effect; otherwise the full-screen overlay would shrink under
  // the finger and bare the screen's edges.
  tap->pressedScale = 1;
  tap->onClick += [p] { p->CountDown(); };

  auto* title = Label(&root->transform(), "Title", L("PAUSED"), {640, 110}, {0, 240}, 84, kWhite);
  title->shadowColor = Color(0, 0, 0, 0.35f);
  p->pauseTitle = title->gameObject();

  GameObject* resume = Node("TapToResume", &root->transform(), {600, 220}, {0, 0});
  // Takes no pointer hits, so a tap on the disc reaches the overlay's button behind it.
  auto* play = Panel(&resume->transform(), "PlayDisc", {150, 150}, {0, 40}, kWhite, 75, false);
  Label(&play->transform(), "Glyph", "\xE2\x96\xB6", {120, 120}, {8, 0}, 70, kInk);
  Label(&resume->transform(), "Text", L("TAP_TO_RESUME"), {600, 60}, {0, -80}, 38, kWhite);
  p->pauseText = resume;

  // Shares the middle of the screen with the resume prompt, so PauseUI holds both and can swap one
  // for the other.
  auto* count = Label(&root->transform(), "CountDown", "2", {400, 320}, {0, 20}, 260, kWhite);
  count->shadowColor = Color(0, 0, 0, 0.35f);
  count->shadowOffset = {4, -8};
  count->bestFit = false;
  p->countDownText = count;
  root->SetActive(false);
  return root;
}

GameObject* BuildContinueScreen(Transform* canvas) {
  GameObject* root = Fill("ContinueUI", canvas);
  auto* c = root->AddComponent<ContinueUI>();
  Dimmer(&root->transform(), "Overlay");
  auto* card = Panel(&root->transform(), "Card", {620, 860}, {0, 40}, kCard, 40);
  Transform* ct = &card->transform();
  Label(ct, "Title", L("CONTINUE"), {560, 80}, {0, 350}, 58, kWhite);

  Picture(ct, "RingTrack", "ring:256:22", {270, 270}, {0, 150}, Color(1, 1, 1, 0.12f));
  // Lies exactly over the faint track and is drawn as a radial fill, so lowering its fill amount
  // uncovers the track beneath it.
  auto* ring = Picture(ct, "Ring", "ring:256:22", {270, 270}, {0, 150}, kGold);
  ring->type = engine::ImageType::Filled;
  ring->fillMethod = engine::FillMethod::Radial360;
  ring->fillOrigin = 2;
  ring->preserveAspect = false;
  c->countDownRing = ring;
  auto* count = Label(ct, "CountDown", "3", {200, 160}, {0, 150}, 130, kWhite);
  count->bestFit = false;
  c->countDownText = count;
  c->countDownParts = {ring->gameObject()};

  auto* msg = Label(ct, "Message", "", {560, 110}, {0, -40}, 32, kMuted, false);
  msg->fontStyle = engine::FontStyle::Normal;
  c->continueText = msg;

  // Built without a handler; the button is passed to ContinueUI through its field, as is the video
  // button below.
  auto* diamond = PillButton(ct, "DiamondButton", "", {460, 124}, {0, -175}, kGold, nullptr);
  engine::Transform* face = diamond->transform().Find("Face");
  // The price label is made only when the face is found; without it priceText keeps the value
  // ContinueUI gave it.
  if (face) {
    if (engine::Transform* t = face->Find("Text")) engine::Destroy(t->gameObject());
    Picture(face, "Icon", "gem:96", {64, 64}, {-70, 0}, kWhite);
    c->priceText = Label(face, "Price", "-20", {200, 90}, {40, 0}, 52, kInk);
  }
  c->continueButtonDiamond = diamond;

  GameObject* videoGroup = Node("VideoGroup", ct, {460, 124}, {0, -320});
  c->continueVideoButton =
      PillButton(&videoGroup->transform(), "VideoButton", "\xE2\x96\xB6  " + L("FREE"), {460, 124}, {0, 0}, kGreen, nullptr);

  // Centred at -470 with a height of 70, its top is at -435, clear of the card's bottom edge at 40
  // - 430 = -390.
  auto* no = Label(&root->transform(), "NoThanks", L("NO_THANKS"), {400, 70}, {0, -470}, 34, Color(1, 1, 1, 0.75f), false);
  // There is no panel behind this text, so the text has to take the pointer hits for its button to
  // work.
  no->raycastTarget = true;
  auto* noButton = no->gameObject()->AddComponent<engine::Button>();
  noButton->onClick += [c] { c->Cancel(); };
  root->SetActive(false);
  return root;
}

GameObject* BuildCompletedScreen(Transform* canvas) {
  GameObject* root = Fill("GameCompletedUI", canvas);
  auto* ui = root->AddComponent<GameCompletedUI>();
  // White replaces the default dark tint because the image's colour multiplies the sprite, and the
  // gradient should keep its own colours. The alpha of 0.94 lets a little of the road through.
  auto* bg = Dimmer(&root->transform(), "Backdrop", Color(1, 1, 1, 0.94f));
  bg->sprite = engine::Sprite::Get("vgradient:#1A1447:#3B1656");
  // Everything but the backdrop goes under this node, so the content can be switched or moved
  // separately from it.
  GameObject* panel = Fill("Panel", &root->transform());
  ui->panel = panel;
  Transform* pt = &panel->transform();

  ui->songName = Label(pt, "SongName", "", {620, 64}, {0, 480}, 42, kWhite);
  // Star slots, then the stars that land in them.
  const float xs[3] = {-175, 0, 175}, ys[3] = {300, 330, 300}, sz[3] = {130, 170, 130};
  GameObject* stars[3];
  // Each pass makes the faint slot first and then the gold star at the same place and size, so a
  // star covers its slot once switched on. The middle one is 40 units larger and 30 higher than
  // its neighbours.
  for (int i = 0; i < 3; ++i) {
    Picture(pt, "Slot" + std::to_string(i + 1), "star:128", {sz[i], sz[i]}, {xs[i], ys[i]}, Color(1, 1, 1, 0.13f));
    stars[i] = Picture(pt, "Star" + std::to_string(i + 1), "star:128", {sz[i], sz[i]}, {xs[i], ys[i]}, kGold)->gameObject();
    stars[i]->SetActive(false);
  }
  ui->star1 = stars[0];
  ui->star2 = stars[1];
  ui->star3 = stars[2];
  auto* burst = Picture(pt, "StarExplo", "glow", {300, 300}, {0, 330}, Color(1, 0.85f, 0.4f, 0.6f));
  burst->gameObject()->SetActive(false);
  auto* fade = burst->gameObject()->AddComponent<engine::Animator>();
  // Grows from 0.6 to 1.8 while fading from 0.7 to 0: at t = 0.5 the scale is 1.2 and the alpha
  // 0.35. The alpha given at creation is overwritten by the first step.
  fade->AddState({"Burst", 0.5f, false, [burst](GameObject& g, float t) {
                    float s = 0.6f + 1.2f * t;
                    g.transform().localScale = Vector3(s, s, 1);
                    burst->color.a = 0.7f * (1 - t);
                    // The glow switches its own object off when done, so it has to be switched on
                    // again for each burst.
                    if (t >= 1) g.SetActive(false);
                  }});
  fade->defaultState = "Burst";
  ui->starExplo = burst->gameObject();

  Label(pt, "ScoreTitle", L("SCORE"), {400, 50}, {0, 170}, 32, kMuted);
  auto* score = Label(pt, "Score", "0", {600, 180}, {0, 70}, 150, kWhite);
  // Keeps the score at its full size of 150 whatever its length, as in the top bar.
  score->bestFit = false;
  score->shadowColor = Color(0, 0, 0, 0.3f);
  score->shadowOffset = {3, -6};
  ui->scoreText = score;
  auto* badge = Panel(pt, "NewBest", {260, 54}, {0, -40}, kPink, 27, false);
  Label(&badge->transform(), "Text", L("NEW_BEST"), {240, 46}, {0, 0}, 28, kWhite);
  badge->gameObject()->SetActive(false);
  ui->newBest = badge->gameObject();
  GameObject* bestRow = Node("BestRow", pt, {500, 50}, {0, -100});
  Label(&bestRow->transform(), "Caption", L("BEST"), {200, 50}, {-110, 0}, 32, kMuted, true, 5);
  ui->bestScoreText = Label(&bestRow->transform(), "BestScore", "0", {200, 50}, {110, 0}, 34, kWhite, true, 3);

  GameObject* diaRow = Node("DiamondRow", pt, {300, 70}, {0, -170});
  ui->diamondIcon = Picture(&diaRow->transform(), "DiamondIcon", "gem:96", {56, 56}, {15, 0}, kWhite)->gameObject();
  ui->diamondIcon->transform().localPosition.x = -50;
  ui->diamondText = Label(&diaRow->transform(), "Diamonds", "+0", {160, 60}, {135, 0}, 44, kGold, true, 3);
  // Built hidden, with its handler already attached, so showing it is all that is needed to offer
  // the doubling.
  ui->x2Diamond = PillButton(pt, "X2Diamond", "\xE2\x96\xB6 x2", {140, 70}, {170, -170}, kGreen,
                            [ui] { ui->X2Diamond_Click(); })->gameObject();
  ui->x2Diamond->SetActive(false);
  // The leaderboard rank under the best score.
  if (auto* rank = Label(pt, "Rank", "--", {200, 44}, {0, -135}, 26, kMuted, false)) {
    // As with the text button of the continue screen, the label must accept pointer hits itself.
    rank->raycastTarget = true;
    ui->rankText = rank;
    ui->rankButton = rank->gameObject()->AddComponent<engine::Button>();
  }
  // The offer rows are centred at -265 and 124 high, so they end at -327. The replay button starts
  // at -355, which leaves a gap of 28 for any taller row.
  BuildNextOffers(ui, pt);

  ui->replayButton = PillButton(pt, "Replay", "\xE2\x86\xBB  " + L("REPLAY"), {460, 130}, {0, -420}, kGreen, nullptr);
  // Home and Share span -230 to -20 and 20 to 230, so together they line up with the 460-wide
  // replay button above.
  ui->menuButton = PillButton(pt, "Home", L("HOME"), {210, 96}, {-125, -550}, Color(1, 1, 1, 0.92f), nullptr);
  ui->shareButton = PillButton(pt, "Share", L("SHARE"), {210, 96}, {125, -550}, Color(1, 1, 1, 0.92f), nullptr);
  root->SetActive(false);
  return root;
}

// The touch hint: how to steer, over the dimmed road; it opens the end screen itself.
GameObject* BuildTouchTip(Transform* canvas) {
  GameObject* root = Fill("TouchTip", canvas);
  // Switched off before the component is added, whereas the pause, continue and end screens are
  // switched off last. TouchTip is thus added to an inactive object while its fields are still
  // unset; keep this order.
  root->SetActive(false);
  auto* tip = root->AddComponent<TouchTip>();
  tip->overlay = Dimmer(&root->transform(), "Overlay");
  tip->title = Label(&root->transform(), "Title", L("DRAG_TO_MOVE"), {640, 100}, {0, 80}, 52, kWhite);
  tip->text = Label(&root->transform(), "Text", L("TIPS"), {600, 140}, {0, -40}, 34, kMuted, false);
  return root;
}

RunScreens BuildRunScreens(Transform* canvas) {
  RunScreens s;
  // The calls run from the bottom layer to the top one and do not follow the order of the struct's
  // fields. The touch hint comes last so that it covers everything else; reordering the calls
  // changes what hides what.
  s.gameui = BuildStartScreen(canvas);
  s.topbar = BuildTopBar(canvas);
  s.continueui = BuildContinueScreen(canvas);
  s.gameover = BuildCompletedScreen(canvas);
  s.pauseui = BuildPauseScreen(canvas);
  s.touchtip = BuildTouchTip(canvas);
  return s;
}

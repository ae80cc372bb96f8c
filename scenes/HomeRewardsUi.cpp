/*
 * Builds the reward features of the home screen: the daily gift and free-video popups, the ball
 * collection, and the buttons that open them. The popups are registered as templates and built on
 * demand, while the ball panel and the buttons are made together with the home screen.
 * BuildBallList must come before WireHomeRewards, which captures the panel for the balls button
 * and for the hook that closes it. Builders create the objects and fill the fields of components
 * such as BallList and FreeVideo, which decide later what is shown.
 */
#include "scenes/HomeRewardsUi.h"

#include <string>

#include "audio/SoundManager.h"
#include "core/TopBar.h"
#include "data/RemoteCfg.h"
#include "frontend/HomeManager.h"
#include "frontend/SongList.h"
#include "platform/Engine.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/ScrollRect.h"
#include "rewards/HomeRewards.h"
#include "rewards/UiKit.h"
#include "scenes/HomeWidgets.h"
#include "scenes/LookTextures.h"

namespace scenes {

namespace {

using engine::Color, engine::GameObject, engine::Image, engine::Text, engine::Transform, uikit::Vector2;

// Used twice: to register the row builder and as the name the FreeVideo popup gets for its rows.
// One constant keeps the two equal.
constexpr const char* kFreeVideoRow = "HomeRows/FreeVideo";
// The places inside a row are counted from its edges: the left picture sits at -300 + 52 = -248
// and the play pill at 300 - 90 = 210.
constexpr float kRowWidth = 600;
const Color kRowColor{0.15f, 0.13f, 0.34f, 0.96f};

// Joins the colours into a sprite name, for example "vgradient:#2ED58F:#0E7A50", the top colour
// first.
std::shared_ptr<engine::Sprite> Gradient(const char* top, const char* bottom) {
  return engine::Sprite::Get(std::string("vgradient:") + top + ":" + bottom);
}

// A localized caption that takes no taps.
Text* Caption(Transform* parent, const std::string& name, const std::string& key, Vector2 size, Vector2 pos,
              int fontSize, Color color = uikit::kWhite, bool bold = true, int alignment = 4) {
  // Takes a localization key. Texts that code fills in, such as prices and countdowns, are made
  // with uikit::Label instead. Without the tap target, a tap on the words reaches the card or
  // button beneath.
  Text* t = LText(parent, name, key, size, pos, fontSize, color, bold, alignment);
  t->raycastTarget = false;
  return t;
}


// An image of `sprite` that takes taps.
Image* Card(Transform* parent, const std::string& name, Vector2 size, Vector2 pos, std::shared_ptr<engine::Sprite> sprite) {
  auto* img = uikit::Node(name, parent, size, pos)->AddComponent<Image>();
  img->sprite = std::move(sprite);
  return img;
}

// A top-anchored child of a scrolling content, `y` below its top edge.
void TopAnchor(GameObject* g, float y) {
  auto* rt = g->GetComponent<engine::RectTransform>();
  // Anchors come first, because the position is measured from them. Down is negative: the gift row
  // passes -56.
  rt->anchorMin = rt->anchorMax = {0.5f, 1};
  rt->SetAnchoredPosition({0, y});
}

// A popup with its gold title `titleY` above the card's centre; `w` is the card.
template <typename T>
T* TitledPopup(const char* name, Vector2 size, const char* titleKey, float titleY, Transform*& w) {
  Image* window = nullptr;
  T* popup = Shell<T>(name, size, window);
  w = &window->transform();
  Caption(w, "Title", titleKey, {600, 90}, {0, titleY}, 52, uikit::kGold);
  return popup;
}

// Each of the five cards gets a ball, a song and a diamond prize under its "Item" node, stacked in
// the same place. Nothing here chooses among them; DailyGift receives the cards in day order, so
// days[0] is "Day1".
GameObject* BuildDailyGift() {
  engine::World::BuildScope scope;
  Transform* w = nullptr;
  auto* popup = TitledPopup<DailyGift>("DailyGift", {680, 660}, "DAILY_GIFT", 260, w);
  popup->receivedSprite = Gradient("#2ED58F", "#0E7A50");
  // At 124 by 196 it is larger than a 112 by 182 card, so it shows as a gold rim 6 wide at the
  // sides and 7 above and below. It is made before the cards so that they lie over it, and it
  // starts at the middle one.
  popup->diamonEffect = uikit::Panel(w, "Today", {124, 196}, {0, 70}, uikit::kGold, 20, false)->gameObject();
  for (int d = 0; d < 5; ++d) {
    // Centres run -252, -126, 0, 126, 252. Cards are 112 wide, which leaves 14 between them.
    const float x = -252 + 126.0f * static_cast<float>(d);
    Image* day = Card(w, "Day" + std::to_string(d + 1), {112, 182}, {x, 70}, Gradient("#3A2F86", "#1C1650"));
    std::string caption = uikit::L("DAY_X");
    // A translation may put the number anywhere in the phrase, so the mark is searched for. One
    // without "{0}" stays as it is; replacing at npos would throw.
    if (auto at = caption.find("{0}"); at != std::string::npos) caption.replace(at, 3, std::to_string(d + 1));
    uikit::Label(&day->transform(), "Caption", caption, {104, 40}, {0, 60}, 24, uikit::kWhite)->raycastTarget = false;
    auto* item = uikit::Node("Item", &day->transform(), {104, 120}, {0, -20});
    auto* ball = uikit::Node("Ball", &item->transform(), {104, 120}, {0, 0});
    uikit::Picture(&ball->transform(), "Icon", uikit::BallIcon(5), {60, 60}, {0, 10});
    Caption(&ball->transform(), "Text", "GIFT_BALL", {104, 34}, {0, -40}, 22);
    auto* song = uikit::Node("Song", &item->transform(), {104, 120}, {0, 0});
    Image* disc = uikit::Picture(&song->transform(), "Icon", "circle:64", {56, 56}, {0, 10}, uikit::kCyan);
    uikit::Picture(&disc->transform(), "Hole", "circle:64", {14, 14}, {0, 0}, uikit::kCard);
    Caption(&song->transform(), "Text", "GIFT_SONG", {104, 34}, {0, -40}, 22);
    auto* dia = uikit::Node("Diamond", &item->transform(), {104, 120}, {0, 0});
    uikit::Picture(&dia->transform(), "Icon", "gem:96", {56, 56}, {0, 10}, uikit::kWhite);
    uikit::Label(&dia->transform(), "Text", "", {104, 40}, {0, -40}, 30, uikit::kGold)->raycastTarget = false;
    popup->days.push_back(day);
  }
  popup->countDownText = uikit::Label(w, "CountDown", "", {400, 60}, {0, -130}, 40, uikit::kWhite);
  // A child of the countdown text, so it is hidden and moved together with it. The claim button
  // has the countdown's place at -130, which makes the two alternatives.
  Caption(&popup->countDownText->transform(), "Caption", "NEXT_GIFT_IN", {500, 40}, {0, 48}, 26, uikit::kMuted, false);
  popup->claimBtn = LButton(w, "Claim", "CLAIM", {320, 100}, {0, -130}, uikit::kGreen, [popup] { popup->Claim(); })
                        ->gameObject();
  LButton(w, "Close", "CLOSE", {260, 80}, {0, -260}, uikit::kPink, [popup] { popup->Close(); });
  return popup->gameObject();
}

// One row for the list of the FreeVideo popup, built without a parent and with empty texts. The
// whole row is the button: its labels give up their taps and the play pill is just a picture, so a
// tap anywhere on the row ends in Button_Click.
GameObject* BuildFreeVideoRow() {
  engine::World::BuildScope scope;
  auto* root = uikit::Node("FreeVideoItem", nullptr, {kRowWidth, 92}, {0, 0}, {0.5f, 1});
  auto* item = root->AddComponent<FreeVideoItem>();
  item->bg = root->AddComponent<Image>();
  item->bg->sprite = Gradient("#33287A", "#1E1850");
  root->AddComponent<engine::Button>()->onClick.Add([item] { item->Button_Click(); });
  Transform* t = &root->transform();
  item->ballPreview = uikit::Picture(t, "Preview", "circle:64", {70, 70}, {-kRowWidth / 2 + 52, 0});
  item->title = uikit::Label(t, "Title", "", {330, 44}, {-50, 16}, 32, uikit::kWhite, true, 3);
  item->title->raycastTarget = false;
  item->text = uikit::Label(t, "Text", "", {330, 32}, {-50, -20}, 22, uikit::kMuted, true, 3);
  item->text->raycastTarget = false;
  Image* play = uikit::Panel(t, "Play", {150, 62}, {kRowWidth / 2 - 90, 0}, uikit::kPink, 31, false);
  uikit::Picture(&play->transform(), "Icon", "circle:64", {34, 34}, {-44, 1}, uikit::kWhite);
  uikit::Picture(&play->transform(), "Lens", "circle:64", {14, 14}, {-44, 1}, uikit::kPink);
  Caption(&play->transform(), "Text", "FREE", {90, 50}, {16, 0}, 28, uikit::kInk);
  item->playMark = play->gameObject();
  return root;
}

// The card holds a scrolling list with two fixed rows at its top, the timed gift and the diamond
// video. The other rows come from the template named in the button field and go into container,
// which is the scroll content itself, so they move with the fixed ones.
GameObject* BuildFreeVideo() {
  engine::World::BuildScope scope;
  Transform* w = nullptr;
  auto* popup = TitledPopup<FreeVideo>("FreeVideo", {660, 1000}, "FREE_VIDEO", 440, w);
  popup->ballSprite = Gradient("#33287A", "#1E1850");
  popup->musicSprite = Gradient("#2A3C86", "#141E50");
  popup->diamondSprite = Gradient("#1F5C7A", "#0E2E45");
  popup->button = kFreeVideoRow;

  auto* view = uikit::Node("ScrollView", w, {kRowWidth + 20, 760}, {0, 20});
  // Invisible, but it can still be hit, so a drag that starts in a gap between rows lands on the
  // view.
  view->AddComponent<Image>()->color = Color(0, 0, 0, 0);
  view->AddComponent<engine::RectMask>();
  auto* scroll = view->AddComponent<engine::ScrollRect>();
  // Height 0 for now. With anchor and pivot at the top edge, the content grows downwards when it
  // is given its real height.
  auto* content = uikit::Node("Content", &view->transform(), {kRowWidth + 20, 0}, {0, 0}, {0.5f, 1}, {0.5f, 1});
  scroll->viewport = view->GetComponent<engine::RectTransform>();
  scroll->content = content->GetComponent<engine::RectTransform>();
  popup->container = scroll->content;
  Transform* c = &content->transform();

  // The timed gift: a diamond that lights up when the gift is ready.
  auto* gift = uikit::Node("Gift", c, {kRowWidth, 92}, {0, 0});
  TopAnchor(gift, -56);
  auto* giftItem = gift->AddComponent<FreeVideoItem>();
  giftItem->type = FREEVIDEO_TYPE::HOURLY;
  giftItem->bg = gift->AddComponent<Image>();
  giftItem->bg->sprite = popup->diamondSprite;
  gift->AddComponent<engine::Button>()->onClick.Add([giftItem] { giftItem->Button_Click(); });
  giftItem->giftImg = uikit::Picture(&gift->transform(), "GiftImg", "diamond:96", {60, 60}, {-kRowWidth / 2 + 52, 0},
                                     uikit::kCyan);
  giftItem->title = uikit::Label(&gift->transform(), "Title", "", {330, 44}, {-50, 16}, 32, uikit::kWhite, true, 3);
  giftItem->text = uikit::Label(&gift->transform(), "Text", "", {330, 32}, {-50, -20}, 24, uikit::kGold, true, 3);
  giftItem->title->raycastTarget = giftItem->text->raycastTarget = false;
  popup->gift = gift;

  // The diamond video: its label names the current bonus.
  auto* fd = uikit::Node("FreeDiamond", c, {kRowWidth, 92}, {0, 0});
  // One song-row pitch below the gift. The pitch belongs to SongList, so changing it there moves
  // this row too.
  TopAnchor(fd, -56 - SongList::itemHeight);
  fd->AddComponent<Image>()->sprite = popup->diamondSprite;
  auto* vd = fd->AddComponent<VideoDiamondBtn>();
  // Marks this as the popup's button. The one on the home screen, made in WireHomeRewards, keeps
  // the default type.
  vd->type = VideoDiamondBtn::Type::FreeVideo;
  fd->AddComponent<engine::Button>()->onClick.Add([vd] { vd->ShowAds_Click(); });
  uikit::Picture(&fd->transform(), "Icon", "gem:96", {60, 60}, {-kRowWidth / 2 + 52, 0}, uikit::kWhite);
  vd->diamondBonusText = uikit::Label(&fd->transform(), "Title", "", {330, 44}, {-50, 16}, 32, uikit::kWhite, true, 3);
  Caption(&fd->transform(), "Text", "WATCH_A_VIDEO", {330, 32}, {-50, -20}, 22, uikit::kMuted, true, 3);
  Image* play = uikit::Panel(&fd->transform(), "Play", {150, 62}, {kRowWidth / 2 - 90, 0}, uikit::kPink, 31, false);
  Caption(&play->transform(), "Text", "FREE", {130, 50}, {0, 0}, 28, uikit::kInk);
  popup->buttonVideoDiamond = fd;

  LButton(w, "Close", "CLOSE", {300, 90}, {0, -440}, uikit::kPink, [popup] { popup->Close(); });
  return popup->gameObject();
}

}  // namespace

void RegisterHomeRewardTemplates() {
  engine::Resources::RegisterTemplate("Prefabs/DailyGift", BuildDailyGift);
  engine::Resources::RegisterTemplate("Prefabs/FreeVideo", BuildFreeVideo);
  engine::Resources::RegisterTemplate(kFreeVideoRow, BuildFreeVideoRow);
}

// Makes one cell per entry of look::Balls() and returns the panel hidden. The home screen calls
// look::Install before this, because the cells use the balls' pictures.
GameObject* BuildBallList(Transform* canvas) {
  auto* root = uikit::Fill("BallList", canvas);
  auto* list = root->AddComponent<BallList>();
  uikit::Dimmer(&root->transform(), "Background");
  Image* card = uikit::Panel(&root->transform(), "Card", {680, 980}, {0, -30}, uikit::kCard);
  Transform* w = &card->transform();
  Caption(w, "Title", "BALLS", {600, 90}, {0, 430}, 52, uikit::kGold);
  list->normal = Gradient("#3A2F86", "#1C1650");
  list->selected = Gradient("#FFD65A", "#C98A12");
  list->lockVideo = engine::Sprite::Get("circle:64");
  list->lockNormal = engine::Sprite::Get("gem:96");

  const int count = static_cast<int>(look::Balls().size());
  constexpr int kColumns = 6;
  constexpr float kCell = 100;
  auto* grid = uikit::Node("Balls", w, {kCell * kColumns, 700}, {0, 20});
  list->ballContainer = grid;
  for (int id = 0; id < count; ++id) {
    // The grid fills row by row, six across, from the top left. Ball 8 is in column 8 % 6 = 2 and
    // row 8 / 6 = 1, so x = -250 + 200 = -50 and y = 300 - 100 = 200. The 700 high grid has room
    // for seven rows, that is 42 balls.
    const float x = -kCell * (kColumns - 1) / 2 + kCell * static_cast<float>(id % kColumns);
    const float y = 300 - kCell * static_cast<float>(id / kColumns);
    Image* cell = Card(&grid->transform(), "Ball" + std::to_string(id), {88, 88}, {x, y}, list->normal);
    // The id is copied into the handler, so each cell keeps its own number after the loop has
    // moved on.
    cell->gameObject()->AddComponent<engine::Button>()->onClick.Add([list, id] { list->Click(id); });
    uikit::Picture(&cell->transform(), "Ball", uikit::BallIcon(id), {70, 70}, {0, 0});
    Card(&cell->transform(), "Lock", {34, 34}, {28, -28}, list->lockNormal)->raycastTarget = false;
  }
  // The position in this vector is the ball's id, which holds because the grid contains nothing
  // but the cells, added in id order. Put any other object under another parent.
  for (int i = 0; i < grid->transform().childCount(); ++i)
    list->balls.push_back(grid->transform().GetChild(i)->gameObject());

  list->nameText = uikit::Label(w, "BallName", "", {600, 60}, {0, -250}, 40, uikit::kWhite);
  // The selected mark, the price button and the video button share the place (0, -330). They are
  // left on here; BallList gets a handle to each and has to show the one that fits the chosen
  // ball.
  list->selectedBtn = uikit::Panel(w, "SelectedBtn", {320, 96}, {0, -330}, Color(1, 1, 1, 0.14f), 48, false)->gameObject();
  Caption(&list->selectedBtn->transform(), "Text", "SELECTED", {300, 70}, {0, 0}, 34, uikit::kMuted);
  engine::Button* buy = uikit::PillButton(w, "PurchaseBtn", "", {320, 96}, {0, -330}, uikit::kGold,
                                          [list] { list->PayDiamonds(); });
  uikit::Picture(&buy->transform(), "Icon", "gem:96", {44, 44}, {-60, 0}, uikit::kWhite)->raycastTarget = false;
  // PillButton keeps its caption under "Face/Text". The result is used unchecked, so renaming
  // those children breaks this lookup and the similar ones for other pills.
  list->priceText = buy->transform().Find("Face/Text")->gameObject()->GetComponent<Text>();
  list->purchaseBtn = buy->gameObject();
  list->videoBtn = LButton(w, "VideoBtn", "WATCH_A_VIDEO", {320, 96}, {0, -330}, uikit::kPink,
                           [list] { list->PlayVideo(); })->gameObject();
  LButton(w, "Close", "CLOSE", {260, 80}, {0, -430}, uikit::kCyan, [list] { list->Close(); });
  // Hidden once the parts are built and their handles stored.
  root->SetActive(false);
  return root;
}

// Needs a canvas that already has "HomeContainer/UpSlot" and "BottomBar", since both are found by
// name. Without the slot the video button goes to the top bar; without the bar the two tab buttons
// are left out.
void WireHomeRewards(Transform* canvas, HomeManager* home, GameObject* topBar, GameObject* ballList) {
  auto* bar = topBar->GetComponent<TopBar>();
  TopBar::showFreeVideoPopup = [] { FreeVideo::ShowPopUp(); };
  // Returns true when it closed the panel, so the caller knows whether anything was open. The hook
  // is static and can outlive this screen: comparing the live instance with the captured panel
  // comes before the panel is used, so a stale pointer is not followed.
  HomeManager::closePanel = [ballList] {
    if (!BallList::instance || BallList::instance->gameObject() != ballList || !ballList->activeInHierarchy())
      return false;
    BallList::instance->Close();
    return true;
  };
  // The diamond count opens the free rewards.
  if (bar && bar->diamondContainer) {
    // The pill's image must take taps before a button on it can work.
    if (auto* pill = bar->diamondContainer->GetComponent<Image>()) pill->raycastTarget = true;
    bar->diamondContainer->AddComponent<engine::Button>()->onClick.Add([bar] { bar->ShowFreeVideo(); });
  }
  // The home screen's own diamond video: in the slot beside the upload buttons while the
  // list is near its top; the list scrolling on moves it down out of the slot, where the up
  // button then rises (SongList::ScrollChange). Its holder puts local height -300 there.
  Transform* slot = canvas->Find("HomeContainer/UpSlot");
  // Holder and button offsets cancel out: the holder is raised by kVideoDiamondRest and the button
  // lowered by the same amount. With 300 that is 300 - 300 = 0, the centre of the slot, so the
  // list can move the button by its local height alone.
  auto* holder = uikit::Node("VideoDiamondHolder", slot ? slot : &topBar->transform(), {120, 64},
                             {0, SongList::kVideoDiamondRest});
  // No handler yet, because the VideoDiamondBtn it must call is added to this very button just
  // below.
  engine::Button* vd = uikit::PillButton(&holder->transform(), "VideoDiamond", "", {120, 64}, {0, -SongList::kVideoDiamondRest},
                                         uikit::kPink, nullptr, uikit::kWhite);
  auto* btn = vd->gameObject()->AddComponent<VideoDiamondBtn>();
  btn->diamondBonusText = vd->transform().Find("Face/Text")->gameObject()->GetComponent<Text>();
  vd->onClick.Add([btn] { btn->ShowAds_Click(); });
  // The remote setting is read once, when the screen is built.
  vd->gameObject()->SetActive(RemoteCfg::GetBool(RemoteCfg::Key::Enable_VideoDiamondAtHome));
  home->videoDiamondButton = vd->gameObject();

  // The tab bar gets the balls and the free rewards (the home scene lays the bar out).
  Transform* tabBar = canvas->Find("BottomBar");
  if (tabBar) {
    // The x values here are provisional: BuildHomeScreen spreads the five tabs evenly afterwards,
    // finding these two by their object names.
    LButton(tabBar, "BallsButton", "BALLS", {170, 84}, {-90, 0}, uikit::kGold, [ballList] {
      SoundManager::PlayGameButton();
      ballList->SetActive(true);
    });
    LButton(tabBar, "FreeButton", "FREE", {170, 84}, {90, 0}, uikit::kPink, [bar] {
      if (bar) bar->ShowFreeVideo();
    });
  }
  canvas->gameObject()->AddComponent<HomeRewardsStart>();
}

}  // namespace scenes

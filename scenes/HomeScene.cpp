/*
 * Builds the home screen and the templates of its rows and popups. RegisterHomeTemplates stores
 * the builders under names; BuildHomeScreen makes the canvas with HomeManager, the three tabs, the
 * ball panel and the bars, and joins them through HomeManager's fields. The builders share one
 * pattern: create objects with the widget helpers, store the parts in the component's fields, and
 * bind buttons to its methods with lambdas that capture the component. Much of the wiring goes by
 * object name, and later steps look up what earlier ones made, so names and the order in
 * BuildHomeScreen matter.
 */
#include "scenes/HomeScene.h"

#include <string>

#include "ads/AddOns.h"
#include "audio/GroundMusic.h"
#include "audio/SoundManager.h"
#include "core/TopBar.h"
#include "frontend/AchievementList.h"
#include "frontend/FileSelector.h"
#include "frontend/HomeManager.h"
#include "frontend/HomePopups.h"
#include "frontend/LocalizationManager.h"
#include "frontend/LocalizedText.h"
#include "frontend/Calibration.h"
#include "frontend/PlayerSettingsList.h"
#include "frontend/SettingList.h"
#include "frontend/SongList.h"
#include "frontend/SongPopups.h"
#include "frontend/Util.h"
#include "platform/Engine.h"
#include "platform/audio/AudioSource.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/ScrollRect.h"
#include "rewards/RunScreens.h"
#include "scenes/HomeRewardsUi.h"
#include "scenes/Look.h"
#include "scenes/HomeWidgets.h"
#include "rewards/UiKit.h"

namespace scenes {

namespace {

using engine::Color;
using engine::GameObject;
using engine::Image;
using engine::Text;
using engine::Transform;
using uikit::Vector2;

// Row names are used in two places: RegisterHomeTemplates ties each to its builder, and SongList,
// FileSelector or AchievementList gets the same name to make its rows from.
constexpr const char* kRowOpen = "SongRows/Open";
constexpr const char* kRowVideo = "SongRows/Video";
constexpr const char* kRowLock = "SongRows/Lock";
constexpr const char* kRowPush = "SongRows/Push";
constexpr const char* kRowLocal = "SongRows/Local";
constexpr const char* kFileRow = "FileRows/File";
constexpr const char* kFolderRow = "FileRows/Folder";
constexpr const char* kAchievementRow = "AchievementRows/Row";

// The viewport runs from 330 down to 330 - 760 = -430, with its centre at -50. BuildHomeTab
// derives the button row below from these numbers, so a change here moves that too.
constexpr float kListTop = 330;       // the list's viewport, canvas height of its top edge
constexpr float kListHeight = 760;    // and its height: it ends above the upload buttons
constexpr float kButtonsGap = 14;     // between the list's bottom edge and the buttons
constexpr float kRowWidth = 660;
// Also the colour of the play and pause marks on a row's disc, which makes them look like holes
// through to the card.
const Color kRowColor{0.15f, 0.13f, 0.34f, 1};
const Color kTrackOff{0.32f, 0.30f, 0.48f, 1};

// A small pill that is no button (the row takes the tap): colour, an optional icon, a text.
Image* Tag(Transform* parent, const std::string& name, Vector2 pos, Color color, const std::string& text,
           bool localized, const std::string& icon = "", Color iconColor = uikit::kInk) {
  // With an icon, the icon sits at -46 and the text moves 16 to the right; a localized text also
  // narrows from 136 to 100 to keep clear of it. The localized flag says whether the text is a key
  // to translate or is shown as given, like a price.
  Image* pill = uikit::Panel(parent, name, {156, 62}, pos, color, 31, false);
  float textX = 0;
  if (!icon.empty()) {
    uikit::Picture(&pill->transform(), "Icon", icon, {34, 34}, {-46, 1}, iconColor);
    textX = 16;
  }
  Text* t = localized ? LText(&pill->transform(), "Text", text, {icon.empty() ? 136.0f : 100.0f, 50}, {textX, 0}, 28,
                              uikit::kInk)
                      : uikit::Label(&pill->transform(), "Text", text, {100, 50}, {textX, 0}, 30, uikit::kInk);
  t->raycastTarget = false;
  return pill;
}

// A song row: the card, a disc, the title, a second line and the type's tag.
SongItem* RowBase(const char* name, Color disc) {
  // The common part of the song rows. It has no parent and is anchored to the top edge, ready to
  // be placed in the list. The type's own builder adds the second line, the tag and the remaining
  // fields of SongItem.
  auto* root = uikit::Node(name, nullptr, {kRowWidth, 92}, {0, 0}, {0.5f, 1}, {0.5f, 0.5f});
  auto* hit = root->AddComponent<Image>();
  hit->color = Color(0, 0, 0, 0);  // takes the taps over the whole row
  auto* item = root->AddComponent<SongItem>();
  root->AddComponent<engine::Button>()->onClick.Add([item] { item->ItemClick(); });
  Transform* t = &root->transform();
  // Made before the card, so the card lies over it.
  Shadow(t, {kRowWidth, 92}, {0, 0});
  uikit::Panel(t, "Card", {kRowWidth, 92}, {0, 0}, kRowColor, 24, false);
  auto* mark = uikit::Panel(t, "Current", {8, 60}, {-kRowWidth / 2 + 10, 0}, uikit::kPink, 4, false);
  item->currentMark = mark->gameObject();
  // The disk spins while the song plays; tapping it previews the song or stops it.
  auto* preview = uikit::Node("Preview", t, {76, 76}, {-kRowWidth / 2 + 58, 0});
  preview->AddComponent<Image>()->color = Color(0, 0, 0, 0);
  // A button within the button of the row. It lies above the row's own hit area, so a tap on the
  // disc starts the preview and does not reach ItemClick.
  preview->AddComponent<engine::Button>()->onClick.Add([item] { item->ItemPlaySong(); });
  Image* diskImage = uikit::Picture(&preview->transform(), "Disc", "circle:64", {64, 64}, {0, 0}, disc);
  // The small light spot is off centre, 22 above the middle. On a plain round disc the turning
  // could not be seen.
  uikit::Picture(&diskImage->transform(), "DiscGroove", "circle:64", {10, 10}, {0, 22}, Color(1, 1, 1, 0.6f));
  // The disc alone is handed over for spinning. The play and pause marks are children of "Preview"
  // and not of the disc, so they stay upright.
  item->diskAnim = diskImage->gameObject();
  uikit::Picture(&preview->transform(), "Play", "circle:64", {30, 30}, {0, 0}, kRowColor);
  uikit::Picture(&preview->transform(), "Pause", "roundrect:64:8", {22, 22}, {0, 0}, kRowColor)
      ->gameObject()->SetActive(false);
  // Empty until the row is given its song. Taps pass through the name to the row.
  item->nameText = uikit::Label(t, "Name", "", {380, 44}, {-40, 16}, 32, uikit::kWhite, true, 3);
  item->nameText->raycastTarget = false;
  return item;
}

GameObject* BuildOpenRow() {
  engine::World::BuildScope scope;
  SongItem* item = RowBase("SongItemOpen", uikit::kGreen);
  Transform* t = &item->transform();
  LText(t, "BestLabel", "BEST", {90, 32}, {-185, -20}, 22, uikit::kMuted, true, 3)->raycastTarget = false;
  item->bestScoreText = uikit::Label(t, "BestScore", "--", {110, 32}, {-90, -20}, 24, uikit::kGold, true, 3);
  item->bestScoreText->raycastTarget = false;
  // Addresses of the three star fields, so the loop can fill them by index.
  GameObject** stars[] = {&item->star1, &item->star2, &item->star3};
  for (int i = 0; i < 3; ++i) {
    // The faint slot stays in place under the gold star at the same spot, so a star that is
    // switched off leaves its dim outline. The centres are -10, 24 and 58.
    uikit::Picture(t, "StarSlot" + std::to_string(i + 1), "star:64", {30, 30}, {-10 + 34.0f * i, -20},
                   Color(1, 1, 1, 0.16f));
    *stars[i] = uikit::Picture(t, "Star" + std::to_string(i + 1), "star:64", {30, 30}, {-10 + 34.0f * i, -20},
                               uikit::kGold)->gameObject();
  }
  Tag(t, "Play", {kRowWidth / 2 - 96, 0}, uikit::kGreen, "PLAY", true);
  return item->gameObject();
}

GameObject* BuildLockRow() {
  engine::World::BuildScope scope;
  SongItem* item = RowBase("SongItemLock", uikit::kGold);
  Transform* t = &item->transform();
  LText(t, "Hint", "UNLOCK", {300, 32}, {-80, -20}, 22, uikit::kMuted, true, 3)->raycastTarget = false;
  // The "0" is replaced through priceText, which is found as the child named "Text" that Tag
  // makes.
  Image* tag = Tag(t, "Price", {kRowWidth / 2 - 96, 0}, uikit::kGold, "0", false, "gem:96", uikit::kWhite);
  item->priceText = tag->transform().Find("Text")->gameObject()->GetComponent<Text>();
  return item->gameObject();
}

GameObject* BuildVideoRow() {
  engine::World::BuildScope scope;
  SongItem* item = RowBase("SongItemVideo", uikit::kPink);
  Transform* t = &item->transform();
  LText(t, "Hint", "WATCH_A_VIDEO", {300, 32}, {-80, -20}, 22, uikit::kMuted, true, 3)->raycastTarget = false;
  Image* tag = Tag(t, "Video", {kRowWidth / 2 - 96, 0}, uikit::kPink, "FREE", true, "circle:64", uikit::kWhite);
  // The video mark: a white lens with a dark centre.
  uikit::Picture(&tag->transform(), "Lens", "circle:64", {14, 14}, {-46, 1}, uikit::kPink);
  return item->gameObject();
}

GameObject* BuildPushRow() {
  engine::World::BuildScope scope;
  SongItem* item = RowBase("SongItemPush", uikit::kCyan);
  Transform* t = &item->transform();
  LText(t, "Hint", "NEW_SONG", {300, 32}, {-80, -20}, 22, uikit::kCyan, true, 3)->raycastTarget = false;
  // The two tags occupy the same place and are both left on; SongItem holds each as an object, so
  // it can show the one that applies.
  item->tryButton = Tag(t, "TryButton", {kRowWidth / 2 - 96, 0}, uikit::kCyan, "TRY", true)->gameObject();
  item->videoButton =
      Tag(t, "VideoButton", {kRowWidth / 2 - 96, 0}, uikit::kPink, "UNLOCK", true, "circle:64", uikit::kWhite)
          ->gameObject();
  return item->gameObject();
}

// An imported song: an OPEN row with its details button.
GameObject* BuildLocalRow() {
  // BuildOpenRow opens and closes its own build scope, so the scope below follows it and does not
  // nest.
  GameObject* row = BuildOpenRow();
  engine::World::BuildScope scope;
  auto* item = row->GetComponent<SongItem>();
  // The tag is hidden, not removed, because the details button takes its place. The rest of the
  // row still behaves as an open row: a tap beside the button runs ItemClick.
  if (Transform* play = row->transform().Find("Play")) play->gameObject()->SetActive(false);
  LButton(&row->transform(), "Details", "DETAILS", {156, 62}, {kRowWidth / 2 - 96, 0}, uikit::kCyan,
          [item] { item->ShowDetails_Click(); });
  return row;
}

// A row of the file selector: a folder (gold) or an MP3 file (green).
GameObject* BuildFileRow(const char* name, Color mark) {
  // Folder and file rows have the same parts and differ in object name and in the colour of the
  // mark. What a tap does is left to FileSelectorItem. The row is 620 wide, 40 less than a song
  // row, to fit inside the popup's 680 wide card.
  engine::World::BuildScope scope;
  auto* root = uikit::Node(name, nullptr, {kRowWidth - 40, 92}, {0, 0}, {0.5f, 1}, {0.5f, 0.5f});
  root->AddComponent<Image>()->color = Color(0, 0, 0, 0);
  auto* item = root->AddComponent<FileSelectorItem>();
  root->AddComponent<engine::Button>()->onClick.Add([item] { item->Item_Click(); });
  Transform* t = &root->transform();
  uikit::Panel(t, "Card", {kRowWidth - 40, 92}, {0, 0}, kRowColor, 24, false);
  uikit::Picture(t, "Mark", "circle:64", {40, 40}, {-(kRowWidth - 40) / 2 + 44, 0}, mark);
  // Names from the disk as they are: no markup, long ones smaller and on two lines.
  item->title = uikit::Label(t, "Title", "", {500, 76}, {20, 0}, 30, uikit::kWhite, true, 3);
  item->title->raycastTarget = false;
  item->title->richText = false;
  item->title->bestFit = true;
  item->title->resizeTextMinSize = 20;
  return root;
}

GameObject* BuildExitPopUp() {
  engine::World::BuildScope scope;
  Image* window = nullptr;
  auto* popup = Shell<ExitPopUp>("ExitPopUp", {600, 420}, window);
  Transform* w = &window->transform();
  LText(w, "Title", "EXIT_TITLE", {520, 150}, {0, 90}, 44);
  LButton(w, "Yes", "YES", {240, 100}, {-135, -120}, uikit::kPink, [popup] { popup->QuitApplication(); });
  LButton(w, "No", "NO", {240, 100}, {135, -120}, uikit::kGreen, [popup] { popup->Close(); });
  return popup->gameObject();
}

GameObject* BuildRateUs() {
  engine::World::BuildScope scope;
  Image* window = nullptr;
  auto* popup = Shell<RateUs>("RateUs", {620, 640}, window);
  Transform* w = &window->transform();
  // Decoration: the stars have no button, and the answer comes from the three buttons below, each
  // bound to its own method of RateUs.
  for (int i = 0; i < 5; ++i)
    uikit::Picture(w, "Star" + std::to_string(i + 1), "star:64", {80, 80}, {-200 + 100.0f * i, 210}, uikit::kGold);
  Text* title = LText(w, "Title", "RATE_US", {540, 140}, {0, 80}, 40);
  title->horizontalOverflow = engine::WrapMode::Wrap;
  LButton(w, "Rate", "RATE_NOW", {420, 100}, {0, -60}, uikit::kGreen, [popup] { popup->Rate(); });
  LButton(w, "Later", "RATE_LATER", {420, 90}, {0, -170}, uikit::kCyan, [popup] { popup->RateLater(); });
  LButton(w, "DontAsk", "DONT_ASK", {420, 80}, {0, -265}, Color(1, 1, 1, 0.14f), [popup] { popup->DontAsk(); },
          uikit::kMuted);
  return popup->gameObject();
}

GameObject* BuildCredit() {
  engine::World::BuildScope scope;
  Image* window = nullptr;
  auto* popup = Shell<Credit>("Credit", {620, 640}, window);
  Transform* w = &window->transform();
  LText(w, "Title", "CREDITS", {540, 90}, {0, 240}, 46, uikit::kGold);
  Text* text = LText(w, "Text", "CREDITS_TEXT", {540, 340}, {0, 10}, 28, uikit::kWhite, false);
  text->horizontalOverflow = engine::WrapMode::Wrap;
  LButton(w, "Close", "CLOSE", {300, 90}, {0, -240}, uikit::kCyan, [popup] { popup->Close(); });
  return popup->gameObject();
}

GameObject* BuildChallenge() {
  engine::World::BuildScope scope;
  Image* window = nullptr;
  auto* popup = Shell<Challenge>("Challenge", {620, 560}, window);
  Transform* w = &window->transform();
  LText(w, "Title", "NEW_CHALLENGE", {540, 90}, {0, 190}, 46, uikit::kGold);
  // Left empty for the popup to fill; wrapping is on because the length of the text is not known
  // here.
  popup->desc = uikit::Label(w, "Desc", "", {540, 220}, {0, 20}, 32, uikit::kWhite, false);
  popup->desc->horizontalOverflow = engine::WrapMode::Wrap;
  LButton(w, "Close", "CLOSE", {300, 90}, {0, -190}, uikit::kCyan, [popup] { popup->Close(); });
  return popup->gameObject();
}

// A location line, a scrolling list and a confirmation panel in one window. Rows are made from the
// two templates named below and go under the scroll content. The confirmation belongs to the same
// popup, so its answers come back to FileSelector, which still holds the list behind it.
GameObject* BuildFileSelector() {
  engine::World::BuildScope scope;
  Image* window = nullptr;
  auto* popup = Shell<FileSelector>("FileSelector", {680, 1040}, window);
  Transform* w = &window->transform();
  LText(w, "Title", "ADD_SONG", {600, 80}, {0, 460}, 44);
  // Where the list is, under the title.
  popup->location = uikit::Label(w, "Location", "", {620, 44}, {0, 392}, 26, uikit::kMuted, false);
  popup->location->richText = false;
  popup->location->bestFit = true;
  popup->location->resizeTextMinSize = 16;
  auto* view = uikit::Node("ScrollView", w, {660, 720}, {0, 0});
  view->AddComponent<Image>()->color = Color(0, 0, 0, 0);
  view->AddComponent<engine::RectMask>();
  auto* scroll = view->AddComponent<engine::ScrollRect>();
  // Starts with no height and is held at its top edge, so it grows downwards as rows are added.
  auto* content = uikit::Node("Content", &view->transform(), {660, 0}, {0, 0}, {0.5f, 1}, {0.5f, 1});
  scroll->viewport = view->GetComponent<engine::RectTransform>();
  scroll->content = content->GetComponent<engine::RectTransform>();
  popup->scroll = scroll;
  popup->container = scroll->content;
  popup->itemFile = kFileRow;
  popup->itemFolder = kFolderRow;
  // The up button is the top row; the rows follow it one pitch apart.
  engine::Button* up = LButton(&content->transform(), "UpButton", "FOLDER_UP", {300, 80}, {0, -56}, uikit::kCyan,
                               [popup] { popup->Up_Click(); });
  auto* upRt = up->gameObject()->GetComponent<engine::RectTransform>();
  // The button scrolls with the rows, so it must hang from the top edge of the content. Changing
  // the anchors changes what the position is measured from, so it is set again after them.
  upRt->anchorMin = upRt->anchorMax = {0.5f, 1};
  upRt->SetAnchoredPosition({0, -56});
  popup->upButton = up->gameObject();
  // Lives in the content too, hung from the top edge and hidden until a folder has nothing to
  // show.
  popup->emptyNote = LText(&content->transform(), "NoSongs", "NO_MP3_HERE", {600, 80}, {0, 0}, 28, uikit::kMuted, false);
  popup->emptyNote->horizontalOverflow = engine::WrapMode::Wrap;
  auto* noteRt = popup->emptyNote->gameObject()->GetComponent<engine::RectTransform>();
  noteRt->anchorMin = noteRt->anchorMax = {0.5f, 1};
  popup->emptyNote->gameObject()->SetActive(false);
  LButton(w, "Close", "CLOSE", {300, 90}, {0, -450}, uikit::kPink, [popup] { popup->Close(); });
  // The confirmation panel over the list.
  Image* confirm = uikit::Panel(w, "Confirm", {620, 420}, {0, 20}, uikit::kCard);
  popup->confirmObj = confirm->gameObject();
  Transform* c = &confirm->transform();
  popup->confirmText = uikit::Label(c, "Text", "", {560, 220}, {0, 60}, 34, uikit::kWhite, true);
  popup->confirmText->horizontalOverflow = engine::WrapMode::Wrap;
  // Yes and No are grouped so that one switch hides both. OK stands at the same height as the
  // alternative for a plain notice, and is bound to Confirm_No, so acknowledging a notice takes
  // the same path as declining a question.
  auto* buttons = uikit::Node("Buttons", c, {560, 100}, {0, -130});
  LButton(&buttons->transform(), "Yes", "YES", {240, 90}, {-135, 0}, uikit::kGreen, [popup] { popup->Confirm_Yes(); });
  LButton(&buttons->transform(), "No", "NO", {240, 90}, {135, 0}, uikit::kPink, [popup] { popup->Confirm_No(); });
  popup->confirmButtons = buttons;
  popup->okButton =
      LButton(c, "Ok", "OK", {240, 90}, {0, -130}, uikit::kCyan, [popup] { popup->Confirm_No(); })->gameObject();
  popup->okButton->SetActive(false);
  popup->confirmObj->SetActive(false);
  return popup->gameObject();
}

GameObject* BuildSongDetails() {
  engine::World::BuildScope scope;
  Image* window = nullptr;
  auto* popup = Shell<SongDetails>("SongDetails", {600, 440}, window);
  Transform* w = &window->transform();
  popup->title = uikit::Label(w, "Title", "", {540, 150}, {0, 100}, 40, uikit::kGold, true);
  popup->title->horizontalOverflow = engine::WrapMode::Wrap;
  LButton(w, "Remove", "REMOVE", {240, 100}, {-135, -120}, uikit::kPink, [popup] { popup->Remove(); });
  LButton(w, "Close", "CLOSE", {240, 100}, {135, -120}, uikit::kCyan, [popup] { popup->Close(); });
  return popup->gameObject();
}

// Sizes the window to the number of languages, so it has to be built when the list is already
// loaded. Without a LocalizationManager it still opens, with the title and the close button.
GameObject* BuildLanguageSelection() {
  engine::World::BuildScope scope;
  LocalizationManager* m = LocalizationManager::instance;
  // Entry 0 of the list is left out, both in this count and in the loop, which starts at 1.
  const int languages = m ? static_cast<int>(m->supportedList.size()) - 1 : 0;
  const float rowPitch = 84;
  // With five languages the window is 220 + 5 * 84 = 640 high.
  const float height = 220 + rowPitch * static_cast<float>(languages > 0 ? languages : 0);
  Image* window = nullptr;
  auto* popup = Shell<LanguageSelection>("LanguageSelection", {600, height}, window);
  Transform* w = &window->transform();
  LText(w, "Title", "LANGUAGE", {520, 80}, {0, height / 2 - 60}, 44);
  auto* list = uikit::Node("Languages", w, {540, rowPitch * static_cast<float>(languages)}, {0, 0});
  popup->langContainer = list;
  popup->langActive = uikit::Panel(&list->transform(), "Active", {520, 74}, {0, 0}, uikit::kGreen, 37, false)->gameObject();
  // Stretched to fill its parent, so once moved into a language's row it covers that row, whatever
  // its size.
  popup->langActive->GetComponent<engine::RectTransform>()->Stretch();
  popup->langActive->SetActive(false);
  for (int i = 1; i <= languages; ++i) {
    const std::string& lang = m->supportedList[static_cast<std::size_t>(i)];
    // Rows are centred around the middle of the list. For five languages the first is at 84 * 4 /
    // 2 = 168 and the others follow at 84, 0, -84 and -168.
    const float y = rowPitch * (static_cast<float>(languages) - 1) / 2 - rowPitch * static_cast<float>(i - 1);
    // The object is named after the language, exactly as in the list, so the rows under
    // langContainer can be told apart by name. The button gets no handler here.
    Image* row = uikit::Panel(&list->transform(), lang, {520, 74}, {0, y}, Color(1, 1, 1, 1), 37);
    row->gameObject()->AddComponent<engine::Button>();
    std::string upper = lang;
    // The caption's key is the language name in capitals, "English" becoming "ENGLISH". The cast
    // is needed because toupper is undefined for negative char values, which bytes of non-ASCII
    // letters can be.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    Text* name = uikit::Label(&row->transform(), "LangText", uikit::L(upper), {480, 60}, {0, 0}, 34, uikit::kInk);
    name->raycastTarget = false;
  }
  LButton(w, "Close", "CLOSE", {300, 90}, {0, -height / 2 + 70}, uikit::kCyan, [popup] { popup->Close(); });
  return popup->gameObject();
}

// A question with a confirm and a cancel button; an empty `titleKey` leaves the title to the
// popup (its `title` field).
template <typename T, typename Confirm, typename Cancel>
GameObject* Question(const char* name, const std::string& titleKey, const char* confirmKey, Confirm confirm,
                     Cancel cancel) {
  // Popups that ask one question differ in their class, key and two actions, so those are the
  // parameters. The actions take the popup as argument, because it does not exist yet when the
  // caller writes them.
  engine::World::BuildScope scope;
  Image* window = nullptr;
  auto* popup = Shell<T>(name, {620, 460}, window);
  Transform* w = &window->transform();
  Text* title = titleKey.empty() ? uikit::Label(w, "Title", "", {540, 200}, {0, 80}, 38)
                                 : LText(w, "Title", titleKey, {540, 200}, {0, 80}, 36);
  title->horizontalOverflow = engine::WrapMode::Wrap;
  // Popup classes with a title field get the text to fill in themselves; for a class without one
  // this line is dropped at compile time, so both kinds can use the template.
  if constexpr (requires { popup->title; }) popup->title = title;
  // Popup and action are captured by value, since the tap comes long after this function has
  // returned.
  LButton(w, "Confirm", confirmKey, {250, 100}, {-140, -130}, uikit::kGreen, [popup, confirm] { confirm(popup); });
  LButton(w, "Cancel", "CANCEL", {250, 100}, {140, -130}, uikit::kPink, [popup, cancel] { cancel(popup); });
  return popup->gameObject();
}

GameObject* BuildUnlockPushSong() {
  // The empty key leaves the title blank for UnlockPushSong to set.
  return Question<UnlockPushSong>("UnlockPushSong", "", "UNLOCK", [](UnlockPushSong* p) { p->Unlock_Click(); },
                                  [](UnlockPushSong* p) { p->Cancel(); });
}

GameObject* BuildPermissionNeeded() {
  return Question<PermissionNeeded>("PermissionNeeded", "PERMISSION_NEEDED", "OK",
                                    [](PermissionNeeded* p) { p->Confirm(); }, [](PermissionNeeded* p) { p->Close(); });
}

// A settings row: a card with a localized caption on the left.
Transform* SettingRow(Transform* parent, const std::string& name, const std::string& key, float y) {
  // Returns the row so that the caller can add the control on its right side. Rows hang from the
  // top edge of the content, so y is negative and falls by one pitch per row.
  auto* row = uikit::Node(name, parent, {kRowWidth, 92}, {0, y}, {0.5f, 1});
  Shadow(&row->transform(), {kRowWidth, 92}, {0, 0});
  uikit::Panel(&row->transform(), "Card", {kRowWidth, 92}, {0, 0}, kRowColor, 24, false);
  LText(&row->transform(), "Caption", key, {360, 60}, {-120, 0}, 34, uikit::kWhite, true, 3)->raycastTarget = false;
  return &row->transform();
}

// An on/off switch: the green track (the image) over a grey "Off" track, with "Text".
Image* Switch(Transform* row, std::function<void()> onClick) {
  // The tap area is this outer node, not the track, so the switch can still be tapped whatever its
  // owner does to the track's image. "Off" and "Text" are children of the returned track, so that
  // one pointer is enough to reach the whole switch.
  auto* g = uikit::Node("Switch", row, {150, 62}, {kRowWidth / 2 - 96, 0});
  auto* hit = g->AddComponent<Image>();
  hit->color = Color(0, 0, 0, 0);
  g->AddComponent<engine::Button>()->onClick.Add(std::move(onClick));
  Image* on = uikit::Panel(&g->transform(), "Track", {150, 62}, {0, 0}, uikit::kGreen, 31, false);
  auto* off = uikit::Panel(&on->transform(), "Off", {150, 62}, {0, 0}, kTrackOff, 31, false);
  (void)off;
  LText(&on->transform(), "Text", "ON", {130, 50}, {0, 0}, 28, uikit::kInk)->raycastTarget = false;
  return on;
}

// Shared by the settings row and the start-up opener. The instance check keeps a second popup from
// opening over the first; the click sound plays either way.
void OpenCalibration() {
  SoundManager::PlayGameButton();
  if (!Calibration::instance) Util::ShowPopUp("Calibration");
}

// One offset of the calibration popup: caption and value, -10 -1 +1 +10, and its tap test.
engine::Text* OffsetBlock(Transform* parent, const char* name, const char* captionKey, const char* testKey, float y,
                          Calibration* cal, Calibration::Step which) {
  // Makes the same controls for the audio and the visual offset. The argument "which" goes into
  // every handler, so the step buttons and the test act on the same offset. The returned text
  // shows the value and is kept by the popup.
  auto* block = uikit::Node(name, parent, {600, 230}, {0, y});
  Transform* b = &block->transform();
  LText(b, "Caption", captionKey, {380, 60}, {-100, 80}, 34, uikit::kWhite, true, 3);
  Text* value = uikit::Label(b, "Value", "", {200, 60}, {190, 80}, 36, uikit::kGold, true, 5);
  const int steps[] = {-10, -1, 1, 10};
  for (int i = 0; i < 4; ++i) {
    const int d = steps[i];
    // to_string writes the minus itself, so just the positive steps need a sign: "-10", "-1",
    // "+1", "+10". The label also becomes part of the object's name.
    const std::string label = (d > 0 ? "+" : "") + std::to_string(d);
    // The four buttons are 144 apart, at -216, -72, 72 and 216. The step is copied into the
    // handler, so each button keeps its own.
    uikit::PillButton(b, "Step" + label, label, {130, 66}, {-216 + 144.0f * static_cast<float>(i), 5},
                      Color(1, 1, 1, 0.9f), [cal, which, d] { cal->Adjust(which, d); });
  }
  LButton(b, "Test", testKey, {420, 70}, {0, -75}, uikit::kGreen, [cal, which] { cal->StartTest(which); });
  return value;
}

// Two views share the window. "Rows" holds the offsets with their buttons, and "Pad" is the area
// tapped during a test. Calibration gets a handle to each so it can switch between them; the
// status line and the close button are outside both and serve the two views.
GameObject* BuildCalibration() {
  engine::World::BuildScope scope;
  Image* window = nullptr;
  auto* popup = Shell<Calibration>("Calibration", {640, 1040}, window);
  Transform* w = &window->transform();
  LText(w, "Title", "CALIBRATION", {560, 80}, {0, 460}, 48);
  popup->status = uikit::Label(w, "Status", "", {580, 130}, {0, 355}, 30, uikit::kMuted, false);
  popup->status->horizontalOverflow = engine::WrapMode::Wrap;
  auto* rows = uikit::Node("Rows", w, {600, 620}, {0, 0});
  popup->rows = rows;
  // The blocks are 230 high and stand 260 apart, at 170 and -90, with the reset button below them
  // at -270.
  popup->audioValue = OffsetBlock(&rows->transform(), "Audio", "AUDIO_OFFSET", "TEST_AUDIO", 170, popup,
                                  Calibration::Step::Audio);
  popup->visualValue = OffsetBlock(&rows->transform(), "Visual", "VISUAL_OFFSET", "TEST_VISUAL", -90, popup,
                                   Calibration::Step::Visual);
  LButton(&rows->transform(), "Reset", "RESET", {300, 70}, {0, -270}, uikit::kPink, [popup] { popup->ResetOffsets(); });
  // Comes after the rows and takes up the same area, so it covers them while it is shown.
  Image* pad = uikit::Panel(w, "Pad", {560, 600}, {0, -20}, kRowColor, 36);
  popup->pad = pad->gameObject();
  popup->flash = uikit::Panel(&pad->transform(), "Flash", {560, 600}, {0, 0}, Color(1, 1, 1, 0.85f), 36, false);
  // The image is switched off, not its object, so a flash is a matter of enabling and disabling
  // this one component.
  popup->flash->SetEnabled(false);
  LText(&pad->transform(), "Hint", "TAP_HERE", {500, 80}, {0, 0}, 40, uikit::kMuted)->raycastTarget = false;
  // The test's sound source sits on the popup itself and goes away with it. It must not play on
  // its own when the popup opens.
  popup->click = popup->gameObject()->AddComponent<engine::AudioSource>();
  popup->click->playOnAwake = false;
  LButton(w, "Close", "CLOSE", {300, 90}, {0, -450}, uikit::kCyan, [popup] { popup->Close(); });
  return popup->gameObject();
}

// A row of the "More settings" popup: caption left, its control right.
Transform* PlayerRow(Transform* parent, const std::string& name, const std::string& key, float y) {
  // Unlike SettingRow, this hangs from the centre of the window and is 600 wide. Callers step down
  // by 110, which leaves 14 between rows 96 high.
  auto* row = uikit::Node(name, parent, {600, 96}, {0, y});
  uikit::Panel(&row->transform(), "Card", {600, 96}, {0, 0}, kRowColor, 24, false);
  LText(&row->transform(), "Caption", key, {300, 60}, {-135, 0}, 32, uikit::kWhite, true, 3)->raycastTarget = false;
  return &row->transform();
}

// Every control calls a method of PlayerSettingsList, and the texts start empty, so the values
// shown come from that class and not from this builder.
GameObject* BuildPlayerSettings() {
  engine::World::BuildScope scope;
  Image* window = nullptr;
  auto* popup = Shell<PlayerSettingsList>("PlayerSettings", {660, 1060}, window);
  Transform* w = &window->transform();
  LText(w, "Title", "MORE_SETTINGS", {580, 80}, {0, 470}, 46);
  Transform* sens = PlayerRow(w, "Sensitivity", "SENSITIVITY", 360);
  // The value keeps clear of its buttons at every text size (it shrinks to its box).
  uikit::PillButton(sens, "Less", "-", {70, 66}, {38, 0}, Color(1, 1, 1, 0.9f), [popup] { popup->ChangeSensitivity(-1); });
  // The box spans 105 to 195. The minus button ends at 73 and the plus button starts at 227, so
  // there are 32 free on either side.
  popup->sensitivityText = uikit::Label(sens, "Value", "", {90, 60}, {150, 0}, 32, uikit::kGold);
  uikit::PillButton(sens, "More", "+", {70, 66}, {262, 0}, Color(1, 1, 1, 0.9f), [popup] { popup->ChangeSensitivity(1); });
  Transform* colours = PlayerRow(w, "ColourBlind", "COLOUR_BLIND", 250);
  // The button is its own display: a tap moves to the next mode and its caption names the current
  // one. The text size row below works the same way.
  engine::Button* cb = uikit::PillButton(colours, "Mode", "", {250, 66}, {160, 0}, uikit::kCyan,
                                         [popup] { popup->NextColourBlindMode(); });
  popup->colourBlindText = cb->transform().Find("Face/Text")->gameObject()->GetComponent<Text>();
  Transform* motion = PlayerRow(w, "ReduceMotion", "REDUCE_MOTION", 140);
  // Built like Switch(), but that helper places itself for a 660 wide row: at 234 it would reach
  // to 309, past this row's edge at 300. At 205 it ends at 280.
  auto* sw = uikit::Node("Switch", motion, {150, 62}, {205, 0});
  sw->AddComponent<Image>()->color = Color(0, 0, 0, 0);
  sw->AddComponent<engine::Button>()->onClick.Add([popup] { popup->ReduceMotionToggle(); });
  popup->reduceMotion = uikit::Panel(&sw->transform(), "Track", {150, 62}, {0, 0}, uikit::kGreen, 31, false);
  uikit::Panel(&popup->reduceMotion->transform(), "Off", {150, 62}, {0, 0}, kTrackOff, 31, false);
  LText(&popup->reduceMotion->transform(), "Text", "ON", {130, 50}, {0, 0}, 28, uikit::kInk)->raycastTarget = false;
  Transform* scale = PlayerRow(w, "TextScale", "TEXT_SIZE", 30);
  engine::Button* ts = uikit::PillButton(scale, "Size", "", {250, 66}, {160, 0}, uikit::kCyan,
                                         [popup] { popup->NextTextScale(); });
  popup->textScaleText = ts->transform().Find("Face/Text")->gameObject()->GetComponent<Text>();
  LText(w, "ControlsTitle", "CONTROLS", {580, 60}, {0, -70}, 36);
  // A long text, so it wraps in its box, and it takes no taps.
  Text* controls = LText(w, "Controls", "CONTROLS_TEXT", {600, 300}, {0, -250}, 26, uikit::kMuted, false, 0);
  controls->horizontalOverflow = engine::WrapMode::Wrap;
  controls->raycastTarget = false;
  LButton(w, "Close", "CLOSE", {300, 90}, {0, -460}, uikit::kCyan, [popup] { popup->Close(); });
  return popup->gameObject();
}

// Opens the calibration popup over the settings tab once the home screen has started
// (the command line's --calibrate).
class CalibrationOpener : public engine::Component {
 public:
  // Set by BuildHomeScreen right after the component is added. Without it the popup still opens,
  // but over whatever tab is showing.
  HomeManager* home = nullptr;
  void Start() override {
    // The flag is cleared first, so building the home screen again later does not open the popup a
    // second time.
    Calibration::openAtStart = false;
    // The tab is switched before the popup opens, so that closing the popup leaves the player on
    // the settings.
    if (home) home->ShowSettings();
    OpenCalibration();
  }
};

// Stacks the settings from the top down with a running y, and gives SettingList the parts it
// updates. To add a setting, insert a row and lower y by one pitch; what follows moves down by
// itself.
GameObject* BuildSettingsTab(Transform* parent) {
  auto* tab = uikit::Fill("Settings", parent);
  auto* settings = tab->AddComponent<SettingList>();
  LText(&tab->transform(), "Title", "SETTINGS", {600, 90}, {0, 440}, 56);
  // "ScrollView" and "Viewport" are plain nodes here: no ScrollRect or mask is added, so the rows
  // neither scroll nor get clipped, and must fit the screen.
  auto* view = uikit::Node("ScrollView", &tab->transform(), {kRowWidth + 20, 700}, {0, 20});
  auto* content = uikit::Node("Viewport", &view->transform(), {kRowWidth + 20, 700}, {0, 0});
  auto* items = uikit::Node("Content", &content->transform(), {kRowWidth + 20, 700}, {0, 0}, {0.5f, 1}, {0.5f, 1});
  Transform* c = &items->transform();
  // Rows stacked one song-row pitch apart.
  float y = -50;
  // Switch returns the green track, and that image is what SettingList keeps to show the state.
  settings->sound = Switch(SettingRow(c, "Sound", "SOUND", y), [settings] { settings->SoundToggle(); });
  y -= SongList::itemHeight;
  settings->music = Switch(SettingRow(c, "Music", "MUSIC", y), [settings] { settings->MusicToggle(); });
  y -= SongList::itemHeight;
  settings->vibration =
      Switch(SettingRow(c, "Vibration", "VIBRATION", y), [settings] { settings->VibrationToggle(); });
  y -= SongList::itemHeight;
  Transform* lang = SettingRow(c, "Language", "LANGUAGE", y);
  engine::Button* langButton = uikit::PillButton(lang, "Choose", "", {230, 62}, {kRowWidth / 2 - 136, 0}, uikit::kCyan,
                                                 [settings] { settings->ShowLanguageSelection(); });
  settings->langText = langButton->transform().Find("Face/Text")->gameObject()->GetComponent<Text>();
  y -= SongList::itemHeight;
  Transform* rate = SettingRow(c, "Rate", "RATE_US_ROW", y);
  LButton(rate, "Rate", "RATE_NOW", {230, 62}, {kRowWidth / 2 - 136, 0}, uikit::kGold, [settings] { settings->RateUs(); });
  y -= SongList::itemHeight;
  Transform* calibration = SettingRow(c, "Calibration", "CALIBRATION", y);
  // Needs nothing from SettingList, so the handler captures nothing and calls the shared function.
  LButton(calibration, "Calibrate", "CALIBRATE", {230, 62}, {kRowWidth / 2 - 136, 0}, uikit::kCyan,
          [] { OpenCalibration(); });
  y -= SongList::itemHeight;
  Transform* more = SettingRow(c, "MoreSettings", "MORE_SETTINGS", y);
  LButton(more, "Open", "OPEN", {230, 62}, {kRowWidth / 2 - 136, 0}, uikit::kCyan, [] {
    SoundManager::PlayGameButton();
    // One popup at a time: a second tap while it is open just plays the click.
    if (!PlayerSettingsList::instance) Util::ShowPopUp("PlayerSettings");
  });
  y -= SongList::itemHeight;
  settings->versionText = uikit::Label(c, "Version", "", {300, 50}, {-150, y - 10}, 28, uikit::kMuted, false);
  auto* vrt = settings->versionText->gameObject()->GetComponent<engine::RectTransform>();
  // The label was made without an anchor of its own. Like the rows it has to hang from the top of
  // the content, so the anchors are changed and the same position is applied again from there. The
  // credits button beside it gets the same treatment.
  vrt->anchorMin = vrt->anchorMax = {0.5f, 1};
  vrt->SetAnchoredPosition({-150, y - 10});
  engine::Button* credits = LButton(c, "Credits", "CREDITS", {230, 62}, {150, y - 10}, Color(1, 1, 1, 0.14f),
                                    [settings] { settings->ShowCredit(); }, uikit::kWhite);
  auto* crt = credits->gameObject()->GetComponent<engine::RectTransform>();
  crt->anchorMin = crt->anchorMax = {0.5f, 1};
  crt->SetAnchoredPosition({150, y - 10});
  return tab;
}

// An achievement row: the title, the progress, and the reward, the claim button or the
// done mark on the right.
GameObject* BuildAchievementRow() {
  // The right side has three states in one place, at 330 - 96 = 234: the reward, the claim button
  // and the done mark. The row starts with the reward showing and the other two hidden;
  // AchievementItem holds the three objects and switches them.
  engine::World::BuildScope scope;
  auto* root = uikit::Node("AchievementItem", nullptr, {kRowWidth, 92}, {0, 0}, {0.5f, 1}, {0.5f, 0.5f});
  auto* item = root->AddComponent<AchievementItem>();
  Transform* t = &root->transform();
  Shadow(t, {kRowWidth, 92}, {0, 0});
  uikit::Panel(t, "Card", {kRowWidth, 92}, {0, 0}, kRowColor, 24, false);
  uikit::Picture(t, "Badge", "star:64", {48, 48}, {-kRowWidth / 2 + 44, 0}, uikit::kGold);
  item->title = uikit::Label(t, "Title", "", {390, 44}, {-65, 16}, 28, uikit::kWhite, true, 3);
  item->title->raycastTarget = false;
  // Long titles stay on one line and shrink from 28 down to 18, since a second line would run into
  // the progress text.
  item->title->horizontalOverflow = engine::WrapMode::Overflow;
  item->title->bestFit = true;
  item->title->resizeTextMinSize = 18;
  item->progress = uikit::Label(t, "Progress", "", {420, 32}, {-50, -22}, 22, uikit::kMuted, true, 3);
  item->progress->raycastTarget = false;
  Image* tag = Tag(t, "Reward", {kRowWidth / 2 - 96, 0}, Color(1, 1, 1, 0.16f), "0", false, "gem:96", uikit::kWhite);
  item->rewardTag = tag->gameObject();
  item->reward = tag->transform().Find("Text")->gameObject()->GetComponent<Text>();
  // It is a button within the row, and the row itself has none, so a tap elsewhere on an
  // achievement does nothing.
  item->claimButton = LButton(t, "Claim", "CLAIM", {156, 62}, {kRowWidth / 2 - 96, 0}, uikit::kGreen,
                              [item] { item->Claim_Click(); })->gameObject();
  item->doneMark = Tag(t, "Done", {kRowWidth / 2 - 96, 0}, uikit::kCyan, "ACH_DONE", true)->gameObject();
  item->claimButton->SetActive(false);
  item->doneMark->SetActive(false);
  return root;
}

GameObject* BuildAchievementPopUp() {
  engine::World::BuildScope scope;
  Image* window = nullptr;
  auto* popup = Shell<AchievementPopUp>("AchievementPopUp", {620, 520}, window);
  Transform* w = &window->transform();
  uikit::Picture(w, "Badge", "star:64", {110, 110}, {0, 170}, uikit::kGold);
  LText(w, "Heading", "ACH_REACHED", {540, 70}, {0, 80}, 40, uikit::kGold);
  // Title and reward are blank here and filled by AchievementPopUp when an achievement is reached.
  popup->title = uikit::Label(w, "Title", "", {540, 90}, {0, 5}, 32, uikit::kWhite, true);
  popup->title->horizontalOverflow = engine::WrapMode::Wrap;
  popup->reward = uikit::Label(w, "Reward", "", {200, 50}, {0, -60}, 34, uikit::kGold, true);
  LButton(w, "Claim", "CLAIM", {250, 100}, {-140, -170}, uikit::kGreen, [popup] { popup->Claim_Click(); });
  LButton(w, "Close", "CLOSE", {250, 100}, {140, -170}, uikit::kCyan, [popup] { popup->Close(); });
  return popup->gameObject();
}

GameObject* BuildAchievementsTab(Transform* parent) {
  auto* tab = uikit::Fill("Achievements", parent);
  auto* list = tab->AddComponent<AchievementList>();
  LText(&tab->transform(), "Title", "ACHIEVEMENTS", {600, 90}, {0, 440}, 56);
  // The view is 700 wide and a row 660, so the mask leaves 20 on each side for the card's shadow.
  auto* view = uikit::Node("ScrollView", &tab->transform(), {kRowWidth + 40, 800}, {0, -20});
  view->AddComponent<Image>()->color = Color(0, 0, 0, 0);
  view->AddComponent<engine::RectMask>();
  auto* scroll = view->AddComponent<engine::ScrollRect>();
  auto* content = uikit::Node("Content", &view->transform(), {kRowWidth + 40, 0}, {0, 0}, {0.5f, 1}, {0.5f, 1});
  scroll->viewport = view->GetComponent<engine::RectTransform>();
  scroll->content = content->GetComponent<engine::RectTransform>();
  list->container = scroll->content;
  // Must be the name the row builder is registered under, hence the shared constant.
  list->rowTemplate = kAchievementRow;
  return tab;
}

// Expects home->groundMusic to be set already, because the loading tag is handed to it below. The
// tab's object name and the name of the slot matter too: WireHomeRewards looks for
// "HomeContainer/UpSlot".
GameObject* BuildHomeTab(Transform* parent, HomeManager* home) {
  auto* tab = uikit::Fill("HomeContainer", parent);
  Transform* t = &tab->transform();
  // The current song and the big play button.
  auto* header = uikit::Node("Header", t, {kRowWidth, 170}, {0, 435});
  Shadow(&header->transform(), {kRowWidth, 170}, {0, 0}, 28);
  uikit::Panel(&header->transform(), "Card", {kRowWidth, 170}, {0, 0}, Color(0.20f, 0.16f, 0.44f, 1), 28, false);
  home->songName = uikit::Label(&header->transform(), "SongName", "", {400, 80}, {-110, 0}, 44, uikit::kGold, true, 3);
  LButton(&header->transform(), "Play", "PLAY", {200, 110}, {200, 0}, uikit::kGreen, [home] { home->Play(); });

  // The song list: a clipped viewport that drags and flings its content.
  auto* view = uikit::Node("ScrollView", t, {kRowWidth + 40, kListHeight}, {0, kListTop - kListHeight / 2});
  auto* viewHit = view->AddComponent<Image>();
  // Keeps the whole view touchable without being seen, so a drag can start between two rows.
  viewHit->color = Color(0, 0, 0, 0);
  view->AddComponent<engine::RectMask>();
  auto* scroll = view->AddComponent<engine::ScrollRect>();
  auto* content = uikit::Node("Content", &view->transform(), {kRowWidth + 40, 0}, {0, 0}, {0.5f, 1}, {0.5f, 1});
  scroll->viewport = view->GetComponent<engine::RectTransform>();
  scroll->content = content->GetComponent<engine::RectTransform>();
  // The list component sits on the viewport and gets the scroll, the content and one template name
  // for each kind of row.
  auto* list = view->AddComponent<SongList>();
  list->scroll = scroll;
  list->container = scroll->content;
  list->openedItem = kRowOpen;
  list->videoItem = kRowVideo;
  list->lockedItem = kRowLock;
  list->pushItem = kRowPush;
  list->localItem = kRowLocal;
  // Centre of the first row, measured from the top of the content. A row is 92 high, so 10 stay
  // free above it.
  list->startY = -56;
  // The same height as the viewport above; keep the two equal, as the list is told the visible
  // height and does not measure it here.
  list->viewHeight = kListHeight;
  // Under the list, one row: the upload entry (the free import while unused, else the
  // diamond price), its video twin, and the slot the up button rises into.
  const float buttonsY = kListTop - kListHeight - kButtonsGap - 35;
  auto* slot = uikit::Node("UpSlot", t, {130, 80}, {275, buttonsY});
  // The mask clips whatever slides through the slot, so the up button and the diamond video appear
  // to enter and leave at its edge and do not show over the neighbouring buttons.
  slot->AddComponent<engine::RectMask>();
  engine::Button* up = LButton(&slot->transform(), "UpButton", "TOP", {120, 70}, {0, 0}, uikit::kCyan,
                               [list] { list->ScrollToTop(); });
  list->upButton = up->gameObject();
  up->gameObject()->SetActive(false);
  // Shown while a row's preview loads.
  Image* loading = Tag(t, "PreviewLoading", {0, kListTop - kListHeight + 50}, uikit::kCyan, "LOADING", true);
  loading->gameObject()->SetActive(false);
  // GroundMusic switches this tag, not the list, because it is the one that loads the preview.
  home->groundMusic->loadingImg = loading->gameObject();
  LButton(t, "UploadButton", "ADD_SONG", {260, 70}, {-215, buttonsY}, uikit::kGold, [list] { list->UploadClick(); });
  LButton(t, "UploadVideoButton", "ADD_SONG_VIDEO", {260, 70}, {65, buttonsY}, uikit::kPink,
          [list] { list->UploadButton_Click(2); });
  return tab;
}

}  // namespace

// Stores the builders; no object is made until a name is asked for. Popups are opened by the part
// after "Prefabs/", so Util::ShowPopUp("Calibration") belongs to "Prefabs/Calibration" here.
// Renaming one means changing both.
void RegisterHomeTemplates() {
  engine::Resources::RegisterTemplate(kRowOpen, BuildOpenRow);
  engine::Resources::RegisterTemplate(kRowLock, BuildLockRow);
  engine::Resources::RegisterTemplate(kRowVideo, BuildVideoRow);
  engine::Resources::RegisterTemplate(kRowPush, BuildPushRow);
  engine::Resources::RegisterTemplate(kRowLocal, BuildLocalRow);
  // Registration takes a builder without arguments, so the shared file row is wrapped in a lambda
  // that supplies name and colour.
  engine::Resources::RegisterTemplate(kFileRow, [] { return BuildFileRow("FileItem", uikit::kGreen); });
  engine::Resources::RegisterTemplate(kFolderRow, [] { return BuildFileRow("FolderItem", uikit::kGold); });
  engine::Resources::RegisterTemplate("Prefabs/FileSelector", BuildFileSelector);
  engine::Resources::RegisterTemplate("Prefabs/SongDetails", BuildSongDetails);
  engine::Resources::RegisterTemplate("Prefabs/ExitPopUp", BuildExitPopUp);
  engine::Resources::RegisterTemplate("Prefabs/RateUs", BuildRateUs);
  engine::Resources::RegisterTemplate("Prefabs/Challenge", BuildChallenge);
  engine::Resources::RegisterTemplate("Prefabs/Credit", BuildCredit);
  engine::Resources::RegisterTemplate("Prefabs/LanguageSelection", BuildLanguageSelection);
  engine::Resources::RegisterTemplate("Prefabs/UnlockPushSong", BuildUnlockPushSong);
  engine::Resources::RegisterTemplate("Prefabs/PermissionNeeded", BuildPermissionNeeded);
  engine::Resources::RegisterTemplate(kAchievementRow, BuildAchievementRow);
  engine::Resources::RegisterTemplate("Prefabs/AchievementPopUp", BuildAchievementPopUp);
  RegisterHomeRewardTemplates();
  engine::Resources::RegisterTemplate("Prefabs/Calibration", BuildCalibration);
  engine::Resources::RegisterTemplate("Prefabs/PlayerSettings", BuildPlayerSettings);
}

// The order counts twice. Handlers and lookups need what was made earlier, and later children of
// the canvas lie over earlier ones: the ball panel covers the tabs, the two bars stay above it,
// and the flash comes on top.
void BuildHomeScreen() {
  look::Install();  // the balls' pictures
  auto* canvas = new GameObject("Canvas");
  canvas->AddComponent<engine::Canvas>()->sortingOrder = 10;
  canvas->AddComponent<engine::RectTransform>()->Stretch();
  // Made before the tabs, because their buttons capture this pointer.
  auto* home = canvas->AddComponent<HomeManager>();
  canvas->AddComponent<AddOnManagerScript>();  // the banner shortly after the scene starts
  // An object of its own outside the canvas. It has to exist before BuildHomeTab, which gives it
  // the loading tag.
  home->groundMusic = (new GameObject("GroundMusic"))->AddComponent<GroundMusic>();
  Transform* c = &canvas->transform();
  auto* backdrop = uikit::Fill("Backdrop", c)->AddComponent<Image>();
  backdrop->sprite = engine::Sprite::Get("vgradient:#2A1E6E:#07061A");
  backdrop->raycastTarget = false;
  backdrop->spanWindow = true;

  GameObject* homeTab = BuildHomeTab(c, home);
  GameObject* settingsTab = BuildSettingsTab(c);
  // The settings and achievements tabs start hidden, so the home tab is the one showing.
  settingsTab->SetActive(false);
  GameObject* achievementsTab = BuildAchievementsTab(c);
  achievementsTab->SetActive(false);
  home->homeContainer = homeTab;
  // HomeManager addresses the tabs by index. No tab belongs to index 1, and the null there keeps
  // achievements at 2 and settings at 3.
  home->contentTabs = {homeTab, nullptr, achievementsTab, settingsTab};
  GameObject* ballList = BuildBallList(c);

  // The bottom tab bar.
  auto* bar = uikit::Node("BottomBar", c, {720, 120}, {0, 60}, {0.5f, 0}, {0.5f, 0.5f});
  // The bar's centre is 60 above the screen's bottom edge. The card reaches 10 further down than
  // the bar itself, so no gap shows beneath it.
  uikit::Panel(&bar->transform(), "Card", {720, 130}, {0, -5}, Color(0.05f, 0.04f, 0.14f, 1), 0, false)->spanWindow = true;
  // The order matters: the badge below is attached to entry 1, the achievements button. The x
  // values hold until the five tabs are spread out further down.
  home->bottomButtons = {
      LButton(&bar->transform(), "HomeButton", "HOME", {210, 84}, {-230, 0}, uikit::kGreen,
              [home] { home->ShowHome(); })->gameObject(),
      LButton(&bar->transform(), "AchievementsButton", "TAB_AWARDS", {210, 84}, {0, 0}, uikit::kGold,
              [home] { home->ShowAchievement(); })->gameObject(),
      LButton(&bar->transform(), "SettingsButton", "SETTINGS", {210, 84}, {230, 0}, uikit::kCyan,
              [home] { home->ShowSettings(); })->gameObject(),
  };
  // The count of achievement rewards waiting, on the achievements button.
  Image* badge = uikit::Panel(&home->bottomButtons[1]->transform(), "Badge", {44, 44}, {54, 34}, uikit::kPink, 22, false);
  home->achievementBadge = uikit::Label(&badge->transform(), "Count", "0", {44, 40}, {0, 0}, 24, uikit::kWhite, true);
  badge->gameObject()->SetActive(false);

  // The top bar: the title and the diamond count.
  GameObject* top = BuildTopBar(c);
  // The home screen has no running score, so that part of the top bar is hidden if it is there.
  if (Transform* score = top->transform().Find("Score")) score->gameObject()->SetActive(false);
  auto* topBar = top->GetComponent<TopBar>();
  uikit::Label(&top->transform(), "Title", "QUORVAN", {360, 70}, {-150, 590}, 52, uikit::kWhite, true, 3);
  HomeManager::toggleDiamond = [topBar](bool on) {
    // The hook is static and may be called after this screen is gone. The captured pointer is
    // compared with the live top bar before it is used, so an old hook does nothing.
    if (TopBar::instance == topBar) topBar->ToggleDiamond(on);
  };
  // Has to run here: it looks up the slot and the bottom bar made above, and adds the
  // "BallsButton" and "FreeButton" that the loop below puts in their places.
  WireHomeRewards(c, home, top, ballList);
  // The tab bar, in this order, five tabs across; long names shrink to one line.
  const char* tabs[] = {"HomeButton", "BallsButton", "FreeButton", "AchievementsButton", "SettingsButton"};
  // Centres go from -288 in steps of 144 to 288. Buttons 136 wide leave 8 between them, and the
  // last one ends at 356, inside the bar's half width of 360.
  float x = -288;
  for (const char* name : tabs) {
    Transform* b = bar->transform().Find(name);
    // A button that is missing is skipped before x moves on, so the others close up and leave no
    // hole.
    if (!b) continue;
    if (auto* rt = b->gameObject()->GetComponent<engine::RectTransform>()) {
      // Width alone changes; the height and the y position stay as each button was made.
      rt->sizeDelta.x = 136;
      rt->SetAnchoredPosition({x, rt->anchoredPosition().y});
    }
    // The face and the label have widths of their own and do not follow the root, so each is set
    // too. The label's 120 leaves 8 free at either side of the face.
    if (Transform* face = b->Find("Face"))
      if (auto* frt = face->gameObject()->GetComponent<engine::RectTransform>()) frt->sizeDelta.x = 136;
    if (Transform* label = b->Find("Face/Text")) {
      if (auto* trt = label->gameObject()->GetComponent<engine::RectTransform>()) trt->sizeDelta.x = 120;
      auto* text = label->gameObject()->GetComponent<Text>();
      text->horizontalOverflow = engine::WrapMode::Overflow;
      text->bestFit = true;
      // Below this size a name no longer shrinks and runs past its box.
      text->resizeTextMinSize = 18;
    }
    x += 144;
  }

  // A tinted sheet over the whole screen, added last so that it covers everything. It is hidden
  // and takes no taps, and HomeManager reaches it through bg2.
  auto* flash = uikit::Fill("Flash", c)->AddComponent<Image>();
  flash->color = Color(0.16f, 0.12f, 0.38f, 0.55f);
  flash->raycastTarget = false;
  flash->gameObject()->SetActive(false);
  home->bg2 = flash;
  // Added just when the command line asked for the calibration; the component itself clears the
  // flag.
  if (Calibration::openAtStart) canvas->AddComponent<CalibrationOpener>()->home = home;
}

}  // namespace scenes

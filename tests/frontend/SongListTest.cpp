// The song list's popups on the engine: the unlock offer after a pushed song's free try,
// the storage-permission flow on a platform that asks the player, and rows of song names
// too long or unusual for one line.
#include <gtest/gtest.h>


#include "data/CoreData.h"
#include "frontend/RewardedVideo.h"
#include "frontend/SongList.h"
#include "frontend/SongPopups.h"
#include "platform/Engine.h"
#include "platform/Permissions.h"
#include "platform/ui/Font.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/RichText.h"
#include "records/SongStore.h"
#include "rewards/RewardPopups.h"
#include "tests/frontend/HomeFixture.h"

using engine::PlayerPrefs;

namespace {

// An ad network whose videos are always watched to the end.
class WatchedVideo : public RewardedVideo {
 public:
  // Static because Install takes the network as a unique_ptr, so a test reads what was shown here
  // without keeping a pointer to the object. It outlives each test, hence the clear in SetUp.
  static inline std::vector<VIDEOREWARD> shown;
  // Reports the result before returning, so the reward is already applied when the click that
  // asked for the video returns. The tests rely on this and check the song's state without running
  // a frame.
  void Show(VIDEOREWARD reason, Done done) override {
    shown.push_back(reason);
    done(true);
  }
};

// A platform that asks the player: the grant state and the answer to a request are set by
// the test; requests and settings-page openings are counted.
class AskingPlatform : public engine::PermissionProvider {
 public:
  static inline bool granted = false;
  // What Request hands back, one entry per permission. Left empty, the handler is still called but
  // learns nothing, which is how the "no answer" case is made.
  static inline std::vector<engine::PermissionResult> answer;
  static inline std::vector<std::string> requested;
  static inline int settingsOpened = 0;
  bool IsGranted(const std::string&) override { return granted; }
  void Request(const std::vector<std::string>& names, ResultHandler done) override {
    requested.insert(requested.end(), names.begin(), names.end());
    done(answer);
  }
  void OpenAppSettings() override { ++settingsOpened; }
};

}  // namespace

// The recorders of both fakes are static and shared by the whole program, so SetUp resets them
// after the base's own SetUp. The fakes themselves are installed only by the tests that need them.
class SongListTest : public HomeWorld {
 protected:
  void SetUp() override {
    HomeWorld::SetUp();
    WatchedVideo::shown.clear();
    AskingPlatform::granted = false;
    AskingPlatform::answer.clear();
    AskingPlatform::requested.clear();
    AskingPlatform::settingsOpened = 0;
  }
  // `n` OPEN songs "extra_<i>.mp3" after the catalogue's own.
  static void AddSongs(int n) {
    // Call this before OpenHome, as the tests here do. The path is both the key in the store and
    // the item's own path; the 0 before "OPEN" is the price, which is 300 for the locked song of
    // the last test.
    for (int i = 0; i < n; ++i) {
      const std::string path = "extra_" + std::to_string(i) + ".mp3";
      SongStore::songList.Add(path, std::make_shared<Item>(path, "Extra " + std::to_string(i), 120.0f, 0.0f, 0, "OPEN", 1));
    }
  }
  // Handed to FramesUntil as its condition: a tap starts the game over some frames, so the tests
  // wait for the scene and don't expect it at once.
  static bool InGame() { return engine::World::activeScene() == "MainGame"; }
};

TEST_F(SongListTest, AfterAPushedSongsFreeTryTheListOffersToUnlockIt) {
  const std::string path = "winter_bells.mp3";
  // The lock state is a string stored under the song's path. It has to be there before OpenHome,
  // which builds the row with the type read from it.
  PlayerPrefs::SetString(path, "PUSH");
  OpenHome();
  SongItem* pushed = SongList::instance->Row(path);
  ASSERT_TRUE(pushed);
  ASSERT_EQ(pushed->type, SONGTYPE::PUSH);
  EXPECT_FALSE(UnlockPushSong::instance) << "no offer before the try";
  // The first tap on a pushed song plays it for free and leaves its path in
  // UnlockPushSong::songid. That path is what brings up the offer the next time the list opens.
  pushed->ItemClick();
  EXPECT_EQ(UnlockPushSong::songid, path);
  ASSERT_TRUE(FramesUntil(InGame));

  // Played once: back on the list the offer names the song in the highlight colour and
  // its row is at the top.
  CoreData::SetBestScore(120, path);
  OpenHome();
  // The offer comes a moment after the list, so the popup is looked for only after half a second.
  Seconds(0.5f);
  ASSERT_TRUE(UnlockPushSong::instance);
  const std::string name = SongStore::songList.Find(path)->name;
  // The title is a template whose {0} gives way to the song's name wrapped in a colour tag. The
  // next check makes sure no placeholder is left over.
  EXPECT_NE(UnlockPushSong::instance->title->text.find("<color='#00E031'>" + name + "</color>"), std::string::npos)
      << UnlockPushSong::instance->title->text;
  EXPECT_EQ(UnlockPushSong::instance->title->text.find("{0}"), std::string::npos);
  // Shows that the song is not the first row. Without this, a list that never scrolled would also
  // pass the comparison with OffsetOf below, as both would be 0.
  EXPECT_GT(SongList::instance->container->anchoredPosition().y, 0);
  EXPECT_NEAR(SongList::instance->container->anchoredPosition().y, SongList::instance->OffsetOf(path), 0.5f);
  EXPECT_TRUE(SongList::instance->Row(path)->videoButton->activeSelf());

  // Unlocking by a watched video opens and starts the song.
  RewardedVideo::Install(std::make_unique<WatchedVideo>());
  UnlockPushSong::instance->Unlock_Click();
  // Clearing the path retires the offer: the next build of the list finds no song to propose.
  EXPECT_TRUE(UnlockPushSong::songid.empty());
  ASSERT_EQ(WatchedVideo::shown, std::vector<VIDEOREWARD>{VIDEOREWARD::UNLOCKSONG});
  EXPECT_EQ(PlayerPrefs::GetString(path, ""), "OPEN");
  ASSERT_TRUE(FramesUntil(InGame));
  EXPECT_EQ(CoreData::instance->GetCurrentSong()->path, path);
}

TEST_F(SongListTest, CancellingTheUnlockOfferShowsItNoMore) {
  const std::string path = "winter_bells.mp3";
  PlayerPrefs::SetString(path, "PUSH");
  CoreData::SetBestScore(80, path);
  // Sets up by hand what a tap and a finished try leave behind, a remembered path and a best
  // score, so the test needs no trip through the game.
  UnlockPushSong::songid = path;
  OpenHome();
  Seconds(0.5f);
  ASSERT_TRUE(UnlockPushSong::instance);
  UnlockPushSong::instance->Cancel();
  // Time for the popup's closing to finish; the instance is gone only after that.
  Seconds(0.6f);
  EXPECT_FALSE(UnlockPushSong::instance);
  EXPECT_TRUE(UnlockPushSong::songid.empty());
  EXPECT_EQ(PlayerPrefs::GetString(path, ""), "PUSH") << "still locked";
  // Builds the list again in the same scene. The offer would return here if Cancel had only closed
  // the popup and kept the path.
  SongList::instance->BuidListNew();
  Seconds(0.5f);
  EXPECT_FALSE(UnlockPushSong::instance);
  // Tapped again after the try: a video, not another free run.
  RewardedVideo::Install(std::make_unique<WatchedVideo>());
  // The song is still PUSH but has a best score of 80, so the free try counts as used. The tap
  // goes to the video, and watching it opens the song.
  SongList::instance->Row(path)->ItemClick();
  EXPECT_EQ(WatchedVideo::shown.size(), 1u);
  EXPECT_EQ(PlayerPrefs::GetString(path, ""), "OPEN");
}

// The file selector the permission flow opens: a popup template that starts inactive.
class PermissionFlowTest : public SongListTest {
 protected:
  void SetUp() override {
    SongListTest::SetUp();
    engine::Resources::RegisterTemplate("Prefabs/FileSelector", [] {
      engine::World::BuildScope scope;
      auto* g = new engine::GameObject("FileSelector");
      g->AddComponent<engine::RectTransform>();
      // Starts inactive so that the tests can tell two states apart: the selector exists as soon
      // as it is made, but activeSelf turns true only when the flow shows it.
      g->SetActive(false);
      return g;
    });
  }
  // Null while no selector exists, so callers check it before asking for activeSelf. It goes
  // through SongList::instance and therefore needs an open home screen.
  static engine::GameObject* Selector() { return SongList::instance->fileSelector(); }
};

TEST_F(PermissionFlowTest, TheDesktopOpensTheFileSelectorWithoutAsking) {
  OpenHome();
  // The argument is the wait in seconds. One frame later the selector exists but is hidden; after
  // another 0.5 s the 0.3 s have passed and it shows.
  SongList::instance->AskConfirmPermission(0.3f);
  Frames(1);
  ASSERT_TRUE(Selector());
  EXPECT_FALSE(Selector()->activeSelf()) << "shown only after the wait";
  Seconds(0.5f);
  EXPECT_TRUE(Selector()->activeSelf());
  EXPECT_FALSE(PermissionNeeded::instance);
  // A second request while it is open opens no other selector.
  engine::GameObject* first = Selector();
  SongList::instance->AskConfirmPermission(0);
  Frames(2);
  EXPECT_EQ(Selector(), first);
}

TEST_F(PermissionFlowTest, AnAskingPlatformExplainsAndThenAsks) {
  struct Case {
    const char* what;
    bool alreadyGranted;
    // In each entry the first flag is the grant and the second marks a refusal for good, so {name,
    // false, true} is a player who will not be asked again.
    std::vector<engine::PermissionResult> answer;
    // The stored value decides what a refusal for good does. At 0 it only becomes 1; at 1 it stays
    // 1 and the app's settings page is opened once, since asking again would show nothing.
    int neverAskBefore;
    bool selectorShown;  // else destroyed (or, with no answer, left hidden)
    int neverAskAfter, settingsOpened;
  } cases[] = {
      {"granted before", true, {}, 0, true, 0, 0},
      {"granted now", false, {{SongList::STORAGE_PERMISSION, true, false}}, 0, true, 0, 0},
      {"denied", false, {{SongList::STORAGE_PERMISSION, false, false}}, 0, false, 0, 0},
      {"denied for good, first time", false, {{SongList::STORAGE_PERMISSION, false, true}}, 0, false, 1, 0},
      {"denied for good, again", false, {{SongList::STORAGE_PERMISSION, false, true}}, 1, false, 1, 1},
      {"no answer", false, {}, 0, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine::Permissions::SetProvider(std::make_unique<AskingPlatform>(), true);
    AskingPlatform::granted = c.alreadyGranted;
    AskingPlatform::answer = c.answer;
    // The recorders carry over from one row of the table to the next, so they are reset here as
    // well as in SetUp.
    AskingPlatform::requested.clear();
    AskingPlatform::settingsOpened = 0;
    PlayerPrefs::SetInt("permission_neverAskAgain", c.neverAskBefore);
    OpenHome();
    SongList::instance->AskConfirmPermission(0);
    Seconds(0.5f);
    if (!c.alreadyGranted) {
      EXPECT_FALSE(Selector()) << "nothing opens before the explanation is confirmed";
      ASSERT_TRUE(PermissionNeeded::instance);
      // Confirming the explanation is what sends the request. The fake answers inside this call,
      // and the wait after it lets the popup close.
      PermissionNeeded::instance->Confirm();
      Seconds(0.6f);
      // Compares the whole list, so a second request or another permission name would fail too.
      EXPECT_EQ(AskingPlatform::requested, std::vector<std::string>{"android.permission.READ_EXTERNAL_STORAGE"});
      EXPECT_EQ(PermissionNeeded::instance != nullptr, c.answer.empty()) << "closed once answered";
    } else {
      EXPECT_FALSE(PermissionNeeded::instance);
      EXPECT_TRUE(AskingPlatform::requested.empty());
    }
    // The selector may be null here, and that counts as not shown. A refusal must also destroy it,
    // which the next check covers; with no answer it may stay, hidden.
    EXPECT_EQ(Selector() && Selector()->activeSelf(), c.selectorShown);
    if (!c.selectorShown && !c.answer.empty()) {
      EXPECT_FALSE(Selector()) << "a refused selector goes";
    }
    EXPECT_EQ(PlayerPrefs::GetInt("permission_neverAskAgain", 0), c.neverAskAfter);
    EXPECT_EQ(AskingPlatform::settingsOpened, c.settingsOpened);
  }
}

TEST_F(SongListTest, LongAndUnusualNamesStayOnTheirRowsLine) {
  // Three ways to overflow a row: one unbroken word of 200 letters, 40 four-byte characters with
  // spaces between them, and 30 right-to-left words of two-byte letters. In the last two, a cut at
  // an arbitrary byte could split a character.
  std::string longName(200, 'W');
  std::string emoji;
  for (int i = 0; i < 40; ++i) emoji += "\xF0\x9F\x8E\xB5 ";  // U+1F3B5
  std::string hebrew;
  for (int i = 0; i < 30; ++i) hebrew += "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D ";  // a word, right to left
  const struct {
    const char* path;
    std::string name;
    // True if the name cannot fit even at the smallest size and must end in an ellipsis.
    bool cut;
  } cases[] = {
      {"long.mp3", longName, true},
      {"emoji.mp3", emoji, true},
      {"hebrew.mp3", hebrew, true},
      {"markup.mp3", "<b>Hi</b>", false},
      {"short.mp3", "Paper Moon", false},
      {"shrunk.mp3", "Starlight Waltz, Op. 1", false},
  };
  for (const auto& c : cases)
    SongStore::songList.Add(c.path, std::make_shared<Item>(c.path, c.name, 120.0f, 0.0f, 0, "OPEN", 1));
  OpenHome();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    SongItem* row = SongList::instance->Row(c.path);
    ASSERT_TRUE(row);
    engine::Text* title = row->nameText;
    auto* titleRect = title->gameObject()->GetComponent<engine::RectTransform>();
    const engine::Vector2 box = titleRect->sizeDelta;
    // Drawn at most shrunk to its smallest size, which stays readable.
    ASSERT_TRUE(title->bestFit);
    // The smallest size is at least three quarters of the normal one, written without a division.
    // For a font size of 32 the limit is 24, as 24 * 4 = 32 * 3.
    EXPECT_GE(title->resizeTextMinSize * 4, title->fontSize * 3);
    // Measures the text at the smallest size the best fit may pick, with the title's own rich text
    // and bold settings. If it fits here, a fitting size exists.
    const auto runs = engine::ParseRichText(title->text, title->color, static_cast<float>(title->resizeTextMinSize),
                                            title->richText, title->fontStyle == engine::FontStyle::Bold);
    const engine::TextLayout lay = engine::LayoutText(runs, title->font, box, title->alignment,
                                                      title->horizontalOverflow == engine::WrapMode::Wrap);
    // An empty layout has no width or height and would pass the size checks below without testing
    // anything.
    EXPECT_GT(lay.glyphs.size(), 0u) << "the face loaded";
    EXPECT_LE(lay.width, box.x + 0.5f) << title->text;
    EXPECT_EQ(lay.lines, 1);
    EXPECT_LE(lay.height, box.y + 0.5f);
    if (c.cut) {
      ASSERT_GE(title->text.size(), 3u);
      // The ellipsis U+2026 takes three bytes in UTF-8, so the last three bytes are compared and
      // the rest of the title must be the start of the name.
      EXPECT_EQ(title->text.substr(title->text.size() - 3), "\xE2\x80\xA6");
      EXPECT_EQ(c.name.compare(0, title->text.size() - 3, title->text, 0, title->text.size() - 3), 0)
          << "the start of the name, cut between characters";
      // U+FFFD is the replacement character for malformed UTF-8. It would turn up if the cut fell
      // inside a character, such as after two of the note's four bytes.
      EXPECT_EQ(engine::DecodeUtf8(title->text).find(U'\uFFFD'), std::u32string::npos);
    } else {
      EXPECT_EQ(title->text, c.name) << "shown as it is, markup included";
    }
    // The row keeps its height and pitch.
    auto* rowRect = row->gameObject()->GetComponent<engine::RectTransform>();
    EXPECT_EQ(rowRect->sizeDelta.y, 92);
  }
  // These two songs were added one after the other, so their rows are neighbours. Positions fall
  // going down the list, hence the upper row minus the lower.
  auto* a = SongList::instance->items["long.mp3"]->GetComponent<engine::RectTransform>();
  auto* b = SongList::instance->items["emoji.mp3"]->GetComponent<engine::RectTransform>();
  EXPECT_EQ(a->anchoredPosition().y - b->anchoredPosition().y, SongList::itemHeight);
}

// Only the songs near the viewport have rows; the rows are reused as the list scrolls, so
// the list's rows never grow with the catalogue.
TEST_F(SongListTest, OnlyRowsNearTheViewportExistAsTheListScrolls) {
  AddSongs(300);
  OpenHome();
  SongList* list = SongList::instance;
  auto shown = [&](const std::string& path) { return list->items.count(path) && list->items.at(path)->activeSelf(); };
  // The rows a viewport and its margins hold (800 + 2 x 800 at 101 a row) and no others.
  auto rowObjects = [&] { return static_cast<std::size_t>(list->container->transform().childCount()); };
  EXPECT_TRUE(shown("paper_kites.mp3"));
  EXPECT_FALSE(list->items.count("extra_299.mp3"));
  EXPECT_LE(list->items.size(), 26u);
  EXPECT_GE(list->items.size(), 8u);
  const std::size_t made = rowObjects();

  list->ShowSong("extra_150.mp3");
  Frames(1);
  for (int i = 145; i < 160; ++i) EXPECT_TRUE(shown("extra_" + std::to_string(i) + ".mp3")) << i;
  EXPECT_FALSE(list->items.count("paper_kites.mp3"));
  EXPECT_FALSE(list->items.count("extra_299.mp3"));
  EXPECT_LE(list->items.size(), 26u);
  // Down the whole list and back: the rows are the same few objects, each showing its song.
  for (int i = 0; i < 300; i += 7) {
    list->ShowSong("extra_" + std::to_string(i) + ".mp3");
    Frames(1);
    SongItem* row = list->Row("extra_" + std::to_string(i) + ".mp3");
    ASSERT_TRUE(row) << i;
    EXPECT_EQ(row->songID, "extra_" + std::to_string(i) + ".mp3");
  }
  EXPECT_LE(rowObjects(), made + 30);
  // A song far away still gets its row when asked for it.
  list->ScrollToTop();
  Frames(1);
  SongItem* far = list->Row("extra_280.mp3");
  ASSERT_TRUE(far);
  EXPECT_EQ(far->songID, "extra_280.mp3");
}

TEST_F(SongListTest, BackAtTheTopTheFirstRowsShowAgain) {
  AddSongs(100);
  OpenHome();
  SongList* list = SongList::instance;
  auto shown = [&](const std::string& path) { return list->items.count(path) && list->items.at(path)->activeSelf(); };
  list->ShowSong("extra_99.mp3");
  Frames(1);
  EXPECT_FALSE(shown("paper_kites.mp3"));
  EXPECT_TRUE(shown("extra_99.mp3"));
  list->ScrollToTop();
  Frames(1);
  EXPECT_TRUE(shown("paper_kites.mp3"));
  EXPECT_FALSE(shown("extra_99.mp3"));
  // A rebuild scrolled down keeps to the same rule.
  list->ShowSong("extra_50.mp3");
  list->BuidListNew();
  Frames(1);
  EXPECT_TRUE(shown("paper_kites.mp3")) << "a rebuild starts at the top";
  EXPECT_FALSE(shown("extra_80.mp3"));
}

TEST_F(SongListTest, BackFromASongTheListShowsItsRowAtTheTopImportedOrNot) {
  AddSongs(40);
  const std::string imported = "/music/My_Own_Song.mp3";
  SongStore::localSongList.Add(imported, std::make_shared<Item>(imported, "My Own Song", 100.0f, 0.0f, 0, "OPEN", 0));
  for (const std::string& current : {std::string("extra_30.mp3"), imported}) {
    SCOPED_TRACE(current);
    CoreData::SetCurrentSong(current);
    OpenHome();
    SongList* list = SongList::instance;
    Frames(1);
    EXPECT_GT(list->OffsetOf(current), 0) << "far down the list";
    EXPECT_FLOAT_EQ(list->container->anchoredPosition().y, list->OffsetOf(current)) << "its row at the top";
    engine::GameObject* row = current == imported ? list->localItems.at(imported) : list->Row(current)->gameObject();
    EXPECT_TRUE(row->activeSelf());
  }
}

// Short of a locked song's price by at most two thirds: the popup that asks for more
// diamonds, whose video unlocks the song and takes every diamond left.
TEST_F(SongListTest, AShortPriceIsPaidWithTheRestOfTheDiamondsAndAVideo) {
  const std::string path = "gold_lock.mp3";
  SongStore::songList.Add(path, std::make_shared<Item>(path, "Gold Lock", 120.0f, 0.0f, 300, "LOCK", 1));
  // 120 of the 300 leaves 180 missing, which is under two thirds of the price (200), so the popup
  // offers the video.
  CoreData::instance->SetDiamonds(120);
  OpenHome();
  SongItem* row = SongList::instance->Row(path);
  ASSERT_TRUE(row);
  ASSERT_EQ(row->type, SONGTYPE::LOCK);
  row->ItemClick();
  Frames(1);
  ASSERT_TRUE(NeedDiamonds::instance);
  // The title names the missing amount, 300 - 120, and not the price.
  EXPECT_NE(NeedDiamonds::instance->title->text.find("180"), std::string::npos) << NeedDiamonds::instance->title->text;
  ASSERT_TRUE(NeedDiamonds::instance->videoBtn->activeSelf());
  RewardedVideo::Install(std::make_unique<WatchedVideo>());
  NeedDiamonds::instance->Video_Click();
  EXPECT_EQ(WatchedVideo::shown, std::vector<VIDEOREWARD>{VIDEOREWARD::UNLOCKSONG});
  EXPECT_EQ(PlayerPrefs::GetString(path, ""), "OPEN");
  // The 120 diamonds held are spent along with the video. Nothing is left over, and the balance
  // does not go below zero.
  EXPECT_EQ(CoreData::instance->GetDiamonds(), 0);
}


// The file selector on the engine with the home scene's layout: a big folder is listed a
// slice of rows per frame, and file names that are no plain text are shown safely.
#include "frontend/FileSelector.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <cstdlib>
#include <fstream>

#include "catalogue/RemoteFilesData.h"
#include "data/Configuration.h"
#include "data/CoreData.h"
#include "data/RemoteCfg.h"
#include "frontend/RewardedVideo.h"
#include "rewards/RewardPopups.h"
#include "frontend/SongImport.h"
#include "frontend/SongList.h"
#include "platform/Input.h"
#include "platform/Options.h"
#include "platform/Paths.h"
#include "platform/audio/Audio.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"
#include "scenes/Boot.h"
#include "tests/audio/AudioFixture.h"

namespace fs = std::filesystem;

// Puts a music folder and a data folder inside the test's own directory, makes the music folder
// the only storage root, and reaches the selector the way a player does, through the song list's
// upload button. The engine options outlive a single test, so the ones found at the start are put
// back at the end.
class FileSelectorTest : public AudioWorld {
 protected:
  void SetUp() override {
    AudioWorld::SetUp();
    engine::Audio::SetCapture({});
    fs::create_directories(dir / "data");
    fs::create_directories(dir / "music");
    engine::Paths::SetDataDir(dir / "data");
    // Taken before the root is added, so that TearDown restores the options without it.
    saved_ = engine::Options::Get().sets;
    // Entries are appended, not replaced: a test that wants other roots appends a second
    // StorageRoots after this one and expects the later entry to count.
    engine::Options::Get().sets.emplace_back("StorageRoots", dir / "music");
    engine::World::AddHook(engine::Phase::Input, [] { engine::Input::BeginFrame(); });
    std::string error;
    ASSERT_TRUE(scenes::CreatePersistentObjects(engine::Options::Get(), error)) << error;
  }
  void TearDown() override {
    engine::Options::Get().sets = saved_;
    AudioWorld::TearDown();
  }
  // Loads the home scene afresh and presses upload, with a few frames after each step for the
  // objects to start. The result can be null, so callers assert on it; the check in here is an
  // EXPECT followed by a return because ASSERT cannot be used in a function that returns a value.
  FileSelector* Open() {
    engine::World::LoadScene("Home2");
    Frames(3);
    EXPECT_TRUE(SongList::instance);
    if (!SongList::instance) return nullptr;
    SongList::instance->UploadButton_Click(1);
    Frames(2);
    return FileSelector::instance;
  }
  // Row titles in list order. Rows without a FileSelectorItem are passed over, so the result can
  // be shorter than buttonList.
  static std::vector<std::string> Titles(const FileSelector& s) {
    std::vector<std::string> out;
    for (engine::GameObject* row : s.buttonList)
      if (auto* item = row->GetComponent<FileSelectorItem>()) out.push_back(item->title->text);
    return out;
  }
  std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(FileSelectorTest, AFolderOfFiveThousandFilesIsListedASliceAFrame) {
  for (int i = 0; i < 5000; ++i) std::ofstream(dir / ("music/song" + std::to_string(i) + ".mp3"));
  for (int i = 0; i < 50; ++i) std::ofstream(dir / ("music/cover" + std::to_string(i) + ".jpg"));
  FileSelector* s = Open();
  ASSERT_TRUE(s);
  EXPECT_LT(s->buttonList.size(), 5000u);
  EXPECT_TRUE(s->Busy());
  std::size_t last = s->buttonList.size();
  // The limit keeps a list that never finishes from hanging the test. To get 5000 rows in within
  // 200 frames, the selector has to add about 25 rows a frame.
  for (int frame = 0; frame < 200 && s->Busy(); ++frame) {
    Frames(1);
    // The sizes are unsigned: a list that shrank between two frames would wrap to a huge
    // difference and fail here as well.
    EXPECT_LE(s->buttonList.size() - last, static_cast<std::size_t>(FileSelector::kRowsPerFrame));
    last = s->buttonList.size();
  }
  EXPECT_FALSE(s->Busy());
  EXPECT_EQ(s->buttonList.size(), 5000u);  // the pictures are not listed
  // The only root has no up button above its rows.
  EXPECT_NEAR(s->container->sizeDelta.y, 4999 * SongList::itemHeight + 300, 1);
}

TEST_F(FileSelectorTest, NamesWithQuotesNewlinesAndBadBytesAreShownSafely) {
  struct Case {
    std::string file, title;
  };
  // A newline becomes a space, and bytes that are not valid UTF-8 become U+FFFD, written EF BF BD.
  // FF and FE can never start a character, so they give one mark each, two in all; E2 82 is the
  // beginning of a single three-byte character, so the pair gives just one mark.
  const Case cases[] = {
      {"say \"hi\" it's.mp3", "say \"hi\" it's.mp3"},
      {"two\nlines.mp3", "two lines.mp3"},
      {std::string("bad\xff\xfe name.mp3"), "bad\xEF\xBF\xBD\xEF\xBF\xBD name.mp3"},
      {std::string("cut\xE2\x82.mp3"), "cut\xEF\xBF\xBD.mp3"},
      {"<color='red'>x.mp3", "<color='red'>x.mp3"},
      {"my_song-final,v2.MP3", "my_song-final,v2.MP3"},  // as it is, underscores and all
  };
  for (const Case& c : cases) std::ofstream(dir / ("music/" + c.file));
  FileSelector* s = Open();
  ASSERT_TRUE(s);
  const std::vector<std::string> titles = Titles(*s);
  // Looks for each title anywhere in the list, since the order of the rows is not the point here.
  for (const Case& c : cases) EXPECT_NE(std::find(titles.begin(), titles.end(), c.title), titles.end()) << c.title;
  // The confirmation keeps the name's markup out of the panel's own.
  for (engine::GameObject* row : s->buttonList) {
    auto* item = row->GetComponent<FileSelectorItem>();
    EXPECT_FALSE(item->title->richText) << "a name is shown as it is, markup and all";
    if (item->title->text != "<color='red'>x.mp3") continue;
    // The click fills in both the song and the confirmation text before it returns, so they are
    // read without running a frame. The song's name is the file name without its extension.
    item->Item_Click();
    ASSERT_TRUE(s->song);
    EXPECT_EQ(s->song->name, "<color='red'>x");
    EXPECT_EQ(s->confirmText->text.find("<color='red'>"), std::string::npos) << s->confirmText->text;
  }
}

namespace {
// A file that ends in ".mp3" and holds no sound.
void NotASong(const std::string& path) { std::ofstream(path) << std::string(4096, 'x'); }
}  // namespace

TEST_F(FileSelectorTest, TheSelectorKeepsToItsRootsAndUpStopsAtTheOnlyOne) {
  fs::create_directories(dir / "music/Albums/Live");
  fs::create_directories(dir / "elsewhere");
  struct Case {
    const char* name;
    std::string remembered, opened;
  };
  // The look-alike is the case that a plain comparison of prefixes gets wrong: the path of music2
  // begins with the whole path of music, yet it lies beside that folder and not in it.
  const Case cases[] = {
      {"a folder below the root is kept", dir / "music/Albums", dir / "music/Albums"},
      {"a folder outside the roots is forgotten", dir / "elsewhere", dir / "music"},
      {"a folder above the root is forgotten", dir.path(), dir / "music"},
      {"a look-alike beside the root is forgotten", dir / "music2", dir / "music"},
      {"a folder that is gone is forgotten", dir / "music/Gone", dir / "music"},
  };
  // The look-alike has to exist, or it would be turned down for being gone and not for where it
  // is. Only the Gone folder is left out on purpose.
  fs::create_directories(dir / "music2");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Stored before Open, because the selector decides on its starting folder while it opens.
    engine::PlayerPrefs::SetString(FileSelector::kCurrentFolder, c.remembered);
    FileSelector* s = Open();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->currentFolder, c.opened);
    s->Close();
    // Lets the closing selector finish before the next case loads the scene again.
    Frames(30);
  }
  engine::PlayerPrefs::SetString(FileSelector::kCurrentFolder, dir / "music/Albums/Live");
  FileSelector* s = Open();
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->upButton->activeSelf());
  // Three steps up from Live, which is two levels below the root: Albums, then music, then music
  // again, as the last step must change nothing.
  for (const std::string& expected : {dir / "music/Albums", dir / "music", dir / "music"}) {
    s->Up_Click();
    Frames(1);
    EXPECT_EQ(s->currentFolder, expected) << "up stops at the root";
  }
  EXPECT_FALSE(s->upButton->activeSelf()) << "nothing above the only root";
}

TEST_F(FileSelectorTest, RootsAreNamedByWhatTheyAreAndTheListSaysWhereItIs) {
  const std::string home = dir / "home", music = dir / "home/Tunes", medium = dir / "media/joe/HOLIDAY 2024";
  for (const std::string& d : {music + "/Albums/Live", medium, home + "/Desktop"}) fs::create_directories(d);
  std::vector<std::pair<std::string, std::string>> env;
  // A variable that is not set is saved as an empty string, which the loop at the end of the test
  // reads as the order to unset it.
  for (const char* v : {"HOME", "XDG_MUSIC_DIR"}) env.emplace_back(v, std::getenv(v) ? std::getenv(v) : "");
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_MUSIC_DIR", music.c_str(), 1);
  // Roots are separated by a bar. The music folder lies inside the home folder, so the two roots
  // overlap.
  engine::Options::Get().sets.emplace_back("StorageRoots", music + "|" + home + "|" + medium);

  FileSelector* s = Open();
  ASSERT_TRUE(s);
  // The folder named by XDG_MUSIC_DIR is titled Music although it is called Tunes on disk, the one
  // named by HOME is titled Home, and any other root goes by its own folder name.
  EXPECT_EQ(Titles(*s), (std::vector<std::string>{"Music", "Home", "HOLIDAY 2024"}));
  EXPECT_EQ(s->location->text, "");
  EXPECT_FALSE(s->upButton->activeSelf());
  struct Case {
    std::string folder, location;
  };
  // A location begins with the title of the root and goes on with the folders below it. The Tunes
  // folder is inside both Home and Music; the longer root wins, so it reads "Music" and not "Home
  // / Tunes".
  const Case cases[] = {
      {music + "/Albums/Live", "Music / Albums / Live"},
      {home + "/Desktop", "Home / Desktop"},
      {home + "/Tunes", "Music"},  // the deepest root that holds it
      {medium, "HOLIDAY 2024"},
  };
  for (const Case& c : cases) {
    // Setting the folder does not replace the rows shown; BuildList has to follow it.
    s->SetCurrentFolder(c.folder);
    s->BuildList();
    Frames(1);
    EXPECT_EQ(s->location->text, c.location) << c.folder;
    EXPECT_TRUE(s->upButton->activeSelf()) << "with several roots, up leads to their list";
  }
  // Up from a root is the list of roots again.
  s->Up_Click();
  Frames(1);
  // The last case left the selector in a root, so one step up leaves all folders. An empty current
  // folder stands for the list of roots.
  EXPECT_EQ(s->currentFolder, "");
  EXPECT_EQ(Titles(*s).size(), 3u);
  for (const auto& [k, v] : env)
    if (v.empty()) unsetenv(k.c_str());
    else setenv(k.c_str(), v.c_str(), 1);
}

TEST_F(FileSelectorTest, AFolderWithoutAnMp3SaysSo) {
  fs::create_directories(dir / "music/Sub");
  // A picture in the folder must not keep the note away, and neither must a subfolder.
  std::ofstream(dir / "music/cover.jpg");
  FileSelector* s = Open();
  ASSERT_TRUE(s);
  Frames(1);
  EXPECT_EQ(Titles(*s), (std::vector<std::string>{"Sub"}));
  ASSERT_TRUE(s->emptyNote);
  EXPECT_TRUE(s->emptyNote->gameObject()->activeInHierarchy());
  EXPECT_EQ(s->emptyNote->text, "No MP3 songs in this folder");
  // Below the folder's row, not over it.
  auto* row = s->buttonList[0]->GetComponent<engine::RectTransform>();
  auto* note = s->emptyNote->gameObject()->GetComponent<engine::RectTransform>();
  // The y axis points up, so further down means a smaller y. The note has to sit at least one row
  // height below the only row, with one unit allowed for rounding.
  EXPECT_LE(note->anchoredPosition().y, row->anchoredPosition().y - SongList::itemHeight + 1);

  std::ofstream(dir / "music/Sub/tune.mp3");
  s->SetCurrentFolder(dir / "music/Sub");
  s->BuildList();
  Frames(1);
  EXPECT_FALSE(s->emptyNote->gameObject()->activeInHierarchy());
}

TEST_F(FileSelectorTest, AFileThatIsNoSongIsWordedForThePlayerWithTheReasonInTheLog) {
  NotASong(dir / "music/broken.mp3");
  FileSelector* s = Open();
  ASSERT_TRUE(s);
  Frames(1);
  ASSERT_EQ(s->buttonList.size(), 1u);
  s->buttonList[0]->GetComponent<FileSelectorItem>()->Item_Click();
  ::testing::internal::CaptureStderr();
  // The import goes on over several frames after this call. The OK button coming up is the sign
  // that it has ended with a message.
  s->Confirm_Yes();
  const bool failed = FramesUntil([&] { return s->okButton->activeSelf(); });
  // Fetched before the assertion, so that the capture of stderr has ended even when the test stops
  // there.
  const std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(failed);
  EXPECT_EQ(s->confirmText->text, "This file is not a song we can play");
  EXPECT_NE(log.find("import of " + (dir / "music/broken.mp3") + " failed: "), std::string::npos) << log;
  EXPECT_TRUE(RemoteFilesData::localSongList.empty());
}

namespace {
// An ad network whose videos are always watched to the end.
class WatchedToTheEnd : public RewardedVideo {
 public:
  // Reports the result before Show returns, so the tests need not wait for a video to play.
  void Show(VIDEOREWARD, Done done) override { done(true); }
};
}  // namespace

// Importing with too few diamonds: the "need more" video opens the selector, and nothing is
// taken until the song is in; a selector closed without a song costs nothing, and the
// import that lands takes the balance the video topped up, once.
TEST_F(FileSelectorTest, AnImportThroughNeedMoreChargesNothingUntilTheSongIsIn) {
  // A real song, so that the import can succeed. It is the only file in the music folder, which is
  // why a single row is expected later.
  fs::copy_file(std::string(QV_SOURCE_DIR) + "/assets/StreamingAssets/paper_kites.mp3", dir / "music/my_song.mp3");
  engine::World::LoadScene("Home2");
  Frames(3);
  ASSERT_TRUE(SongList::instance);
  Configuration::SetFreeAddSongOff();  // the free import is used up
  RewardedVideo::Install(std::make_unique<WatchedToTheEnd>());
  const int price = RemoteCfg::GetInt(RemoteCfg::Key::Price_Upload_Song);
  // Too little for the price, so the "need more" panel must come up, but not zero, so a charge
  // made too early would show. At a price of 100 the player holds 50.
  const int balance = price / 2;
  CoreData::instance->SetDiamonds(balance);

  auto throughTheVideo = [&] {
    SongList::instance->UploadButton_Click(3);
    Frames(1);
    EXPECT_TRUE(NeedDiamonds::instance && NeedDiamonds::instance->videoBtn->activeSelf());
    // The cast gives both return statements the same type, which the lambda needs to deduce its
    // own.
    if (!NeedDiamonds::instance) return static_cast<FileSelector*>(nullptr);
    NeedDiamonds::instance->Video_Click();
    Seconds(0.8f);
    // An instance alone does not count, since the selector must also be open.
    return FileSelector::instance && FileSelector::instance->isOpen() ? FileSelector::instance : nullptr;
  };
  FileSelector* s = throughTheVideo();
  ASSERT_TRUE(s) << "the video opens the file selector";
  EXPECT_EQ(CoreData::instance->GetDiamonds(), balance) << "charged before any song is in";
  s->Close();
  Seconds(0.6f);
  EXPECT_EQ(CoreData::instance->GetDiamonds(), balance) << "a cancelled selector costs";
  EXPECT_TRUE(RemoteFilesData::localSongList.empty());

  s = throughTheVideo();
  ASSERT_TRUE(s);
  Frames(2);
  ASSERT_EQ(s->buttonList.size(), 1u);
  s->buttonList[0]->GetComponent<FileSelectorItem>()->Item_Click();
  s->Confirm_Yes();
  ASSERT_TRUE(FramesUntil([] { return !RemoteFilesData::localSongList.empty(); }, 100000));
  Frames(2);
  // With a price of 100 and a balance of 50, the video covers the missing 50 and the import takes
  // the rest. A second charge, or a top-up left behind, would show as another number.
  EXPECT_EQ(CoreData::instance->GetDiamonds(), 0) << "the video and the balance pay the price";
}

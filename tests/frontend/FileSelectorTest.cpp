// The file selector on the engine with the home scene's layout: a big folder is listed a
// slice of rows per frame, and file names that are no plain text are shown safely.
#include "frontend/FileSelector.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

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

// The fixture makes a private music folder the selector's storage root and opens the selector the
// way a player does, through the song list's upload button. Tests must create their files before
// calling Open, because the listing starts there. Rows then appear over later frames, so a test on
// a big folder has to run frames until Busy turns false.
class FileSelectorTest : public AudioWorld {
 protected:
  void SetUp() override {
    AudioWorld::SetUp();
    engine::Audio::SetCapture({});
    fs::create_directories(dir / "data");
    fs::create_directories(dir / "music");
    engine::Paths::SetDataDir(dir / "data");
    // The options are shared by the whole test program; TearDown puts this copy back so that the
    // extra StorageRoots entry doesn't reach later tests.
    saved_ = engine::Options::Get().sets;
    engine::Options::Get().sets.emplace_back("StorageRoots", dir / "music");
    engine::World::AddHook(engine::Phase::Input, [] { engine::Input::BeginFrame(); });
    std::string error;
    ASSERT_TRUE(scenes::CreatePersistentObjects(engine::Options::Get(), error)) << error;
  }
  void TearDown() override {
    engine::Options::Get().sets = saved_;
    AudioWorld::TearDown();
  }
  // Returns null when the song list did not come up; it uses EXPECT because an ASSERT cannot be
  // used in a function that returns a value. Only two frames pass after the click, so a big folder
  // is still being listed on return.
  FileSelector* Open() {
    engine::World::LoadScene("Home2");
    Frames(3);
    EXPECT_TRUE(SongList::instance);
    if (!SongList::instance) return nullptr;
    SongList::instance->UploadButton_Click(1);
    Frames(2);
    return FileSelector::instance;
  }
  static std::vector<std::string> Titles(const FileSelector& s) {
    std::vector<std::string> out;
    for (engine::GameObject* row : s.buttonList)
      if (auto* item = row->GetComponent<FileSelectorItem>()) out.push_back(item->title->text);
    return out;
  }
  std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(FileSelectorTest, AFolderOfFiveThousandFilesIsListedASliceAFrame) {
  // Each temporary stream creates an empty file and closes it at the end of the statement, so no
  // handles pile up.
  for (int i = 0; i < 5000; ++i) std::ofstream(dir / ("music/song" + std::to_string(i) + ".mp3"));
  for (int i = 0; i < 50; ++i) std::ofstream(dir / ("music/cover" + std::to_string(i) + ".jpg"));
  FileSelector* s = Open();
  ASSERT_TRUE(s);
  EXPECT_LT(s->buttonList.size(), 5000u);
  EXPECT_TRUE(s->Busy());
  std::size_t last = s->buttonList.size();
  // The limit of 200 frames turns a listing that never ends into a failure instead of a hang. It
  // also demands a pace of roughly 25 rows a frame for 5000 files.
  for (int frame = 0; frame < 200 && s->Busy(); ++frame) {
    Frames(1);
    // Both sizes are unsigned, so a list that shrank would wrap to a huge difference and fail as
    // well.
    EXPECT_LE(s->buttonList.size() - last, static_cast<std::size_t>(FileSelector::kRowsPerFrame));
    last = s->buttonList.size();
  }
  EXPECT_FALSE(s->Busy());
  EXPECT_EQ(s->buttonList.size(), 5000u);  // the pictures are not listed
  EXPECT_NEAR(s->container->sizeDelta.y, 5000 * SongList::itemHeight + 300, 1);
}

TEST_F(FileSelectorTest, NamesWithQuotesNewlinesAndBadBytesAreShownSafely) {
  struct Case {
    std::string file, title;
  };
  // The extension is dropped and a line break becomes a space. Each invalid byte turns into one
  // U+FFFD, so \xff\xfe gives two, while the cut-off sequence \xE2\x82 gives a single one. Markup
  // stays in the row's title as typed.
  const Case cases[] = {
      {"say \"hi\" it's.mp3", "say \"hi\" it's"},
      {"two\nlines.mp3", "two lines"},
      {std::string("bad\xff\xfe name.mp3"), "bad\xEF\xBF\xBD\xEF\xBF\xBD name"},
      {std::string("cut\xE2\x82.mp3"), "cut\xEF\xBF\xBD"},
      {"<color='red'>x.mp3", "<color='red'>x"},
  };
  for (const Case& c : cases) std::ofstream(dir / ("music/" + c.file));
  FileSelector* s = Open();
  ASSERT_TRUE(s);
  const std::vector<std::string> titles = Titles(*s);
  for (const Case& c : cases) EXPECT_NE(std::find(titles.begin(), titles.end(), c.title), titles.end()) << c.title;
  // The confirmation keeps the name's markup out of the panel's own.
  for (engine::GameObject* row : s->buttonList) {
    auto* item = row->GetComponent<FileSelectorItem>();
    if (item->title->text != "<color='red'>x") continue;
    item->Item_Click();
    ASSERT_TRUE(s->song);
    // The song keeps the raw name; only the text built for the confirmation has to differ.
    EXPECT_EQ(s->song->name, "<color='red'>x");
    EXPECT_EQ(s->confirmText->text.find("<color='red'>"), std::string::npos) << s->confirmText->text;
  }
}

#include "frontend/SongImport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "audio/BeatTracker.h"
#include "catalogue/RemoteFilesData.h"
#include "tests/audio/DrumSignal.h"
#include "tests/platform/audio/AudioTestUtil.h"

namespace fs = std::filesystem;

// A note file beside the MP3 gives the song's tempo and start without any analysis: a
// clip too short to analyse still imports with it, and without it (or with a note file
// that does not read) the analysis runs and says why it cannot.
TEST(SongImportTest, ANoteFileBesideTheMp3GivesTheTempoWithoutAnalysis) {
  const std::string clip = audiotest::MakeMp3("import_short", audiotest::Drums(128, 3.0, 0.2), 2,
                                              audiotest::kDrumRate, "-b 128");
  const fs::path dir = fs::path(clip).parent_path() / "import-beside";
  fs::create_directories(dir);
  const std::string mp3 = (dir / "song.mp3").string();
  fs::copy_file(clip, mp3, fs::copy_options::overwrite_existing);
  const std::string mid = RemoteFilesData::MidiName(mp3);
  struct Case {
    const char* name;
    std::string noteFile;  // empty: none
    bool ok;
  };
  const std::vector<float> notes = {0.75f, 1.25f, 1.75f, 2.25f};
  for (const Case& c : {Case{"notes at 96 bpm", BeatTracker::NoteFile(notes, 96), true},
                        Case{"no note file", "", false}, Case{"a note file that does not read", "MThd junk", false}}) {
    SCOPED_TRACE(c.name);
    fs::remove(mid);
    if (!c.noteFile.empty()) std::ofstream(mid, std::ios::binary) << c.noteFile;
    const ImportResult r = SongImport::Analyse(mp3);
    ASSERT_EQ(r.ok, c.ok) << r.message;
    if (c.ok) {
      EXPECT_NEAR(r.bpm, 96, 0.01);
      EXPECT_NEAR(r.startTime, 0.75, 0.002);
    } else {
      EXPECT_EQ(r.message.rfind("too short", 0), 0u) << r.message;
    }
  }
  fs::remove_all(dir);
}

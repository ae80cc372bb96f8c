// Every input kept from fuzzing gives a note list, the empty-content error or a
// ContentException, plain or encrypted. fuzz-inputs/ holds the fuzzer's corpus minimized to
// the inputs that keep its coverage, and any input that ever crashed (named crash-*).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "content/ContentException.h"
#include "content/CryptoHelper.h"
#include "content/NoteGeneration.h"
#include "tests/content/TestSupport.h"

using namespace Quorvan::Data;

TEST(FuzzInputs, LoadOrFailCleanly) {
  const std::filesystem::path dir = std::filesystem::path(QV_SOURCE_DIR) / "tests/content/fuzz-inputs";
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (!entry.is_regular_file() || entry.path().filename().string()[0] == '.') continue;
    ++files;
    const auto bytes = testsupport::ReadBytes(entry.path().string());
    for (const auto& input : {bytes, Quorvan::Content::CryptoHelper::EnCryptContentFile(bytes)}) {
      int outcomes = 0;
      try {
        NoteGeneration::LoadFileContent(input, Difficulty::Easy, [&](std::vector<NoteData>) { ++outcomes; },
                                        [&](const std::string&) { ++outcomes; });
      } catch (const Quorvan::Content::ContentException& e) {
        ++outcomes;
        EXPECT_STREQ(e.what(), "Midi Failed to Load!") << entry.path();
      }
      EXPECT_EQ(outcomes, 1) << entry.path();
    }
  }
  EXPECT_GT(files, 0);
}

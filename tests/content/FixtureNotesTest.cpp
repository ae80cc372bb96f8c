// Files written by other MIDI writers (abc2midi, mido; see fixtures/make_fixtures.py) give
// exactly the note lists computed for them from a second, independent MIDI parser.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "content/CryptoHelper.h"
#include "content/NoteGeneration.h"
#include "tests/content/TestSupport.h"

using namespace Quorvan::Data;
using namespace testsupport;

namespace {

// Loads each named fixture twice, once as the raw bytes and once after encrypting them, and checks
// that both runs give the reference note list and the same header facts. The test parameter is the
// base name shared by a .mid file and its .notes.json reference. ExpectNotes compares the notes,
// and the test body then compares the NoteSourceInfo filled by the same load.
const std::string kFixtures = std::string(QV_SOURCE_DIR) + "/tests/content/fixtures/";

class FixtureNotes : public testing::TestWithParam<const char*> {};

// Must return void, because ASSERT_EQ leaves through a plain return. That return ends only this
// helper, so after a size mismatch no index runs past either list, yet the caller goes on to check
// the source info.
void ExpectNotes(const std::vector<NoteData>& got, const nlohmann::json& expect, const std::string& what) {
  ASSERT_EQ(got.size(), expect["notes"].size()) << what;
  for (std::size_t i = 0; i < got.size(); ++i) {
    const auto& e = expect["notes"][i];
    const NoteData& n = got[i];
    // Compares floats exactly, with no tolerance: the JSON number is narrowed to float first, so
    // the reference has to round to the very same float.
    EXPECT_EQ(n.timeAppear, e["timeAppear"].get<float>()) << what << " note " << i;
    EXPECT_EQ(n.duration, e["duration"].get<float>()) << what << " note " << i;
    EXPECT_EQ(n.nodeID, e["nodeID"].get<int>()) << what << " note " << i;
    EXPECT_EQ(n.stringIndex, e["stringIndex"].get<int>()) << what << " note " << i;
    EXPECT_EQ(n.noteOrder, e["noteOrder"].get<int>()) << what << " note " << i;
    EXPECT_EQ(static_cast<int>(n.type), e["type"].get<int>()) << what << " note " << i;
    EXPECT_EQ(n.isSlash, e["isSlash"].get<bool>()) << what << " note " << i;
    EXPECT_EQ(n.isShake, e["isShake"].get<bool>()) << what << " note " << i;
  }
}

}  // namespace

TEST_P(FixtureNotes, MatchTheReferenceParse) {
  const std::string name = GetParam();
  const auto midi = ReadBytes(kFixtures + name + ".mid");
  // ReadBytes gives an empty vector for a file it cannot open, so a missing fixture stops here.
  ASSERT_FALSE(midi.empty());
  const auto expect = nlohmann::json::parse(ReadText(kFixtures + name + ".notes.json"));
  for (const auto& [what, data] : {std::pair<std::string, std::vector<std::uint8_t>>{"plain", midi},
                                   {"encrypted", Quorvan::Content::CryptoHelper::EnCryptContentFile(midi)}}) {
    std::vector<NoteData> notes;
    NoteSourceInfo info;
    NoteGeneration::LoadFileContent(data, Difficulty::Easy, [&](std::vector<NoteData> n) { notes = std::move(n); },
                                    nullptr, &info);
    ExpectNotes(notes, expect, name + " " + what);
    EXPECT_EQ(info.ticksPerQuarter, expect["ticksPerQuarter"].get<int>());
    EXPECT_EQ(info.mpqn, expect["mpqn"].get<std::uint32_t>());
    EXPECT_EQ(info.format, expect["format"].get<int>());
    EXPECT_EQ(info.tracks, expect["tracks"].get<int>());
  }
}

INSTANTIATE_TEST_SUITE_P(Files, FixtureNotes,
                         testing::Values("reels", "waltz", "band", "band-chunks", "solo", "solo-smpte25",
                                         "solo-smpte29"),
                         [](const testing::TestParamInfo<const char*>& i) {
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names, so "solo-smpte25" becomes "solo_smpte25". Two fixtures that
                           // differ only in - and _ would clash.
                           std::string n = i.param;
                           for (char& c : n)
                             if (c == '-') c = '_';
                           return n;
                         });

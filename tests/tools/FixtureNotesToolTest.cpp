// quorvan-content notes on a file written by another MIDI writer prints the note list
// computed for it by an independent parser.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "tests/content/TestSupport.h"

using namespace testsupport;

TEST(FixtureNotesTool, JsonEqualsTheReference) {
  const std::string fixtures = std::string(QV_SOURCE_DIR) + "/tests/content/fixtures/";
  const RunResult r = RunContentTool({"notes", fixtures + "reels.mid", "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(nlohmann::json::parse(r.out), nlohmann::json::parse(ReadText(fixtures + "reels.notes.json")));
}

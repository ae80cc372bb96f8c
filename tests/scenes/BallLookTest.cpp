// The balls' looks in the UI: every ball's picture is its own pattern on a lit sphere, and
// every ball has a name of its own in every language of the table.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "frontend/LocalizationManager.h"
#include "platform/Paths.h"
#include "platform/render/Texture.h"
#include "scenes/Look.h"
#include "scenes/LookTextures.h"
#include "tests/support/EngineTest.h"

namespace {

class BallLookTest : public testsupport::EngineTest {};

}  // namespace

TEST_F(BallLookTest, EveryBallsPictureIsALitSphereOfItsOwn) {
  look::Install();
  const std::size_t count = look::Balls().size();
  ASSERT_EQ(count, 33u);
  std::set<std::string> seen;
  for (std::size_t id = 0; id < count; ++id) {
    const engine::TextureData& d = engine::Texture::Get("ballicon:" + std::to_string(id))->data();
    ASSERT_GT(d.width, 32) << id;
    // Round: clear in the corners, solid in the middle.
    EXPECT_LT(d.Get(1, 1).a, 0.01f) << id;
    EXPECT_GT(d.Get(d.width / 2, d.height / 2).a, 0.99f) << id;
    // Lit: the side towards the light (upper left) is brighter than the far side.
    auto lum = [&](int x, int y) {
      const engine::Color c = d.Get(x, y);
      return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b;
    };
    float lit = 0, shade = 0;
    for (int k = -2; k <= 2; ++k) {
      lit += lum(d.width * 3 / 10 + k, d.height * 3 / 10);
      shade += lum(d.width * 7 / 10 + k, d.height * 8 / 10);
    }
    EXPECT_GT(lit, shade * 1.15f) << "ball " << id << " is flat";
    EXPECT_TRUE(seen.insert(std::string(d.pixels.begin(), d.pixels.end())).second) << "ball " << id << " looks like another";
  }
}

TEST_F(BallLookTest, EveryBallHasItsOwnNameInEveryLanguage) {
  std::string table;
  ASSERT_TRUE(engine::ReadFile(std::string(QV_SOURCE_DIR) + "/assets/Resources/localization.csv", table));
  LocalizationManager m;
  ASSERT_TRUE(m.GetDictionary(table, "English"));
  const std::vector<std::string> languages(m.supportedList.begin() + 1, m.supportedList.end());
  ASSERT_GE(languages.size(), 10u);
  for (const std::string& lang : languages) {
    ASSERT_TRUE(m.GetDictionary(table, lang)) << lang;
    std::set<std::string> names;
    for (std::size_t id = 0; id < look::Balls().size(); ++id) {
      auto it = m.localizedText->find("BALL_NAME_" + std::to_string(id));
      ASSERT_NE(it, m.localizedText->end()) << lang << " has no name for ball " << id;
      EXPECT_FALSE(it->second.empty());
      EXPECT_EQ(it->second.find("Ball "), std::string::npos) << lang << ": " << it->second;
      EXPECT_TRUE(names.insert(it->second).second) << lang << ": two balls named " << it->second;
    }
  }
}

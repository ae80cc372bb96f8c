// The colour-blind palettes: the colour difference and the dichromacy simulation they rest
// on, and every theme's gameplay colours kept apart in every palette, as each player sees
// them.
#include <gtest/gtest.h>

#include "scenes/ColourVision.h"
#include "scenes/Look.h"
#include "tests/support/EngineTest.h"

using settings::ColourBlind;

namespace {

const ColourBlind kModes[] = {ColourBlind::None, ColourBlind::Deuteranopia, ColourBlind::Protanopia,
                              ColourBlind::Tritanopia};

const char* Name(ColourBlind m) { return settings::ColourBlindKey(m); }

bool SameColour(engine::Color a, engine::Color b) {
  return std::abs(a.r - b.r) < 1e-6f && std::abs(a.g - b.g) < 1e-6f && std::abs(a.b - b.b) < 1e-6f;
}

class PaletteTest : public testsupport::EngineTest {};

}  // namespace

TEST(ColourDifference, MatchesThePublishedCiede2000Pairs) {
  // From Sharma, Wu and Dalal's test data for CIEDE2000.
  struct Case {
    look::Lab a, b;
    double dE;
  };
  const Case cases[] = {
      {{50.0, 2.6772, -79.7751}, {50.0, 0.0, -82.7485}, 2.0425},
      {{50.0, -1.3802, -84.2814}, {50.0, 0.0, -82.7485}, 1.0},
      {{50.0, 2.5, 0.0}, {73.0, 25.0, -18.0}, 27.1492},
      {{50.0, 2.5, 0.0}, {50.0, 3.2592, 0.3350}, 1.0},
      {{60.2574, -34.0099, 36.2677}, {60.4626, -34.1751, 39.4387}, 1.2644},
      {{22.7233, 20.0904, -46.6940}, {23.0331, 14.9730, -42.5619}, 2.0373},
      {{2.0776, 0.0795, -1.1350}, {0.9033, -0.0636, -0.5514}, 0.9082},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(look::DeltaE2000(c.a, c.b), c.dE, 1e-4);
    EXPECT_NEAR(look::DeltaE2000(c.b, c.a), c.dE, 1e-4) << "symmetric";
  }
  EXPECT_NEAR(look::ToLab(engine::Color(1, 1, 1)).L, 100, 0.01);
  EXPECT_NEAR(look::ToLab(engine::Color(0, 0, 0)).L, 0, 0.01);
}

TEST(Dichromacy, TheConfusedColoursLookAlikeAndGreysStayGrey) {
  const engine::Color red(0.85f, 0.15f, 0.15f), green(0.35f, 0.55f, 0.1f), blue(0.2f, 0.4f, 0.9f);
  const engine::Color teal(0.1f, 0.6f, 0.6f), grey(0.5f, 0.5f, 0.5f);
  // Red and green part for anyone with full colour vision, far less with either red-green
  // dichromacy; tritanopia loses blue against teal more than the others do.
  const double normal = look::SeenDifference(red, green, ColourBlind::None);
  EXPECT_GT(normal, 40);
  EXPECT_LT(look::SeenDifference(red, green, ColourBlind::Deuteranopia), normal / 2);
  EXPECT_LT(look::SeenDifference(red, green, ColourBlind::Protanopia), normal / 2);
  EXPECT_LT(look::SeenDifference(blue, teal, ColourBlind::Tritanopia),
            look::SeenDifference(blue, teal, ColourBlind::Deuteranopia));
  for (ColourBlind m : kModes) {
    SCOPED_TRACE(Name(m));
    engine::Color g = look::SimulateDichromacy(grey, m);
    EXPECT_NEAR(g.r, 0.5f, 0.02f);
    EXPECT_NEAR(g.g, 0.5f, 0.02f);
    EXPECT_NEAR(g.b, 0.5f, 0.02f);
  }
}

TEST_F(PaletteTest, EveryThemesGameplayColoursStayApartInEveryPalette) {
  const auto& base = look::ThemesFor(ColourBlind::None);
  ASSERT_FALSE(base.empty());
  int replaced = 0;
  for (ColourBlind m : kModes) {
    const auto& themes = look::ThemesFor(m);
    ASSERT_EQ(themes.size(), base.size());
    for (std::size_t i = 0; i < themes.size(); ++i) {
      const look::Theme& t = themes[i];
      SCOPED_TRACE(std::string(Name(m)) + " " + t.name);
      struct Pair {
        const char* what;
        engine::Color a, b;
      };
      const Pair pairs[] = {{"tile / combo", t.tile, t.combo}, {"tile / ground", t.tile, t.ground},
                            {"combo / ground", t.combo, t.ground}};
      for (const Pair& p : pairs)
        EXPECT_GE(look::SeenDifference(p.a, p.b, m), look::kMinSeenDifference) << p.what;
      // The rest of the theme is the theme's own.
      EXPECT_EQ(t.name, base[i].name);
      EXPECT_TRUE(SameColour(t.ground, base[i].ground));
      EXPECT_TRUE(SameColour(t.skyTop, base[i].skyTop));
      replaced += !SameColour(t.tile, base[i].tile) + !SameColour(t.combo, base[i].combo);
    }
  }
  // Some theme needs a replacement in some palette, or the palettes would change nothing.
  EXPECT_GT(replaced, 0);
}

TEST_F(PaletteTest, ThePlayersChoiceSelectsThePalette) {
  for (ColourBlind m : kModes) {
    SCOPED_TRACE(Name(m));
    settings::SetColourBlindMode(m);
    EXPECT_EQ(&look::Themes(), &look::ThemesFor(m));
  }
}

// Far tiles stay readable under every sky: at the far end of the road in play a tile and the
// floor beside it, both faded towards the horizon by the camera's distance fade, still look
// apart (a bright horizon otherwise washes both out to the same pale colour).
TEST_F(PaletteTest, FarTilesStandOutFromTheFloorUnderEverySky) {
  constexpr float kFarTile = 75;  // world units ahead of the camera: the farthest tiles in play
  const auto& themes = look::Themes();
  ASSERT_FALSE(themes.empty());
  for (std::size_t i = 0; i < themes.size(); ++i) {
    const engine::Color horizon = look::HorizonColor(static_cast<int>(i));
    const engine::Vector2 fade = look::FadeFor(horizon);
    ASSERT_LT(fade.x, fade.y);
    const float f = engine::Clamp01((kFarTile - fade.x) / (fade.y - fade.x));
    const engine::Color tile = engine::Color::Lerp(themes[i].tile, horizon, f);
    const engine::Color floor = engine::Color::Lerp(themes[i].ground, horizon, f);
    EXPECT_GT(look::DeltaE2000(tile, floor), 40) << themes[i].name << ": fade " << fade.x << "-" << fade.y;
  }
}

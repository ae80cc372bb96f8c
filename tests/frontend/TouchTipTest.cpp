// The touch hint: its parts fade in over 2 s, then the end-of-run screen shows and the hint
// goes.
#include <gtest/gtest.h>

#include <algorithm>

#include "frontend/TouchTip.h"
#include "frontend/Util.h"
#include "platform/Engine.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"
#include "tests/support/EngineTest.h"

class TouchTipTest : public testsupport::EngineTest {
 protected:
  TouchTipTest() : EngineTest("qv-touchtip") {}
  static bool TipExists() {
    // Looks the hint up by name among the root objects. The object destroys itself at the end, so
    // a pointer kept by the test would dangle.
    const auto& roots = engine::World::roots();
    return std::any_of(roots.begin(), roots.end(), [](engine::GameObject* g) { return g->name == "TouchTip"; });
  }
};

TEST_F(TouchTipTest, FadesInOverTwoSecondsThenShowsTheEndOfRunScreenOnceAndGoes) {
  int shown = 0;
  // The hook refers to a local variable, so it is cleared again before the test returns.
  Util::hooks.showGameOver = [&shown] { ++shown; };
  auto* root = new engine::GameObject("TouchTip");
  root->AddComponent<engine::Canvas>();
  root->AddComponent<engine::RectTransform>()->Stretch();
  // Kept inactive until the overlay, title and text are assigned, so that the fade starts with all
  // three in place.
  root->SetActive(false);
  auto* tip = root->AddComponent<TouchTip>();
  tip->overlay = root->AddComponent<engine::Image>();
  auto* titleObject = new engine::GameObject("Title");
  titleObject->transform().SetParent(&root->transform(), false);
  tip->title = titleObject->AddComponent<engine::Text>();
  auto* textObject = new engine::GameObject("Text");
  textObject->transform().SetParent(&root->transform(), false);
  tip->text = textObject->AddComponent<engine::Text>();
  engine::Graphic* parts[] = {tip->overlay, tip->title, tip->text};

  root->SetActive(true);
  for (engine::Graphic* g : parts) EXPECT_FLOAT_EQ(g->fadeAlpha(), 0);
  Seconds(1);
  for (engine::Graphic* g : parts) EXPECT_NEAR(g->fadeAlpha(), 0.5f, 0.05f);
  Seconds(1.1f);
  for (engine::Graphic* g : parts) EXPECT_FLOAT_EQ(g->fadeAlpha(), 1);
  // Now 2.8 s after the start: the fade is complete but the hint still stands. The next step
  // reaches 3.2 s, so the end screen comes about one second after the fade ends.
  Seconds(0.7f);
  EXPECT_EQ(shown, 0);
  EXPECT_TRUE(TipExists());
  Seconds(0.4f);
  EXPECT_EQ(shown, 1);
  EXPECT_FALSE(TipExists());
  // Another second shows that the hook is not called again.
  Seconds(1);
  EXPECT_EQ(shown, 1);
  Util::hooks.showGameOver = nullptr;
}

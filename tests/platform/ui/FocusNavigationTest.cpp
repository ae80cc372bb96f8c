// Menus by keys: the arrows walk the buttons a tap could click in reading order, Enter
// clicks the focused one, and the focus leaves buttons that can no longer be clicked.
#include <map>
#include <string>
#include <vector>

#include "platform/ui/Button.h"
#include "platform/ui/FocusNavigation.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/ScrollRect.h"
#include "tests/platform/ui/UiFixture.h"

using engine::FocusNavigation;
using engine::Input;
using engine::Key;
using engine::Vector2;

// Buttons count their clicks by name, so a test can tell both which button was clicked and that no
// other was.
class FocusTest : public UiTest {
 protected:
  // The anchors and the pivot are centred, so pos is the offset of the button's middle from the
  // middle of the canvas, with y upwards. The Image gives the button an area that a tap can hit.
  engine::Button* MakeButton(const std::string& name, Vector2 pos) {
    auto* rt = Rect(name, nullptr, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {150, 80}, pos);
    rt->gameObject()->AddComponent<engine::Image>();
    auto* b = rt->gameObject()->AddComponent<engine::Button>();
    b->onClick += [this, name] { ++clicks[name]; };
    return b;
  }
  // One frame with the key down and one with it up, so that pressing the same key again counts as
  // a new press.
  void Press(Key k) {
    Input::InjectKey(k, true);
    Frame();
    Input::InjectKey(k, false);
    Frame();
  }
  // An empty string stands for no focus, which lets a test compare names without a null check.
  std::string Focused() const {
    engine::GameObject* g = FocusNavigation::focused();
    return g ? g->name : "";
  }
  std::map<std::string, int> clicks;
};

TEST_F(FocusTest, ArrowsWalkTheClickableButtonsInReadingOrderAndWrap) {
  // Two rows, the first a little uneven; the ones no tap could click are left out.
  MakeButton("TopRight", {150, 300});
  MakeButton("TopLeft", {-150, 310});
  MakeButton("Bottom", {0, -200});
  MakeButton("Middle", {0, 100});
  MakeButton("Hidden", {0, 0})->gameObject()->SetActive(false);
  MakeButton("Disabled", {-250, 0})->interactable = false;
  // The cover made next has the same centre and is larger, 200x120 over 150x80, so a tap there
  // meets the cover's Image and not the button.
  MakeButton("Covered", {250, 0});
  auto* cover = Rect("Cover", nullptr, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {200, 120}, {250, 0});
  cover->gameObject()->AddComponent<engine::Image>();
  Frame();
  struct Step {
    Key key;
    const char* focused;
  };
  // The first Down, with nothing focused, takes the first button. TopLeft at y 310 and TopRight at
  // 300 count as one row, so Right goes from one to the other. Down from Bottom wraps to TopLeft
  // and Up wraps back, while Left steps backwards through the rows, from Bottom to Middle.
  const Step steps[] = {{Key::Down, "TopLeft"},  {Key::Right, "TopRight"}, {Key::Down, "Middle"},
                        {Key::Down, "Bottom"},   {Key::Down, "TopLeft"},   {Key::Up, "Bottom"},
                        {Key::Left, "Middle"}};
  for (const Step& s : steps) {
    Press(s.key);
    EXPECT_EQ(Focused(), s.focused);
  }
  ASSERT_NE(FocusNavigation::focused(), nullptr);
  EXPECT_NE(FocusNavigation::focused()->transform().Find("FocusRing"), nullptr) << "the focus shows";
  EXPECT_TRUE(clicks.empty()) << "moving clicks nothing";
}

TEST_F(FocusTest, TheFirstPressBackwardsFocusesTheLastAndEnterClicksOnlyTheFocusedOne) {
  MakeButton("One", {0, 200});
  MakeButton("Two", {0, 0});
  Frame();
  Press(Key::Enter);
  EXPECT_TRUE(clicks.empty()) << "nothing focused yet";
  // With nothing focused, a backward key starts from the end of the order, so it lands on Two and
  // not on One.
  Press(Key::Up);
  EXPECT_EQ(Focused(), "Two");
  Press(Key::Enter);
  // An entry is made at a button's first click, so comparing the whole map also proves that One
  // was never clicked.
  EXPECT_EQ(clicks, (std::map<std::string, int>{{"Two", 1}}));
}

TEST_F(FocusTest, TheFocusLeavesAButtonThatCanNoLongerBeClickedAndWhileDisabled) {
  auto* one = MakeButton("One", {0, 200});
  MakeButton("Two", {0, 0});
  Frame();
  Press(Key::Down);
  ASSERT_EQ(Focused(), "One");
  one->gameObject()->SetActive(false);
  // The focus is checked again as a frame runs, not at the moment the button is switched off.
  Frame();
  EXPECT_EQ(Focused(), "");
  Press(Key::Enter);
  EXPECT_TRUE(clicks.empty());
  one->gameObject()->SetActive(true);
  // Coming back does not restore the focus by itself; this press starts over from the first
  // button, which is One again.
  Press(Key::Down);
  EXPECT_EQ(Focused(), "One");
  EXPECT_NE(one->transform().Find("FocusRing"), nullptr);

  FocusNavigation::enabled = false;  // the arrows steer instead
  Press(Key::Down);
  EXPECT_EQ(Focused(), "");
  Frame();
  EXPECT_EQ(one->transform().Find("FocusRing"), nullptr) << "the ring goes with the focus";
  Press(Key::Enter);
  EXPECT_TRUE(clicks.empty());
}

// The content is 800 high in a view of 300, so it can scroll by 500. At the start Row0 to Row2 are
// in view and the others lie below the edge, where no tap could reach them.
TEST_F(FocusTest, ArrowsScrollAListToReachItsRowsOutOfView) {
  // A list of eight rows with room for three, and a button below it.
  auto* view = Rect("List", nullptr, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {400, 300}, {0, 100});
  view->gameObject()->AddComponent<engine::Image>()->color = engine::Color(0, 0, 0, 0);
  view->gameObject()->AddComponent<engine::RectMask>();
  auto* list = view->gameObject()->AddComponent<engine::ScrollRect>();
  auto* content = Rect("Content", &view->transform(), {0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {400, 800}, {0, 0});
  list->viewport = view;
  list->content = content;
  for (int i = 0; i < 8; ++i) {
    // Rows are placed by their centres below the content's top: Row0 at -50, Row7 at -750, each 90
    // high with a gap of 10.
    auto* row = Rect("Row" + std::to_string(i), &content->transform(), {0.5f, 1}, {0.5f, 1}, {0.5f, 0.5f},
                     {380, 90}, {0, -50.0f - 100.0f * static_cast<float>(i)});
    // As the song list's rows: a transparent hit area with a visible card inside.
    row->gameObject()->AddComponent<engine::Image>()->color = engine::Color(0, 0, 0, 0);
    row->gameObject()->AddComponent<engine::Button>();
    auto* card = Rect("Card", &row->transform(), {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    // The card covers the whole row, so if it took taps it would be hit in place of the row, which
    // holds the Button.
    card->gameObject()->AddComponent<engine::Image>()->raycastTarget = false;
  }
  MakeButton("Below", {0, -200});
  Frame();
  std::vector<std::string> seen;
  // The limit of 30 ends the loop if the focus gets stuck. A press that leaves the focus where it
  // was adds no entry, so the list checks the order of the rows and not how many presses each one
  // takes.
  for (int press = 0; press < 30 && Focused() != "Below"; ++press) {
    // (The card's own name is never focused: the row is.)
    Press(Key::Down);
    if (seen.empty() || seen.back() != Focused()) seen.push_back(Focused());
  }
  const std::vector<std::string> expected{"Row0", "Row1", "Row2", "Row3", "Row4",
                                          "Row5", "Row6", "Row7", "Below"};
  EXPECT_EQ(seen, expected);
  // Row7 ends 795 below the content's top, so showing all of it in a view of 300 takes a scroll of
  // 495.
  EXPECT_GT(content->anchoredPosition().y, 450) << "scrolled to the last row";
  // And back up to the top the same way.
  seen.clear();
  for (int press = 0; press < 30 && Focused() != "Row0"; ++press) {
    Press(Key::Up);
    if (seen.empty() || seen.back() != Focused()) seen.push_back(Focused());
  }
  EXPECT_EQ(seen.back(), "Row0");
  EXPECT_LE(content->anchoredPosition().y, 10) << "the first row wholly in view";
}

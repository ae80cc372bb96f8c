// The screen stack: which layer is the top, where the back key goes (once a frame, to the
// top only), and the offers of popups that open by themselves.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/Engine.h"
#include "platform/Input.h"
#include "platform/ui/ScreenStack.h"
#include "tests/support/EngineTest.h"

namespace {

using engine::Band;
using engine::OfferPriority;
using engine::ScreenStack;

// A layer that logs the back keys it hears; `closes` takes it off the stack on one.
struct Logged : engine::Layer {
  Logged(std::string n, std::vector<std::string>& log, bool closes = true) : name(std::move(n)), log(log), closes(closes) {}
  void OnBack() override {
    log.push_back(name);
    if (closes) ScreenStack::Remove(this);
  }
  bool OnScreen() const override { return shown; }
  std::string LayerName() const override { return name; }
  std::string name;
  std::vector<std::string>& log;
  bool closes;
  bool shown = true;
};

class ScreenStackTest : public testsupport::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    engine::World::AddHook(engine::Phase::Input, [] { engine::Input::BeginFrame(); });
  }
  void Back() {
    engine::Input::QueueBackKey();
    Frames(1);
  }
  std::vector<std::string> log;
};

TEST_F(ScreenStackTest, TheBackKeyGoesToTheTopShowingLayerOnceAFrameAndIsConsumed) {
  Logged home("home", log, false), a("a", log), b("b", log), fader("fader", log, false);
  fader.shown = false;
  ScreenStack::Push(&home, Band::Base);
  ScreenStack::Push(&fader, Band::Overlay);
  ScreenStack::Push(&a, Band::Popup);
  ScreenStack::Push(&b, Band::Popup);
  EXPECT_EQ(ScreenStack::Top(), &b);
  EXPECT_EQ(ScreenStack::PopupCount(), 2);

  bool gameSaw = false;
  engine::World::AddHook(engine::Phase::Physics, [&] { gameSaw = gameSaw || engine::Input::GetBackKeyUp(); });
  engine::Time::SetTimeScale(0);
  // Two presses queued for one frame are one released back key: one layer closes.
  engine::Input::QueueBackKey();
  engine::Input::QueueBackKey();
  Frames(1);
  EXPECT_EQ(log, (std::vector<std::string>{"b"}));
  EXPECT_FALSE(gameSaw) << "the key reaches nothing but the top layer";
  EXPECT_EQ(engine::Time::timeScale(), 1.0f);

  // An overlay that shows covers every popup, whenever it was pushed.
  fader.shown = true;
  Back();
  fader.shown = false;
  Back();
  Back();
  Back();
  EXPECT_EQ(log, (std::vector<std::string>{"b", "fader", "a", "home", "home"}));
}

TEST_F(ScreenStackTest, PopupsOpenUnderTheTopBaseWithARoot) {
  auto* loadingObj = new engine::GameObject("Loading");
  auto* homeObj = new engine::GameObject("Home");
  engine::LayerHook loading, home, popup;
  loading.root = [&] { return &loadingObj->transform(); };
  home.root = [&] { return &homeObj->transform(); };
  EXPECT_EQ(ScreenStack::PopupRoot(), nullptr);
  ScreenStack::Push(&loading, Band::Base);
  ScreenStack::Push(&home, Band::Base);
  ScreenStack::Push(&popup, Band::Popup);
  EXPECT_EQ(ScreenStack::PopupRoot(), &homeObj->transform());
  ScreenStack::Remove(&home);
  EXPECT_EQ(ScreenStack::PopupRoot(), &loadingObj->transform());
  {
    engine::LayerHook gone;
    ScreenStack::Push(&gone, Band::Popup);
  }
  EXPECT_EQ(ScreenStack::Layers().size(), 2u) << "a destroyed layer leaves the stack";
}

// Offers open one at a time, highest priority first, only while a base is the top; a popup
// the player opened meanwhile comes first.
TEST_F(ScreenStackTest, OffersOpenOneAtATimeByPriorityAfterWhatThePlayerOpened) {
  std::vector<Logged*> opened;
  std::vector<std::unique_ptr<Logged>> popups;
  auto offer = [&](OfferPriority p, const std::string& name) {
    ScreenStack::Offer(p, name, [&, name] {
      popups.push_back(std::make_unique<Logged>(name, log));
      ScreenStack::Push(popups.back().get(), Band::Popup);
      opened.push_back(popups.back().get());
      return true;
    });
  };
  auto openedNames = [&] {
    std::vector<std::string> n;
    for (Logged* l : opened) n.push_back(l->name);
    return n;
  };
  offer(OfferPriority::CrossPromotion, "other games");  // before any base: it waits
  Frames(2);
  EXPECT_TRUE(opened.empty());
  Logged home("home", log, false);
  ScreenStack::Push(&home, Band::Base);
  offer(OfferPriority::RatingRequest, "rate us");
  offer(OfferPriority::DailyGift, "daily gift");
  ScreenStack::Offer(OfferPriority::DailyGift, "not wanted any more", [] { return false; });
  Logged tapped("tapped", log);
  ScreenStack::Push(&tapped, Band::Popup);  // the player's own
  EXPECT_EQ(ScreenStack::Offers(),
            (std::vector<std::string>{"daily gift", "not wanted any more", "rate us", "other games"}));
  Frames(3);
  EXPECT_TRUE(opened.empty()) << "nothing opens over the player's popup";
  Back();  // closes it; the daily gift opens in the same frame
  EXPECT_EQ(openedNames(), (std::vector<std::string>{"daily gift"}));
  Frames(3);
  EXPECT_EQ(opened.size(), 1u) << "one at a time";
  Back();
  EXPECT_EQ(openedNames(), (std::vector<std::string>{"daily gift", "rate us"}));
  Back();
  EXPECT_EQ(openedNames(), (std::vector<std::string>{"daily gift", "rate us", "other games"}));
  Back();
  Frames(2);
  EXPECT_EQ(opened.size(), 3u);
  EXPECT_TRUE(ScreenStack::Offers().empty());
  EXPECT_EQ(log, (std::vector<std::string>{"tapped", "daily gift", "rate us", "other games"}));
}

TEST_F(ScreenStackTest, AnOfferLeavesWithTheBaseItWaitedOver) {
  int opens = 0;
  Logged home("home", log, false), popup("popup", log);
  ScreenStack::Push(&home, Band::Base);
  ScreenStack::Push(&popup, Band::Popup);
  ScreenStack::Offer(OfferPriority::DailyGift, "gift", [&] { return ++opens > 0; });
  Frames(1);
  ScreenStack::Remove(&popup);
  ScreenStack::Remove(&home);  // the scene changes before its turn came
  Logged run("run", log, false);
  ScreenStack::Push(&run, Band::Base);
  Frames(3);
  EXPECT_EQ(opens, 0);
  EXPECT_TRUE(ScreenStack::Offers().empty());
}

}  // namespace

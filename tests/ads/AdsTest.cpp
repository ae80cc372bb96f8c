// The ad layer on the real desktop hosts: rewarded-video requests and their single answer,
// the host's callbacks, the host calls of Api_Ads, the sim host's overlays, the wiring.
#include <gtest/gtest.h>

#include "ads/AddOns.h"
#include "ads/AdsManager.h"
#include "ads/AdsSetup.h"
#include "ads/Api_Ads.h"
#include "ads/JavaReceiverAds.h"
#include "core/GameController.h"
#include "data/Configuration.h"
#include "data/RemoteCfg.h"
#include "frontend/HostBridge.h"
#include "frontend/SceneFader.h"
#include "platform/Application.h"
#include "platform/Host.h"
#include "platform/Input.h"
#include "platform/ui/ScreenStack.h"
#include "platform/Options.h"
#include "platform/ui/Button.h"
#include "platform/ui/Graphic.h"
#include "scenes/FlowScenes.h"
#include "tests/support/EngineTest.h"

using engine::Host;
using engine::HostKind;

namespace {

// Records what the game asks of the host (the host activity is outside the game).
class RecordingHost : public Host {
 public:
  // The defaulted comparison looks at the method name and the whole argument list, so a test can
  // compare a recorded list with an expected one in one step, order included.
  struct Call {
    std::string method;
    std::vector<std::string> args;
    bool operator==(const Call&) const = default;
  };
  // Static, because the host object is handed over to Host::Install and the tests read the list
  // without holding a pointer to it. It outlives the single test and the single host, so clear it
  // before each measured step.
  static inline std::vector<Call> calls;
  HostKind kind() const override { return HostKind::None; }

 protected:
  // Only records. No callback is delivered from here, so a video asked of this host gets no answer
  // by itself.
  void Handle(const std::string& method, const std::vector<std::string>& args) override {
    calls.push_back({method, args});
  }
};

// A part of the sim host's overlay.
engine::GameObject* Overlay(const std::string& path) {
  // Returns null when either the root or the part does not exist yet. Hidden parts are found as
  // well: the tests read activeInHierarchy() on closed overlays through this lookup.
  engine::GameObject* root = engine::FindObject("HostOverlay");
  engine::Transform* t = root ? root->transform().Find(path) : nullptr;
  return t ? t->gameObject() : nullptr;
}

// Keeps the full history of answers, not just the last one, so comparing with {true} also proves
// that there was exactly one. The callback holds a pointer to this object, which therefore has to
// stay in place and outlive the request.
struct Answers {
  std::vector<bool> got;
  AdsManager::Done Done() {
    return [this](bool w) { got.push_back(w); };
  }
};

class AdsTest : public testsupport::EngineTest {
 protected:
  // A failed ASSERT here keeps the test body from running. Tests that call Context::Reset() have
  // to open the preferences again themselves.
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_TRUE(OpenPrefs());
    Persistent<RemoteCfg>("RemoteCfg");
  }
  // The ad layer on a host of `kind` with videos of `seconds`.
  void Start(HostKind kind, double seconds = 1) {
    Host::Install(Host::Create(kind, seconds));
    Api_Ads::isRewardReady = false;  // a new host has nothing loaded
    // The manager's wait is observed through the fader's overlay, so a fader must exist. A second
    // Start in the same test keeps the one already there.
    if (!SceneFader::instance) scenes::CreateSceneFader();
    engine::World::BuildScope scope;
    auto* g = new engine::GameObject("AdsManager");
    g->AddComponent<JavaReceiverAds>();
    ads = g->AddComponent<AdsManager>();
  }
  // A method that was not called has no entry in the map, which is read here as 0.
  static int Calls(const std::string& m) {
    auto it = Host::CallCounts().find(m);
    return it == Host::CallCounts().end() ? 0 : it->second;
  }
  AdsManager* ads = nullptr;
};

// Each case is checked twice: 2.9 s after the request, just before the 3 s wait ends, and again at
// 5.9 s, when the retry and a 1 s video are both over.
TEST_F(AdsTest, ARequestIsAnsweredOnceByWhatTheHostCanDo) {
  struct Case {
    const char* what;
    HostKind kind;
    bool prepared;           // createRewardVideo before the request
    // With 1, the load is asked for 1 s after the request and the check follows 1.9 s later, still
    // 2.9 s in all. With -1 the max() below turns the offset into 0 and the whole 2.9 s pass in
    // one go.
    float loadAfter;         // createRewardVideo this long after the request (<0: never)
    std::vector<bool> answers;
    AdsManager::Outcome outcome;
    int shown;               // showRewardVideo calls
  };
  const Case cases[] = {
      {"video ready: watched to the end", HostKind::Auto, true, -1, {true}, AdsManager::Outcome::Watched, 1},
      {"no host: unavailable after the wait", HostKind::None, true, -1, {false}, AdsManager::Outcome::Unavailable, 0},
      {"nothing loaded: unavailable after the wait", HostKind::Auto, false, -1, {false},
       AdsManager::Outcome::Unavailable, 0},
      {"loaded during the wait: the retry plays it", HostKind::Auto, false, 1, {true}, AdsManager::Outcome::Watched, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The expected call counts and outcome are those of one case alone, so nothing may carry over
    // from the case before.
    engine::Context::Reset();
    engine::Time::SetFixedFrameRate(60);
    ASSERT_TRUE(OpenPrefs());
    Start(c.kind, 1);
    if (c.prepared) Api_Ads::createRewardVideo();
    // The host reports a loaded video by a callback in a later frame. Without these frames the
    // prepared case would make its request before the video is ready, and would wait.
    Frames(2);
    Answers a;
    ads->ShowRewardAds(VIDEOREWARD::UNLOCKSONG, nullptr, true, a.Done());
    EXPECT_TRUE(ads->RequestPending());
    if (c.loadAfter >= 0) {
      Seconds(c.loadAfter);
      Api_Ads::createRewardVideo();
    }
    Seconds(2.9f - std::max(0.0f, c.loadAfter));
    // Only a loaded video on the auto host starts at once. The case without a host waits too,
    // although it asked for a video beforehand, because no loaded callback arrives.
    const bool waits = !(c.prepared && c.kind == HostKind::Auto);
    EXPECT_EQ(SceneFader::instance->overlay->activeInHierarchy(), waits) << "input blocked while waiting";
    // The prepared video on the auto host lasts 1 s and has been answered by now, so silence is
    // only demanded where nothing was loaded before the request.
    if (!c.prepared) {
      EXPECT_TRUE(a.got.empty()) << "answered before the 3 s wait";
    }
    Seconds(3);
    EXPECT_EQ(a.got, c.answers);
    EXPECT_FALSE(SceneFader::instance->overlay->activeInHierarchy());
    EXPECT_EQ(ads->lastOutcome, c.outcome);
    EXPECT_EQ(ads->rewardType, VIDEOREWARD::UNLOCKSONG);
    EXPECT_EQ(Calls("showRewardVideo"), c.shown);
    EXPECT_FALSE(ads->RequestPending());
  }
}

TEST_F(AdsTest, TheVideoTakesItsLengthAndTheReportCountsCallsAndCallbacks) {
  Start(HostKind::Auto, 2);
  Api_Ads::createRewardVideo();
  Frames(2);
  Answers a;
  ads->ShowRewardAds(VIDEOREWARD::CONTINUE, nullptr, true, a.Done());
  EXPECT_TRUE(ads->isInterstitialAdShow);
  // The two waits bracket the end of the 2 s video: no answer at 1.8 s, one answer at 2.2 s.
  Seconds(1.8f);
  EXPECT_TRUE(a.got.empty());
  Seconds(0.4f);
  EXPECT_EQ(a.got, std::vector<bool>{true});
  EXPECT_FALSE(ads->isInterstitialAdShow);
  const engine::Json& host = engine::Application::Report()["host"];
  EXPECT_EQ(host["calls"]["showRewardVideo"], 1);
  EXPECT_EQ(host["callbacks"]["receiveOnRewardClosed"], 1);
  EXPECT_EQ(host["callbacks"]["receiveOnRewardLoaded"], 1);
  // The host loads the next video by itself.
  Seconds(1);
  EXPECT_TRUE(Api_Ads::isRewardReady);
}

TEST_F(AdsTest, OnlyAnExactSuksesCloseRewards) {
  const std::pair<const char*, bool> cases[] = {
      {"sukses", true}, {"", false}, {"SUKSES", false}, {"sukses ", false}, {"failed", false}};
  // This host sends no callbacks of its own, so the message delivered by hand is the only possible
  // answer.
  Start(HostKind::None);
  for (const auto& [msg, rewarded] : cases) {
    SCOPED_TRACE(msg);
    // Set by hand to take the direct path to the video instead of the 3 s wait. Showing a video
    // clears the flag, so each round has to set it again.
    Api_Ads::isRewardReady = true;
    Answers a;
    ads->ShowRewardAds(VIDEOREWARD::GETDIAMOND, nullptr, true, a.Done());
    Host::Deliver("receiveOnRewardClosed", msg);
    // Read with no frame in between: the answer is given inside Deliver itself.
    EXPECT_EQ(a.got, std::vector<bool>{rewarded});
    EXPECT_EQ(ads->lastOutcome, rewarded ? AdsManager::Outcome::Watched : AdsManager::Outcome::Closed);
  }
}

TEST_F(AdsTest, DuplicateLateAndStrayClosesAreDropped) {
  Start(HostKind::None);
  Api_Ads::isRewardReady = true;
  Answers a;
  ads->ShowRewardAds(VIDEOREWARD::X2DIAMOND, nullptr, true, a.Done());
  Host::Deliver("receiveOnRewardClosed", "sukses");
  // The repeat is tried in the same frame and again five frames later, so neither an immediate nor
  // a late duplicate may add a second answer.
  Host::Deliver("receiveOnRewardClosed", "sukses");
  Frames(5);
  Host::Deliver("receiveOnRewardClosed", "sukses");
  EXPECT_EQ(a.got, std::vector<bool>{true});

  // A close that no request waits for grants nothing to the next request either.
  Answers b;
  Api_Ads::isRewardReady = true;
  ads->ShowRewardAds(VIDEOREWARD::LUCKY_SPIN, nullptr, true, b.Done());
  EXPECT_TRUE(b.got.empty());
  // The first close settles the request. An empty message means no reward, and the "sukses" right
  // behind it cannot turn that into one.
  Host::Deliver("receiveOnRewardClosed", "");
  Host::Deliver("receiveOnRewardClosed", "sukses");
  EXPECT_EQ(b.got, std::vector<bool>{false});
  EXPECT_EQ(a.got, std::vector<bool>{true});
}

TEST_F(AdsTest, ASecondRequestWhileOneWaitsOrPlaysIsRefused) {
  for (bool ready : {true, false}) {
    SCOPED_TRACE(ready ? "first one plays" : "first one waits");
    engine::Context::Reset();
    ASSERT_TRUE(OpenPrefs());
    Start(HostKind::Auto, 1);
    if (ready) Api_Ads::createRewardVideo();
    Frames(2);
    Answers first, second;
    ads->ShowRewardAds(VIDEOREWARD::CONTINUE, nullptr, true, first.Done());
    ads->ShowRewardAds(VIDEOREWARD::UNLOCKBALL, nullptr, true, second.Done());
    // The refusal is immediate. It overwrites lastOutcome but leaves rewardType alone, which still
    // belongs to the request in progress.
    EXPECT_EQ(second.got, std::vector<bool>{false});
    EXPECT_EQ(ads->lastOutcome, AdsManager::Outcome::Refused);
    EXPECT_EQ(ads->rewardType, VIDEOREWARD::CONTINUE);
    // Long enough for both rounds: the 1 s video ends with true, and the 3 s wait with nothing
    // loaded ends with false. That is why the first answer equals `ready`.
    Seconds(4);
    EXPECT_EQ(first.got, std::vector<bool>{ready});
    EXPECT_EQ(second.got, std::vector<bool>{false});
  }
}

TEST_F(AdsTest, ASceneChangeDropsThePendingRequest) {
  engine::World::RegisterScene("A", [] {});
  engine::World::RegisterScene("B", [] {});
  for (bool ready : {true, false}) {
    SCOPED_TRACE(ready ? "video playing" : "waiting for a video");
    Start(HostKind::Auto, 1);
    if (ready) Api_Ads::createRewardVideo();
    Frames(2);
    Answers a;
    ads->ShowRewardAds(VIDEOREWARD::UNLOCKSONG, nullptr, true, a.Done());
    EXPECT_EQ(SceneFader::instance->overlay->activeInHierarchy(), !ready);
    engine::World::LoadScene(ready ? "A" : "B");
    Frames(2);
    EXPECT_FALSE(ads->RequestPending());
    EXPECT_FALSE(SceneFader::instance->overlay->activeInHierarchy());
    // Outlasts both the 1 s video and the 3 s wait, so a close or a retry left over from the
    // dropped request would show up here as an answer.
    Seconds(4);
    EXPECT_TRUE(a.got.empty());
    // The engine is not reset between the rounds and the manager survives the scene change, so the
    // old one has to go before Start builds the next. The frame after it lets the destruction take
    // effect.
    Destroy(ads->gameObject());
    Frames(1);
  }
}

TEST_F(AdsTest, UnknownCallbacksAndHostMethodsAreIgnored) {
  Start(HostKind::Auto);
  Api_Ads::isRewardReady = false;
  EXPECT_FALSE(JavaReceiverAds::instance->Receive("receiveOnRewardLoadedX", ""));
  EXPECT_FALSE(JavaReceiverAds::instance->Receive("", "sukses"));
  EXPECT_FALSE(Api_Ads::isRewardReady);
  // The result tells whether the callback's name is known, not whether its payload could be read:
  // broken JSON still gives true.
  EXPECT_TRUE(JavaReceiverAds::instance->Receive("receiveOnDataApp", "not json {"));
  EXPECT_TRUE(JavaReceiverAds::instance->Receive("receiveOnRewardLoaded", ""));
  EXPECT_TRUE(Api_Ads::isRewardReady);
  // A method the host does not have is counted and does nothing.
  Host::Get().Call("deleteEverything", {"now"});
  EXPECT_EQ(Calls("deleteEverything"), 1);
  Frames(3);
  // The calls to Receive above went straight to the receiver and are not counted; the count covers
  // what comes through the host.
  EXPECT_TRUE(Host::CallbackCounts().empty());
  // The app list arrives empty.
  Api_Ads::requestDataApp();
  Frames(1);
  EXPECT_EQ(Host::CallbackCounts().at("receiveOnDataApp"), 1);
}

TEST_F(AdsTest, ApiAdsSendsTheHostMethodsAndArguments) {
  using Call = RecordingHost::Call;
  struct Case {
    const char* what;
    std::function<void()> op;
    // Empty means the call must not reach the host at all, as for the banner types 3 and -1.
    std::vector<Call> sent;
  };
  const Case cases[] = {
      {"top banner", [] { Api_Ads::BannerShowadTop(Api_Ads::TYPE_MEDIUMBANNER); }, {{"showBannersADTop", {"2"}}}},
      {"bottom smart banner", [] { Api_Ads::BannerShowadBottom(Api_Ads::TYPE_SMARTBANNER); },
       {{"showBannersADBottom", {"1"}}}},
      {"banner type out of range", [] { Api_Ads::BannerShowadTop(3); }, {}},
      {"negative banner type", [] { Api_Ads::BannerShowadBottom(-1); }, {}},
      {"vibrate weight", [] { Api_Ads::Vibrate(Api_Ads::Weight); }, {{"Vibrate", {"360"}}}},
      {"vibrate light", [] { Api_Ads::Vibrate(Api_Ads::Light); }, {{"Vibrate", {"140"}}}},
      {"toast", [] { Api_Ads::showToast("hi there"); }, {{"showToast", {"hi there"}}}},
      {"interstitial", [] { Api_Ads::InterstitialShowad(); }, {{"showInterstitialsAD", {}}}},
      {"rating in game", [] { Api_Ads::showRateUsDialogGame(); }, {{"showRateUsDialogGame", {}}}},
  };
  Host::Install(std::make_unique<RecordingHost>());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingHost::calls.clear();
    c.op();
    EXPECT_EQ(RecordingHost::calls, c.sent);
  }
  Api_Ads::isRewardReady = true;
  Api_Ads::showRewardVideo();
  // Asking for the video uses up the loaded one, even though this host plays nothing.
  EXPECT_FALSE(Api_Ads::isRewardReady);
}

TEST_F(AdsTest, TheSimHostsVideoClosesOnlyAfterItsCountDown) {
  Start(HostKind::Sim, 2);
  Api_Ads::createRewardVideo();
  Seconds(1);
  ASSERT_TRUE(Api_Ads::isRewardReady);
  Answers a;
  ads->ShowRewardAds(VIDEOREWARD::GETDIAMOND, nullptr, true, a.Done());
  Frames(1);
  engine::GameObject* video = Overlay("SponsoredVideo");
  ASSERT_NE(video, nullptr);
  EXPECT_TRUE(video->activeInHierarchy());
  EXPECT_TRUE(Host::Get().Covering());
  auto* close = Overlay("SponsoredVideo/Close")->GetComponent<engine::Button>();
  auto* count = Overlay("SponsoredVideo/Countdown")->GetComponent<engine::Text>();
  EXPECT_EQ(count->text, "2");
  EXPECT_FALSE(close->interactable);
  // Pressing a button that is not interactable must have no effect; the next two frames would
  // bring the answer if it had.
  close->Press();
  Frames(2);
  EXPECT_TRUE(a.got.empty()) << "closed before the end";
  Seconds(2.1f);
  EXPECT_TRUE(close->interactable);
  EXPECT_TRUE(a.got.empty()) << "the reward waits for the close";
  close->Press();
  Frames(2);
  EXPECT_EQ(a.got, std::vector<bool>{true});
  EXPECT_FALSE(video->activeInHierarchy());

  // The back key closes the next one early: no reward, and the game never sees the key.
  Seconds(1);
  Answers b;
  ads->ShowRewardAds(VIDEOREWARD::GETDIAMOND, nullptr, true, b.Done());
  Frames(1);
  engine::Input::InjectBackKey();
  bool gameSawBack = false;
  // The flag latches, so the key counts as seen if it shows up in either of the two frames.
  engine::World::AddHook(engine::Phase::Physics, [&] { gameSawBack = gameSawBack || engine::Input::GetBackKeyUp(); });
  Frames(2);
  EXPECT_EQ(b.got, std::vector<bool>{false});
  EXPECT_EQ(ads->lastOutcome, AdsManager::Outcome::Closed);
  EXPECT_FALSE(gameSawBack);
}

TEST_F(AdsTest, TheSimHostsInterstitialsBannerAndToast) {
  Start(HostKind::Sim, 1);
  // A scene's base layer: the house interstitial opens by itself, so it waits its turn on
  // the screen stack until a scene shows with nothing over it.
  engine::LayerHook scene;
  Api_Ads::showHouseAdsInterstitial();
  Frames(2);
  // While it waits, the interstitial is listed by its title and nothing is drawn over the game.
  // Pushing the base layer next lets it open.
  EXPECT_EQ(engine::ScreenStack::Offers(), std::vector<std::string>{"Our other games"});
  engine::ScreenStack::Push(&scene, engine::Band::Base);
  Frames(1);
  ASSERT_NE(Overlay("Interstitial"), nullptr);
  EXPECT_TRUE(Overlay("Interstitial")->activeInHierarchy());
  EXPECT_TRUE(engine::ScreenStack::Offers().empty());
  engine::Input::InjectBackKey();  // the back key closes it, as the top layer
  Frames(1);
  EXPECT_FALSE(Overlay("Interstitial")->activeInHierarchy());
  EXPECT_FALSE(Host::Get().Covering());
  struct Case {
    const char* what;
    std::function<void()> op;
    const char* path;
    bool shown;
  };
  // The order matters: the banner has to be showing before the case that hides it can prove
  // anything.
  const Case cases[] = {
      {"interstitial", [] { Api_Ads::InterstitialShowad(); }, "Interstitial", true},
      {"house interstitial", [] { Api_Ads::showHouseAdsInterstitial(); }, "Interstitial", true},
      {"banner", [] { Api_Ads::showBannersAD(); }, "Banner", true},
      {"banner hidden", [] { Api_Ads::BannerHidead(); }, "Banner", false},
      {"rating", [] { Api_Ads::showRateUsDialog(); }, "Toast", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.op();
    Frames(1);
    engine::GameObject* g = Overlay(c.path);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->activeInHierarchy(), c.shown);
    // A full-screen advert is closed before the next case, since it would otherwise go on covering
    // the game. The sheet itself is the button, and it hides during the press, without waiting for
    // a frame.
    if (std::string(c.path) == "Interstitial") {
      EXPECT_TRUE(Host::Get().Covering());
      g->GetComponent<engine::Button>()->Press();
      EXPECT_FALSE(g->activeInHierarchy());
      EXPECT_FALSE(Host::Get().Covering());
    }
  }
  Seconds(3);
  EXPECT_FALSE(Overlay("Toast")->activeInHierarchy()) << "the toast goes";
}

TEST_F(AdsTest, SceneStartUpAsksForBannerRatingAndAdverts) {
  using Call = RecordingHost::Call;
  struct Case {
    const char* what;
    bool banner, rateUs;
    // 1 means the rating may still be asked for; asking sets it to 0, so it happens once. A scene
    // that does not want the rating leaves the value as it was.
    int rateUsPref;
    std::vector<Call> sent;
    int prefAfter;
  };
  const Case cases[] = {
      {"banner, no rating", true, false, 1, {{"showBannersAD", {}}}, 1},
      {"no banner", false, false, 1, {{"hideBannersAD", {}}}, 1},
      {"rating once", true, true, 1, {{"showBannersAD", {}}, {"showRateUsDialog", {}}}, 0},
      {"rating already shown", true, true, 0, {{"showBannersAD", {}}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Host::Install(std::make_unique<RecordingHost>());
    RecordingHost::calls.clear();
    engine::PlayerPrefs::SetInt("ShowRateUsDialog", c.rateUsPref);
    auto* script = (new engine::GameObject("Scene"))->AddComponent<AddOnManagerScript>();
    script->isShowBannerAd = c.banner;
    script->isShowRateUs = c.rateUs;
    Seconds(0.1f);
    EXPECT_TRUE(RecordingHost::calls.empty()) << "before its 0.2 s";
    Seconds(1.3f);
    EXPECT_EQ(RecordingHost::calls, c.sent);
    // The default of -1 tells a missing key from a stored 0.
    EXPECT_EQ(engine::PlayerPrefs::GetInt("ShowRateUsDialog", -1), c.prefAfter);
    Destroy(script->gameObject());
  }

  RecordingHost::calls.clear();
  engine::PlayerPrefs::SetInt("AppShowGameOpen", 4);
  (new engine::GameObject("First"))->AddComponent<InitAddOn>();
  Frames(1);
  // The order of the calls is part of the check: the bottom banner is requested and then hidden,
  // before the video and the house advert are loaded.
  EXPECT_EQ(RecordingHost::calls, (std::vector<Call>{{"showBannersADBottom", {"0"}},
                                                     {"hideBannersAD", {}},
                                                     {"createRewardVideo", {}},
                                                     {"createHouseAdsInterstitial", {}}}));
  // The launch counter goes from 4 to 5. The last case above left the rating switch at 0, so the 1
  // below shows that the start-up turns it on again.
  EXPECT_EQ(engine::PlayerPrefs::GetInt("AppShowGameOpen", 0), 5);
  EXPECT_EQ(engine::PlayerPrefs::GetInt("ShowRateUsDialog", 0), 1);
}

TEST_F(AdsTest, InstallWiresTheRunsAndTheMenusHooks) {
  if (!SceneFader::instance) scenes::CreateSceneFader();
  engine::Options options;
  options.host = "auto";
  ads::Install(options);
  ASSERT_NE(AdsManager::instance, nullptr);
  ASSERT_TRUE(GameController::showInterstitial);
  GameController::showInterstitial();
  EXPECT_EQ(Calls("showInterstitialsAD"), 1);
  // The banner stays hidden while the fader's screen shows.
  SceneFader::instance->canvas->SetActive(true);
  HostBridge::Get().ShowBanner();
  // With the fader up, a request to show the banner is turned into a hide, and no show call goes
  // out.
  EXPECT_EQ(Calls("hideBannersAD"), 1);
  EXPECT_EQ(Calls("showBannersAD"), 0);
  SceneFader::instance->canvas->SetActive(false);
  HostBridge::Get().ShowBanner();
  EXPECT_EQ(Calls("showBannersAD"), 1);
  // The menus' bridge goes through Api_Ads; a bad banner type asks for nothing.
  HostBridge::Get().Call("showBannersADBottom", {"x"});
  HostBridge::Get().Call("showBannersADBottom", {"0"});
  // One call, not two: "x" is dropped before the host and only "0" gets through.
  EXPECT_EQ(Calls("showBannersADBottom"), 1);
  // The menus' rewarded video is the ad manager's.
  Api_Ads::createRewardVideo();
  Frames(2);
  bool watched = false;
  RewardedVideo::Request(VIDEOREWARD::UPLOADSONG, [&] { watched = true; });
  Seconds(Host::kDefaultVideoSeconds + 0.5f);
  EXPECT_TRUE(watched);
  EXPECT_EQ(AdsManager::instance->rewardType, VIDEOREWARD::UPLOADSONG);
  // The interstitial pacing of each start: the first launch, a later one, after a video.
  ASSERT_TRUE(Configuration::setNextAdsTime);
  for (auto [opt, delay] : {std::pair{0, 30}, {1, 30}, {2, 15}}) {
    // Set to a value other than 0 in each round, so that the reset by setNextAdsTime is visible.
    // No frame passes before the checks, so the next time is exactly the current time plus the
    // delay.
    AdsManager::instance->gamesSinceAd = 3;
    Configuration::setNextAdsTime(opt);
    EXPECT_DOUBLE_EQ(AdsManager::instance->nextAdsTime, engine::Time::unscaledTimeAsDouble() + delay) << opt;
    EXPECT_EQ(AdsManager::instance->gamesSinceAd, 0);
  }
}

}  // namespace

// The scene flow on the engine: the scene fader's song loads (current files, downloads,
// updates that fail, missing songs), its progress bar, the message popup and the helpers.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <algorithm>
#include <fstream>
#include <set>
#include <thread>

#include "audio/SoundManager.h"
#include "audio/SuperpoweredSDK.h"
#include "catalogue/RemoteFilesData.h"
#include "data/Configuration.h"
#include "data/CoreData.h"
#include "data/RemoteCfg.h"
#include "frontend/HomeManager.h"
#include "frontend/HomePopups.h"
#include "rewards/RewardPopups.h"
#include "frontend/HostBridge.h"
#include "frontend/LocalizationManager.h"
#include "frontend/PopupUI.h"
#include "frontend/SceneFader.h"
#include "frontend/Util.h"
#include "platform/Application.h"
#include "platform/Input.h"
#include "platform/Paths.h"
#include "platform/audio/Audio.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/ScreenStack.h"
#include "scenes/FlowScenes.h"
#include "tests/audio/AudioFixture.h"
#include "tests/support/HttpServer.h"

namespace fs = std::filesystem;

namespace {

// Follows a song from the request to the play scene. Util::GoToGamePlay starts the fader, which
// looks at the song's files, downloads them if needed, waits for the music and changes the scene,
// or ends in a message popup. Outcomes are read from the active scene, the "load" part of the
// application's report, the calls the host bridge recorded and the popup singletons. Set-up order
// matters: RemoteCfg keys are merged before LoadConfig, and Cache follows it because it needs the
// catalogue's record. Later tests cover the message queue, the diamond offer, text helpers and the
// back key.
const std::string kAssets = std::string(QV_SOURCE_DIR) + "/assets/StreamingAssets/";
// Like kAssets it ends in a slash, because file names are appended directly.
const std::string kMirror = std::string(QV_SOURCE_DIR) + "/mirror/musicgame/Oskevarn/";

// Stream buffer iterators copy the raw bytes, whitespace included; a file that cannot be opened
// gives an empty string.
std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

}  // namespace

// The persistent components of start-up over the virtual audio device, the fader and the
// flow's scenes and templates.
class SceneFlowTest : public AudioWorld {
 protected:
  // The data folder is set before the persistent components are created, so that what they read
  // and write stays in the test's own directory. The catalogue is not loaded yet; that is left to
  // LoadConfig.
  void SetUp() override {
    AudioWorld::SetUp();
    engine::Audio::SetCapture({});  // the flow's tests do not listen
    fs::create_directories(dir / "data");
    engine::Paths::SetDataDir(dir / "data");
    // Ties input frames to world frames, so a back key queued by a test is taken up in the frames
    // that follow.
    engine::World::AddHook(engine::Phase::Input, [] { engine::Input::BeginFrame(); });
    cfg = Persistent<RemoteCfg>("RemoteCfg");
    store = Persistent<RemoteFilesData>("RemoteFilesData");
    Persistent<Configuration>("Configuration");
    Persistent<CoreData>("CoreData");
    music = Persistent<SuperpoweredSDK>("SuperpoweredSDK");
    Persistent<SoundManager>("SoundManager");
    Persistent<LocalizationManager>("LocalizationManager");
    fader = scenes::CreateSceneFader();
    scenes::RegisterFlowScenes();
    // A stand-in play scene: a screen root the popups open on.
    engine::World::RegisterScene("MainGame", [] { new engine::GameObject("PlayMarker"); });
    auto* host = new DesktopHostBridge();
    // The plain pointer is kept before ownership passes to HostBridge in the next statement, so
    // tests can still read the recorded calls.
    bridge = host;
    HostBridge::Install(std::unique_ptr<HostBridge>(host));
  }

  // Kept out of SetUp so that a test can first merge its own mirrors into the configuration.
  void LoadConfig() {
    cfg->LoadRemoteConfig();
    ASSERT_TRUE(store->IsReady());
  }

  // The song's current files in the data folder, as a finished download leaves them.
  // The song's files in the data folder, stored as `behind` versions older than the
  // catalogue's record (0: current).
  void Cache(const std::string& song, const std::string& from, int behind = 0) {
    // Without overwrite_existing, copy_file reports an error when the target is already there.
    fs::copy_file(from + song, Data(song), fs::copy_options::overwrite_existing);
    // A song counts as two files, the MP3 and its MIDI notes, so both are placed.
    std::string mid = RemoteFilesData::MidiName(song);
    fs::copy_file(from + mid, Data(mid), fs::copy_options::overwrite_existing);
    ItemPtr record = RemoteFilesData::songList.Find(song);
    // Stops before the next line would read the version of a song the catalogue does not have.
    ASSERT_TRUE(record) << song;
    // The age is relative to the catalogue: with behind = 1 and a record at version 3, version 2
    // is stored, and the song is due for an update.
    CoreData::SetSongVersion(song, record->version - behind);
  }

  // `screens` as the run's base layer, the one popups open under.
  void PlayBase(engine::GameObject* screens) {
    // The root is a function and not a stored pointer, so a test can later point the same layer at
    // another object.
    playBase.root = [screens] { return &screens->transform(); };
    engine::ScreenStack::Push(&playBase, engine::Band::Base);
  }

  // The division binds first, so this is the data folder, a slash and the name. The name may
  // contain a subfolder, as in "songs/glass_harbor.mp3".
  std::string Data(const std::string& name) const { return dir / "data" + "/" + name; }
  static bool InPlayScene() { return engine::World::activeScene() == "MainGame"; }
  // Gives an empty string both without a popup and without a text label, so comparing with a real
  // text also proves that the popup exists.
  static std::string MessageText() {
    return MessagePopup::instance && MessagePopup::instance->message ? MessagePopup::instance->message->text : "";
  }
  // A reference into the report, not a copy: call it again to see the load as it stands at that
  // moment.
  static const engine::Json& Load() { return engine::Application::Report()["load"]; }

  RemoteCfg* cfg = nullptr;
  RemoteFilesData* store = nullptr;
  SuperpoweredSDK* music = nullptr;
  SceneFader* fader = nullptr;
  // Not owned; HostBridge holds the object.
  DesktopHostBridge* bridge = nullptr;
  // The screen stack is given this hook's address, so it has to be a member and not a local of
  // PlayBase.
  engine::LayerHook playBase;
};

TEST_F(SceneFlowTest, ASecondSceneChangeWhileOneRunsIsIgnoredButStillHidesTheBanner) {
  LoadConfig();
  Cache("paper_kites.mp3", kAssets);
  engine::World::LoadScene("Home");
  Frames(2);
  Util::GoToGamePlay("paper_kites.mp3");
  Frames(2);
  // Both requests arrive while the first change is under way. Neither may replace its song or its
  // target scene.
  Util::GoToGamePlay("neon_skyline.mp3");
  Util::GoToHome();
  ASSERT_TRUE(FramesUntil(InPlayScene));
  EXPECT_EQ(CoreData::instance->GetCurrentSong()->path, "paper_kites.mp3");
  int hides = 0;
  for (const std::string& m : bridge->Methods()) hides += m == "hideBannersAD";
  // One hide for each of the three requests, the two ignored ones included.
  EXPECT_EQ(hides, 3);
}

TEST_F(SceneFlowTest, WithCurrentFilesThePlaySceneActivatesOnlyOnceTheMusicIsReady) {
  LoadConfig();
  Cache("neon_skyline.mp3", kAssets);
  Util::GoToGamePlay("neon_skyline.mp3");
  bool fadedOut = false;
  // Written out instead of using FramesUntil, because the readiness has to be sampled before every
  // frame. The limit of 2000 frames is about 33 s of game time.
  for (int i = 0; i < 2000 && !InPlayScene(); ++i) {
    // Sampled after the frame, the flag could have turned true in the same frame as the scene
    // change and would not prove the order.
    const bool readyBefore = music->isReady;
    engine::World::Frame(1.0 / 60);
    // Game time moves by 1/60 s per frame however fast the loop runs; the pause gives work on
    // other threads some real time.
    std::this_thread::sleep_for(std::chrono::microseconds(300));
    // Remembers whether the cover was ever opaque, since it may be fading in again when the loop
    // ends.
    fadedOut = fadedOut || (fader->img && fader->img->color.a > 0.99f);
    if (InPlayScene()) {
      EXPECT_TRUE(readyBefore) << "the play scene came before the music was ready";
    }
  }
  ASSERT_TRUE(InPlayScene());
  EXPECT_TRUE(fadedOut) << "no fade-out before the scene change";
  EXPECT_FALSE(store->noteDatas.empty()) << "the notes are loaded before the scene";
  EXPECT_GT(music->musicLength, 10);
  // The load leaves the music prepared but silent. The play scene here is a bare marker, so
  // nothing starts it.
  EXPECT_FALSE(music->IsPlaying());
  EXPECT_EQ(Load()["fileStatus"], "READY");
  EXPECT_TRUE(Load()["attempts"].empty()) << "current files are not downloaded";
  EXPECT_EQ(Load()["message"], "");
  // The fade-in after the change ends with the fader's screen hidden.
  Seconds(1);
  EXPECT_FALSE(fader->canvas->activeSelf());
  EXPECT_FALSE(fader->isAnimated);
}

TEST_F(SceneFlowTest, ASongMissingFromTheCatalogueShowsDownloadFailedAndClosingGoesHome) {
  LoadConfig();
  // On the play scene's screens, which are not the home scene.
  auto* screens = new engine::GameObject("Screens");
  PlayBase(screens);
  Util::GoToGamePlay("no_such_song.mp3");
  Frames(2);
  ASSERT_NE(MessagePopup::instance, nullptr);
  EXPECT_EQ(MessageText(), LocalizationManager::instance->GetLocalizedValue("DOWNLOAD_FAILED"));
  EXPECT_NE(MessageText(), "DOWNLOAD FAILED") << "the table's text, not the key";
  // The popup must hang under the root of the base layer given to PlayBase.
  EXPECT_EQ(MessagePopup::instance->transform().parent(), &screens->transform());
  EXPECT_FALSE(fader->canvas->activeSelf());
  EXPECT_FALSE(fader->isAnimated);
  EXPECT_EQ(Load()["message"], MessageText());
  Seconds(0.5f);
  MessagePopup::instance->Close();
  // The hook's root still refers to `screens`, so the layer leaves the stack before the scene
  // changes.
  engine::ScreenStack::Remove(&playBase);
  ASSERT_TRUE(FramesUntil([] { return HomeManager::instance != nullptr; }, 200));
  // The fader's way home ends in "Home2", while other tests load "Home" directly; both bring up a
  // HomeManager.
  EXPECT_EQ(engine::World::activeScene(), "Home2");
}

// Mirrors that hang (the stall watch never trips: bytes keep trickling in before each stall
// window ends) meet the load's overall deadline: the popup says the download failed and
// names the limit, and the report says why; while it ran the report said it was loading.
TEST_F(SceneFlowTest, ADownloadPastItsDeadlineFailsAndThePopupSaysSo) {
  const std::string mp3 = ReadAll(kMirror + "glass_harbor.mp3");
  testsupport::HttpServer server(std::map<std::string, testsupport::HttpServer::Reply>{
      {"/m/glass_harbor.mp3", {200, mp3, 900}}});
  // The value is itself JSON in a string: an object whose numbered keys each name a mirror's base
  // address. Here there is only one mirror.
  cfg->MergePreKeys({{"Songs_MIDI_Path", "{\"1\":\"" + server.Url("/m/") + "\"}"}});
  LoadConfig();
  auto* screens = new engine::GameObject("Screens");
  PlayBase(screens);
  // Shortened to keep the test quick. The same number has to appear in the popup text and in
  // lastError.
  fader->downloadDeadlineSeconds = 1.5;
  Util::GoToGamePlay("glass_harbor.mp3");
  // The key is absent outside a running load, hence the default of false.
  ASSERT_TRUE(FramesUntil([] { return Load().value("inProgress", false); }, 600));
  EXPECT_EQ(engine::Application::Report()["status"], "LOADING");
  ASSERT_TRUE(FramesUntil([] { return MessagePopup::instance != nullptr; }, 100000));
  EXPECT_EQ(MessageText(), LocalizationManager::instance->GetLocalizedValue("DOWNLOAD_FAILED") + " (1.5 s)");
  EXPECT_EQ(Load()["message"], MessageText());
  EXPECT_EQ(Load()["fileStatus"], "ERROR");
  EXPECT_EQ(Load()["lastError"], "no mirror delivered the song within 1.5 s");
  // A finished load removes the key instead of setting it to false.
  EXPECT_FALSE(Load().contains("inProgress"));
  // A loose upper bound: it shows that the deadline ended the load, without depending on the speed
  // of the machine.
  EXPECT_LT(Load()["seconds"].get<double>(), 10.0);
  // What had arrived by then must not be left under the song's final name, where it could pass for
  // a complete file.
  EXPECT_FALSE(fs::exists(Data("songs/glass_harbor.mp3")));
  engine::ScreenStack::Remove(&playBase);
}

TEST_F(SceneFlowTest, AnUpdateWhoseDownloadsAllFailPlaysTheOlderCopy) {
  // No routes at all, so every request to the three mirrors below fails.
  testsupport::HttpServer server(std::map<std::string, testsupport::HttpServer::Reply>{});
  cfg->MergePreKeys({{"Songs_MIDI_Path", "{\"1\":\"" + server.Url("/a/") + "\",\"2\":\"" + server.Url("/b/") +
                                             "\",\"3\":\"" + server.Url("/c/") + "\"}"}});
  LoadConfig();
  Cache("copper_groove.mp3", kMirror, 1);  // a version older than the catalogue's
  ASSERT_TRUE(RemoteFilesData::songList.Contains("copper_groove.mp3"));
  Util::GoToGamePlay("copper_groove.mp3");
  ASSERT_TRUE(FramesUntil(InPlayScene, 6000));
  EXPECT_TRUE(music->isReady);
  const engine::Json& attempts = Load()["attempts"];
  // Three mirrors with two tries each make six attempts.
  ASSERT_EQ(attempts.size(), 6u);
  // The order counts too: a mirror gets its second try before the next mirror is asked.
  const char* mirrors[] = {"/a/", "/a/", "/b/", "/b/", "/c/", "/c/"};
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(attempts[i], server.Url(mirrors[i]) + "copper_groove.mp3");
  // The failed update stays silent, because the older copy can still be played.
  EXPECT_EQ(Load()["message"], "");
  EXPECT_EQ(ReadAll(Data("songs/copper_groove.mp3")), ReadAll(kMirror + "copper_groove.mp3"))
      << "the older copy is kept";
}

TEST_F(SceneFlowTest, ADownloadShowsItsProgressAndTheBackKeyAbortsIt) {
  const std::string mp3 = ReadAll(kMirror + "glass_harbor.mp3");
  testsupport::HttpServer server(std::map<std::string, testsupport::HttpServer::Reply>{
      {"/m/glass_harbor.mp3", {200, mp3, 4}}});
  cfg->MergePreKeys({{"Songs_MIDI_Path", "{\"1\":\"" + server.Url("/m/") + "\"}"}});
  LoadConfig();
  engine::World::LoadScene("Home");
  Frames(2);
  ASSERT_NE(HomeManager::instance, nullptr);
  Util::GoToGamePlay("glass_harbor.mp3");
  std::vector<float> fills;
  // The condition also records the fill on every frame, and stops at a fifth so that the download
  // is still running for the checks below.
  ASSERT_TRUE(FramesUntil([&] {
    fills.push_back(fader->loadingProgress->fillAmount);
    return fader->loadingProgress->fillAmount > 0.2f;
  }));
  EXPECT_TRUE(fader->DownloadBarVisible());
  EXPECT_EQ(engine::World::activeScene(), "Home") << "the home scene stays while it downloads";
  ASSERT_NE(Tips::instance, nullptr) << "the home screen's download tips";
  EXPECT_FALSE(Tips::instance->closeBtn->activeSelf()) << "the download wait cannot be dismissed";
  // Starts at 1 to compare each sample with the one before it; equal neighbours are fine, as many
  // frames bring no new data.
  for (std::size_t i = 1; i < fills.size(); ++i) EXPECT_GE(fills[i], fills[i - 1]);
  EXPECT_EQ(fader->percent->text.back(), '%');

  engine::Input::QueueBackKey();
  Frames(2);
  EXPECT_FALSE(fader->isAnimated);
  EXPECT_FALSE(fader->canvas->activeSelf());
  EXPECT_NE(HomeManager::instance, nullptr) << "back on the home screen";
  // One more frame, because the home screen and not the fader closes the tips.
  Frames(1);
  EXPECT_EQ(Tips::instance, nullptr) << "the home screen closes the tips";
  // A new tap on the song starts again.
  Util::GoToGamePlay("glass_harbor.mp3");
  // A request during a running change would be ignored, so this also shows that the abort left no
  // change pending.
  EXPECT_TRUE(fader->isAnimated);
}

TEST_F(SceneFlowTest, TheLoadingScreenCountsLaunchesAndHandsOverToARunFirstAndHomeLater) {
  engine::World::LoadScene("Loading");
  ASSERT_TRUE(FramesUntil(InPlayScene));
  EXPECT_EQ(Load()["song"], "morning_lanes.mp3") << "the current song of a new player";
  EXPECT_TRUE(Configuration::instance->isTutorial);
  EXPECT_FALSE(Configuration::IntroIsOn());
  EXPECT_EQ(CoreData::instance->GetDiamonds(), RemoteCfg::GetInt(RemoteCfg::Key::Diamond_Init)) << "the first gifts";
  EXPECT_EQ(engine::PlayerPrefs::GetInt("AppShowGameOpen", 0), 1);
  EXPECT_EQ(engine::PlayerPrefs::GetInt("ShowRateUsDialog", 0), 1);
  std::vector<std::string> startCalls = {"showBannersADBottom", "hideBannersAD", "createHouseAdsInterstitial",
                                         "createRewardVideo", "hideBannersAD"};
  std::vector<std::string> methods = bridge->Methods();
  // Makes sure the range of five taken next exists.
  ASSERT_GE(methods.size(), startCalls.size());
  // Only the start of the list is compared, in order; further calls may follow.
  EXPECT_EQ(std::vector<std::string>(methods.begin(), methods.begin() + 5), startCalls);
  EXPECT_EQ(bridge->calls[0].args, std::vector<std::string>{"0"}) << "a bottom banner of TYPE_BANNER";

  // The next launch (an even one): the home scene, an interstitial and the rate-us dialog.
  Configuration::instance->gameloaded = false;
  // Leaves only the second launch's calls for the searches below.
  bridge->calls.clear();
  engine::World::LoadScene("Loading");
  ASSERT_TRUE(FramesUntil([] { return engine::World::activeScene() == "Home2"; }, 400));
  EXPECT_NE(HomeManager::instance, nullptr);
  EXPECT_FALSE(fader->canvas->activeSelf()) << "the home scene opens without a fade-in";
  // Skipping the fade-in was for that one change; later scene changes fade in again.
  EXPECT_TRUE(fader->allowFadeIn);
  methods = bridge->Methods();
  // Looked up by name, so neither the position nor the other calls matter.
  EXPECT_NE(std::find(methods.begin(), methods.end(), "showHouseAdsInterstitial"), methods.end());
  EXPECT_NE(std::find(methods.begin(), methods.end(), "showRateUsDialog"), methods.end());
  EXPECT_EQ(engine::PlayerPrefs::GetInt("AppShowGameOpen", 0), 2);

  // The home screen's play button runs the current song.
  HomeManager::instance->Play();
  ASSERT_TRUE(FramesUntil(InPlayScene));
  EXPECT_EQ(Load()["song"], "morning_lanes.mp3");
}

TEST_F(SceneFlowTest, TheBackKeyClosesTheMessageFirstAndThenAsksToLeaveFromTheHomeScreen) {
  engine::World::LoadScene("Home");
  Seconds(0.5f);
  ASSERT_NE(HomeManager::instance, nullptr);
  Util::ShowMessage("hello", 0);
  Seconds(0.4f);
  engine::Input::QueueBackKey();
  Seconds(0.5f);
  EXPECT_EQ(MessagePopup::instance, nullptr) << "the message closes";
  EXPECT_FALSE(engine::Application::quitRequested());
  engine::Input::QueueBackKey();
  Frames(2);
  EXPECT_NE(ExitPopUp::instance, nullptr) << "nothing open on the home screen: the exit question";
  // Opening the question does not by itself request the quit.
  EXPECT_FALSE(engine::Application::quitRequested());
}

TEST_F(SceneFlowTest, ProgressNeverGoesBackwardsAndItsPercentRoundsHalvesToEven) {
  struct Step {
    float progress;
    float fill;
    const char* text;
  };
  // Binary fractions, so that fill x 100 is exactly a half.
  const Step steps[] = {{0.125f, 0.125f, "12%"}, {0.375f, 0.375f, "38%"}, {0.25f, 0.375f, "38%"},
                        {0.625f, 0.625f, "62%"}, {0.875f, 0.875f, "88%"}, {0.0f, 0.875f, "88%"},
                        {1.0f, 1.0f, "100%"}};
  // ShowProgress never lowers the fill, so it has to start from zero.
  fader->loadingProgress->fillAmount = 0;
  // The steps share one bar and depend on their order. 0.125 is 12.5 and rounds to the even 12,
  // 0.375 is 37.5 and rounds to 38; 0.25 then comes too low, so the bar stays at 0.375 and 38%.
  for (const Step& s : steps) {
    SCOPED_TRACE(s.progress);
    fader->ShowProgress(s.progress);
    EXPECT_FLOAT_EQ(fader->loadingProgress->fillAmount, s.fill);
    EXPECT_EQ(fader->percent->text, s.text);
  }
}

TEST_F(SceneFlowTest, TheMessagePopupSlidesInOneAtATimeAndSlidesOut) {
  auto* screens = new engine::GameObject("Screens");
  PlayBase(screens);
  int endScreens = 0;
  // Replaces the end-of-run screen with a counter, so the effect of closing can be measured.
  Util::hooks.showGameOver = [&] { ++endScreens; };
  Util::ShowMessage("first", 2);
  MessagePopup* popup = MessagePopup::instance;
  ASSERT_NE(popup, nullptr);
  engine::Transform* window = popup->transform().Find("Window");
  ASSERT_NE(window, nullptr);
  Frames(1);
  EXPECT_GT(window->localPosition.y, 400) << "it starts above the screen";
  Util::ShowMessage("second", 0);
  Seconds(0.4f);
  EXPECT_NEAR(window->localPosition.y, 0, 0.5f);
  EXPECT_EQ(MessageText(), "first") << "the second message waits behind the first";
  // One child only: the waiting message has no object on the screen yet.
  EXPECT_EQ(screens->transform().childCount(), 1);
  // The count covers waiting messages, not the one on show.
  EXPECT_EQ(MessagePopup::Queued(), 1u);

  popup->Close();
  // Checked without running a frame: the action belongs to Close() itself and does not wait for
  // the slide-out.
  EXPECT_EQ(endScreens, 1) << "setFunc 2 shows the end-of-run screen";
  // Catches the window on its way out, already above its resting place but not yet gone.
  Seconds(0.15f);
  EXPECT_GT(window->localPosition.y, 10);
  Seconds(0.3f);
  ASSERT_NE(MessagePopup::instance, nullptr) << "the waiting message shows once the first has gone";
  EXPECT_NE(MessagePopup::instance, popup);
  EXPECT_EQ(MessageText(), "second");
  MessagePopup::instance->Close();
  Seconds(0.5f);
  EXPECT_EQ(MessagePopup::instance, nullptr) << "gone once it has slid out";
  EXPECT_EQ(endScreens, 1) << "the second one's closing does what it asked for, nothing";
}

// A second message is not dropped with what closing it does: the one that returns home
// does so when its turn comes and it is closed; a message gone with its scene before it was
// closed shows again on the next one.
TEST_F(SceneFlowTest, MessagesWaitInTurnWithWhatClosingEachDoes) {
  auto* screens = new engine::GameObject("Screens");
  PlayBase(screens);
  int endScreens = 0;
  Util::hooks.showGameOver = [&] { ++endScreens; };
  Util::ShowMessage("one", 0);
  Util::ShowMessage("two", 2);
  Util::ShowMessage("three", 0);
  // Three were requested and one is showing, which leaves two.
  EXPECT_EQ(MessagePopup::Queued(), 2u);
  std::vector<std::string> seen;
  for (int i = 0; i < 3; ++i) {
    // Long enough for the closed message to slide out and for the next one to take its place.
    Seconds(0.4f);
    ASSERT_NE(MessagePopup::instance, nullptr) << i;
    seen.push_back(MessageText());
    MessagePopup::instance->Close();
  }
  Seconds(0.5f);
  EXPECT_EQ(seen, (std::vector<std::string>{"one", "two", "three"}));
  // Only "two" was given the value 2, so one call in total shows that each message kept its own
  // action.
  EXPECT_EQ(endScreens, 1) << "the second message's end screen";
  EXPECT_EQ(MessagePopup::instance, nullptr);

  // Its screen goes while it shows: the message is not lost.
  Util::ShowMessage("still here", 1);
  ASSERT_NE(MessagePopup::instance, nullptr);
  auto* next = new engine::GameObject("NextScreens");
  // The layer gets its new root before the old one is destroyed, so a popup opened afterwards has
  // somewhere to go.
  playBase.root = [next] { return &next->transform(); };
  engine::Destroy(screens);
  Frames(2);
  // The popup was a child of `screens` and went with it, without Close() having been called.
  EXPECT_EQ(MessagePopup::instance, nullptr);
  EXPECT_TRUE(MessagePopup::ShowQueued());
  EXPECT_EQ(MessageText(), "still here");
  // The closing action comes back together with the text.
  EXPECT_EQ(MessagePopup::instance->func, 1);
}

TEST_F(SceneFlowTest, NeedMoreOpensTheDiamondOfferForAShortfallOfAtMostTwoThirds) {
  auto* screens = new engine::GameObject("Screens");
  PlayBase(screens);
  // The offer itself: its title names the missing diamonds.
  CoreData::instance->SetDiamonds(150);
  Util::ShowNeedMore(300, 3, 0);
  ASSERT_NE(NeedDiamonds::instance, nullptr);
  EXPECT_NE(NeedDiamonds::instance->title->text.find("150"), std::string::npos) << NeedDiamonds::instance->title->text;
  NeedDiamonds::instance->Close();
  Seconds(0.5f);
  EXPECT_EQ(NeedDiamonds::instance, nullptr);
  // From here on the template is a bare object, and the hook below receives the need. The real
  // offer therefore has to be tested before this line.
  engine::Resources::RegisterTemplate("Prefabs/NeedDiamonds", [] { return new engine::GameObject("NeedDiamonds"); });
  struct Case {
    int diamonds;
    int offered;  // the need handed to the offer; -1: the message instead
  };
  // For a need of 300 the limit is 200. Having 150 leaves 150 missing and having 100 leaves
  // exactly 200, so both get the offer; having 50 leaves 250 missing and gets the message.
  for (Case c : {Case{150, 150}, Case{100, 200}, Case{50, -1}}) {
    SCOPED_TRACE(c.diamonds);
    // Stays -1 if the hook is not called, which is what the message case expects.
    int need = -1;
    Util::hooks.setNeedMore = [&](engine::GameObject*, int n, int, std::function<void()>) { need = n; };
    CoreData::instance->SetDiamonds(c.diamonds);
    Util::ShowNeedMore(300, 3, 0);
    EXPECT_EQ(need, c.offered);
    if (c.offered < 0) {
      EXPECT_EQ(MessageText(), LocalizationManager::instance->GetLocalizedValue("NOT_ENOUGH_DIAMONDS"));
      EXPECT_EQ(MessagePopup::instance->func, 0);
    }
  }
}

TEST(UtilTest, FileNamesBecomeShortTitles) {
  struct Case {
    const char* name;
    const char* title;
  };
  // The extension goes in either case, and dashes, underscores and commas become spaces. Up to 22
  // characters stay whole; a longer title keeps 22 and gets "...". Characters are counted, not
  // bytes: the 22 kept in the last case take 39 bytes in UTF-8.
  for (Case c : {Case{"my-song_name,final version 2.mp3", "my song name final ver..."},
                 Case{"Short.MP3", "Short"},
                 Case{"exactly_twenty_two_ch.mp3", "exactly twenty two ch"},
                 Case{"twenty-two-characters!.mp3", "twenty two characters!"},
                 Case{"äöü-äöü-äöü-äöü-äöü-äöü.mp3", "äöü äöü äöü äöü äöü äö..."}}) {
    EXPECT_EQ(Util::FileNameToTitle(c.name), c.title) << c.name;
  }
}

TEST(UtilTest, SmallHelpers) {
  EXPECT_EQ(Util::FirstCharToUpper("hELLO wORLD it's mE"), "Hello World It's Me");
  EXPECT_EQ(Util::SongToMidi("a.mp3"), "a.mid");
  EXPECT_EQ(Util::GetParentFolder("/usr/lib"), std::optional<std::string>("/usr"));
  // The root has no parent, which is reported as an empty optional and not as "/" again.
  EXPECT_EQ(Util::GetParentFolder("/"), std::nullopt);
  EXPECT_TRUE(Util::CanReadDirectory("/"));
  EXPECT_FALSE(Util::CanReadDirectory("/no/such/folder"));
  engine::Vector3 v(1, 2, 3);
  EXPECT_EQ(Util::SetPositionXZ(v, 7, 9), engine::Vector3(7, 2, 9));
  // The old x and z show that the call before returned a changed copy and left v alone.
  EXPECT_EQ(Util::SetPositionY(v, 5), engine::Vector3(1, 5, 3));
  // Every value of the range but the excluded one comes up, and only those.
  std::set<int> seen;
  for (int i = 0; i < 400; ++i) seen.insert(Util::RandomExclude(2, 6, 4));
  // The upper bound is exclusive: 2 up to but not including 6, without 4, leaves 2, 3 and 5.
  EXPECT_EQ(seen, (std::set<int>{2, 3, 5}));
}

namespace {

// The popups open now (every live PopupUI that has not started to close), by object name.
std::vector<std::string> OpenPopups() {
  std::vector<std::string> names;
  // An explicit stack replaces recursion; it starts with a copy of the scene's root objects.
  std::vector<engine::GameObject*> stack(engine::World::roots().begin(), engine::World::roots().end());
  while (!stack.empty()) {
    engine::GameObject* g = stack.back();
    stack.pop_back();
    // Destroyed objects are passed over before their components or children are touched.
    if (!engine::IsAlive(g)) continue;
    for (auto& c : g->components())
      if (auto* p = dynamic_cast<PopupUI*>(c.get()); p && p->isOpen() && g->activeInHierarchy()) names.push_back(g->name);
    for (engine::Transform* ch : g->transform().children()) stack.push_back(ch->gameObject());
  }
  // The walk visits objects in no useful order, so sorting makes the result comparable with a
  // fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

// Every popup template there is, opened on the home screen: the back key closes it and
// opens nothing else. A popup that cannot be dismissed stays.
TEST_F(SceneFlowTest, TheBackKeyClosesEveryKindOfPopupAndNothingElse) {
  LoadConfig();
  engine::World::LoadScene("Home");
  Seconds(0.5f);
  ASSERT_NE(HomeManager::instance, nullptr);
  // Whatever opened by itself at the home start goes first.
  for (int i = 0; i < 10 && !OpenPopups().empty(); ++i) {
    // Sent only while a popup is open: on a bare home screen the key would open the exit question
    // instead.
    engine::Input::QueueBackKey();
    Seconds(0.5f);
  }
  ASSERT_EQ(OpenPopups(), std::vector<std::string>{});

  struct Case {
    std::string name;
    // Null for the plain templates; otherwise it styles the popup before the key is pressed.
    std::function<void(engine::GameObject*)> setup;  // after it opened
    bool stays;
  };
  std::vector<Case> cases;
  for (const std::string& path : engine::Resources::TemplatePaths("Prefabs/")) {
    // "Prefabs/" has 8 characters, so this leaves the name that Util::ShowPopUp takes.
    const std::string name = path.substr(8);
    // A popup is a template whose root is a PopupUI.
    engine::GameObject* probe = engine::Resources::Instantiate(path);
    const bool popup = probe && probe->GetComponent<PopupUI>();
    // Removed at once and not at the end of a frame, so no probe is still there when the cases
    // run.
    if (probe) engine::DestroyImmediate(probe);
    if (popup) cases.push_back({name, nullptr, false});
  }
  // Keeps the test from passing on a list that has become short or empty.
  ASSERT_GE(cases.size(), 18u) << "every popup the game has";
  // Tips is tried in two styles: style 2 must withstand the back key, style 1 must close.
  cases.push_back({"Tips", [](engine::GameObject* g) { g->GetComponent<Tips>()->SetStyle(2); }, true});
  cases.push_back({"Tips", [](engine::GameObject* g) { g->GetComponent<Tips>()->SetStyle(1); }, false});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + (c.setup ? " (styled)" : ""));
    engine::GameObject* g = Util::ShowPopUp(c.name);
    ASSERT_NE(g, nullptr);
    if (c.setup) c.setup(g);
    Seconds(0.4f);
    // Exactly one popup may be open. Its object name is used because it need not equal the
    // template's name.
    ASSERT_EQ(OpenPopups(), std::vector<std::string>{g->name});
    engine::Input::QueueBackKey();
    Seconds(0.5f);
    if (c.stays) {
      EXPECT_EQ(OpenPopups(), std::vector<std::string>{g->name});
      // A popup that stays has to be removed by hand, or it would still be open in the next case.
      engine::Destroy(g);
      Frames(1);
    } else {
      EXPECT_EQ(OpenPopups(), std::vector<std::string>{}) << "closed, and nothing else opened";
    }
    EXPECT_EQ(engine::World::activeScene(), "Home");
    EXPECT_FALSE(engine::Application::quitRequested());
  }
}

#include "scenes/PlayLoader.h"

#include <filesystem>

#include "scenes/Curves.h"
#include "scenes/MainGameScene.h"
#include "audio/SuperpoweredSDK.h"
#include "catalogue/RemoteFilesData.h"
#include "core/GameController.h"
#include "core/UIController.h"
#include "data/Configuration.h"
#include "frontend/PopupUI.h"
#include "frontend/SceneFader.h"
#include "frontend/Util.h"
#include "platform/Application.h"
#include "platform/Engine.h"
#include "platform/Options.h"
#include "platform/Input.h"
#include "platform/Log.h"
#include "platform/Singleton.h"
#include "platform/physics/Physics.h"

namespace fs = std::filesystem;

namespace {

bool IsFile(const std::string& p) {
  std::error_code ec;
  return !p.empty() && fs::is_regular_file(p, ec);
}

// The song's path as the song list would pass it.
std::string Resolve(const std::string& song) {
  if (song.empty() || RemoteFilesData::songList.Contains(song) || RemoteFilesData::localSongList.Contains(song))
    return song;
  if (!IsFile(song)) return song;  // not in the catalogue: the fader reports it
  // An MP3 on disk, taken as an imported song (kept in memory: --play does not import).
  std::error_code ec;
  std::string abs = fs::absolute(song, ec).lexically_normal().string();
  if (!RemoteFilesData::localSongList.Contains(abs)) {
    std::vector<float> bpm = SuperpoweredSDK::ParseBPM("120");
    auto item = std::make_shared<Item>(abs, fs::path(abs).stem().string(), bpm[0], bpm[1], 0, "OPEN", 0);
    RemoteFilesData::localSongList.Add(abs, item);
  }
  return abs;
}

class ProgramPlayer : public engine::Component {
 public:
  static inline ProgramPlayer* instance = nullptr;
  bool giveFirstTap = false;
  bool autoplay = false;
  std::chrono::steady_clock::time_point started;

  void Awake() override {
    if (!engine::KeepSingleton(instance, this)) return;
    engine::Application::Report()["scenes"] = engine::Json::array();
    sceneId_ = engine::World::sceneLoaded.Add([this](const std::string& scene) { OnScene(scene); });
    SceneFader::onLoadFailed = [this](const std::string&) { OnLoadFailed(); };
  }
  void OnDestroy() override {
    if (!engine::ReleaseSingleton(instance, this)) return;
    engine::World::sceneLoaded.Remove(sceneId_);
    SceneFader::onLoadFailed = nullptr;
  }

 private:
  void OnScene(const std::string& scene) {
    engine::Application::Report()["scenes"].push_back(scene);
    // The launch's hand-over reloads the settings; --autoplay outlasts it.
    if (scene == "MainGame" && autoplay && Configuration::instance) Configuration::instance->isAutoPlay = true;
    if (scene == "MainGame" && !timed_) {
      timed_ = true;
      StartTask(TimeFirstRunFrame());
    }
    if (scene == "MainGame" && giveFirstTap) {
      StopTask(tap_);
      tap_ = StartTask(FirstTap());
    }
  }

  void OnLoadFailed() {
    engine::Application::Report()["status"] = "LOAD_FAILED";
    if (engine::Application::isHeadless()) StartTask(EndOnceShown());
  }

  // The first tap: once the start screen has been drawn (a player sees it before tapping;
  // the first frame of a scene is the slow one, and the run must not take its time step)
  // and the music is ready.
  engine::Task FirstTap() {
    co_await engine::NextFrame{};
    co_await engine::WaitUntil{[] {
      UIController* ui = UIController::ui;
      return GameController::controller && ui && ui->gameui && ui->gameui->activeInHierarchy() &&
             SuperpoweredSDK::instance && SuperpoweredSDK::instance->isReady;
    }};
    engine::Vector2 centre(engine::Screen::width() * 0.5f, engine::Screen::height() * 0.4f);
    engine::Input::QueuePointerDown(centre);
    co_await engine::NextFrame{};
    engine::Input::QueuePointerUp(centre);
  }

  engine::Task TimeFirstRunFrame() {
    co_await engine::EndOfFrame{};
    const auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    engine::Application::Report()["firstRunFrameMs"] = ms;
  }

  // A headless run ends with the failure message on screen (or after 10 s of waiting).
  engine::Task EndOnceShown() {
    const float until = engine::Time::time() + 10;
    co_await engine::WaitUntil{[until] {
      return (MessagePopup::instance && MessagePopup::instance->isOpen()) || engine::Time::time() > until;
    }};
    co_await engine::NextFrame{};
    engine::Application::Quit();
  }

  engine::Event<const std::string&>::Id sceneId_{};
  engine::TaskHandle tap_;
  bool timed_ = false;
};

engine::ResetHook reset{"ProgramPlayer", [] { ProgramPlayer::instance = nullptr; }};

}  // namespace

namespace scenes {

void RegisterPlayScene() {
  if (Configuration::instance) Configuration::instance->defaultCurve = DefaultCurve();
  // The back key of the play scene. With no home scene to leave for yet, it pauses a live
  // run, and keeps the pause screen's time stopped (the key itself sets the scale to 1).
  if (!Configuration::onBackKey)
    Configuration::onBackKey = [] {
      if (!GameController::IsLive()) return;
      UIController* ui = UIController::ui;
      if (ui && ui->pauseui && ui->pauseui->activeInHierarchy()) engine::Time::SetTimeScale(0);
      else GameController::controller->Pause();
    };
  engine::Physics::Install();
  RegisterMainGame();
}

void PreparePlay() {
  // The persistent components come from start-up (scenes/Boot.cpp).
  if (RemoteFilesData::songList.empty() && RemoteFilesData::instance) RemoteFilesData::instance->LoadSongConfig();
  RegisterPlayScene();
}

void StartPlay(const std::string& song) {
  PreparePlay();
  Util::GoToGamePlay(Resolve(song));
}

void InstallProgramPlayer(bool autoplay, std::chrono::steady_clock::time_point started) {
  engine::World::BuildScope scope;
  auto* player = (new engine::GameObject("ProgramPlayer"))->AddComponent<ProgramPlayer>();
  // A script gives its own taps.
  player->giveFirstTap = autoplay || (engine::Application::isHeadless() && engine::Options::Get().script.empty());
  player->autoplay = autoplay;
  player->started = started;
}

}  // namespace scenes

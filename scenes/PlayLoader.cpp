#include "scenes/PlayLoader.h"

#include <filesystem>

#include "scenes/Curves.h"
#include "scenes/MainGameScene.h"
#include "audio/SuperpoweredSDK.h"
#include "catalogue/RemoteFilesData.h"
#include "core/Ball.h"
#include "core/GameController.h"
#include "core/UIController.h"
#include "data/Configuration.h"
#include "data/RemoteCfg.h"
#include "frontend/LocalizationManager.h"
#include "frontend/PopupUI.h"
#include "frontend/SceneFader.h"
#include "frontend/SongImport.h"
#include "frontend/Util.h"
#include "platform/Application.h"
#include "platform/Engine.h"
#include "platform/Input.h"
#include "platform/Log.h"
#include "platform/Singleton.h"
#include "platform/audio/Audio.h"
#include "platform/physics/Physics.h"

namespace fs = std::filesystem;

namespace {

bool IsFile(const std::string& p) {
  std::error_code ec;
  return !p.empty() && fs::is_regular_file(p, ec);
}

// The song's path as the song list would pass it. An MP3 on disk that the local song list
// does not hold yet is imported first (as the file selector imports it, but free); "" with
// `error` set when that fails. `mustImport`: the song has to be such a file.
std::string Resolve(const std::string& song, bool mustImport, std::string& error) {
  if (!mustImport && (song.empty() || RemoteFilesData::songList.Contains(song) ||
                      RemoteFilesData::localSongList.Contains(song)))
    return song;
  if (!IsFile(song) && !mustImport) return song;  // not in the catalogue: the fader reports it
  std::string why = "no such file";
  ItemPtr item = IsFile(song) ? SongImport::ImportNow(song, why) : nullptr;
  if (item) return item->path;
  // As the fader says it of a song that cannot load, with the reason after the path.
  const std::string cant = LocalizationManager::instance
                               ? LocalizationManager::instance->GetLocalizedValue("CANT_LOAD_SONG")
                               : std::string("CANT_LOAD_SONG");
  error = cant + ": " + SongImport::NormalPath(song) + ": " + why;
  return {};
}

class ProgramPlayer : public engine::Component {
 public:
  static inline ProgramPlayer* instance = nullptr;
  bool giveFirstTap = false;
  bool autoplay = false;
  bool stopAtRunEnd = false;
  bool playing = false;  // a song from the command line: its failure message ends the run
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
    if (scene == "MainGame") {
      // The output the run plays on (its start-position correction is the run's own:
      // RunReport writes it when the run starts).
      const engine::Audio::Output out = engine::Audio::OutputDevice();
      engine::Json& audio = engine::Application::Report()["audio"];
      audio["device"] = out.name;
      audio["latencyMs"] = out.accounted * 1000;
    }
    if (scene == "MainGame" && giveFirstTap) {
      StopTask(tap_);
      tap_ = StartTask(FirstTap());
    }
    if (!stopAtRunEnd) return;
    if (scene == "MainGame") {
      ranOnce_ = true;
      StopTask(end_);
      end_ = StartTask(EndAtRunEnd());
    } else if ((scene == "Home" || scene == "Home2") && !ranOnce_ && !playing) {
      engine::LogInfo("no run to play and no --seconds: the headless run ends on the home screen");
      StartTask(EndNextFrame());
    }
  }

  void OnLoadFailed() {
    engine::Application::Report()["status"] = "LOAD_FAILED";
    if (engine::Application::isHeadless()) StartTask(EndOnceShown());
  }

  // The first tap: once the start screen has been drawn (a player sees it before tapping;
  // the first frame of a scene is the slow one, and the run must not take its time step),
  // the music is ready and the output clock moves (a sound card can take a while to call
  // back after it opens; a few seconds at most are waited for it, the music keeps to the
  // game clock anyway).
  engine::Task FirstTap() {
    co_await engine::NextFrame{};
    const auto waitOutputUntil = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    co_await engine::WaitUntil{[waitOutputUntil] {
      UIController* ui = UIController::ui;
      return GameController::controller && ui && ui->gameui && ui->gameui->activeInHierarchy() &&
             SuperpoweredSDK::instance && SuperpoweredSDK::instance->isReady &&
             (engine::Audio::IsRunning() || std::chrono::steady_clock::now() > waitOutputUntil);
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

  // The run is over once its end-of-run screen shows; an auto-played ball never falls, so
  // its run ends after the first endless lap past the song.
  engine::Task EndAtRunEnd() {
    co_await engine::WaitUntil{[] {
      UIController* ui = UIController::ui;
      return (ui && ui->gameover && ui->gameover->activeInHierarchy()) || (Ball::b && Ball::b->endlessMode >= 2);
    }};
    co_await engine::NextFrame{};
    engine::Application::Quit();
  }

  engine::Task EndNextFrame() {
    co_await engine::NextFrame{};
    engine::Application::Quit();
  }

  engine::Event<const std::string&>::Id sceneId_{};
  engine::TaskHandle tap_, end_;
  bool timed_ = false;
  bool ranOnce_ = false;

};

engine::ResetHook reset{"ProgramPlayer", [] { ProgramPlayer::instance = nullptr; }};

}  // namespace

namespace scenes {

void RegisterPlayScene() {
  if (Configuration::instance) Configuration::instance->defaultCurve = DefaultCurve();
  engine::Physics::Install();
  RegisterMainGame();
}

void PreparePlay() {
  // The persistent components come from start-up (scenes/Boot.cpp).
  if (RemoteFilesData::songList.empty() && RemoteFilesData::instance) RemoteFilesData::instance->LoadSongConfig();
  RegisterPlayScene();
}

bool StartPlay(const std::string& song, bool mustImport, std::string& error) {
  PreparePlay();
  const std::string path = Resolve(song, mustImport, error);
  if (path.empty() && !error.empty()) {
    engine::Json& report = engine::Application::Report();
    report["status"] = "LOAD_FAILED";
    report["load"] = {{"message", error}};
    return false;
  }
  Util::GoToGamePlay(path);
  return true;
}

void StartPlay(const std::string& song) {
  std::string error;
  if (!StartPlay(song, false, error)) engine::LogError(error);
}

bool IsPlayableName(const std::string& song) {
  PreparePlay();
  return !song.empty() && (RemoteFilesData::songList.Contains(song) || RemoteFilesData::localSongList.Contains(song) ||
                           IsFile(song));
}

void InstallProgramPlayer(bool autoplay, std::chrono::steady_clock::time_point started, bool scripted,
                          bool untimed, bool playing) {
  engine::World::BuildScope scope;
  auto* player = (new engine::GameObject("ProgramPlayer"))->AddComponent<ProgramPlayer>();
  player->giveFirstTap = autoplay || (engine::Application::isHeadless() && !scripted);
  player->autoplay = autoplay;
  player->stopAtRunEnd = untimed && engine::Application::isHeadless() && !scripted;
  player->playing = playing;
  player->started = started;
}

}  // namespace scenes

#include "scenes/Boot.h"

#include <cstdio>

#include "scenes/ContentBinding.h"

#include "ads/AdsSetup.h"
#include "audio/SoundManager.h"
#include "audio/SuperpoweredSDK.h"
#include "catalogue/RemoteFilesData.h"
#include "data/Configuration.h"
#include "data/CoreData.h"
#include "data/PlayerSettings.h"
#include "data/RemoteCfg.h"
#include "frontend/Calibration.h"
#include "frontend/LocalizationManager.h"
#include "frontend/LoadingScript.h"
#include "frontend/SceneFader.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Options.h"
#include "platform/ui/Graphic.h"

#include "scenes/FlowScenes.h"
#include "scenes/Notices.h"
#include "scenes/PlayLoader.h"
#include "platform/Application.h"

namespace scenes {

namespace {

template <typename T>
T* Persistent(const char* name) {
  engine::World::BuildScope scope;
  auto* g = new engine::GameObject(name);
  return g->AddComponent<T>();
}

}  // namespace

bool CreatePersistentObjects(const engine::Options& tuning, std::string& error) {
  BindContentServices();
  // The components that survive scene changes. The catalogue store and the progress
  // store exist before the tuning table finishes loading: its last step fills the
  // catalogue and raises the catalogue-ready event the progress store listens to.
  RemoteCfg* cfg = Persistent<RemoteCfg>("RemoteCfg");
  Persistent<RemoteFilesData>("RemoteFilesData");
  Persistent<Configuration>("Configuration");
  Persistent<CoreData>("CoreData");
  Persistent<SuperpoweredSDK>("SuperpoweredSDK");
  Persistent<SoundManager>("SoundManager");
  Persistent<LocalizationManager>("LocalizationManager");
  Persistent<SaveNotice>("SaveNotice");
  CreateSceneFader();
  RegisterFlowScenes();
  RegisterPlayScene();
  if (!cfg->ApplyCommandLine(tuning, error)) return false;
  ads::Install(tuning);
  engine::Text::textScale = static_cast<float>(settings::TextScale()) / 100.0f;
  // No remote configuration service is connected: the fetch completes at once, so the
  // table (and with it the catalogue) is ready before the first scene. The loading
  // screen's own call then only saves the table again.
  cfg->LoadRemoteConfig();
  return true;
}

bool StartFirstScene(const engine::Options& options, std::chrono::steady_clock::time_point started,
                     std::string& error) {
  // Checked before the launch is handed over, which stores the current song and counts it.
  if (!options.play.empty() && !options.importSong && !IsPlayableName(options.play)) {
    error = "--play " + options.play + ": no such song (not in the catalogue, not imported, no such file)";
    return false;
  }
  InstallProgramPlayer(options.autoplay, started, !options.script.empty(), options.seconds <= 0,
                       !options.play.empty());
  if (options.calibrate) {
    // Straight to the home screen (also on a first launch), where the calibration opens.
    if (RemoteFilesData::instance) RemoteFilesData::instance->IsReady();
    if (Configuration::instance) Configuration::instance->GameLoaded(false);
    Calibration::openAtStart = true;
    engine::World::LoadScene(LoadingScript::HomeScene());
    return true;
  }
  if (options.play.empty()) {
    engine::World::LoadScene("Loading");
    return true;
  }
  // A run from the command line skips the loading screen but not what it does: the
  // catalogue is ready (the one-time version check runs), and the launch is handed over.
  if (RemoteFilesData::instance) RemoteFilesData::instance->IsReady();
  if (Configuration::instance) {
    const bool first = Configuration::IntroIsOn();
    Configuration::instance->GameLoaded(first);
  }
  std::string failed;
  if (!StartPlay(options.play, options.importSong, failed)) {
    std::fprintf(stderr, "quorvan: %s\n", failed.c_str());
    engine::Application::Quit();
  }
  return true;
}

}  // namespace scenes

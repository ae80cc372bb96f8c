#include "scenes/Boot.h"

#include "scenes/ContentBinding.h"

#include "audio/SoundManager.h"
#include "audio/SuperpoweredSDK.h"
#include "catalogue/RemoteFilesData.h"
#include "data/Configuration.h"
#include "data/CoreData.h"
#include "data/RemoteCfg.h"
#include "frontend/LocalizationManager.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Options.h"

#include "scenes/PlayLoader.h"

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
  if (!cfg->ApplyCommandLine(tuning, error)) return false;
  cfg->LoadRemoteConfig();
  return true;
}

void StartFirstScene(const engine::Options& options) {
  StartPlay(options.play, options.autoplay);
}

}  // namespace scenes

#include "app/Boot.h"

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Options.h"

#ifdef QV_HAVE_data
#include "data/RemoteCfg.h"
#endif
#ifdef QV_HAVE_PLAYLOADER
#include "app/PlayLoader.h"
#endif

namespace app {

namespace {
template <typename T>
T* Persistent(const char* name) {
  engine::World::BuildScope scope;
  auto* g = new engine::GameObject(name);
  return g->AddComponent<T>();
}
}  // namespace

bool CreatePersistentObjects(std::string& error) {
#ifdef QV_HAVE_data
  RemoteCfg* cfg = Persistent<RemoteCfg>("RemoteCfg");
  if (!cfg->ApplyCommandLine(engine::Options::Get(), error)) return false;
  cfg->LoadRemoteConfig();
#endif
  return true;
}

void StartFirstScene() {
#ifdef QV_HAVE_PLAYLOADER
  StartPlay(engine::Options::Get().play);
#endif
}

}  // namespace app

#include "app/Boot.h"

#include "audio/SoundManager.h"
#include "audio/SuperpoweredSDK.h"
#include "catalogue/RemoteFilesData.h"
#include "data/Configuration.h"
#include "data/CoreData.h"
#include "data/RemoteCfg.h"
#include "frontend/LocalizationManager.h"
#include "platform/Engine.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/Options.h"
#include "platform/render/Gradient.h"

#ifdef QV_HAVE_PLAYLOADER
#include "app/PlayLoader.h"
#endif

namespace app {

namespace {

template <typename T>
T* Persistent(const char* name, void (*configure)(T*) = nullptr) {
  engine::World::BuildScope scope;
  auto* g = new engine::GameObject(name);
  T* c = g->AddComponent<T>();
  if (configure) configure(c);
  return c;
}

// The balls' trail gradients, authored in BallMaterials/balls.json (one entry per ball id).
std::vector<engine::Gradient> BallGradients() {
  std::vector<engine::Gradient> out;
  auto text = engine::Resources::LoadText("BallMaterials/balls.json");
  if (!text) {
    engine::LogWarning("BallMaterials/balls.json is missing; balls have plain trails");
    return out;
  }
  engine::Json balls = engine::Json::parse(*text, nullptr, false);
  if (!balls.is_array()) {
    engine::LogWarning("BallMaterials/balls.json is not a list; balls have plain trails");
    return out;
  }
  for (const auto& ball : balls) {
    engine::Gradient g;
    std::vector<engine::GradientColorKey> colors;
    std::vector<engine::GradientAlphaKey> alphas;
    for (const auto& key : ball.value("trail", engine::Json::array())) {
      auto c = key.value("color", std::vector<float>{1, 1, 1, 1});
      float t = key.value("t", 0.0f);
      if (c.size() < 3) continue;
      colors.push_back({engine::Color(c[0], c[1], c[2]), t});
      alphas.push_back({c.size() > 3 ? c[3] : 1.0f, t});
    }
    if (!colors.empty()) g.SetKeys(colors, alphas);
    out.push_back(g);
  }
  return out;
}

}  // namespace

bool CreatePersistentObjects(std::string& error) {
  // The components that survive scene changes. The catalogue store and the progress
  // store exist before the tuning table finishes loading: its last step fills the
  // catalogue and raises the catalogue-ready event the progress store listens to.
  RemoteCfg* cfg = Persistent<RemoteCfg>("RemoteCfg");
  Persistent<RemoteFilesData>("RemoteFilesData");
  Persistent<Configuration>("Configuration");
  Persistent<CoreData>("CoreData", [](CoreData* c) { c->ballGradient = BallGradients(); });
  Persistent<SuperpoweredSDK>("SuperpoweredSDK");
  Persistent<SoundManager>("SoundManager");
  Persistent<LocalizationManager>("LocalizationManager");
  if (!cfg->ApplyCommandLine(engine::Options::Get(), error)) return false;
  cfg->LoadRemoteConfig();
  return true;
}

void StartFirstScene() {
#ifdef QV_HAVE_PLAYLOADER
  StartPlay(engine::Options::Get().play);
#endif
}

}  // namespace app

// The loading scene's component: the launch counters and the host's start-up calls, then
// a wait until the song catalogue and the tuning table are ready and the screen has shown
// for at least loadingTime seconds. The first launch goes straight into a run of the
// current song; later launches open the home scene (loaded in the background meanwhile).
//
// Its screen (built by the scenes): the game's name, `progressBar` (a filled image) and
// `stepText`, the current step.
#pragma once
#include <memory>
#include <string>

#include "platform/Engine.h"
#include "platform/Object.h"
#include "platform/ui/ScreenStack.h"

namespace engine {
class Image;
class Text;
}  // namespace engine

class LoadingScript : public engine::Component {
 public:
  static inline LoadingScript* instance = nullptr;
  static constexpr const char* kAppShowGameOpen = "AppShowGameOpen";
  static constexpr const char* kShowRateUsDialog = "ShowRateUsDialog";

  bool moved = false;
  float loadingTime = 1.0f;  // at most 5 s, or the screen never finishes
  float startWaitTime = 0;
  std::shared_ptr<engine::AsyncOperation> async;
  engine::Image* progressBar = nullptr;
  engine::Text* stepText = nullptr;

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

  // The home scene of this launch: "Home2" while the Christmas event is on, else "Home".
  static std::string HomeScene();

 private:
  void ShowStep(const std::string& key, float progress);
  // The loading screen's base layer: messages open under it; the back key does nothing.
  engine::LayerHook screen_;
};

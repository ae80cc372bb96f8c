// The home scene's manager: the tabs (0 home with the song list, 2 achievements, 3 settings), the current
// song's title, the play button, the back key's home-screen steps, and the screen root
// popups open on.
#pragma once
#include <functional>
#include <vector>

#include "platform/Object.h"
#include "platform/ui/ScreenStack.h"

namespace engine {
class Image;
class Text;
}  // namespace engine

class GroundMusic;

class HomeManager : public engine::Component {
 public:
  static inline HomeManager* instance = nullptr;
  engine::GameObject* homeContainer = nullptr;
  engine::GameObject* videoDiamondButton = nullptr;
  engine::Image* bg2 = nullptr;  // flashed on a tab change
  engine::Text* songName = nullptr;
  engine::Text* achievementBadge = nullptr;  // rewards waiting, on the achievements button
  GroundMusic* groundMusic = nullptr;  // the menu music
  std::vector<engine::GameObject*> bottomButtons;
  std::vector<engine::GameObject*> contentTabs;  // 0 home, 2 achievements, 3 settings
  int activeId = 0;
  bool onTransition = false;

  // Shows or hides the top bar's diamond display (set by the scene that builds it).
  static inline std::function<void(bool)> toggleDiamond;
  // Closes a panel of the home screen set up above this layer (the ball collection) when it
  // is open; true when it did.
  static inline std::function<bool()> closePanel;

  void Awake() override;
  void Start() override;
  void OnDestroy() override;
  // The home tab with the current song's name; an open tips popup goes.
  void ShowHome();
  // Shows tab `index` (again, when it is already shown) with a flash of bg2.
  void ChangeContentTo(int index);
  // Button sound and the settings tab.
  void ShowSettings();
  // Button sound and the achievements tab, with the diamond display.
  void ShowAchievement();
  // Button sound; the "Tips" popup (style 2: the download wait) unless one is open.
  void ShowTips(int style);
  // A run of the current song; the menu music stops.
  void Play();
  // The back key on the home screen once no popup is open: the settings tab closes, else
  // the exit popup opens.
  void OnBackKey();

 private:
  // The home screen's base layer: popups open under this object; the back key goes to
  // OnBackKey once no popup is above it.
  engine::LayerHook screen_;
  engine::Task Flash();
};

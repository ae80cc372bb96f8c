// The home scene's manager: the screen root popups open on, the current song's title
// and its play button. (The tabs, song list and reward features come with the menus.)
#pragma once
#include "platform/Object.h"

namespace engine {
class Text;
}

class HomeManager : public engine::Component {
 public:
  static inline HomeManager* instance = nullptr;
  engine::GameObject* homeContainer = nullptr;
  engine::Text* songName = nullptr;

  void Awake() override;
  void Start() override;
  void OnDestroy() override;
  // The home tab with the current song's name; an open tips popup goes.
  void ShowHome();
  // Button sound; the "Tips" popup (style 2: the download wait) unless one is open.
  void ShowTips(int style);
  // A run of the current song.
  void Play();
};

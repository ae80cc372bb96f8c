// Small helpers the game's parts share: messages to the player, ball materials.
// (Scene changes and popups by name come with the start-up flow and the popup framework.)
#pragma once
#include <memory>
#include <string>

#include "platform/Object.h"

namespace engine {
class Material;
}

// The message shown to the player until the popup framework exists: an object named
// "Message" holding the text and what closing it does.
class MessageObject : public engine::Component {
 public:
  std::string message;
  int setFunc = 0;  // 1: closing returns home; 2: shows the end-of-run screen
  static inline MessageObject* instance = nullptr;
  void Awake() override;
  void OnDestroy() override;
};

class Util {
 public:
  // Shows `msg` (already localized) to the player; `setFunc` says what closing it does.
  // One message at a time: a new one replaces the text of the one showing.
  static void ShowMessage(const std::string& msg, int setFunc);
  // The material of ball `id`: the resource "BallMaterials/" + (id + 1) (the play scene's
  // look registers them); null when none is registered.
  static std::shared_ptr<engine::Material> GetBallMaterial(int id);
};

// What the game tells the player about its own state: the one-time notice that progress
// cannot be saved, and the screen shown instead of the game when it cannot start.
#pragma once
#include <string>

#include "platform/Object.h"

namespace scenes {

// A persistent component: retries storing pending preference values, and once per start,
// when values could not be stored, shows "PROGRESS_NOT_SAVED" in the message popup (on
// a screen that has popups, between runs, when no other message is open).
class SaveNotice : public engine::Component {
 public:
  static inline SaveNotice* instance = nullptr;
  static inline bool shown = false;
  void Awake() override;
  void OnDestroy() override;
  void Update() override;
};

// Builds the window's only screen: `message` and a close button that quits.
void BuildRefusalScreen(const std::string& message);

}  // namespace scenes

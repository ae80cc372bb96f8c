// Menus without a pointer: the arrow keys (a controller's d-pad) move a visible focus
// through the buttons a tap could click now, in reading order (rows top to bottom, each
// left to right); Enter (a controller's A) clicks the focused one.
//
//   engine::FocusNavigation::enabled = false;   // e.g. while the arrows steer a run
//
// The event system runs it each frame after the pointer. Up and Left step back, Down and
// Right forward, wrapping at the ends; the first press focuses the first (or last) button.
// The focus shows as a gold border ("FocusRing") around the focused button; it goes when
// that button can no longer be clicked (hidden, covered by a popup, destroyed).
#pragma once
#include <vector>

#include "platform/Object.h"

namespace engine {

class Button;

class FocusNavigation {
 public:
  static inline bool enabled = true;
  static void ProcessFrame();
  // The focused button's object, or nullptr.
  static GameObject* focused();
  // The buttons that can take the focus, in reading order.
  static std::vector<Button*> Candidates();
  static void Reset();
};

}  // namespace engine

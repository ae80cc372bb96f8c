// Buttons and scroll views, driven by the UI event system (EventSystem.h) from the pointer.
//
//   auto* b = obj->AddComponent<engine::Button>();     // needs a raycast Graphic on it or
//   b->onClick += [] { ... };                          // below it to be hit
//   b->interactable = false;                           // greyed, ignores the pointer
//
// A click is a press and release on the same button without dragging (a drag of more than
// 12 canvas units hands the pointer to the nearest scroll view instead). While pressed the
// button scales to pressedScale about its pivot.
#pragma once
#include "platform/Event.h"
#include "platform/Object.h"
#include "platform/ui/Graphic.h"

namespace engine {

class Button : public Component {
 public:
  Event<> onClick;
  bool interactable = true;
  float pressedScale = 0.94f;
  Color disabledTint{0.6f, 0.6f, 0.6f, 0.8f};

  bool pressed() const { return pressed_; }
  // Invokes onClick when interactable (the event system's click; tests may call it).
  void Press();
  void SetPressed(bool p) { pressed_ = p; }

 private:
  bool pressed_ = false;
};

}  // namespace engine

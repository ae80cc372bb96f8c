/*
 * Delivers a click to onClick, unless the button is currently unavailable.
 */
#include "platform/ui/Button.h"

namespace engine {

void Button::Press() {
  if (!interactable || !isActiveAndEnabled()) return;
  onClick.Invoke();
}

}  // namespace engine

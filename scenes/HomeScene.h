// The home scene built in code: the top bar, the home tab (current song, play button and
// the song list), the settings tab and the bottom tab bar; the song rows' templates and
// the home popups ("Prefabs/ExitPopUp", "Prefabs/RateUs", "Prefabs/LanguageSelection").
#pragma once

namespace scenes {

// Registers the row and popup templates (idempotent).
void RegisterHomeTemplates();
// Builds the home scene's objects into the current world.
void BuildHomeScreen();

}  // namespace scenes

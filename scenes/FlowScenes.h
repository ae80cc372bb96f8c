// The scenes and templates of the app's flow, built in code: the loading scene
// "Loading" (the first scene), the home scenes "Home" and "Home2", the scene fader's
// screen, the popup templates "Prefabs/MessagePopup" and "Prefabs/Tips"; and the hooks that let
// the front end reach the play scene's screens.
#pragma once

class SceneFader;

namespace scenes {

// The fader as a persistent object with its full-screen canvas (call once at start-up).
SceneFader* CreateSceneFader();
// Registers "Loading", "Home", "Home2" and the popup templates (idempotent), and wires
// the front end's hooks to the play scene and the back key.
void RegisterFlowScenes();

// Builders of the scenes' objects into the current world (what loading them runs).
void BuildLoadingScene();
void BuildHomeScene();

}  // namespace scenes

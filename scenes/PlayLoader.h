// Goes straight into a run of a song, until the start-up flow exists.
#pragma once
#include <string>

namespace scenes {

// Starts a run of `song`: a catalogue path (its MP3 and note file from the data folder's
// cache, the bundled assets or the embedded mirror) or an MP3 file on disk, taken as an
// imported song (its note file beside it, else the constant beat). An empty `song` takes
// the current song, else the first preloaded song. The music is loaded through the music
// player and the notes through the note loader; then "MainGame" opens. With --autoplay,
// and in headless runs where no one can tap, the first tap is given by the program.
// The persistent components must exist (scenes::CreatePersistentObjects).
void StartPlay(const std::string& song, bool autoplay);

// What a run needs before the play scene is built, and its registration: the catalogue's
// song list (when not loaded yet), the settings' shared ease, physics, and "MainGame"
// with its templates. StartPlay calls it; safe to call again.
void PreparePlay();

}  // namespace scenes

// Goes straight into a run of a song, until the start-up flow exists.
#pragma once
#include <string>

// Starts a run of `song`: a catalogue path (its MP3 and note file from the data folder's
// cache, the bundled assets or the embedded mirror) or an MP3 file on disk, taken as an
// imported song (its note file beside it, else the constant beat). An empty `song` takes
// the current song, else the first preloaded song. The music is loaded through the music
// player and the notes through the note loader; then "MainGame" opens. With --autoplay,
// and in headless runs where no one can tap, the first tap is given by the program.
// The persistent components must exist (app::CreatePersistentObjects).
void StartPlay(const std::string& song);

// Start-up of the desktop app: the persistent components and the tuning table.
#pragma once
#include <string>

namespace app {

// Creates the components that live for the whole run of the app, feeds the command
// line's tuning values into the table and finishes loading it. Returns false with
// `error` set when the command line's configuration is unusable.
bool CreatePersistentObjects(std::string& error);

// Starts what the app shows first: a run of --play SONG, or of the current song.
void StartFirstScene();

}  // namespace app

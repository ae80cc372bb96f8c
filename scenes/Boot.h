// Start-up of the game: the persistent components and the tuning table.
#pragma once
#include <chrono>
#include <string>

namespace engine {
struct Options;
}

namespace scenes {

// Creates the components that live for the whole run of the game, feeds the tuning
// values of `tuning` (its --config file, then its --set values) into the table and
// finishes loading it. Returns false with `error` set when the configuration is unusable.
bool CreatePersistentObjects(const engine::Options& tuning, std::string& error);

// Starts what the game shows first: with --play a run of that song (the tuning table
// loaded, the launch handed over as the loading screen would), else the loading scene.
// `started` is when the program started (the report's "firstRunFrameMs" counts from it).
// False with `error` set, before anything is stored, when --play names no song.
bool StartFirstScene(const engine::Options& options, std::chrono::steady_clock::time_point started,
                     std::string& error);

}  // namespace scenes

// Runs from the command line: --play of a catalogue song or of an MP3 on disk, and the
// program's stand-in for the player where no one can tap.
#pragma once
#include <chrono>
#include <string>

namespace scenes {

// Starts a run of `song` the way tapping it in the song list does (Util::GoToGamePlay):
// a catalogue path goes through the file cache and the mirrors; an MP3 file on disk is
// taken as an imported song (kept in memory, its note file beside it, else the constant
// beat). A name that is neither fails to load like a song missing from the catalogue.
// The persistent components must exist (scenes::CreatePersistentObjects).
void StartPlay(const std::string& song);
// The same for the command line: an MP3 on disk not yet in the local song list is imported
// first (`mustImport`: SONG has to be one). False with `error` set (and the run report's
// status LOAD_FAILED) when the import fails; nothing is added then.
bool StartPlay(const std::string& song, bool mustImport, std::string& error);

// Whether --play can name `song`: a catalogue song, a song of the local song list, or a file
// on disk (imported first). The catalogue is loaded when it is not yet.
bool IsPlayableName(const std::string& song);

// The program's player: in headless runs and with --autoplay it gives every run's first
// tap once the start screen waits for it (with --autoplay the ball steers itself); it lists the scenes loaded in the run report
// ("scenes"), and when a song cannot be loaded it marks the report "status":
// "LOAD_FAILED" and ends a headless run once the message shows. The first frame drawn
// of the first run is reported as "firstRunFrameMs", counted from `started`.
// `scripted`: a UI script drives the program and gives its own taps.
// `untimed`: no --seconds; a headless run the player gives the taps to then ends once the
// run reaches the end-of-run screen or has run one endless lap past the song, or, without
// a song to play (`playing`), at once on the home screen when no run was started.
void InstallProgramPlayer(bool autoplay, std::chrono::steady_clock::time_point started, bool scripted = false,
                          bool untimed = false, bool playing = false);

// The play scene's registration: the settings' shared ease, physics, and "MainGame" with
// its templates. Safe to call again.
void RegisterPlayScene();
// RegisterPlayScene, and the catalogue's song list when it is not loaded yet.
void PreparePlay();

}  // namespace scenes

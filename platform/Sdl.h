// SDL2's entry points, opened with the first window or sound device (see SharedLibrary.h):
// a headless run never loads SDL nor the display and sound libraries it links.
//
//   std::string why;
//   if (!engine::sdl::Load(why)) ...;         // once; any thread
//   engine::sdl::api.InitSubSystem(SDL_INIT_VIDEO);
#pragma once
#include <SDL.h>

#include <string>

namespace engine::sdl {

#define QV_SDL_FUNCS(X)                                                                           \
  X(InitSubSystem) X(QuitSubSystem) X(SetHint) X(GetError) X(free) X(GetPerformanceCounter) \
  X(GetPerformanceFrequency) X(PollEvent) X(CreateWindow) X(DestroyWindow) X(GetWindowFlags)       \
  X(GetWindowSize) X(SetWindowSize) X(GetWindowPosition) X(SetWindowPosition) X(SetWindowFullscreen) \
  X(GetWindowBordersSize) X(GetNumVideoDisplays) X(GetDisplayBounds) X(GetDisplayUsableBounds)       \
  X(GL_SetAttribute) X(GL_CreateContext) X(GL_DeleteContext) X(GL_MakeCurrent) X(GL_SetSwapInterval) \
  X(GL_GetProcAddress) X(GL_GetDrawableSize) X(GL_SwapWindow) X(IsGameController)                  \
  X(GameControllerOpen) X(GameControllerClose) X(GameControllerName) X(GameControllerGetJoystick)    \
  X(JoystickInstanceID) X(GetCurrentAudioDriver) X(GetDefaultAudioInfo) X(OpenAudioDevice)           \
  X(PauseAudioDevice) X(CloseAudioDevice) X(TLSCleanup) X(GetCurrentVideoDriver) X(PumpEvents)           \
  X(GetWindowDisplayIndex) X(SetClipboardText) X(GetClipboardText)

struct Api {
#define QV_SDL_MEMBER(name) decltype(&::SDL_##name) name = nullptr;
  QV_SDL_FUNCS(QV_SDL_MEMBER)
#undef QV_SDL_MEMBER
};
extern Api api;

// Opens libSDL2 and resolves `api` (the first call; later ones return its result), then
// sets the hints the game always runs with. False with `why` when SDL is missing. A thread
// of ours that called SDL calls api.TLSCleanup() before it ends.
bool Load(std::string& why);
// True once Load succeeded.
bool Loaded();

// Where no D-Bus session bus runs (no address given, no socket at its usual place, none
// that the bus launcher recorded for this display), tells libdbus so, instead of letting
// SDL's video start fork and run a bus launcher at every start (some 15 ms, for a bus
// nothing of ours could use). Sets an environment variable: call at the start of main,
// before any thread is started.
void NoSessionBusLaunch();

}  // namespace engine::sdl

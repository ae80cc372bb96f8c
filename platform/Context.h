// The process-wide state of the engine and the game in one place.
//
// Everything that keeps state in statics (the world, time, input, physics, caches, the
// game's singletons and lists) registers a reset here once, at static initialisation:
//
//   static engine::ResetHook reset{"SongStore", [] { SongStore::songList.clear(); }};
//
// Context::Reset() then returns the whole process to its start state: tests call it
// between cases, the program calls it at shutdown. Hooks run by stage (lower first),
// and within a stage in the order they were registered.
#pragma once
#include <functional>

namespace engine {

enum class ResetStage {
  Objects = 0,   // the world's objects and tasks go first (their OnDestroy may still read state)
  Game = 10,     // the game's singletons, lists and hooks
  Engine = 20,   // engine services: physics, input, audio, resources, caches
  Last = 30,     // time and anything that must outlive the others' resets
};

class Context {
 public:
  // Registers `reset` under `name` (for diagnostics). Usually through ResetHook.
  static void OnReset(const char* name, std::function<void()> reset,
                      ResetStage stage = ResetStage::Game);
  // Runs every registered reset. Safe to call any number of times.
  static void Reset();
  // How many resets are registered (diagnostics).
  static int HookCount();
};

// Registers a reset at static initialisation: one per file that holds static state.
struct ResetHook {
  ResetHook(const char* name, std::function<void()> reset, ResetStage stage = ResetStage::Game) {
    Context::OnReset(name, std::move(reset), stage);
  }
};

}  // namespace engine

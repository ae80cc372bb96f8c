// What the content library needs from its host: a diagnostic log, the uniform random source
// and the persistent data folder. The library links nothing of the engine, so the host plugs
// these in (app/ContentBinding.h for the game, cmd_notes.cpp for the tool); the defaults keep
// the library usable on its own: no log lines, a private random generator, no data folder.
#pragma once
#include <functional>
#include <string>

namespace Quorvan::Content {

struct ContentServices {
  // Diagnostic lines ("Note BinaryContentFile 1234"); default: dropped.
  std::function<void(const std::string&)> log;
  // Warnings ("Trying to parse note data from empty MIDI content, ..."); default: dropped.
  std::function<void(const std::string&)> logWarning;
  // Uniform integer in [minInclusive, maxExclusive); default: a private generator.
  std::function<int(int minInclusive, int maxExclusive)> randomRange;
  // The app's persistent data folder without a trailing slash; default: none (empty).
  std::function<std::string()> persistentDataPath;

  // The one set in use. Set it up at start-up, before content is loaded; not thread-safe.
  static ContentServices& Get();
  // Restores the defaults.
  static void Reset();

  // Helpers that respect absent members.
  static void Log(const std::string& msg);
  static void LogWarning(const std::string& msg);
  static int RandomRange(int minInclusive, int maxExclusive);
  static std::string PersistentDataPath();
};

}  // namespace Quorvan::Content

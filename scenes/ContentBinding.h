// Binds the content library's services to the engine layer: TraceLog for diagnostics,
// engine warnings, the engine's seeded random source (so --seed reproduces the random keys
// of notes above 90) and the persistent data folder. qv_content links nothing of the
// engine; the game plugs it in here (the content tool does its own in tools/).
#pragma once
#include "content/ContentServices.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/Random.h"

namespace scenes {

// Call once at start-up, before any note file is loaded.
inline void BindContentServices() {
  Quorvan::Content::ContentServices& s = Quorvan::Content::ContentServices::Get();
  s.log = [](const std::string& m) { TraceLog::Log(m); };
  s.logWarning = [](const std::string& m) { engine::LogWarning(m); };
  s.randomRange = [](int lo, int hi) { return engine::Random::Range(lo, hi); };
  s.persistentDataPath = [] { return engine::Paths::DataDir(); };
}

}  // namespace scenes

// Binds the content library's services to the engine layer: TraceLog for diagnostics,
// engine warnings, the engine's seeded random source (so --seed reproduces the random keys
// of notes above 90) and the persistent data folder. Header-only on purpose: qv_content
// itself does not link the engine; whoever calls this links qv_platform.
#pragma once
#include "content/ContentServices.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/Random.h"

namespace Quorvan::Content {

// Call once at start-up, before any note file is loaded.
inline void UseEngineServices() {
  ContentServices& s = ContentServices::Get();
  s.log = [](const std::string& m) { TraceLog::Log(m); };
  s.logWarning = [](const std::string& m) { engine::LogWarning(m); };
  s.randomRange = [](int lo, int hi) { return engine::Random::Range(lo, hi); };
  s.persistentDataPath = [] { return engine::Paths::DataDir(); };
}

}  // namespace Quorvan::Content

// Preference store and tuning-table start-up costs, on a real SQLite file.
// Goals: committed write <= 100 us (median), read <= 5 us, tuning-table start <= 5 ms.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "data/RemoteCfg.h"
#include "platform/Engine.h"
#include "platform/Prefs.h"

namespace fs = std::filesystem;
using engine::PlayerPrefs;

namespace {

// A fresh store in a folder of its own, removed afterwards.
struct TempStore {
  fs::path dir;
  std::string db;
  explicit TempStore(const char* tag) {
    dir = fs::temp_directory_path() / ("qv-bench-" + std::string(tag) + "-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    db = (dir / "prefs.db").string();
    PlayerPrefs::Open(db);
  }
  ~TempStore() {
    PlayerPrefs::Close();
    fs::remove_all(dir);
  }
};

void BM_PrefsCommittedWrite(benchmark::State& state) {
  TempStore store("write");
  int i = 0;
  for (auto _ : state) PlayerPrefs::SetInt("rc_Tile_Total", ++i);
}
BENCHMARK(BM_PrefsCommittedWrite)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

void BM_PrefsRead(benchmark::State& state) {
  TempStore store("read");
  // A realistic store: the tuning table plus a few hundred progress keys.
  for (int i = 0; i < 300; ++i) PlayerPrefs::SetInt("bestscore/song" + std::to_string(i) + ".mp3", i);
  PlayerPrefs::SetFloat("rc_BallSpeed", 12.0f);
  for (auto _ : state) benchmark::DoNotOptimize(PlayerPrefs::GetFloat("rc_BallSpeed", 15.0f));
}
BENCHMARK(BM_PrefsRead)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

void BM_RemoteCfgGetFloat(benchmark::State& state) {
  TempStore store("get");
  auto* go = new engine::GameObject("RemoteCfg");
  go->AddComponent<RemoteCfg>();
  for (auto _ : state) benchmark::DoNotOptimize(RemoteCfg::GetFloat(RemoteCfg::Key::BallSpeed));
  engine::World::Reset();
}
BENCHMARK(BM_RemoteCfgGetFloat)->Unit(benchmark::kNanosecond);

// The whole start: defaults, stored values, save of all 107 keys, EndLoad.
// arg 0: a first start (empty store); 1: a later start (every key already stored).
void BM_TuningTableStart(benchmark::State& state) {
  TempStore store("start");
  const bool stored = state.range(0) == 1;
  if (stored) {
    auto* go = new engine::GameObject("RemoteCfg");
    go->AddComponent<RemoteCfg>()->LoadRemoteConfig();
    engine::World::Reset();
  }
  for (auto _ : state) {
    if (!stored) {  // a new install: no database file yet
      state.PauseTiming();
      PlayerPrefs::Close();
      for (const char* ext : {"", "-wal", "-shm"}) fs::remove(store.db + ext);
      PlayerPrefs::Open(store.db);
      state.ResumeTiming();
    }
    auto* go = new engine::GameObject("RemoteCfg");
    go->AddComponent<RemoteCfg>()->LoadRemoteConfig();
    state.PauseTiming();
    engine::World::Reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_TuningTableStart)->Arg(0)->Arg(1)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

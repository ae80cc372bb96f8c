// Frame loop overhead: an empty world, and a world of idle components with a task each.
#include <benchmark/benchmark.h>

#include "platform/Engine.h"

namespace {

// Measures what World::Frame costs alone and with 100 or 1,000 objects in the world. Both
// benchmarks reset the world and pin the frame rate before the timed loop, so setup stays out of
// the figures. Update only bumps a counter and the task suspends again as soon as it is resumed,
// which leaves the engine's own dispatch as nearly all of the load.
struct Idle : engine::Component {
  int frames = 0;
  void Update() override { ++frames; }
  engine::Task Tick() {
    while (true) co_await engine::NextFrame{};
  }
};

void BM_EmptyFrame(benchmark::State& state) {
  engine::World::Reset();
  engine::Time::SetFixedFrameRate(60);
  for (auto _ : state) engine::World::Frame(1.0 / 60);
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                  benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EmptyFrame);

void BM_FrameWithComponents(benchmark::State& state) {
  engine::World::Reset();
  engine::Time::SetFixedFrameRate(60);
  for (int i = 0; i < state.range(0); ++i) {
    auto* c = (new engine::GameObject("idle"))->AddComponent<Idle>();
    c->StartTask(c->Tick());
  }
  for (auto _ : state) engine::World::Frame(1.0 / 60);
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                  benchmark::Counter::kIsRate);
  engine::World::Reset();
}
BENCHMARK(BM_FrameWithComponents)->Arg(100)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();

// The home screen's song list with a 2,000-song catalogue: building every row, and one
// frame of the engine while the list scrolls (headless, so the frame is the UI's work:
// layout, tasks and the scroll view, without drawing).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "frontend/SongList.h"
#include "platform/Context.h"
#include "platform/Engine.h"
#include "platform/Options.h"
#include "platform/Paths.h"
#include "platform/Prefs.h"
#include "platform/audio/Audio.h"
#include "platform/ui/RectTransform.h"
#include "records/SongStore.h"
#include "scenes/Boot.h"

namespace fs = std::filesystem;

namespace {

constexpr int kSongs = 2000;

// A fresh engine with the home screen open on a catalogue of `songs` songs whose names are
// `nameLength` characters long.
class HomeWithSongs {
 public:
  HomeWithSongs(int songs, int nameLength) {
    std::string tmpl = (fs::temp_directory_path() / "qv-bench-XXXXXX").string();
    dir_ = mkdtemp(tmpl.data()) ? fs::path(tmpl) : fs::temp_directory_path() / "qv-bench";
    engine::Context::Reset();
    engine::Time::SetFixedFrameRate(60);
    engine::PlayerPrefs::Open(dir_ / "prefs.db");
    engine::Audio::Init(true);
    fs::create_directories(dir_ / "data");
    engine::Paths::SetDataDir(dir_ / "data");
    std::string error;
    ok_ = scenes::CreatePersistentObjects(engine::Options::Get(), error);
    SongStore::songList.clear();
    for (int i = 0; i < songs; ++i) {
      const std::string path = "song_" + std::to_string(i) + ".mp3";
      std::string name = "Song " + std::to_string(i) + " ";
      while (static_cast<int>(name.size()) < nameLength) name += "la ";
      const char* type = i % 4 == 0 ? "LOCK" : i % 4 == 1 ? "VIDEO" : "OPEN";
      SongStore::songList.Add(path, std::make_shared<Item>(path, name.substr(0, nameLength), 120.0f, 0.0f, 30, type, 1));
    }
    engine::World::LoadScene("Home2");
    for (int i = 0; i < 3; ++i) engine::World::Frame(1.0 / 60);
    ok_ = ok_ && SongList::instance && SongList::instance->items.size() == static_cast<std::size_t>(songs);
  }
  ~HomeWithSongs() {
    engine::Context::Reset();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  bool ok() const { return ok_; }

 private:
  fs::path dir_;
  bool ok_ = false;
};

// Every row built anew from its template (the rows of the last build are gone).
void BM_BuildList(benchmark::State& state) {
  HomeWithSongs home(kSongs, static_cast<int>(state.range(0)));
  if (!home.ok()) return state.SkipWithError("home screen did not open");
  SongList* list = SongList::instance;
  for (auto _ : state) {
    state.PauseTiming();
    for (auto& [path, row] : list->items) engine::Destroy(row);
    list->items.clear();
    engine::World::Frame(1.0 / 60);
    state.ResumeTiming();
    list->BuidListNew();
  }
  state.SetLabel(std::to_string(list->items.size()) + " rows");
}
BENCHMARK(BM_BuildList)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(10);

// A rebuild that reuses every row (back on the list after a run).
void BM_RefreshList(benchmark::State& state) {
  HomeWithSongs home(kSongs, 20);
  if (!home.ok()) return state.SkipWithError("home screen did not open");
  for (auto _ : state) SongList::instance->BuidListNew();
}
BENCHMARK(BM_RefreshList)->Unit(benchmark::kMillisecond)->Iterations(10);

// One frame while the content moves a step down the list.
void BM_ScrollFrame(benchmark::State& state) {
  HomeWithSongs home(kSongs, 20);
  if (!home.ok()) return state.SkipWithError("home screen did not open");
  engine::RectTransform* content = SongList::instance->container;
  float y = 0;
  for (auto _ : state) {
    y += 12;
    if (y > 100 * kSongs) y = 0;
    content->SetAnchoredPosition({content->anchoredPosition().x, y});
    engine::World::Frame(1.0 / 60);
  }
}
BENCHMARK(BM_ScrollFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();

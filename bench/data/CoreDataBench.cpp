// SetBestScore recomputes the total over every catalogue song from the preference store.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "data/CoreData.h"
#include "platform/Prefs.h"
#include "records/SongStore.h"

namespace {

void BM_SetBestScore(benchmark::State& state) {
  const int songs = static_cast<int>(state.range(0));
  auto dir = std::filesystem::temp_directory_path() / ("qv-bench-core-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  engine::PlayerPrefs::Open((dir / "prefs.db").string());
  // The song list is static, so it is emptied before filling and again at the end.
  SongStore::songList.clear();
  for (int i = 0; i < songs; ++i) {
    std::string path = "song_" + std::to_string(i) + "_with_a_long_name.mp3";
    SongStore::songList.Add(path, std::make_shared<Item>(path, "Song", 100, 0, 0, "OPEN", 1));
    // Seeds scores 0 to 499 in turn, so song 501 gets 1 and the measured song, 7, starts at 7.
    engine::PlayerPrefs::SetInt("bestscore" + path, i % 500);
  }
  // Starts above the highest seeded score, 499; the increment before each call passes 1001, 1002
  // and so on, so no call repeats or lowers the score.
  int score = 1000;
  for (auto _ : state) CoreData::SetBestScore(++score, "song_7_with_a_long_name.mp3");  // each call writes two keys
  state.SetLabel(std::to_string(songs) + " catalogue songs");
  SongStore::songList.clear();
  // The store is closed before the folder holding its database is deleted.
  engine::PlayerPrefs::Close();
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_SetBestScore)->Arg(2000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

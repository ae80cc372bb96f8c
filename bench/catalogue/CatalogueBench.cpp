// Reading a catalogue CSV of 2,000 rows into records.
#include <benchmark/benchmark.h>

#include <string>

#include "catalogue/CSVReader.h"

namespace {

// Builds a header and the given number of rows; each name holds a comma and doubled quotes, so it
// has to be read as a quoted cell. Row 0 is song_number_0.mp3,"Song 0, the
// ""remix""",80.5,0.25,0,OPEN,0,-1. Every third row is OPEN, and the last column cycles from -1 to
// 6.
std::string Catalogue(int rows) {
  std::string text = "Path,Name,BMP,StartTime,Diamonds,Type,MP3 version,Theme\n";
  for (int i = 0; i < rows; ++i)
    text += "song_number_" + std::to_string(i) + ".mp3,\"Song " + std::to_string(i) + ", the \"\"remix\"\"\"," +
            std::to_string(80 + i % 100) + ".5,0.25," + std::to_string(i % 40) + "," +
            (i % 3 ? "LOCK" : "OPEN") + "," + std::to_string(i % 5) + "," + std::to_string(i % 8 - 1) + "\r\n";
  return text;
}

void BM_GetConfig(benchmark::State& state) {
  const std::string text = Catalogue(static_cast<int>(state.range(0)));
  std::size_t songs = 0;
  for (auto _ : state) {
    // Declared inside the loop, so freeing the map is timed along with reading it.
    SongMap map = CSVReader::GetConfig(text);
    songs = map.size();
    benchmark::DoNotOptimize(map);
  }
  state.SetLabel(std::to_string(songs) + " songs, " + std::to_string(text.size()) + " bytes");
}
BENCHMARK(BM_GetConfig)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_SplitCsvLine(benchmark::State& state) {
  // The closing \r is what remains on a line of CRLF text cut at its \n.
  const std::string line = "song_number_1.mp3,\"Song 1, the \"\"remix\"\"\",95.5,0.25,10,LOCK,2,3\r";
  for (auto _ : state) benchmark::DoNotOptimize(CSVReader::SplitCsvLine(line, true));
}
BENCHMARK(BM_SplitCsvLine);

}  // namespace

BENCHMARK_MAIN();

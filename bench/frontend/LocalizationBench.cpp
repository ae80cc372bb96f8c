// Building the dictionary of a 500-key, 8-language table, and one lookup.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "frontend/LocalizationManager.h"

namespace {

// The order fixes both the header columns and the number in each cell's text: German is index 4,
// so its cells read "in language 4".
const std::vector<std::string> kLanguages = {"English", "Vietnamese", "Spanish",   "French",
                                             "German",  "Portuguese", "Russian",   "ChineseSimplified"};

std::string Table(int keys) {
  std::string text = "Key";
  for (const auto& l : kLanguages) text += "," + l;
  text += "\n";
  for (int k = 0; k < keys; ++k) {
    text += "SOME_INTERFACE_TEXT_" + std::to_string(k);
    // The cells are quoted because of their comma. The \\n puts a backslash and an n in the text,
    // not a line break, so each key stays on one line.
    for (std::size_t l = 0; l < kLanguages.size(); ++l)
      text += ",\"Text number " + std::to_string(k) + " in language " + std::to_string(l) +
              ", with a comma\\nand a second line\"";
    text += "\n";
  }
  return text;
}

void BM_GetDictionary(benchmark::State& state) {
  const std::string text = Table(static_cast<int>(state.range(0)));
  // One manager serves all iterations, so from the second on each load meets the dictionary left
  // by the one before.
  LocalizationManager m;
  for (auto _ : state) benchmark::DoNotOptimize(m.GetDictionary(text, "German"));
  state.SetLabel(std::to_string(m.localizedText->size()) + " keys, " + std::to_string(text.size()) + " bytes");
}
BENCHMARK(BM_GetDictionary)->Arg(500)->Unit(benchmark::kMillisecond);

void BM_GetLocalizedValue(benchmark::State& state) {
  LocalizationManager m;
  // Loaded before the loop, so only the lookup is timed.
  m.GetDictionary(Table(500), "French");
  const std::string hit = "SOME_INTERFACE_TEXT_321";
  for (auto _ : state) benchmark::DoNotOptimize(m.GetLocalizedValue(hit));
}
BENCHMARK(BM_GetLocalizedValue);

void BM_GetLocalizedValueMissing(benchmark::State& state) {
  LocalizationManager m;
  m.GetDictionary(Table(500), "French");
  // The keys from Table all start with SOME_INTERFACE_TEXT_, so this one is never among them.
  const std::string miss = "NOT_IN_THE_TABLE";
  for (auto _ : state) benchmark::DoNotOptimize(m.GetLocalizedValue(miss));
}
BENCHMARK(BM_GetLocalizedValueMissing);

}  // namespace

BENCHMARK_MAIN();

// Note content speed: reading and combining a 100 KB multi-track MIDI file, generating its
// notes, and the whole LoadFileContent of the same file encrypted (PBKDF2 included).
// Each benchmark also reports the peak heap bytes it holds above its input, per input byte
// ("peak_per_input_byte"), measured by counting operator new.
//
// The quorvan-content binary, run as a process: its start (BM_ToolStart, goal <= 3 ms) and
// `notes FILE` and `notes FILE --json` of a large MIDI file to /dev/null (BM_ToolNotesText,
// BM_ToolNotesJson). QV_CONTENT_TOOL=PATH measures another build of it.
//
//   build/bench/content_bench --benchmark_filter=Tool
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "tests/support/Process.h"
#include "tools/NotesJson.h"

#include "content/BinaryContentFile.h"
#include "content/ContentNoteGenerator.h"
#include "content/CryptoHelper.h"
#include "content/NoteGeneration.h"

// ---- heap accounting --------------------------------------------------------------------

namespace {
std::atomic<std::int64_t> g_current{0}, g_peak{0};
void Count(std::int64_t delta) {
  const std::int64_t now = g_current.fetch_add(delta) + delta;
  std::int64_t peak = g_peak.load();
  while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
  }
}
}  // namespace

void* operator new(std::size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  Count(static_cast<std::int64_t>(malloc_usable_size(p)));
  return p;
}
void operator delete(void* p) noexcept {
  if (!p) return;
  Count(-static_cast<std::int64_t>(malloc_usable_size(p)));
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

// Peak heap growth of one call of fn, in bytes.
template <typename Fn>
std::int64_t PeakOf(Fn&& fn) {
  const std::int64_t base = g_current.load();
  g_peak.store(base);
  fn();
  return g_peak.load() - base;
}

// ---- the file -------------------------------------------------------------------------

void VarLen(std::vector<std::uint8_t>& out, std::uint32_t v) {
  std::uint8_t buf[5];
  int n = 0;
  buf[n++] = v & 0x7F;
  while (v >>= 7) buf[n++] = static_cast<std::uint8_t>((v & 0x7F) | 0x80);
  while (n) out.push_back(buf[--n]);
}
void U32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
}

// About 100 KB: a conductor track and 12 instrument tracks of notes (running status,
// zero-velocity note-offs), controllers and pitch bends, as a sequencer writes them.
std::vector<std::uint8_t> MakeSong(std::size_t targetBytes = 100 * 1024) {
  const int tracks = 13;
  std::vector<std::vector<std::uint8_t>> data(tracks);
  data[0] = std::vector<std::uint8_t>{0x00, 0xFF, 0x03, 0x04, 'S',  'o',  'n',  'g',  0x00, 0xFF, 0x51, 0x03,
                                      0x07, 0xA1, 0x20, 0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08};
  std::uint32_t seed = 12345;
  auto rnd = [&] { return seed = seed * 1664525u + 1013904223u; };
  std::size_t total = 0;
  int step = 0;
  while (total < targetBytes - 64 * tracks) {
    for (int t = 1; t < tracks; ++t) {
      auto& d = data[t];
      const std::uint8_t ch = static_cast<std::uint8_t>(t == 10 ? 9 : t % 16);
      const std::uint8_t key = static_cast<std::uint8_t>(36 + rnd() % 60);
      VarLen(d, (rnd() % 4) * 60);
      d.insert(d.end(), {static_cast<std::uint8_t>(0x90 | ch), key, static_cast<std::uint8_t>(64 + rnd() % 60)});
      VarLen(d, 30 + rnd() % 200);
      d.insert(d.end(), {key, 0x00});  // running status note-off
      if (step % 8 == 0) {
        d.insert(d.end(), {0x00, static_cast<std::uint8_t>(0xB0 | ch), 0x0B, static_cast<std::uint8_t>(rnd() % 128)});
        d.insert(d.end(), {0x10, static_cast<std::uint8_t>(0xE0 | ch), 0x00, static_cast<std::uint8_t>(rnd() % 128)});
      }
    }
    ++step;
    total = 0;
    for (const auto& d : data) total += d.size() + 12;
  }
  std::vector<std::uint8_t> out = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, tracks, 0x01, 0xE0};
  for (auto& d : data) {
    d.insert(d.end(), {0x00, 0xFF, 0x2F, 0x00});
    out.insert(out.end(), {'M', 'T', 'r', 'k'});
    U32(out, static_cast<std::uint32_t>(d.size()));
    out.insert(out.end(), d.begin(), d.end());
  }
  return out;
}

const std::vector<std::uint8_t>& Song() {
  static const std::vector<std::uint8_t> song = MakeSong();
  return song;
}
const std::vector<std::uint8_t>& EncryptedSong() {
  static const std::vector<std::uint8_t> cipher = Quorvan::Content::CryptoHelper::EnCryptContentFile(Song());
  return cipher;
}

using namespace Quorvan::Data;
using Quorvan::Synth::BinaryContent::BinaryContentFile;

void BM_ReadAndCombine(benchmark::State& state) {
  const auto& song = Song();
  std::size_t events = 0;
  for (auto _ : state) {
    BinaryContentFile f(song);
    f.CombineTracks();
    events = f.combinedTrack->midiEvents.size();
    benchmark::DoNotOptimize(events);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * song.size()));
  state.counters["input_bytes"] = static_cast<double>(song.size());
  state.counters["events"] = static_cast<double>(events);
  state.counters["peak_per_input_byte"] =
      static_cast<double>(PeakOf([&] { BinaryContentFile(song).CombineTracks(); })) / static_cast<double>(song.size());
}
BENCHMARK(BM_ReadAndCombine)->Unit(benchmark::kMicrosecond);

void BM_GenerateNotes(benchmark::State& state) {
  const auto& song = Song();
  std::size_t notes = 0;
  auto run = [&] {
    ContentNoteGenerator().GenerateNotes(song, Difficulty::Easy, nullptr,
                                         [&](std::vector<NoteData> n) { notes = n.size(); }, nullptr);
  };
  for (auto _ : state) run();
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * song.size()));
  state.counters["notes"] = static_cast<double>(notes);
  state.counters["peak_per_input_byte"] = static_cast<double>(PeakOf(run)) / static_cast<double>(song.size());
}
BENCHMARK(BM_GenerateNotes)->Unit(benchmark::kMicrosecond);

void BM_LoadFileContentEncrypted(benchmark::State& state) {
  const auto& cipher = EncryptedSong();
  std::size_t notes = 0;
  auto run = [&] {
    NoteGeneration::LoadFileContent(cipher, Difficulty::Easy, [&](std::vector<NoteData> n) { notes = n.size(); },
                                    nullptr);
  };
  for (auto _ : state) run();
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * cipher.size()));
  state.counters["notes"] = static_cast<double>(notes);
  state.counters["peak_per_input_byte"] = static_cast<double>(PeakOf(run)) / static_cast<double>(cipher.size());
}
BENCHMARK(BM_LoadFileContentEncrypted)->Unit(benchmark::kMicrosecond);

// The parts of the above: decryption alone (mostly PBKDF2's 1000 iterations).
void BM_DecryptOnly(benchmark::State& state) {
  const auto& cipher = EncryptedSong();
  for (auto _ : state) benchmark::DoNotOptimize(Quorvan::Content::CryptoHelper::DeCryptContentFile(cipher));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * cipher.size()));
}
BENCHMARK(BM_DecryptOnly)->Unit(benchmark::kMicrosecond);

}  // namespace

// The text `quorvan-content notes --json` prints, for a long list of notes.
void BM_NotesJson(benchmark::State& state) {
  std::vector<NoteData> notes(100000);
  for (std::size_t i = 0; i < notes.size(); ++i) {
    notes[i].timeAppear = 0.37f * static_cast<float>(i);
    notes[i].nodeID = static_cast<int>(40 + i % 50);
    notes[i].duration = 0.125f + 0.01f * static_cast<float>(i % 7);
    notes[i].noteOrder = static_cast<int>(i);
    notes[i].isSlash = i % 5 == 0;
  }
  Quorvan::Data::NoteSourceInfo info;
  std::string out;
  for (auto _ : state) {
    out.clear();
    contenttool::AppendNotesJson(notes, info, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out.size()));
}
BENCHMARK(BM_NotesJson)->Unit(benchmark::kMillisecond);

namespace {

std::string ToolPath() {
  const char* v = std::getenv("QV_CONTENT_TOOL");
  return v && *v ? v : QV_BIN_DIR "/quorvan-content";
}

// One run of the tool with stdout and stderr on /dev/null; its wall time in seconds, or a
// negative value when it could not start or exited with another status than `expect`.
double TimedRun(const std::vector<std::string>& args, int expect) {
  std::vector<std::string> argv = {ToolPath()};
  argv.insert(argv.end(), args.begin(), args.end());
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t pid = testsupport::SpawnQuiet(argv);
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return WIFEXITED(status) && WEXITSTATUS(status) == expect ? s : -1;
}

void Timed(benchmark::State& state, const std::vector<std::string>& args, int expect) {
  for (auto _ : state) {
    const double s = TimedRun(args, expect);
    if (s < 0) {
      state.SkipWithError(("cannot run " + ToolPath()).c_str());
      return;
    }
    state.SetIterationTime(s);
  }
}

// From exec to exit: the usage text of a bare `quorvan-content` (exit 2), no file read.
void BM_ToolStart(benchmark::State& state) { Timed(state, {}, 2); }
BENCHMARK(BM_ToolStart)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

// `notes FILE` and `notes FILE --json` of an 8 MB MIDI file, with the input read per second
// ("input_MB_per_s"; goals >= 150 as text, >= 200 as JSON), the output bytes per second
// (bytes/s) and the peak memory of the process per input byte (goal <= 4).
void ToolNotes(benchmark::State& state, bool json) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("qv_notes_bench_" + std::to_string(::getpid()) + ".mid")).string();
  std::size_t inputBytes = 0;
  {
    const std::vector<std::uint8_t> song = MakeSong(8u << 20);
    inputBytes = song.size();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(song.data()),
                                                static_cast<std::streamsize>(song.size()));
  }
  std::vector<std::string> args = {"notes", path};
  if (json) args.push_back("--json");
  testsupport::RunOptions options;
  options.mergeStderr = false;
  const testsupport::RunResult first = testsupport::RunProgram(ToolPath(), args, options);
  if (first.status != 0 || first.out.empty()) {
    state.SkipWithError(("notes failed: " + first.err).c_str());
  } else {
    double seconds = 0;
    for (auto _ : state) {
      const double s = TimedRun(args, 0);
      if (s < 0) {
        state.SkipWithError(("cannot run " + ToolPath()).c_str());
        break;
      }
      seconds += s;
      state.SetIterationTime(s);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * first.out.size()));
    state.counters["output_bytes"] = static_cast<double>(first.out.size());
    if (seconds > 0)
      state.counters["input_MB_per_s"] = static_cast<double>(inputBytes) * static_cast<double>(state.iterations()) /
                                         seconds / 1e6;
    rusage ru{};
    getrusage(RUSAGE_CHILDREN, &ru);  // the largest child so far: the runs of this file
    state.counters["peak_per_input_byte"] = static_cast<double>(ru.ru_maxrss) * 1024.0 / static_cast<double>(inputBytes);
  }
  std::filesystem::remove(path);
}
void BM_ToolNotesText(benchmark::State& state) { ToolNotes(state, false); }
void BM_ToolNotesJson(benchmark::State& state) { ToolNotes(state, true); }
BENCHMARK(BM_ToolNotesText)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ToolNotesJson)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();

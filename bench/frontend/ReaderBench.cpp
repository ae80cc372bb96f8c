// The text readers on large inputs: time and peak memory against the input size.
//   csv-lines      a 1e6-row catalogue CSV, split into cells line by line (the reader alone)
//   catalogue      the same, read into the song map
//   localization   a 1e6-row localization table, read into the dictionary
//   localize       the same, then listed as the localize command lists it
//   quoted-cell    one 10 MB cell of doubled quotes
//   config         a --config file of 100k keys, merged into the tuning table
// Each case runs in a child process of its own; "growth" is the peak resident memory
// after the read less the resident memory before it (which holds the input text).
// Goals: 1e6 rows <= 3 s, the 10 MB cell <= 0.5 s, growth <= 4x the input.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "catalogue/CSVReader.h"
#include "data/RemoteCfg.h"
#include "frontend/LocalizationManager.h"
#include "platform/Engine.h"
#include "platform/Json.h"
#include "platform/Options.h"
#include "platform/Paths.h"
#include "platform/Prefs.h"

namespace fs = std::filesystem;

namespace {

// Resident memory now, in kB.
long ResidentKb() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

long PeakKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

std::string Catalogue(int rows) {
  std::string t = "Path,Name,BMP,StartTime,Diamonds,Type,MP3 version,Theme\n";
  for (int i = 0; i < rows; ++i)
    t += "song" + std::to_string(i) + ".mp3,\"Song, number " + std::to_string(i) + "\",120,0.5,30,LOCK,2,3\n";
  return t;
}

std::string Localization(int rows) {
  std::string t = "Key,English,German\n";
  for (int i = 0; i < rows; ++i)
    t += "KEY_" + std::to_string(i) + ",\"Text " + std::to_string(i) + ", \"\"quoted\"\"\",Text " +
         std::to_string(i) + "\n";
  return t;
}

std::string QuotedCell(std::size_t bytes) {
  std::string t = "\"";
  t.reserve(bytes + 2);
  while (t.size() < bytes) t += "\"\"";
  return t + "\"";
}

std::string Config(int keys) {
  std::string t = "{";
  for (int i = 0; i < keys; ++i) t += (i ? ",\"Key_" : "\"Key_") + std::to_string(i) + "\":" + std::to_string(i);
  return t + "}";
}

struct Case {
  const char* name;
  std::function<std::string()> input;
  std::function<std::size_t(const std::string&)> read;  // returns a count, printed
};

void Run(const Case& c) {
  std::fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) {
    const std::string text = c.input();
    const long before = ResidentKb();
    const auto t0 = std::chrono::steady_clock::now();
    const std::size_t n = c.read(text);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const long growth = PeakKb() - before;
    std::printf("%-13s input %8.1f MB  time %7.3f s  peak %8.1f MB  growth %8.1f MB (%.2fx input)  [%zu]\n", c.name,
                text.size() / 1e6, s, PeakKb() / 1e3, growth / 1e3, growth * 1e3 / static_cast<double>(text.size()),
                n);
    std::fflush(stdout);
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::printf("%-13s FAILED (status %d)\n", c.name, status);
}

}  // namespace

int main() {
  const Case cases[] = {
      {"csv-lines", [] { return Catalogue(1000000); },
       [](const std::string& t) {
         std::size_t cells = 0;
         CSVReader::ForEachLine(t, true, [&](std::size_t, std::vector<std::string>& f) { cells += f.size(); });
         return cells;
       }},
      {"catalogue", [] { return Catalogue(1000000); },
       [](const std::string& t) { return CSVReader::GetConfig(t).size(); }},
      {"localization", [] { return Localization(1000000); },
       [](const std::string& t) {
         LocalizationManager m;
         m.GetDictionary(t, "English");
         return m.localizedText->size();
       }},
      {"localize", [] { return Localization(1000000); },
       [](const std::string& t) {
         // As the command lists it: each text written out and let go in turn.
         LocalizationManager m;
         m.GetDictionary(t, "English");
         FILE* out = std::fopen("/dev/null", "w");
         std::size_t written = 0;
         for (std::string& key : m.keyOrder) {
           auto node = m.localizedText->extract(key);
           const std::string line = engine::Json(key).dump() + ": " + engine::Json(node.mapped()).dump() + ",\n";
           written += std::fwrite(line.data(), 1, line.size(), out);
           std::string().swap(key);
         }
         std::fclose(out);
         return written;
       }},
      {"quoted-cell", [] { return QuotedCell(10u << 20); },
       [](const std::string& t) { return CSVReader::SplitCsvGrid(t).Cell(0, 0)->size(); }},
      {"config", [] { return Config(100000); },
       [](const std::string& t) {
         const fs::path dir = fs::temp_directory_path() / ("qv-reader-bench-" + std::to_string(::getpid()));
         fs::create_directories(dir);
         engine::WriteFileAtomic((dir / "config.json").string(), t);
         engine::PlayerPrefs::Open((dir / "prefs.db").string());
         auto* go = new engine::GameObject("RemoteCfg");
         auto* cfg = go->AddComponent<RemoteCfg>();
         engine::Options options;
         options.configFile = (dir / "config.json").string();
         std::string error;
         // Every key is unknown: the merge warns once per key (to stderr, sent away here).
         std::fflush(stderr);
         std::freopen("/dev/null", "w", stderr);
         const bool ok = cfg->ApplyCommandLine(options, error);
         engine::PlayerPrefs::Close();
         fs::remove_all(dir);
         return static_cast<std::size_t>(ok);
       }},
  };
  for (const Case& c : cases) Run(c);
  return 0;
}

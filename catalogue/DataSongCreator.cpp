/*
 * Builds a catalogue CSV from the MP3 files directly in a folder and, when asked through a flag,
 * stores it in the data folder. Update passes the trimmed folder name to BuildCatalogue, which
 * gathers the usable names, sorts them and writes a row for each. A listing that fails part-way
 * saves nothing.
 */
#include "catalogue/DataSongCreator.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "catalogue/CSVReader.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/Random.h"

namespace fs = std::filesystem;

namespace {
// A file name that holds a comma, a quote or a line end is written as a quoted field, so
// that the row reads back as the one song it is.
std::string Field(const std::string& s) {
  if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
  std::string q = "\"";
  for (char c : s) q += c == '"' ? std::string("\"\"") : std::string(1, c);
  return q + "\"";
}

// The name with its control characters shown as "?".
std::string Printable(std::string s) {
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 0x20) c = '?';
  return s;
}

// Compares whole path components, so "/music2/a" is not inside "/music". The root itself does not
// count as inside, nor does the empty path that a failed canonical call gives.
bool Inside(const fs::path& root, const fs::path& target) {
  auto r = root.begin(), t = target.begin();
  for (; r != root.end(); ++r, ++t)
    if (t == target.end() || *r != *t) return false;
  return t != target.end();
}
}  // namespace

bool DataSongCreator::BuildCatalogue(const std::string& folder, std::string& text, std::string* error) {
  std::error_code ec;
  std::vector<std::string> names;
  fs::path root = fs::canonical(folder, ec);
  // An empty last component, as a trailing separator leaves, would match nothing in Inside, so it
  // is dropped.
  if (root.has_relative_path() && root.filename().empty()) root = root.parent_path();
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code fec;
    if (!it->is_regular_file(fec)) continue;
    fs::path p = it->path();
    if (p.extension() != ".mp3") continue;
    const std::string name = p.filename().string();
    if (name.find_first_of("\r\n") != std::string::npos) {
      engine::LogWarning("create-catalogue: skipped a file whose name holds a line end: " + Printable(name));
      continue;
    }
    if (it->is_symlink(fec) && !Inside(root, fs::canonical(p, fec))) {
      engine::LogWarning("create-catalogue: skipped " + name + ": a link to a file outside the folder");
      continue;
    }
    names.push_back(name);
  }
  if (ec) {
    if (error) *error = "cannot list " + folder + ": " + ec.message();
    return false;
  }
  // A directory is listed in no fixed order; the sort decides which 35 songs are free.
  std::sort(names.begin(), names.end());
  text = header;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    text += Field(name) + "," + Field(fs::path(name).stem().string());
    // Indexes 0 to 34 are free, so a new file that sorts early pushes the 35th song into the
    // priced rows.
    if (i < 35) {
      text += ",100,0,OPEN,-1\n";
    } else {
      int a = engine::Random::Range(0, 9);
      int price = engine::Random::Range(10, 40);
      text += ",100," + std::to_string(price) + (a % 2 == 1 ? ",VIDEO,-1\n" : ",LOCK,-1\n");
    }
  }
  return true;
}

void DataSongCreator::Update() {
  if (!CreateDataFile) return;
  // Cleared before the work, so that a failure is logged once and not repeated every frame.
  CreateDataFile = false;
  std::string folder(CSVReader::Trim(FolderFile));
  if (folder.empty()) return;
  std::string text, error;
  if (!BuildCatalogue(folder, text, &error)) {
    engine::LogWarning("DataSongCreator: " + error);
    return;
  }
  if (!engine::WriteFileAtomic(engine::Paths::DataDir() + "/" + outputName, text, &error))
    engine::LogWarning("DataSongCreator: " + error);
}

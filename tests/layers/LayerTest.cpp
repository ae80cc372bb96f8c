// The layer order of the source folders: a folder includes only itself and the folders
// below it. README.md (Layout) states the same order.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Lowest first; folders on one rank do not include each other. Not every folder exists yet.
const std::vector<std::vector<std::string>> kLayers = {
    {"platform"}, {"content"}, {"records"}, {"data"}, {"catalogue"}, {"audio"},
    {"frontend"}, {"core"},    {"rewards"}, {"ads"},  {"scenes"},    {"app", "tools"},
};

// Top-level folders that are not layers: they may include anything, or hold no C++.
const std::vector<std::string> kOutside = {"tests", "bench", "fuzz", "assets", "mirror", "scripts", "cmake"};

// The rank is the index in kLayers, so platform is 0, data 3, and app and tools share 11. Folders
// outside the order, tests for example, have none.
std::optional<int> RankOf(const std::string& folder) {
  for (std::size_t r = 0; r < kLayers.size(); ++r)
    if (std::find(kLayers[r].begin(), kLayers[r].end(), folder) != kLayers[r].end()) return static_cast<int>(r);
  return std::nullopt;
}

// Writes the order as one line for the failure messages: ranks are joined by " < " and folders of
// one rank by a comma, so it ends in "scenes < app, tools".
std::string Order() {
  std::string s;
  for (const auto& rank : kLayers) {
    if (!s.empty()) s += " < ";
    for (std::size_t i = 0; i < rank.size(); ++i) s += (i ? ", " : "") + rank[i];
  }
  return s;
}

// Every #include "folder/..." of `text` (a file of `folder`, shown as `name`) that reaches
// a folder above, beside or outside the order, one message each.
std::vector<std::string> Violations(const std::string& folder, const std::string& name, const std::string& text) {
  // Matches only the quoted form, so system headers in angle brackets are ignored. Spaces before
  // and after the # are allowed. It is static because compiling a regex for each file would be
  // slow.
  static const std::regex include(R"(^\s*#\s*include\s*\"([^\"]+)\")");
  std::vector<std::string> out;
  const std::optional<int> own = RankOf(folder);
  std::istringstream in(text);
  std::string line;
  // The count advances in the loop header, so lines skipped by a continue still count and the
  // messages carry the real line number, starting at 1.
  for (int number = 1; std::getline(in, line); ++number) {
    std::smatch m;
    if (!std::regex_search(line, m, include)) continue;
    const std::string target = m[1].str();
    const std::size_t slash = target.find('/');
    if (slash == std::string::npos) continue;  // beside the file, in its own folder
    const std::string to = target.substr(0, slash);
    // Has to come before the rank check: a folder's rank equals its own, and the check below
    // reports equal ranks.
    if (to == folder) continue;
    const std::string where = name + ":" + std::to_string(number) + ": " + folder + " includes \"" + target + "\"";
    // A target without a rank is reported as no layer. Otherwise it must rank strictly lower than
    // the including folder: data (3) may include records (2), while app may not include tools, as
    // both are 11. A folder that has no rank itself may include no layer at all.
    const std::optional<int> rank = RankOf(to);
    if (!rank) out.push_back(where + ": " + to + " is not a layer (order: " + Order() + ")");
    else if (!own || *rank >= *own)
      out.push_back(where + ": " + to + " is not below " + folder + " (order: " + Order() + ")");
  }
  return out;
}

bool IsSource(const fs::path& p) {
  const std::string ext = p.extension().string();
  return ext == ".h" || ext == ".hpp" || ext == ".cpp" || ext == ".cc" || ext == ".inl";
}

std::string Read(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

TEST(Layers, IncludeRules) {
  struct Case {
    const char* folder;
    const char* text;
    const char* message;  // the expected start of the only message; nullptr: none
  };
  // The table covers each outcome on short texts: a lower folder, the same folder, a higher one,
  // one on the same rank and one outside the order. The case with a comment on its first line
  // expects "x.h:2", which checks the line count.
  const Case cases[] = {
      {"core", "#include \"frontend/Popup.h\"\n", nullptr},
      {"core", "#include \"core/Ball.h\"\n#include \"Ball.h\"\n#include <vector>\n", nullptr},
      {"data", "#include \"platform/Log.h\"\n#include \"records/Item.h\"\n", nullptr},
      {"data", "// x\n  #  include \"catalogue/Csv.h\"\n", "x.h:2: data includes \"catalogue/Csv.h\": catalogue is not below data"},
      {"frontend", "#include \"core/Ball.h\"\n", "x.h:1: frontend includes \"core/Ball.h\": core is not below frontend"},
      {"platform", "#include \"content/Note.h\"\n", "x.h:1: platform includes \"content/Note.h\": content is not below"},
      {"app", "#include \"tools/ContentTool.h\"\n", "x.h:1: app includes \"tools/ContentTool.h\": tools is not below app"},
      {"scenes", "#include \"app/Boot.h\"\n", "x.h:1: scenes includes \"app/Boot.h\": app is not below scenes"},
      {"core", "#include \"tests/support/Xvfb.h\"\n", "x.h:1: core includes \"tests/support/Xvfb.h\": tests is not a layer"},
      {"app", "#include \"ads/Banner.h\"\n#include \"scenes/Look.h\"\n", nullptr},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> v = Violations(c.folder, "x.h", c.text);
    if (!c.message) {
      EXPECT_TRUE(v.empty()) << c.text << "gave: " << (v.empty() ? "" : v[0]);
    } else {
      ASSERT_EQ(v.size(), 1u) << c.text;
      // rfind with position 0 tests for a prefix. The expected texts stop before the printed
      // order, so a new layer does not change them.
      EXPECT_EQ(v[0].rfind(c.message, 0), 0u) << v[0];
    }
  }
}

TEST(Layers, EveryFolderIsALayer) {
  const fs::path root = QV_SOURCE_DIR;
  for (const auto& e : fs::directory_iterator(root)) {
    const std::string name = e.path().filename().string();
    // Hidden folders and those whose name starts with "build" hold tool data or generated files
    // and are passed over.
    if (!e.is_directory() || name.rfind('.', 0) == 0 || name.rfind("build", 0) == 0) continue;
    if (RankOf(name) || std::find(kOutside.begin(), kOutside.end(), name) != kOutside.end()) continue;
    for (const auto& f : fs::recursive_directory_iterator(e.path()))
      if (f.is_regular_file() && IsSource(f.path())) {
        ADD_FAILURE() << name << "/ holds C++ (" << fs::relative(f.path(), root).string()
                      << ") but has no place in the layer order: " << Order();
        // One failure for each folder is enough; the first source file found serves as the
        // example.
        break;
      }
  }
}

TEST(Layers, NoFolderIncludesOneAbove) {
  const fs::path root = QV_SOURCE_DIR;
  int files = 0;
  for (const auto& rank : kLayers)
    for (const std::string& folder : rank) {
      // The order may name folders that do not exist yet, and iterating over a missing one would
      // throw.
      if (!fs::is_directory(root / folder)) continue;
      for (const auto& f : fs::recursive_directory_iterator(root / folder)) {
        if (!f.is_regular_file() || !IsSource(f.path())) continue;
        ++files;
        for (const std::string& v : Violations(folder, fs::relative(f.path(), root).string(), Read(f.path())))
          ADD_FAILURE() << v;
      }
    }
  // Guards against an empty pass: with a wrong root, every folder would be skipped above and no
  // violation could be found.
  EXPECT_GT(files, 100) << "the source folders were not found under " << root;
}

}  // namespace

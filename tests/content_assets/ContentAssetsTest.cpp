// Checks the shipped content: the localization table has every key the code looks up in
// every language, the catalogue CSVs are well formed and every song they name has its MP3
// and note file where the game fetches them, the notes are playable within the audio, the
// songs are mastered to one loudness with headroom below full scale, the sound effects load
// as 16-bit PCM without clipping, and every ball has a complete look.
#include <gtest/gtest.h>
#include <mpg123.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <regex>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue/CSVReader.h"
#include "content/NoteData.h"
#include "content/NoteGeneration.h"
#include "tests/support/Process.h"

namespace {

// Paths to the repository's files are formed by appending to this root, each starting with its own
// slash. QV_SOURCE_DIR has to come from the build as a string.
const std::string kRoot = QV_SOURCE_DIR;
// These spellings are compared exactly with the trimmed header cells of the localization table, so
// a column renamed there must be renamed here too.
const std::vector<std::string> kLanguages = {"English", "German",  "Spanish",    "French",
                                             "Vietnamese", "Portuguese", "Russian",
                                             "ChineseSimplified", "Japanese", "Korean"};
// Both the names and their order matter: ReadCatalogue takes cells by position (0 path, 2 tempo, 5
// type, 7 theme), and the length of this list is the cell count it demands of each row.
const std::vector<std::string> kCatalogueHeader = {"Path", "Name", "BMP", "StartTime",
                                                   "Diamonds", "Type", "MP3 version", "Theme"};
const std::set<std::string> kSongTypes = {"VIDEO", "OPEN", "LOCK", "PUSH", "HIDE"};

// A file that can't be opened gives an empty string, not an error, so callers that must tell the
// difference check for emptiness. Binary mode keeps carriage returns in the text, which the checks
// for '\r' depend on.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool Exists(const std::string& path) { return std::ifstream(path, std::ios::binary).good(); }

// A newline at the end of the text adds no empty last line, but blank lines in between are kept:
// "a\n\nb\n" gives "a", "" and "b". That keeps index + 1 equal to the line number used in
// messages.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

// One CSV line as the game's reader splits it: fields separated by commas, a field in
// quotes may hold commas, and a doubled quote inside it stands for one quote.
std::vector<std::string> SplitCsvLine(const std::string& line) {
  std::vector<std::string> fields;
  size_t i = 0;
  const size_t n = line.size();
  // A blank line gives no fields at all instead of one empty field. ReadTable uses that to skip
  // blank lines, while ReadCatalogue reports them as rows with 0 cells.
  if (n == 0) return fields;
  while (i <= n) {
    std::string field;
    // A quote only opens a quoted field when it is the field's first character. For x,"a, ""b"""
    // the second field starts at the quote, keeps the comma, turns each doubled quote into one,
    // and ends as a, "b".
    if (i < n && line[i] == '"') {
      size_t j = i + 1;
      while (j < n) {
        if (line[j] == '"') {
          if (j + 1 < n && line[j + 1] == '"') {
            field += '"';
            j += 2;
            continue;
          }
          ++j;
          break;
        }
        field += line[j++];
      }
      i = j;
    } else {
      size_t j = line.find(',', i);
      if (j == std::string::npos) j = n;
      field = line.substr(i, j - i);
      i = j;
    }
    fields.push_back(field);
    // The comma must be consumed here for the next field to start after it. Because of the break
    // below, "a,b," gives two fields, so a row whose last cell is empty comes out one cell short
    // and fails the count checks.
    if (i < n && line[i] == ',') {
      ++i;
      if (i == n) break;  // a trailing comma adds nothing
    } else {
      // Reached at the end of the line, or when something other than a comma follows a closing
      // quote: "a"b,c written with those quotes yields the single field a, and the rest of the
      // line is dropped.
      break;
    }
  }
  return fields;
}

// Strips spaces and tabs only, so a carriage return survives. For "  ab " a is 2 and b is 3, which
// gives a length of 2; a string of blanks has no such position and becomes empty.
std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t");
  size_t b = s.find_last_not_of(" \t");
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// Lines are trimmed before the '#' test, so an indented comment is skipped as well. A missing file
// gives an empty list, which is why the tests that use a list also assert its size.
std::vector<std::string> ListFile(const std::string& path) {
  std::vector<std::string> out;
  for (auto& line : Lines(ReadAll(path))) {
    std::string t = Trim(line);
    if (!t.empty() && t[0] != '#') out.push_back(t);
  }
  return out;
}

// ---------------------------------------------------------------------------------------
// Localization table

struct Table {
  std::vector<std::string> header;
  // Keyed by the trimmed first cell. The value is the whole row with the key still at index 0 and
  // the cells untrimmed, so a column's index in the header is also its index here.
  std::map<std::string, std::vector<std::string>> rows;
  std::vector<std::string> duplicates;
  // Collected while reading and reported later by a test, because the table is loaded in the
  // suite's set-up, outside any single test.
  std::vector<std::string> problems;
};

Table ReadTable(const std::string& path) {
  Table t;
  std::string text = ReadAll(path);
  if (text.find('\r') != std::string::npos) t.problems.push_back("carriage return in the table");
  auto lines = Lines(text);
  if (lines.empty()) return t;
  t.header = SplitCsvLine(lines[0]);
  for (auto& h : t.header) h = Trim(h);
  for (size_t i = 0; i < lines.size(); ++i) {
    auto cells = SplitCsvLine(lines[i]);
    if (cells.empty()) continue;
    // A row with the wrong number of cells is recorded but still stored, so lookups must not
    // assume that each row is as long as the header.
    if (cells.size() != t.header.size())
      t.problems.push_back("line " + std::to_string(i + 1) + " has " +
                           std::to_string(cells.size()) + " cells");
    std::string key = Trim(cells[0]);
    // The repeat has to be noted before the assignment below, which replaces the earlier row: with
    // two rows of the same key, the later one is what the tests see.
    if (t.rows.count(key)) t.duplicates.push_back(key);
    t.rows[key] = cells;
  }
  return t;
}

class LocalizationTable : public ::testing::Test {
 protected:
  // Runs once for the suite, so the file is parsed a single time and the tests share the static
  // table. They must only read it, or their results would depend on their order.
  static void SetUpTestSuite() { table_ = ReadTable(kRoot + "/assets/Resources/localization.csv"); }
  // The text of `key` in `language`, or nothing when the key or language is missing.
  static std::string Text(const std::string& key, const std::string& language) {
    auto row = table_.rows.find(key);
    auto col = std::find(table_.header.begin(), table_.header.end(), language);
    if (row == table_.rows.end() || col == table_.header.end()) return "";
    size_t c = col - table_.header.begin();
    // The bounds check covers rows shorter than the header: a language whose cell is absent reads
    // as empty text, the same as a missing key.
    return c < row->second.size() ? row->second[c] : "";
  }
  static Table table_;
};
Table LocalizationTable::table_;

TEST_F(LocalizationTable, HeaderIsKeyThenEveryLanguageOnce) {
  ASSERT_FALSE(table_.header.empty());
  EXPECT_EQ(table_.header[0], "Key");
  std::set<std::string> seen;
  for (size_t i = 1; i < table_.header.size(); ++i) {
    EXPECT_FALSE(table_.header[i].empty()) << "empty header cell " << i;
    EXPECT_TRUE(seen.insert(table_.header[i]).second) << table_.header[i] << " repeats";
  }
  for (auto& lang : kLanguages) EXPECT_TRUE(seen.count(lang)) << "no column " << lang;
  // The message after << is evaluated only when the expectation fails, that is, when the vector
  // has an element, so front() is never called on an empty vector. The next line relies on the
  // same thing.
  EXPECT_TRUE(table_.problems.empty()) << table_.problems.front();
  EXPECT_TRUE(table_.duplicates.empty()) << table_.duplicates.front() << " repeats";
}

TEST_F(LocalizationTable, EveryLookedUpKeyHasATextInEveryLanguage) {
  auto keys = ListFile(kRoot + "/tests/content_assets/keys.txt");
  // Without a lower bound, a missing or emptied key list would let the loop below run zero times
  // and the test pass.
  ASSERT_GT(keys.size(), 30u);
  for (auto& key : keys) {
    ASSERT_TRUE(table_.rows.count(key)) << "the table lacks the key " << key;
    for (auto& lang : kLanguages)
      EXPECT_FALSE(Trim(Text(key, lang)).empty()) << key << " has no " << lang << " text";
  }
}

// Keys written into the code as literals ("L(\"KEY\")", "GetLocalizedValue(\"KEY\")", ...)
// must be in the table too, so a new screen cannot ship showing a raw key.
TEST_F(LocalizationTable, EveryKeyTheCodeNamesIsInTheTable) {
  // The word boundary keeps L from matching the tail of a longer name such as URL("X"). The key
  // must follow the opening parenthesis and quote directly, so keys built at run time or passed in
  // variables are not found. The re delimiter is needed because the pattern itself contains a
  // parenthesis followed by a quote, which would end a plain raw string.
  const std::regex lookup(R"re(\b(?:L|Localized|GetLocalizedValue)\("([A-Z][A-Z0-9_]*)")re");
  std::set<std::string> named;
  for (const char* dir : {"core", "rewards", "frontend", "app", "audio", "catalogue", "data"}) {
    // The directory iterator throws on a path that doesn't exist, so absent directories are
    // skipped; the ASSERT after the loop fails if the scan then finds no key at all.
    if (!std::filesystem::is_directory(kRoot + "/" + dir)) continue;
    for (auto& e : std::filesystem::recursive_directory_iterator(kRoot + "/" + dir)) {
      auto ext = e.path().extension();
      if (ext != ".cpp" && ext != ".h") continue;
      std::ifstream f(e.path());
      std::stringstream ss;
      ss << f.rdbuf();
      std::string text = ss.str();
      for (std::sregex_iterator it(text.begin(), text.end(), lookup), end; it != end; ++it)
        named.insert((*it)[1].str());
    }
  }
  ASSERT_FALSE(named.empty()) << "no lookups found: the pattern no longer matches the code";
  for (auto& key : named) EXPECT_TRUE(table_.rows.count(key)) << "the code looks up " << key;
}

TEST_F(LocalizationTable, PlaceholdersSurviveTranslation) {
  // The code replaces these substrings; a translation without them loses the number.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"NEED_MORE_SCORE", "{0}"},     {"NEED_MORE_DIAMONDS", "{0}"},
      {"PERRMANENTLY_UNLOCK", "{0}"}, {"NEW_CHALLENGE_DESC", "{0}"},
      {"X_DIAMONDS", "10"},           {"DAY_X", "{0}"},
  };
  // A missing key or column reads as empty text, in which no placeholder is found, so it fails
  // here as well.
  for (auto& [key, placeholder] : cases)
    for (auto& lang : kLanguages)
      EXPECT_NE(Text(key, lang).find(placeholder), std::string::npos)
          << key << " in " << lang << " lacks " << placeholder;
}

TEST_F(LocalizationTable, EveryLanguageHasItsNameRow) {
  // Walks the table's own header instead of kLanguages, so a newly added column needs its name row
  // too. The row key is the header in capitals: ChineseSimplified needs CHINESESIMPLIFIED.
  for (size_t i = 1; i < table_.header.size(); ++i) {
    std::string upper = table_.header[i];
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    EXPECT_TRUE(table_.rows.count(upper)) << "no name row " << upper;
  }
}

// The comparison is byte for byte, including line endings, so an edit to one copy has to be
// repeated in the other.
TEST_F(LocalizationTable, MirrorServesTheSameTable) {
  EXPECT_EQ(ReadAll(kRoot + "/mirror/localization.csv"),
            ReadAll(kRoot + "/assets/Resources/localization.csv"));
}

// ---------------------------------------------------------------------------------------
// Catalogue and song files

struct Row {
  std::string path, name, type;
  double bpm = 0, startTime = 0;
  int diamonds = 0, version = 0, theme = 0;
};

// stoi stops at the first character it can't use, so the count of used characters is compared with
// the length: "12a" uses 2 of 3 and is refused. Empty or out-of-range text makes it throw, which
// also returns false. `out` may have been changed even when the result is false.
bool ParseInt(const std::string& s, int& out) {
  try {
    size_t used = 0;
    out = std::stoi(s, &used);
    return used == s.size();
  } catch (...) {
    return false;
  }
}

bool ParseDouble(const std::string& s, double& out) {
  try {
    size_t used = 0;
    out = std::stod(s, &used);
    return used == s.size();
  } catch (...) {
    return false;
  }
}

// Reads a catalogue CSV; every malformed row is a failure message in `problems`.
std::vector<Row> ReadCatalogue(const std::string& file, std::vector<std::string>& problems) {
  std::vector<Row> rows;
  std::string text = ReadAll(file);
  if (text.empty()) problems.push_back(file + " is missing or empty");
  if (text.find('\r') != std::string::npos) problems.push_back("carriage return in " + file);
  auto lines = Lines(text);
  if (lines.empty()) return rows;
  auto header = SplitCsvLine(lines[0]);
  // A wrong header is only recorded; the rows are still read by position, so one run can report
  // header and row problems together.
  if (header != kCatalogueHeader) problems.push_back("unexpected header: " + lines[0]);
  std::set<std::string> paths;
  for (size_t i = 1; i < lines.size(); ++i) {
    std::string where = file + " line " + std::to_string(i + 1) + ": ";
    auto c = SplitCsvLine(lines[i]);
    if (c.size() != kCatalogueHeader.size()) {
      problems.push_back(where + std::to_string(c.size()) + " cells");
      // A row with the wrong cell count can't be indexed up to c[7], so it is left out. Rows with
      // bad values are reported but still added, which keeps later rows at their expected index.
      continue;
    }
    Row r;
    r.path = c[0];
    r.name = c[1];
    r.type = c[5];
    if (r.path != Trim(r.path) || r.name != Trim(r.name)) problems.push_back(where + "spaces");
    if (r.name.empty()) problems.push_back(where + "no name");
    // The parse comes first in each of these conditions, so the range is only judged on a number
    // that was read in full. Tempo must lie in 80 to 180, and the theme below in -1 to 8.
    if (!ParseDouble(c[2], r.bpm) || r.bpm < 80 || r.bpm > 180) problems.push_back(where + "BMP");
    if (!ParseDouble(c[3], r.startTime) || r.startTime < 0) problems.push_back(where + "StartTime");
    if (!ParseInt(c[4], r.diamonds) || r.diamonds < 0) problems.push_back(where + "Diamonds");
    if (!ParseInt(c[6], r.version) || r.version < 0) problems.push_back(where + "MP3 version");
    if (!ParseInt(c[7], r.theme) || r.theme < -1 || r.theme > 8) problems.push_back(where + "Theme");
    if (!kSongTypes.count(r.type)) problems.push_back(where + "type " + r.type);
    if (r.type == "LOCK" && r.diamonds <= 0) problems.push_back(where + "LOCK song without price");
    // The path becomes a file name in the cache and a URL suffix on the mirrors.
    bool safe = r.path.size() > 4 && r.path.compare(r.path.size() - 4, 4, ".mp3") == 0 &&
                r.path.find_first_of("/\\:") == std::string::npos &&
                r.path.find("..") == std::string::npos && r.path[0] != '.';
    if (!safe) problems.push_back(where + "unsafe path " + r.path);
    if (!paths.insert(r.path).second) problems.push_back(where + "repeated path " + r.path);
    rows.push_back(r);
  }
  return rows;
}

// Assumes a four-character extension, as the path check in ReadCatalogue demands: "Song.mp3" has 8
// characters, the first 4 are kept, and the result is "Song.mid".
std::string MidiName(const std::string& path) { return path.substr(0, path.size() - 4) + ".mid"; }

class Catalogue : public ::testing::Test {
 protected:
  // Problems found while reading are kept, not raised here; EveryRowIsWellFormed turns them into
  // failures. The other tests use whatever rows were read.
  static void SetUpTestSuite() {
    rows_ = ReadCatalogue(kRoot + "/assets/Resources/Sound/songconfig_midi.csv", problems_);
    preloaded_ = ListFile(kRoot + "/assets/alreadySongs.txt");
  }
  static bool IsPreloaded(const std::string& path) {
    return std::find(preloaded_.begin(), preloaded_.end(), path) != preloaded_.end();
  }
  // Songs on the preloaded list are looked for among the app's own assets and the others in the
  // mirror tree. The result ends in a slash, so callers append the file name directly.
  static std::string Folder(const std::string& path) {
    return IsPreloaded(path) ? kRoot + "/assets/StreamingAssets/"
                             : kRoot + "/mirror/musicgame/Oskevarn/";
  }
  static std::vector<Row> rows_;
  static std::vector<std::string> problems_;
  static std::vector<std::string> preloaded_;
};
std::vector<Row> Catalogue::rows_;
std::vector<std::string> Catalogue::problems_;
std::vector<std::string> Catalogue::preloaded_;

TEST_F(Catalogue, EveryRowIsWellFormed) {
  ASSERT_GE(rows_.size(), 12u);
  for (auto& p : problems_) ADD_FAILURE() << p;
}

TEST_F(Catalogue, BeatModeCatalogueListsTheSameSongs) {
  std::vector<std::string> problems;
  auto beat = ReadCatalogue(kRoot + "/assets/Resources/Sound/songconfig.csv", problems);
  for (auto& p : problems) ADD_FAILURE() << p;
  // Must stop the test on a mismatch, since the loop below uses one index for both lists. The
  // songs have to agree in order as well as in content.
  ASSERT_EQ(beat.size(), rows_.size());
  for (size_t i = 0; i < beat.size(); ++i) EXPECT_EQ(beat[i].path, rows_[i].path);
}

TEST_F(Catalogue, EverySongListRuleHasACase) {
  std::map<std::string, int> count;
  for (auto& r : rows_) count[r.type]++;
  EXPECT_GE(count["OPEN"], 4);
  EXPECT_GE(count["VIDEO"], 1);
  // A random locked song is the n-th of 2..5 locked ones: five make every draw succeed.
  EXPECT_GE(count["LOCK"], 5);
  // Two hidden songs: one is promoted, the second stays hidden.
  EXPECT_GE(count["HIDE"], 2);
}

TEST_F(Catalogue, GameReaderKeepsEveryRowAsWritten) {
  for (const char* file : {"songconfig_midi.csv", "songconfig.csv"}) {
    SCOPED_TRACE(file);
    SongMap map = CSVReader::GetConfig(ReadAll(kRoot + "/assets/Resources/Sound/" + file));
    // Equal sizes keep rows_[i++] in range. The loop pairs entries by position, so it also
    // requires the reader's map to iterate in file order. Both files are compared with rows from
    // the MIDI catalogue, so their names, tempos, types, prices, versions and themes must agree
    // too.
    ASSERT_EQ(map.size(), rows_.size()) << "the game's reader dropped rows";
    size_t i = 0;
    for (const auto& [path, item] : map) {
      const Row& r = rows_[i++];
      EXPECT_EQ(path, r.path);
      EXPECT_EQ(item->name, r.name);  // quoted names keep their comma and quotes
      EXPECT_FLOAT_EQ(item->bmp, float(r.bpm));
      EXPECT_EQ(item->type, r.type);
      EXPECT_EQ(item->diamonds, r.diamonds);
      EXPECT_EQ(item->version, r.version);
      EXPECT_EQ(item->theme, r.theme);
    }
  }
}

TEST_F(Catalogue, PreloadedSongsAreFourOpenCatalogueSongs) {
  ASSERT_EQ(preloaded_.size(), 4u);
  for (auto& p : preloaded_) {
    auto it = std::find_if(rows_.begin(), rows_.end(), [&](const Row& r) { return r.path == p; });
    // Stops before `it` is dereferenced, which would be invalid for a song that isn't in the
    // catalogue.
    ASSERT_NE(it, rows_.end()) << p << " is not in the catalogue";
    EXPECT_EQ(it->type, "OPEN") << p;
  }
}

// Length in seconds of an MP3 as libmpg123 decodes it (gapless, after a full scan).
double Mp3Seconds(const std::string& file, long& rate) {
  mpg123_handle* h = mpg123_new(nullptr, nullptr);
  if (!h) return -1;
  // Stays -1 if any step below fails, so an unreadable file fails the callers' minimum length
  // instead of needing its own error path.
  double seconds = -1;
  int channels = 0, encoding = 0;
  // The order matters: the file must be open before it is scanned, and the scan is what makes the
  // length exact instead of an estimate from the first frames.
  if (mpg123_open(h, file.c_str()) == MPG123_OK && mpg123_scan(h) == MPG123_OK &&
      mpg123_getformat(h, &rate, &channels, &encoding) == MPG123_OK) {
    // The length counts samples per channel, so dividing by the rate gives seconds for mono and
    // stereo alike: 2646000 samples at 44100 Hz are 60 s.
    off_t samples = mpg123_length(h);
    if (samples > 0 && rate > 0) seconds = double(samples) / rate;
  }
  mpg123_close(h);
  mpg123_delete(h);
  return seconds;
}

TEST_F(Catalogue, EverySongHasPlayableAudioAndNotesWithinIt) {
#if MPG123_API_VERSION < 46
  mpg123_init();
#endif
  for (auto& r : rows_) {
    SCOPED_TRACE(r.path);
    std::string mp3 = Folder(r.path) + r.path;
    std::string mid = Folder(r.path) + MidiName(r.path);
    ASSERT_TRUE(Exists(mp3)) << mp3;
    ASSERT_TRUE(Exists(mid)) << mid;
    long rate = 0;
    double seconds = Mp3Seconds(mp3, rate);
    EXPECT_GE(seconds, 60.0);
    EXPECT_LE(seconds, 180.0);

    std::string bytes = ReadAll(mid);
    std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
    // Shipped note files are encrypted: the plain header must not show.
    EXPECT_NE(bytes.substr(0, 4), "MThd") << "note file is not encrypted";
    std::vector<Quorvan::Data::NoteData> notes;
    Quorvan::Data::NoteSourceInfo info;
    // The callbacks write to locals by reference, and the checks below read them straight after
    // the call, so this depends on the callbacks running before it returns. On an error `notes`
    // stays empty and the size check ends the test.
    Quorvan::Data::NoteGeneration::LoadFileContent(
        data, Quorvan::Data::Difficulty::Easy,
        [&](std::vector<Quorvan::Data::NoteData> n) { notes = std::move(n); },
        [&](const std::string& e) { ADD_FAILURE() << e; }, &info);
    ASSERT_GE(notes.size(), 2u);
    // mpqn is microseconds per quarter note and a minute has 60000000 of them: 500000 gives 120
    // beats per minute.
    EXPECT_NEAR(60000000.0 / info.mpqn, r.bpm, 0.01) << "note file tempo differs from BMP";
    EXPECT_NEAR(notes.front().timeAppear, r.startTime, 0.002);
    // The road drops a note that follows the previous one by less than 0.6 beat.
    const float minGap = 0.6f * 60.0f / float(r.bpm);
    // At 120 beats per minute the smallest allowed gap is 0.6 * 60 / 120 = 0.3 s. The first note
    // has no predecessor, so it is only checked for its key and time.
    for (size_t i = 0; i < notes.size(); ++i) {
      EXPECT_LE(notes[i].nodeID, 90) << "key above 90 turns random";
      EXPECT_LT(notes[i].timeAppear, seconds) << "note " << i << " after the audio ends";
      if (i > 0) {
        EXPECT_GE(notes[i].timeAppear - notes[i - 1].timeAppear, minGap) << "note " << i;
      }
    }
  }
}

// ---------------------------------------------------------------------------------------
// Loudness: every song at -14 LUFS integrated (EBU R128) within 1 LU, true peak at most
// -1 dBTP, so that no song jumps out of the others and none clips on a phone's output.

struct Loudness {
  bool ok = false;
  // In LUFS and dBTP. Both are meaningful only when `ok` is true; otherwise `error` says why.
  double integrated = 0, truePeak = 0;
  std::string error;
};

// Integrated loudness and true peak of an audio file by ffmpeg's ebur128 filter: the
// numbers after "I:" and "Peak:" in the summary it prints last.
Loudness MeasureLoudness(const std::string& file) {
  Loudness l;
  // Decodes the file through the filter and discards the audio. The per-frame log is moved to the
  // verbose level so that it stays out of the output searched below. ffmpeg logs to its error
  // stream, so RunProgram has to deliver that stream in `out`.
  auto r = testsupport::RunProgram(
      "ffmpeg", {"-nostdin", "-hide_banner", "-nostats", "-threads", "1", "-i", file, "-af",
                 "ebur128=peak=true:framelog=verbose", "-f", "null", "-"});
  if (r.status != 0) {
    l.error = "ffmpeg failed (" + std::to_string(r.status) + "): " + r.out.substr(0, 400);
    return l;
  }
  size_t summary = r.out.rfind("Summary:");
  if (summary == std::string::npos) {
    l.error = "no loudness summary";
    return l;
  }
  bool haveI = false, havePeak = false;
  for (const auto& line : Lines(r.out.substr(summary))) {
    std::istringstream in(line);
    std::string label;
    double value = 0;
    // Headings such as "Integrated loudness:" have no number as their second word and are skipped
    // here. A line like "I: -14.1 LUFS" gives the label "I:" and the value -14.1; the unit is
    // ignored.
    if (!(in >> label >> value)) continue;
    if (label == "I:") haveI = true, l.integrated = value;
    if (label == "Peak:") havePeak = true, l.truePeak = value;
  }
  l.ok = haveI && havePeak;
  if (!l.ok) l.error = "summary without I: or Peak:";
  return l;
}

TEST(Loudness, MeasuresAKnownToneAndRejectsANonAudioFile) {
  // A 997 Hz sine at -20 dBFS in one channel reads -23.0 LUFS with a true peak of -20 dBTP.
  auto dir = std::filesystem::temp_directory_path() / ("qv_loudness_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::string tone = (dir / "tone.wav").string();
  // An amplitude of 0.1 is 20 * log10(0.1) = -20 dB, the peak expected below.
  auto made = testsupport::RunProgram(
      "ffmpeg", {"-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                 "aevalsrc=0.1*sin(2*PI*997*t):s=48000:d=5", tone});
  ASSERT_EQ(made.status, 0) << made.out;
  Loudness l = MeasureLoudness(tone);
  ASSERT_TRUE(l.ok) << l.error;
  EXPECT_NEAR(l.integrated, -23.0, 0.2);
  EXPECT_NEAR(l.truePeak, -20.0, 0.2);

  std::string text = (dir / "notes.mp3").string();
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before ffmpeg opens it. The .mp3 name makes sure the content, not the extension, is what
  // gets refused.
  std::ofstream(text) << "not audio";
  Loudness bad = MeasureLoudness(text);
  EXPECT_FALSE(bad.ok);
  EXPECT_FALSE(bad.error.empty());
  std::filesystem::remove_all(dir);
}

TEST_F(Catalogue, EverySongIsAtTheTargetLoudnessWithHeadroom) {
  ASSERT_FALSE(rows_.empty());
  // Two measurements at a time: each takes about a second per song.
  std::vector<Loudness> measured(rows_.size());
  // With 13 songs the last round has i = 12 and the min() limits it to one job. The async policy
  // starts each job at once on its own thread, and get() waits for it, so a round ends before the
  // next begins. Assertions are left to the loop below, on the test's own thread.
  for (size_t i = 0; i < rows_.size(); i += 2) {
    std::vector<std::future<Loudness>> batch;
    for (size_t k = i; k < std::min(rows_.size(), i + 2); ++k)
      batch.push_back(std::async(std::launch::async, MeasureLoudness, Folder(rows_[k].path) + rows_[k].path));
    for (size_t k = 0; k < batch.size(); ++k) measured[i + k] = batch[k].get();
  }
  for (size_t i = 0; i < rows_.size(); ++i) {
    SCOPED_TRACE(rows_[i].path);
    const Loudness& l = measured[i];
    ASSERT_TRUE(l.ok) << l.error;
    EXPECT_NEAR(l.integrated, -14.0, 1.0) << "integrated loudness (LUFS)";
    EXPECT_LE(l.truePeak, -1.0) << "true peak (dBTP)";
  }
}

// Preview clips: the song list previews a song not yet downloaded from the mirror root's
// "Preview/" file, a part of the song as loud as the songs themselves.
TEST_F(Catalogue, EverySongHasAPreviewClipInTheMirrorRoot) {
  ASSERT_FALSE(rows_.empty());
  std::vector<std::string> clips;
  // A clip has the same file name as its song, and preloaded songs need one too.
  for (const Row& r : rows_) clips.push_back(kRoot + "/mirror/Preview/" + r.path);
  std::vector<Loudness> measured(clips.size());
  for (size_t i = 0; i < clips.size(); i += 2) {
    std::vector<std::future<Loudness>> batch;
    for (size_t k = i; k < std::min(clips.size(), i + 2); ++k)
      batch.push_back(std::async(std::launch::async, MeasureLoudness, clips[k]));
    for (size_t k = 0; k < batch.size(); ++k) measured[i + k] = batch[k].get();
  }
  for (size_t i = 0; i < clips.size(); ++i) {
    SCOPED_TRACE(clips[i]);
    // Gives a missing clip a plain failure; its measurement has already failed by then, with only
    // ffmpeg's message to show for it.
    ASSERT_TRUE(Exists(clips[i]));
    long rate = 0;
    const double seconds = Mp3Seconds(clips[i], rate);
    EXPECT_GE(seconds, 15.0);
    EXPECT_LE(seconds, 30.0);
    EXPECT_EQ(rate, 44100);
    ASSERT_TRUE(measured[i].ok) << measured[i].error;
    EXPECT_NEAR(measured[i].integrated, -14.0, 1.0) << "integrated loudness (LUFS)";
    EXPECT_LE(measured[i].truePeak, -1.0) << "true peak (dBTP)";
  }
}

// ---------------------------------------------------------------------------------------
// Sound effects

struct Wav {
  int format = 0, channels = 0, rate = 0, bits = 0;
  // Interleaved: for stereo, left and right alternate, so the size is frames times channels.
  std::vector<int16_t> samples;
};

bool ReadWav(const std::string& file, Wav& w) {
  std::string b = ReadAll(file);
  // Reads little-endian values. Each char goes through uint8_t first, because a byte of 0x80 or
  // more could otherwise be sign-extended and spoil the higher bits: 80 BB 00 00 must give 48000.
  auto u32 = [&](size_t p) {
    return uint32_t(uint8_t(b[p])) | uint32_t(uint8_t(b[p + 1])) << 8 |
           uint32_t(uint8_t(b[p + 2])) << 16 | uint32_t(uint8_t(b[p + 3])) << 24;
  };
  auto u16 = [&](size_t p) { return uint16_t(uint8_t(b[p]) | uint8_t(b[p + 1]) << 8); };
  if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) return false;
  size_t p = 12;
  bool fmt = false;
  while (p + 8 <= b.size()) {
    std::string id = b.substr(p, 4);
    uint32_t len = u32(p + 4);
    // A chunk that claims to reach past the end of the file is refused before any of its bytes are
    // read.
    if (p + 8 + len > b.size()) return false;
    if (id == "fmt " && len >= 16) {
      w.format = u16(p + 8);
      w.channels = u16(p + 10);
      w.rate = int(u32(p + 12));
      w.bits = u16(p + 22);
      fmt = true;
    } else if (id == "data" && fmt && w.bits == 16) {
      // Samples are taken only when a format chunk has come first and says 16 bits. For any other
      // depth they stay empty and the function returns false.
      w.samples.resize(len / 2);
      for (size_t i = 0; i < w.samples.size(); ++i) w.samples[i] = int16_t(u16(p + 8 + 2 * i));
    }
    // RIFF chunks are padded to an even length and the pad byte isn't counted in len: a 5-byte
    // chunk advances 8 + 5 + 1 = 14 bytes.
    p += 8 + len + (len & 1);
  }
  return fmt && !w.samples.empty();
}

TEST(SoundEffects, EveryClipIsShortClean48kPcm) {
  const std::vector<std::string> names = {"button", "select", "songcompleted", "star",
                                          "die",    "coins",  "impact",        "buy",
                                          "checkpoint", "diamond"};
  // About 0.891 of full scale, so the largest sample value that passes is 29204.
  const double limit = std::pow(10.0, -1.0 / 20.0);  // -1 dBFS
  for (auto& name : names) {
    SCOPED_TRACE(name);
    Wav w;
    ASSERT_TRUE(ReadWav(kRoot + "/assets/Resources/Sound/sfx/" + name + ".wav", w));
    EXPECT_EQ(w.format, 1);  // PCM
    EXPECT_EQ(w.rate, 48000);
    EXPECT_EQ(w.bits, 16);
    EXPECT_TRUE(w.channels == 1 || w.channels == 2);
    double seconds = double(w.samples.size()) / w.channels / w.rate;
    EXPECT_GT(seconds, 0.03);
    EXPECT_LT(seconds, 3.0);
    int peak = 0;
    // Widened to int before abs(), since the magnitude of -32768 doesn't fit in 16 bits.
    for (int16_t s : w.samples) peak = std::max(peak, std::abs(int(s)));
    EXPECT_LT(peak / 32768.0, limit) << "peak " << peak;
    EXPECT_GT(peak / 32768.0, 0.1) << "nearly silent";
    // No click: both ends start and stop at (near) silence.
    for (int c = 0; c < w.channels; ++c) {
      // 330 is about 1% of full scale. The first frame is samples 0 to channels - 1 and the last
      // starts at size - channels: 998 and 999 for 1000 stereo samples.
      EXPECT_LT(std::abs(int(w.samples[c])), 330);
      EXPECT_LT(std::abs(int(w.samples[w.samples.size() - w.channels + c])), 330);
    }
  }
}

// ---------------------------------------------------------------------------------------
// Balls

TEST(Balls, EveryBallIdHasAMaterialAndATrail) {
  const std::set<std::string> patterns = {"solid", "gradient", "stripes", "dots",  "checker",
                                          "ring",  "swirl",    "star",    "facets", "rainbow"};
  auto balls = nlohmann::json::parse(ReadAll(kRoot + "/assets/Resources/BallMaterials/balls.json"));
  ASSERT_TRUE(balls.is_array());
  ASSERT_GE(balls.size(), 33u);  // the video-unlock list names ball 32
  std::set<std::string> names;
  std::set<std::vector<double>> looks;
  auto unit = [](const nlohmann::json& v, size_t n) {
    if (!v.is_array() || v.size() != n) return false;
    // The type test comes before get(), which throws on a value that isn't a number.
    for (auto& x : v)
      if (!x.is_number() || x.get<double>() < 0 || x.get<double>() > 1) return false;
    return true;
  };
  for (size_t i = 0; i < balls.size(); ++i) {
    const auto& b = balls[i];
    SCOPED_TRACE("ball " + std::to_string(i));
    // The id must equal the position in the array. A ball without an id reads as -1 and matches no
    // index.
    EXPECT_EQ(b.value("id", -1), int(i));
    EXPECT_TRUE(names.insert(b.value("name", "")).second) << "name repeats";
    EXPECT_TRUE(patterns.count(b.value("pattern", ""))) << b.value("pattern", "");
    ASSERT_TRUE(unit(b["color"], 3) && unit(b["color2"], 3) && unit(b["glow"], 4));
    // A look is the six numbers of both colours. Pattern and glow aren't part of it, so two balls
    // with the same colours fail even if their patterns differ.
    std::vector<double> look = b["color"].get<std::vector<double>>();
    for (double x : b["color2"].get<std::vector<double>>()) look.push_back(x);
    EXPECT_TRUE(looks.insert(look).second) << "looks like another ball";
    const auto& trail = b["trail"];
    ASSERT_TRUE(trail.is_array() && trail.size() >= 2);
    // Exact comparison works here because 0 and 1 are represented exactly. Together with the
    // strictly rising order checked below, this keeps each stop within 0 to 1 and lets no two
    // share a position.
    EXPECT_EQ(trail.front()["t"].get<double>(), 0.0);
    EXPECT_EQ(trail.back()["t"].get<double>(), 1.0);
    for (size_t k = 0; k < trail.size(); ++k) {
      EXPECT_TRUE(unit(trail[k]["color"], 4));
      if (k > 0) {
        EXPECT_GT(trail[k]["t"].get<double>(), trail[k - 1]["t"].get<double>());
      }
    }
  }
}

}  // namespace

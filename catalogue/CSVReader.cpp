#include "catalogue/CSVReader.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/Log.h"
#include "platform/Text.h"

namespace {

// Named groups only capture (explicit capture); the three alternatives all name their
// group "x".
constexpr const char kFieldPattern[] = R"re((((?<x>(?=[,\r\n]+))|"(?<x>([^"]|"")+)"|(?<x>[^,\r\n]+)),?))re";

struct FieldRegex {
  pcre2_code* code = nullptr;
  FieldRegex() {
    int err = 0;
    PCRE2_SIZE off = 0;
    code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(kFieldPattern), PCRE2_ZERO_TERMINATED,
                         PCRE2_DUPNAMES | PCRE2_NO_AUTO_CAPTURE, &err, &off, nullptr);
    if (!code) {
      PCRE2_UCHAR msg[256];
      pcre2_get_error_message(err, msg, sizeof msg);
      engine::LogError(std::string("csv: field pattern does not compile: ") + reinterpret_cast<char*>(msg));
      return;
    }
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);  // falls back to the interpreter when unavailable
  }
  ~FieldRegex() { pcre2_code_free(code); }
};

const FieldRegex& Regex() {
  static const FieldRegex re;
  return re;
}

struct MatchData {
  pcre2_match_data* md;
  pcre2_jit_stack* stack;
  pcre2_match_context* context;
  // Every repetition inside a quoted field keeps a backtracking point: give the matcher
  // room for long fields (the stack grows on demand up to the limit).
  MatchData()
      : md(pcre2_match_data_create_from_pattern(Regex().code, nullptr)),
        stack(pcre2_jit_stack_create(32 * 1024, 64 * 1024 * 1024, nullptr)),
        context(pcre2_match_context_create(nullptr)) {
    if (stack) pcre2_jit_stack_assign(context, nullptr, stack);
  }
  ~MatchData() {
    pcre2_match_context_free(context);
    pcre2_jit_stack_free(stack);
    pcre2_match_data_free(md);
  }
};

// Byte length of a white-space code point at s[i] (0 when there is none). The set is
// the Unicode space characters: ASCII tab to carriage return and space, U+0085, U+00A0,
// U+1680, U+2000-U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
enum Column { kPath, kName, kBmp, kStartTime, kDiamonds, kType, kVersion, kTheme, kColumns };
constexpr std::array<const char*, kColumns> kColumnNames = {"Path",     "Name", "BMP",         "StartTime",
                                                            "Diamonds", "Type", "MP3 version", "Theme"};

}  // namespace

const char* CSVReader::FieldPattern() { return kFieldPattern; }

std::vector<std::string> CSVReader::SplitCsvLine(std::string_view line, bool useCommas) {
  std::vector<std::string> fields;
  if (!useCommas) {
    std::size_t i = 0;
    while (i < line.size()) {
      std::size_t j = line.find_first_of(" \t,", i);
      if (j == std::string_view::npos) j = line.size();
      if (j > i) fields.emplace_back(line.substr(i, j - i));
      i = j + 1;
    }
    return fields;
  }
  // The pattern's three alternatives, tried in order at each position p:
  //   1. the next character is ',', '\r' or '\n': an empty field;
  //   2. '"', then one or more units (a character other than '"', or '""'), then '"':
  //      the units are forced, so the greedy match closes at the first lone '"'; with none
  //      before the end, backtracking closes at the first quote of the last '""' unit;
  //   3. a run of characters other than ',', '\r' and '\n'.
  // One comma after the field is consumed with it. An empty match (alternative 1 at a
  // '\r' or '\n') moves the search on by one character. At the end nothing matches.
  const std::size_t n = line.size();
  auto sep = [&](std::size_t i) { return line[i] == ',' || line[i] == '\r' || line[i] == '\n'; };
  std::size_t p = 0;
  while (p < n) {
    std::size_t begin = p, end = p, next = p;
    bool matched = false;
    if (sep(p)) {
      next = p;
      matched = true;
    } else if (line[p] == '"') {
      std::size_t i = p + 1, lastPair = std::string_view::npos;
      while (i < n) {
        if (line[i] != '"') ++i;
        else if (i + 1 < n && line[i + 1] == '"') {
          lastPair = i;
          i += 2;
        } else {
          break;
        }
      }
      std::size_t close = i < n ? i : lastPair;  // a lone quote, else the last pair's first
      if (close != std::string_view::npos && close > p + 1) {
        begin = p + 1;
        end = close;
        next = close + 1;
        matched = true;
      }
    }
    if (!matched) {  // alternative 3; the character at p is no separator here
      std::size_t i = p;
      while (i < n && !sep(i)) ++i;
      begin = p;
      end = next = i;
    }
    fields.emplace_back(line.substr(begin, end - begin));
    if (next < n && line[next] == ',') ++next;
    p = next > p ? next : p + 1;
  }
  return fields;
}

std::vector<std::string> CSVReader::SplitCsvLineWithPattern(std::string_view line) {
  std::vector<std::string> fields;
  const pcre2_code* re = Regex().code;
  if (!re) return fields;
  thread_local MatchData match;
  auto subject = reinterpret_cast<PCRE2_SPTR>(line.data());
  PCRE2_SIZE start = 0;
  while (start <= line.size()) {
    int rc = pcre2_match(re, subject, line.size(), start, 0, match.md, match.context);
    if (rc < 0) {
      if (rc != PCRE2_ERROR_NOMATCH) engine::LogWarning("csv: line match failed (" + std::to_string(rc) + ")");
      break;
    }
    PCRE2_SIZE* ov = pcre2_get_ovector_pointer(match.md);
    std::string field;
    for (int g = 1; g < rc; ++g)
      if (ov[2 * g] != PCRE2_UNSET) {
        field.assign(line.data() + ov[2 * g], ov[2 * g + 1] - ov[2 * g]);
        break;
      }
    fields.push_back(std::move(field));
    start = ov[1] > ov[0] ? ov[1] : ov[1] + 1;
  }
  return fields;
}

void CSVReader::UndoubleQuotes(std::string& cell) {
  std::size_t at = cell.find("\"\"");
  if (at == std::string::npos) return;
  std::size_t out = at;
  for (std::size_t i = at; i < cell.size(); ++i) {
    cell[out++] = cell[i];
    if (cell[i] == '"' && i + 1 < cell.size() && cell[i + 1] == '"') ++i;
  }
  cell.resize(out);
}

void CSVReader::ForEachLine(std::string_view text, bool useCommas,
                            const std::function<void(std::size_t, std::vector<std::string>&)>& fn) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::size_t y = 0;
  for (std::size_t pos = 0;; ++y) {
    std::size_t nl = text.find('\n', pos);
    std::string_view line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    std::vector<std::string> fields = SplitCsvLine(line, useCommas);
    for (std::string& cell : fields) UndoubleQuotes(cell);
    fn(y, fields);
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
}

CsvGrid CSVReader::SplitCsvGrid(std::string_view text, bool useCommas) {
  CsvGrid grid;
  ForEachLine(text, useCommas, [&](std::size_t, std::vector<std::string>& fields) {
    grid.width = std::max(grid.width, fields.size());
    grid.lines.push_back(std::move(fields));
  });
  return grid;
}

namespace {

// One record from the cells of a line, given the column of each field (-1: none).
void AddRecord(SongMap& map, const std::array<int, kColumns>& column, const std::vector<std::string>& cells,
               bool checkPaths) {
  auto item = std::make_shared<Item>();
  for (int c = 0; c < kColumns; ++c) {
    if (column[c] < 0 || static_cast<std::size_t>(column[c]) >= cells.size()) continue;
    std::string_view v = CSVReader::Trim(cells[static_cast<std::size_t>(column[c])]);
    switch (c) {
      case kPath: item->path = v; break;
      case kName: item->name = v; break;
      case kBmp: {
        // Zero or less is as bad as no number: the beat interval would be infinite.
        auto f = CSVReader::ParseFloat(v);
        item->bmp = f && *f > 0 ? *f : 100;
        break;
      }
      case kStartTime: item->startTime = CSVReader::ParseFloat(v).value_or(0); break;
      case kDiamonds: item->diamonds = CSVReader::ParseInt(v).value_or(50); break;
      case kType: item->type = v; break;
      case kVersion:
        if (!v.empty()) item->version = CSVReader::ParseInt(v).value_or(0);
        break;
      case kTheme:
        if (!v.empty()) item->theme = CSVReader::ParseInt(v).value_or(-1);
        break;
    }
  }
  if (item->name.empty() || item->path.empty() || map.Contains(item->path)) return;
  if (checkPaths && !IsSafeCataloguePath(item->path)) {
    std::string shown = item->path;
    for (char& ch : shown)
      if (ch == '\0') ch = '?';
    engine::LogWarning("catalogue: dropped the row of '" + shown + "': not a plain file name");
    return;
  }
  std::string key = item->path;
  map.Add(key, std::move(item));
}

}  // namespace

SongMap CSVReader::GetConfig(std::string_view csvText, bool checkPaths) {
  SongMap map;
  if (csvText.empty()) return map;
  std::array<int, kColumns> column;
  column.fill(-1);
  ForEachLine(csvText, true, [&](std::size_t y, std::vector<std::string>& cells) {
    if (y == 0) {
      for (std::size_t x = 0; x < cells.size(); ++x) {
        std::string_view head = Trim(cells[x]);
        if (head.empty()) continue;
        for (int c = 0; c < kColumns; ++c)
          if (head == kColumnNames[c]) column[c] = static_cast<int>(x);  // the rightmost wins
      }
      return;
    }
    AddRecord(map, column, cells, checkPaths);
  });
  return map;
}

std::string_view CSVReader::Trim(std::string_view s) { return engine::text::TrimUnicode(s); }

std::optional<float> CSVReader::ParseFloat(std::string_view s) { return engine::text::ParseFloatSigned(s); }

std::optional<int> CSVReader::ParseInt(std::string_view s) { return engine::text::ParseIntSigned(s); }

std::string CSVReader::FormatFloat(float f) {
  // Fixed notation: the shortest form alone switches to an exponent ("1e+06", "1e-04").
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::fixed);
  if (r.ec != std::errc()) return "0";
  return std::string(buf, r.ptr);
}

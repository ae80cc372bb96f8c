/*
 * Tests the CSV reader in layers: one line into fields, a whole text into a grid of cells, then a
 * header and rows into song records. Line splitting exists twice in CSVReader, as a scanner and as
 * a regular expression, and the tests hold both to identical results. The grid tests add the
 * undoubling of quotes, and the record tests add column lookup by header, trimming, fallbacks for
 * bad numbers and the dropping of rows. The last groups send fixed-seed random bytes and very
 * large texts through the same functions.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/CSVReader.h"

// gtest finds PrintTo by argument-dependent lookup, so it stands at global scope with Item. Inside
// the unnamed namespace it would not be found, and a failed comparison would print raw bytes in
// place of the fields.
void PrintTo(const Item& i, std::ostream* os) {
  *os << "{" << i.path << "|" << i.name << "|" << i.bmp << "|" << i.startTime << "|" << i.diamonds << "|" << i.type
      << "|" << i.version << "|" << i.theme << "}";
}

namespace {

using Fields = std::vector<std::string>;

// The length is checked beside the text so that a slip in the escaping shows: the pattern holds a
// backslash and an r as two characters, where a real carriage return would be one. The
// alternatives are tried in order: an empty field in front of a separator, a quoted field, then a
// plain run.
TEST(SplitCsvLine, PatternIsTheFormatsOwn) {
  EXPECT_EQ(std::strlen(CSVReader::FieldPattern()), 59u);
  EXPECT_STREQ(CSVReader::FieldPattern(), "(((?<x>(?=[,\\r\\n]+))|\"(?<x>([^\"]|\"\")+)\"|(?<x>[^,\\r\\n]+)),?)");
}

struct LineCase {
  const char* name;
  std::string line;
  Fields fields;
};

// A field takes the comma after it along, which explains the odd cases. In "a," the match eats
// both characters and nothing is left to give a second field, while in ",a" the empty alternative
// matches in front of the comma. A carriage return is a separator that no alternative consumes, so
// "a,b\r" ends with an empty match before it. The quoted alternative needs at least one character
// inside, so a bare pair of quotes falls through to the plain run and keeps its quotes.
TEST(SplitCsvLine, WithCommas) {
  const std::vector<LineCase> cases = {
      {"plain", "a,b,c", {"a", "b", "c"}},
      {"empty line", "", {}},
      {"only a comma", ",", {""}},
      {"two commas", ",,", {"", ""}},
      {"empty middle", "a,,b", {"a", "", "b"}},
      {"leading empty", ",a", {"", "a"}},
      {"trailing comma gives no field", "a,", {"a"}},
      {"spaces kept", " a , b ", {" a ", " b "}},
      {"quoted with comma", "\"a, b\",c", {"a, b", "c"}},
      {"quoted keeps doubled quotes", "\"say \"\"hi\"\"\",x", {"say \"\"hi\"\"", "x"}},
      {"text after closing quote", "\"a\"b,c", {"a", "b", "c"}},
      {"empty quotes are a run", "\"\",x", {"\"\"", "x"}},
      {"unterminated quote", "\"abc", {"\"abc"}},
      {"quote then doubled quote at end", "\"a\"\"", {"a", "\""}},
      {"quote in the middle", "ab\"c,d", {"ab\"c", "d"}},
      {"carriage return adds an empty field", "a,b\r", {"a", "b", ""}},
      {"comma then carriage return", "a,\r", {"a", ""}},
      {"lone carriage return", "\r", {""}},
      {"two carriage returns", "\r\r", {"", ""}},
      {"line feed inside", "a\nb", {"a", "", "b"}},
      {"quoted carriage return", "\"a\rb\"", {"a\rb"}},
      {"utf8", "Xin chào,Hello", {"Xin chào", "Hello"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CSVReader::SplitCsvLine(c.line, true), c.fields) << c.name;
    // The same expectation is put to the regular expression, so a wrong table entry cannot hide
    // behind a scanner that shares the mistake.
    EXPECT_EQ(CSVReader::SplitCsvLineWithPattern(c.line), c.fields) << c.name << " (pattern)";
  }
}

// The scanner yields exactly what the pattern yields: every line of up to 7 characters
// over the characters that matter, then random longer ones.
TEST(SplitCsvLine, ScannerEqualsThePattern) {
  // One ordinary character stands for all the others; the comma, the quote, the carriage return
  // and the line feed are the ones the pattern treats specially.
  const std::string alphabet = "a,\"\r\n";
  std::size_t checked = 0;
  for (std::size_t len = 0; len <= 7; ++len) {
    // The digits work as a base-5 counter over the alphabet, lowest position first, so each line
    // of this length comes up exactly once.
    std::vector<std::size_t> digit(len, 0);
    while (true) {
      std::string line(len, ' ');
      for (std::size_t i = 0; i < len; ++i) line[i] = alphabet[digit[i]];
      ASSERT_EQ(CSVReader::SplitCsvLine(line), CSVReader::SplitCsvLineWithPattern(line)) << "line: " << line;
      ++checked;
      // Add one with carry: a digit that reaches 5 goes back to 0 and the next one is raised. When
      // the carry runs off the end, k equals len and this length is done. For length 0 that holds
      // at once, so the empty line is checked a single time.
      std::size_t k = 0;
      while (k < len && ++digit[k] == alphabet.size()) digit[k++] = 0;
      if (k == len) break;
    }
  }
  // 5^0 + 5^1 + ... + 5^7 = (5^8 - 1) / 4 = 97656. The count guards the loop itself, which would
  // otherwise pass if it ended early.
  EXPECT_EQ(checked, 97656u);
  // The last two entries are the bytes of one UTF-8 letter, picked separately, so lines with
  // broken sequences are compared too.
  const std::string wide = "ab ,\"\r\n\t\xC3\xA9";
  // The fixed seed makes a failing line come back on the next run. The unsigned arithmetic wraps
  // at 32 bits by definition, so the sequence is the same on each platform.
  std::uint32_t state = 12345;
  for (int n = 0; n < 3000; ++n) {
    state = state * 1664525u + 1013904223u;
    // Lengths run from 8 to 47, starting just above the 7 covered exhaustively.
    std::string line(8 + state % 40, ' ');
    for (char& c : line) {
      state = state * 1664525u + 1013904223u;
      // The low bits of such a generator repeat after short periods, so they are shifted out
      // before the index is taken.
      c = wide[(state >> 8) % wide.size()];
    }
    ASSERT_EQ(CSVReader::SplitCsvLine(line), CSVReader::SplitCsvLineWithPattern(line)) << "line: " << line;
  }
}

// Guards against a matcher that recurses once per repeated character, which could run out of stack
// on a field this long. The three quotes before ",next" are one doubled quote and then the closing
// one, so the comma inside the field does not split it.
TEST(SplitCsvLine, LongQuotedFieldsStayWhole) {
  const std::string body(200000, 'x');
  const std::string line = "\"" + body + ", \"\"q\"\"\",next";
  Fields f = CSVReader::SplitCsvLine(line);
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(f[0], body + ", \"\"q\"\"");
  EXPECT_EQ(f[1], "next");
  EXPECT_EQ(CSVReader::SplitCsvLineWithPattern(line), f);
}

// With the flag off, blanks, tabs and commas all separate, and a run of them counts as one, so
// ",," gives no empty field. Quotes have no meaning in this mode and stay in the text.
TEST(SplitCsvLine, WithoutCommas) {
  EXPECT_EQ(CSVReader::SplitCsvLine("a b\t c,,d ", false), (Fields{"a", "b", "c", "d"}));
  EXPECT_EQ(CSVReader::SplitCsvLine("  ", false), Fields{});
  EXPECT_EQ(CSVReader::SplitCsvLine("\"a b\"", false), (Fields{"\"a", "b\""}));
}

// The cell at (x, y) as "none" when absent, else its text.
std::string At(const CsvGrid& g, std::size_t x, std::size_t y) {
  // A null pointer means the line has no such cell, which is not the same as a cell holding an
  // empty string.
  const std::string* c = g.Cell(x, y);
  return c ? *c : "none";
}

TEST(SplitCsvGrid, ShapeAndCells) {
  // The lines give 2, 1, 0 and 3 fields. Unlike SplitCsvLine, the grid turns doubled quotes into
  // single ones, so the last line starts with the cell x "q".
  CsvGrid g = CSVReader::SplitCsvGrid("a,b\nc\n\n\"x \"\"q\"\"\",d,e");
  ASSERT_EQ(g.Columns(), 4u);  // widest line has 3 fields, plus one
  ASSERT_EQ(g.Rows(), 5u);     // 4 lines, plus one
  EXPECT_EQ(At(g, 0, 0), "a");
  EXPECT_EQ(At(g, 1, 0), "b");
  EXPECT_EQ(At(g, 2, 0), "none");
  EXPECT_EQ(At(g, 0, 1), "c");
  EXPECT_EQ(At(g, 1, 1), "none");
  EXPECT_EQ(At(g, 0, 2), "none");
  EXPECT_EQ(At(g, 0, 3), "x \"q\"");
  EXPECT_EQ(At(g, 2, 3), "e");
  // The additional row and column count in the size but hold no cells, so a loop up to Rows or
  // Columns must expect null.
  for (std::size_t x = 0; x < g.Columns(); ++x) EXPECT_EQ(At(g, x, 4), "none");
  EXPECT_EQ(At(g, 3, 3), "none");
}

// No text still counts as one line without fields: 0 + 1 columns and 1 + 1 rows.
TEST(SplitCsvGrid, EmptyTextIsOneEmptyLine) {
  CsvGrid g = CSVReader::SplitCsvGrid("");
  ASSERT_EQ(g.Columns(), 1u);
  ASSERT_EQ(g.Rows(), 2u);
  EXPECT_EQ(At(g, 0, 0), "none");
}

TEST(SplitCsvGrid, TrailingLineFeedMakesAnEmptyLastLine) {
  CsvGrid g = CSVReader::SplitCsvGrid("a\nb\n");
  // Two line feeds make three lines, the last one empty, plus the additional row.
  ASSERT_EQ(g.Rows(), 4u);
  EXPECT_EQ(At(g, 0, 1), "b");
  EXPECT_EQ(At(g, 0, 2), "none");
}

// Left in place, the mark would become part of the first header cell, and a lookup of that column
// by name would miss.
TEST(SplitCsvGrid, ByteOrderMarkIsSkipped) {
  CsvGrid g = CSVReader::SplitCsvGrid("\xEF\xBB\xBFKey,English");
  EXPECT_EQ(At(g, 0, 0), "Key");
}

const char* kHeader = "Path,Name,BMP,StartTime,Diamonds,Type,MP3 version,Theme\n";

// The paths are deliberately not in alphabetical order, so a map that sorted its keys would fail
// here. The second row ends in two commas: the first yields an empty version cell, the second is
// consumed with it, and theme gets no cell at all.
TEST(GetConfig, ReadsRecordsInRowOrder) {
  SongMap m = CSVReader::GetConfig(std::string(kHeader) +
                                   "z.mp3,Zed,120,0.5,30,LOCK,2,3\n"
                                   "a.mp3,Ay,95.5,0,0,OPEN,,\n"
                                   "m.mp3,Em,abc,x,,VIDEO,y,z");
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m.Keys(), (std::vector<std::string>{"z.mp3", "a.mp3", "m.mp3"}));
  Item z("z.mp3", "Zed", 120, 0.5f, 30, "LOCK", 2);
  z.theme = 3;
  EXPECT_EQ(*m.Find("z.mp3"), z);
  const Item& a = *m.Find("a.mp3");
  EXPECT_FLOAT_EQ(a.bmp, 95.5f);
  EXPECT_EQ(a.version, 0);
  EXPECT_EQ(a.theme, -1);
  const Item& b = *m.Find("m.mp3");
  EXPECT_FLOAT_EQ(b.bmp, 100);      // "abc"
  EXPECT_FLOAT_EQ(b.startTime, 0);  // "x"
  EXPECT_EQ(b.diamonds, 50);        // ""
  EXPECT_EQ(b.version, 0);          // "y"
  EXPECT_EQ(b.theme, -1);           // "z"
  EXPECT_EQ(b.type, "VIDEO");
}

struct CellCase {
  const char* name;
  std::string header, row;
  Item expect;  // path "p.mp3", name "N" unless the case says otherwise
};

// Starts from a default Item, so a case names just the fields it expects to differ, and the
// comparison also proves that the rest were left alone. The callback runs last and can therefore
// replace the path or name too.
Item With(std::function<void(Item&)> f) {
  Item i;
  i.path = "p.mp3";
  i.name = "N";
  f(i);
  return i;
}

// An absent cell leaves the default, while a present cell that cannot be used gets the fallback.
// That is why the empty Diamonds cell sits in the middle of its row: at the end, "p.mp3,N," has no
// third cell. 1e40 is beyond the range of a float and 99999999999 beyond a 32-bit int, so both
// count as unusable.
TEST(GetConfig, ColumnRules) {
  const std::vector<CellCase> cases = {
      {"other order, spaces, extra column", " Name , Comment,Path ,BMP", " N ,hello, p.mp3 , 140 ",
       With([](Item& i) { i.bmp = 140; })},
      {"fewer cells than the header", "Path,Name,BMP,Diamonds", "p.mp3,N", With([](Item&) {})},
      {"bmp zero gives 100", "Path,Name,BMP", "p.mp3,N,0", With([](Item&) {})},
      {"bmp negative gives 100", "Path,Name,BMP", "p.mp3,N,-5", With([](Item&) {})},
      {"bmp overflow gives 100", "Path,Name,BMP", "p.mp3,N,1e40", With([](Item&) {})},
      {"bmp inf gives 100", "Path,Name,BMP", "p.mp3,N,inf", With([](Item&) {})},
      {"bmp with plus and exponent", "Path,Name,BMP", "p.mp3,N,+1.2e2", With([](Item& i) { i.bmp = 120; })},
      {"start time negative kept", "Path,Name,StartTime", "p.mp3,N,-0.25",
       With([](Item& i) { i.startTime = -0.25f; })},
      {"diamonds not whole gives 50", "Path,Name,Diamonds", "p.mp3,N,12.5", With([](Item& i) { i.diamonds = 50; })},
      {"diamonds empty gives 50", "Path,Diamonds,Name", "p.mp3,,N", With([](Item& i) { i.diamonds = 50; })},
      {"a trailing comma reaches no cell", "Path,Name,Diamonds", "p.mp3,N,", With([](Item&) {})},
      {"diamonds out of range gives 50", "Path,Name,Diamonds", "p.mp3,N,99999999999",
       With([](Item& i) { i.diamonds = 50; })},
      {"version empty keeps 0", "Path,Name,MP3 version", "p.mp3,N,  ", With([](Item&) {})},
      {"version bad gives 0", "Path,Name,MP3 version", "p.mp3,N,v2", With([](Item&) {})},
      {"theme empty keeps -1", "Path,Name,Theme", "p.mp3,N,", With([](Item&) {})},
      {"theme bad gives -1", "Path,Name,Theme", "p.mp3,N,x", With([](Item&) {})},
      {"theme zero", "Path,Name,Theme", "p.mp3,N,0", With([](Item& i) { i.theme = 0; })},
      {"type kept as written", "Path,Name,Type", "p.mp3,N, HIDE ", With([](Item& i) { i.type = "HIDE"; })},
      {"type empty", "Path,Type,Name", "p.mp3,,N", With([](Item& i) { i.type = ""; })},
      {"header is case-sensitive", "Path,Name,bmp", "p.mp3,N,140", With([](Item&) {})},
      {"rightmost repeated header wins", "Path,Name,BMP,BMP", "p.mp3,N,140,150", With([](Item& i) { i.bmp = 150; })},
      {"quoted name with comma and quotes", "Path,Name", "p.mp3,\"Hey, \"\"You\"\"\"",
       With([](Item& i) { i.name = "Hey, \"You\""; })},
      {"windows line end", "Path,Name,Theme\r", "p.mp3,N,4\r", With([](Item& i) { i.theme = 4; })},
      {"unicode spaces trimmed", "Path,Name", "p.mp3,\xC2\xA0N\xE3\x80\x80", With([](Item&) {})},
  };
  for (const auto& c : cases) {
    SongMap m = CSVReader::GetConfig(c.header + "\n" + c.row);
    // Stops the test here on a wrong count, since the next line reads record 0.
    ASSERT_EQ(m.size(), 1u) << c.name;
    EXPECT_EQ(*m.at(0).second, c.expect) << c.name;
  }
}

// The rows in turn are kept, dropped for an empty path, dropped because the trailing comma yields
// no name cell, dropped as blank, dropped as a repeated path, and kept.
TEST(GetConfig, SkipsRowsAndKeepsFirstOfAPath) {
  SongMap m = CSVReader::GetConfig(std::string(kHeader) +
                                   "a.mp3,First,,,,,,\n"
                                   ",No path\n"
                                   "b.mp3,\n"
                                   "\n"
                                   "a.mp3,Second\n"
                                   "c.mp3,Third\n");
  ASSERT_EQ(m.Keys(), (std::vector<std::string>{"a.mp3", "c.mp3"}));
  EXPECT_EQ(m.Find("a.mp3")->name, "First");
}

TEST(GetConfig, EmptyOrHeaderOnlyGivesEmptyMap) {
  EXPECT_TRUE(CSVReader::GetConfig("").empty());
  EXPECT_TRUE(CSVReader::GetConfig(kHeader).empty());
  // The first line is always taken as the header; without the Path and Name columns no row can
  // become a record.
  EXPECT_TRUE(CSVReader::GetConfig("garbage\x01\xff,\"\n\"").empty());
}

TEST(GetConfig, DropsUnsafePaths) {
  // The explicit length 8 keeps the bytes after the nul, which a plain literal would lose. Two
  // dots are refused even inside a name, as in "x..y.mp3".
  const std::vector<std::string> bad = {"/abs.mp3", "../up.mp3", "a/b.mp3", "a\\b.mp3", "x..y.mp3",
                                        std::string("nul\0.mp3", 8), "C:evil.mp3"};
  std::string text = "Path,Name\nok.mp3,Ok\n";
  for (const auto& p : bad) text += p + ",Bad\n";
  // A good row after the bad ones shows that a refused path drops its own row and reading goes on.
  text += "ok2.mp3,Ok\n";
  SongMap m = CSVReader::GetConfig(text);
  EXPECT_EQ(m.Keys(), (std::vector<std::string>{"ok.mp3", "ok2.mp3"}));
  // The local song list keeps whatever the row says (its paths are encoded text).
  SongMap local = CSVReader::GetConfig(text, false);
  EXPECT_EQ(local.size(), bad.size() + 2);
}

TEST(Numbers, ParseAndFormat) {
  EXPECT_EQ(CSVReader::ParseFloat(".5"), 0.5f);
  EXPECT_EQ(CSVReader::ParseFloat("5."), 5.0f);
  EXPECT_EQ(CSVReader::ParseFloat("-2"), -2.0f);
  EXPECT_FALSE(CSVReader::ParseFloat("+-2"));
  EXPECT_FALSE(CSVReader::ParseFloat("nan"));
  EXPECT_FALSE(CSVReader::ParseFloat("0x10"));
  EXPECT_FALSE(CSVReader::ParseFloat("1,5"));
  EXPECT_FALSE(CSVReader::ParseFloat(""));
  EXPECT_EQ(CSVReader::ParseInt("+7"), 7);
  // The lowest 32-bit value is accepted, and the value one above the highest is refused, not
  // clamped.
  EXPECT_EQ(CSVReader::ParseInt("-2147483648"), -2147483648);
  EXPECT_FALSE(CSVReader::ParseInt("2147483648"));
  EXPECT_FALSE(CSVReader::ParseInt("1e3"));
  // Plain decimal text, never an exponent, and it reads back as the same float.
  const std::vector<std::pair<float, std::string>> formats = {
      {100, "100"},          {95.5f, "95.5"},       {0.1f, "0.1"},   {0, "0"},
      {-0.5f, "-0.5"},       {1e6f, "1000000"},     {1e7f, "10000000"},
      {0.0001f, "0.0001"},   {0.00012f, "0.00012"}, {1e-7f, "0.0000001"},
  };
  for (const auto& [f, text] : formats) {
    EXPECT_EQ(CSVReader::FormatFloat(f), text) << f;
    EXPECT_EQ(CSVReader::ParseFloat(text), f) << text;
  }
  EXPECT_EQ(CSVReader::Trim(" \t a b \r\n"), "a b");
  EXPECT_EQ(CSVReader::Trim("\xE2\x80\x83x\xC2\x85"), "x");
  // The dagger shares its first two bytes with the space trimmed on the line before, so Trim has
  // to match whole sequences, not single bytes.
  EXPECT_EQ(CSVReader::Trim("\xE2\x80\xA0"), "\xE2\x80\xA0");  // a dagger is not a space
}

}  // namespace

namespace {

// Arbitrary bytes never crash the readers; they give records or nothing.
TEST(BadInput, RandomBytesGiveRecordsOrNothing) {
  std::uint32_t state = 99;
  auto next = [&] { return state = state * 1664525u + 1013904223u; };
  const std::string header = "Path,Name,BMP,StartTime,Diamonds,Type,MP3 version,Theme\n";
  for (int n = 0; n < 400; ++n) {
    // Odd rounds get a proper header, so their random rows can become records; in even rounds the
    // first random line serves as the header.
    std::string text = n % 2 ? header : "";
    std::size_t len = next() % 300;
    for (std::size_t i = 0; i < len; ++i) {
      std::uint32_t r = next() >> 8;
      // About one character in four is a comma, quote or line break, so the text breaks into many
      // short cells instead of one long run.
      text += r % 4 == 0 ? ",\"\r\n"[r / 4 % 4] : static_cast<char>(r % 256);
    }
    SongMap m = CSVReader::GetConfig(text);
    for (const auto& [key, item] : m) {
      EXPECT_FALSE(item->path.empty());
      EXPECT_FALSE(item->name.empty());
      EXPECT_GT(item->bmp, 0);
      EXPECT_TRUE(IsSafeCataloguePath(key));
    }
  }
}

}  // namespace

namespace {

// Three quotes become two: the first pair shrinks to one and the odd quote stays.
TEST(HostileCsv, DoubledQuotesBecomeSingleLeftToRight) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},           {"\"\"", "\""},         {"\"\"\"\"", "\"\""},   {"\"\"\"", "\"\""},
      {"a\"\"b\"\"c", "a\"b\"c"}, {"no quotes", "no quotes"}, {"\"x", "\"x"},
  };
  for (const auto& [in, want] : cases) {
    std::string cell = in;
    CSVReader::UndoubleQuotes(cell);
    EXPECT_EQ(cell, want) << in;
  }
  // A long cell of pairs comes out half as long, all quotes.
  std::string cell(2'000'000, '"');
  CSVReader::UndoubleQuotes(cell);
  EXPECT_EQ(cell, std::string(1'000'000, '"'));
}

// Texts built to make a reader allocate, recurse or loop beyond its input, with what
// the catalogue reader makes of them.
TEST(HostileCsv, CatalogueTextsGiveTheirRecordsOnly) {
  const std::string header = "Path,Name,BMP,StartTime,Diamonds,Type,MP3 version,Theme\n";
  const std::string quotes(400'000, '"');
  // The wide line over many empty ones would need 200,000 times 200,000 cells in a rectangular
  // table. The unclosed quote ends with its own line, so the next row is still read as a record.
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::pair<std::string, std::string>> records;  // path, name
  } cases[] = {
      {"a wide line, then many empty ones", std::string(200'000, ',') + std::string(200'000, '\n'), {}},
      {"the same under a header", header + std::string(200'000, ',') + std::string(200'000, '\n') + "a.mp3,A",
       {{"a.mp3", "A"}}},
      {"a row far wider than its header", header + "b.mp3,B" + std::string(100'000, ',') + "\nc.mp3,C",
       {{"b.mp3", "B"}, {"c.mp3", "C"}}},
      {"a name of doubled quotes", header + "q.mp3,\"x" + quotes + "\"", {{"q.mp3", "x" + quotes.substr(200'000)}}},
      {"an unclosed quote", header + "u.mp3,\"open\nv.mp3,V", {{"u.mp3", "\"open"}, {"v.mp3", "V"}}},
      {"a nul byte in a path", header + std::string("n\0.mp3,N", 8) + "\nok.mp3,OK", {{"ok.mp3", "OK"}}},
      {"only a byte-order mark", "\xEF\xBB\xBF", {}},
  };
  for (const Case& c : cases) {
    SongMap m = CSVReader::GetConfig(c.text);
    std::vector<std::pair<std::string, std::string>> got;
    for (const auto& [key, item] : m) got.emplace_back(item->path, item->name);
    EXPECT_EQ(got.size(), c.records.size()) << c.what;
    // The loop below indexes both lists by the same number, so a wrong count has to leave this
    // case first.
    if (got.size() != c.records.size()) continue;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].first, c.records[i].first) << c.what;
      // Sizes are compared first and the text through a plain bool, so a mismatch does not print a
      // name of 200,000 quotes.
      EXPECT_EQ(got[i].second.size(), c.records[i].second.size()) << c.what;
      EXPECT_TRUE(got[i].second == c.records[i].second) << c.what;
    }
  }
}

// The grid of a wide first line over many short ones holds each line's own cells.
TEST(HostileCsv, GridKeepsEachLineToItsOwnCells) {
  // The 200,000 line feeds put "x" on line index 200,000, the 200,001st line, and the additional
  // row makes 200,002.
  CsvGrid g = CSVReader::SplitCsvGrid(std::string(200'000, ',') + std::string(200'000, '\n') + "x");
  EXPECT_EQ(g.Columns(), 200'001u);  // 200,000 empty fields, plus one
  EXPECT_EQ(g.Rows(), 200'002u);
  std::size_t cells = 0;
  for (const auto& line : g.lines) cells += line.size();
  // Storage follows the cells that exist: the empty fields of the first line and the one "x".
  EXPECT_EQ(cells, 200'000u + 1u);
  ASSERT_NE(g.Cell(0, 200'000), nullptr);
  EXPECT_EQ(*g.Cell(0, 200'000), "x");
  // Column 1 is within the width of the grid, but this line has a single cell, so the answer is
  // null.
  EXPECT_EQ(g.Cell(1, 200'000), nullptr);
  EXPECT_EQ(g.Cell(5, 7), nullptr);
}

}  // namespace

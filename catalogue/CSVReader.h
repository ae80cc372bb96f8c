// The catalogue CSV reader: a text becomes a grid of cells, a grid becomes records.
//
// Lines are split with the field pattern of the catalogue format (empty fields, quoted
// fields that hold commas and doubled quotes, unquoted runs); the reader never fails on
// content: bad numbers take the column's fallback, rows without a path or a name are
// skipped, and the first row of a path wins.
#pragma once
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/Item.h"

// The cells of a text, line by line: (the most fields of any line + 1) columns by
// (lines + 1) rows; a cell the line did not reach is absent. Stored per line, so a text
// holding one very wide line takes room for its cells only.
class CsvGrid {
 public:
  std::size_t Columns() const { return width + 1; }
  std::size_t Rows() const { return lines.size() + 1; }
  // The cell at (column, row); null when absent.
  const std::string* Cell(std::size_t column, std::size_t row) const {
    return row < lines.size() && column < lines[row].size() ? &lines[row][column] : nullptr;
  }

  std::vector<std::vector<std::string>> lines;
  std::size_t width = 0;
};

class CSVReader {
 public:
  // Splits at every "\n" (a "\r" stays with its line) into (width + 1) columns by
  // (lines + 1) rows, width being the most fields of any line; doubled quotes in a cell
  // become single quotes. A leading UTF-8 byte-order mark is not content and is skipped.
  static CsvGrid SplitCsvGrid(std::string_view csvText, bool useCommas = true);
  // The lines of SplitCsvGrid one at a time, in order, with their 0-based number and
  // their cells (doubled quotes already single); `fields` may be moved from. Time and
  // room are in proportion to the text.
  static void ForEachLine(std::string_view csvText, bool useCommas,
                          const std::function<void(std::size_t line, std::vector<std::string>& fields)>& fn);
  // Turns every doubled quote of a cell into one, left to right, in one pass.
  static void UndoubleQuotes(std::string& cell);

  // The fields of one line. With commas: every match of the catalogue field pattern, in
  // order (a line ending in "\r" gives one extra empty field). Without: the pieces
  // between spaces, tabs and commas, empty ones dropped.
  //
  // The pattern is run by a scanner written for it (linear, no backtracking limits);
  // SplitCsvLineWithPattern runs the pattern itself through PCRE2, and the tests hold the
  // two equal, exhaustively on short lines.
  static std::vector<std::string> SplitCsvLine(std::string_view line, bool useCommas = true);
  // Every match of FieldPattern() in `line`, iterated the way a backtracking engine lists
  // its matches (after an empty match the search goes on one character further). Very
  // long quoted fields can exhaust the matcher; the line then ends early, with a log line.
  static std::vector<std::string> SplitCsvLineWithPattern(std::string_view line);

  // A new catalogue map from a catalogue CSV text; empty text gives an empty map.
  // Records whose path is not a plain file name (IsSafeCataloguePath) are dropped with a
  // log line, unless `checkPaths` is false (the local song list, whose paths are Base64
  // text standing for absolute device paths).
  static SongMap GetConfig(std::string_view csvText, bool checkPaths = true);

  // The field pattern, exactly as the catalogue format defines it.
  static const char* FieldPattern();

  // Text helpers shared by the readers of this format.
  // Removes leading and trailing white space (ASCII and the Unicode space characters).
  static std::string_view Trim(std::string_view s);
  // A decimal number: optional sign, digits with an optional point, optional exponent;
  // the whole text must be used and the value must be finite.
  static std::optional<float> ParseFloat(std::string_view s);
  // A 32-bit integer: optional sign and digits, nothing else.
  static std::optional<int> ParseInt(std::string_view s);
  // Shortest plain decimal text (no exponent) that reads back as `f` ("100", "95.5",
  // "0.1", "1000000", "0.0001").
  static std::string FormatFloat(float f);
};

// The note list as JSON, the form `quorvan-content notes --json` prints:
// {"notes":[{"timeAppear":..,"nodeID":..,"duration":..,"stringIndex":..,"noteOrder":..,
// "type":..,"isSlash":..,"isShake":..},...],"ticksPerQuarter":..,"mpqn":..,"bpm":..,
// "format":..,"tracks":..}. Floats are the shortest texts that read back as the same float.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "content/ContentNoteGenerator.h"
#include "content/NoteData.h"

namespace contenttool {

// Appends the JSON text (with a final newline) to `out`.
void AppendNotesJson(const std::vector<Quorvan::Data::NoteData>& notes, const Quorvan::Data::NoteSourceInfo& info,
                     std::string& out);
// Writes the same text to `file` through a small buffer. False when a write failed.
bool WriteNotesJson(const std::vector<Quorvan::Data::NoteData>& notes, const Quorvan::Data::NoteSourceInfo& info,
                    std::FILE* file);

// The table `quorvan-content notes` prints (a header line, column names, one line a note,
// floats as their shortest texts), written through a small buffer. False when a write failed.
bool WriteNotesText(const std::vector<Quorvan::Data::NoteData>& notes, const Quorvan::Data::NoteSourceInfo& info,
                    std::FILE* file);

}  // namespace contenttool

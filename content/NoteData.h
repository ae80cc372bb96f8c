// Quorvan::Data::NoteData: one note of a song's note list, and its enumerations.
#pragma once
#include <cstdint>

namespace Quorvan::Data {

enum class NoteDataType : std::int32_t { Single = 0, Multi = 1, Slash = 2, Shake = 3 };

enum class Difficulty : std::int32_t {
  SuperEasy = 0,
  Easy = 1,
  Normal = 2,
  Advanced = 3,
  SuperHard = 4,
  NUM_TYPE = 5,  // the count
};

struct NoteData {
  float timeAppear = 0;    // seconds from the start of the MIDI timeline
  std::int32_t nodeID = 0; // the key (0..90, or a random 0..119 for keys above 90); -1 marks a road spacer
  float duration = 0;      // seconds since the previous note when that gap exceeds 86 ticks, else 0
  std::int32_t stringIndex = 0;  // key mod 12
  std::int32_t noteOrder = 0;    // index in the list
  NoteDataType type = NoteDataType::Single;  // Multi when key mod 12 >= 8
  bool isSlash = false;
  bool isShake = false;
  std::int32_t numberNoteID = 0;
};

}  // namespace Quorvan::Data

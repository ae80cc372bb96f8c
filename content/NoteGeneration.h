// Quorvan::Data::NoteGeneration: the entry point from a note file's bytes to its note list.
#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "content/ContentNoteGenerator.h"
#include "content/NoteData.h"

namespace Quorvan::Data {

class NoteGeneration {
 public:
  // Decrypts `data` (plain MIDI content is used as it is), generates its notes and hands
  // them to callbackNoteData before returning; errorLog gets "MIDI file is empty" for empty
  // content. A file that cannot be read throws ContentException "Midi Failed to Load!" with
  // the cause, and no callback runs. `info`, when given, receives what the file declared.
  static void LoadFileContent(std::span<const std::uint8_t> data, Difficulty difficulty,
                              std::function<void(std::vector<NoteData>)> callbackNoteData,
                              std::function<void(const std::string&)> errorLog,
                              NoteSourceInfo* info = nullptr);

  // Step one of LoadFileContent: the decrypted bytes, or `data` itself when it does not
  // decrypt (or is already a plain MIDI file that decrypts to something that is not one).
  static std::vector<std::uint8_t> DecryptOrPlain(std::span<const std::uint8_t> data);

  // Writes the bytes to "/testing.mid" in the persistent data folder (a debugging aid).
  // Throws ContentException "Midi Failed to Load!" with the cause on failure.
  static void saveToFileStream(std::span<const std::uint8_t> data);
};

}  // namespace Quorvan::Data

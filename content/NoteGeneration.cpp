/*
 * Takes a note file's bytes through optional decryption into the note generator and passes its
 * results to the caller's callbacks. Decryption is tried first, and a failure there means the
 * bytes are used as they came, so encrypted and plain files share one path. A separate helper
 * dumps bytes to disk.
 */
#include "content/NoteGeneration.h"

#include <cstring>
#include <fstream>

#include "content/ContentException.h"
#include "content/ContentServices.h"
#include "content/CryptoHelper.h"

namespace Quorvan::Data {

using Quorvan::Content::ContentException;
using Quorvan::Content::ContentServices;
using Quorvan::Content::CryptoHelper;

namespace {
bool IsMidi(std::span<const std::uint8_t> b) { return b.size() >= 4 && std::memcmp(b.data(), "MThd", 4) == 0; }
}  // namespace

std::vector<std::uint8_t> NoteGeneration::DecryptOrPlain(std::span<const std::uint8_t> data) {
  try {
    std::vector<std::uint8_t> plain = CryptoHelper::DeCryptContentFile(data);
    // A plain file whose length is a multiple of 16 "decrypts" to garbage with valid
    // padding about once in 256; keep the file when only the original is MIDI.
    if (IsMidi(data) && !IsMidi(plain)) return {data.begin(), data.end()};
    return plain;
  } catch (const std::exception&) {
    return {data.begin(), data.end()};
  }
}

void NoteGeneration::LoadFileContent(std::span<const std::uint8_t> data, Difficulty difficulty,
                                     std::function<void(std::vector<NoteData>)> callbackNoteData,
                                     std::function<void(const std::string&)> errorLog, NoteSourceInfo* info) {
  // The generator gets only a view of this buffer, and the lambdas below capture by reference.
  // Both work because GenerateNotes runs its callbacks before it returns.
  const std::vector<std::uint8_t> bytes = DecryptOrPlain(data);
  ContentNoteGenerator generator;
  generator.GenerateNotes(
      bytes, difficulty, [](float, const std::vector<NoteData>&) {},
      [&](std::vector<NoteData> notes) {
        if (callbackNoteData) callbackNoteData(std::move(notes));
      },
      [&](const std::string& message) {
        if (errorLog) errorLog(message);
      });
  // When the generator recorded nothing, the caller's info keeps its old contents.
  if (info && generator.lastInfo) *info = *generator.lastInfo;
}

void NoteGeneration::saveToFileStream(std::span<const std::uint8_t> data) {
  constexpr const char* kFailed = "Midi Failed to Load!";
  const std::string dir = ContentServices::PersistentDataPath();
  // With an empty folder the path would become "/testing.mid" at the file system root.
  if (dir.empty()) throw ContentException(kFailed, "no persistent data folder");
  const std::string path = dir + "/testing.mid";
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw ContentException(kFailed, "cannot open " + path);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  // Closing flushes buffered data, so the stream is tested afterwards to catch late write errors
  // too.
  out.close();
  if (!out) throw ContentException(kFailed, "cannot write " + path);
}

}  // namespace Quorvan::Data

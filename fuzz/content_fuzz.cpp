// libFuzzer target: any byte string fed to NoteGeneration::LoadFileContent gives a note
// list, the empty-content error, or a ContentException "Midi Failed to Load!"; anything
// else (a crash, another exception, a sanitizer report, a hang) is a finding.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "content/ContentException.h"
#include "content/NoteGeneration.h"

using namespace Quorvan::Data;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> input(data, size);
  int outcomes = 0;
  try {
    NoteGeneration::LoadFileContent(
        input, Difficulty::Easy,
        [&](std::vector<NoteData> notes) {
          ++outcomes;
          for (std::size_t i = 0; i < notes.size(); ++i) {
            const NoteData& n = notes[i];
            if (n.noteOrder != static_cast<std::int32_t>(i) || n.nodeID < 0 || n.nodeID > 119 ||
                n.stringIndex != n.nodeID % 12 || n.duration < 0)
              std::abort();
          }
        },
        [&](const std::string& message) {
          ++outcomes;
          if (message != "MIDI file is empty" || size != 0) std::abort();
        });
  } catch (const Quorvan::Content::ContentException& e) {
    ++outcomes;
    if (std::strcmp(e.what(), "Midi Failed to Load!") != 0 || e.CauseMessage().empty()) std::abort();
  }
  if (outcomes != 1) std::abort();
  return 0;
}

// notes FILE [--json]: the note list the game builds from a note file (decrypted when it is
// encrypted, else read as plain MIDI). Exit 1 with the reader's error, or "MIDI file is
// empty", on stderr when there is no list, and when the list cannot be written out.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "content/ContentException.h"
#include "content/ContentServices.h"
#include "content/NoteGeneration.h"
#include "platform/Log.h"
#include "platform/Random.h"
#include "platform/Text.h"
#include "tools/ContentTool.h"
#include "tools/KeyOptions.h"
#include "tools/NotesJson.h"

namespace {

using Quorvan::Content::ContentException;
using namespace Quorvan::Data;

int Notes(const std::vector<std::string>& argsIn) {
  std::vector<std::string> args = argsIn;
  const bool json = contenttool::TakeFlag(args, "--json");
  std::optional<std::uint32_t> seed;
  if (!contenttool::TakeSeed(args, "notes", seed)) return 2;
  if (!contenttool::ApplyKeyOptions(args, "notes")) return 2;
  if (args.size() != 1 || args[0].rfind("--", 0) == 0) {
    std::fprintf(stderr, "usage: quorvan-content notes FILE [--json] [--seed N] [--passphrase P] [--salt HEX]\n");
    return 2;
  }
  // Random keys come from the engine's source, so --seed gives the game's keys.
  auto& services = Quorvan::Content::ContentServices::Get();
  services.logWarning = [](const std::string& m) { engine::LogWarning(m); };
  services.randomRange = [](int lo, int hi) { return engine::Random::Range(lo, hi); };
  if (seed) engine::Random::Seed(*seed);

  std::vector<std::uint8_t> data;
  if (!contenttool::ReadInput("notes", args[0], data)) return 1;

  std::vector<NoteData> notes;
  bool done = false;
  std::string error;
  NoteSourceInfo info;
  try {
    NoteGeneration::LoadFileContent(
        data, Difficulty::Easy,
        [&](std::vector<NoteData> list) {
          notes = std::move(list);
          done = true;
        },
        [&](const std::string& message) { error = message; }, &info);
  } catch (const ContentException& e) {
    std::fprintf(stderr, "%s\n%s\n", e.what(), e.CauseMessage().c_str());
    return 1;
  }
  if (!done) {
    std::fprintf(stderr, "%s\n", error.empty() ? "no note list" : error.c_str());
    return 1;
  }
  errno = 0;
  const bool written =
      json ? contenttool::WriteNotesJson(notes, info, stdout) : contenttool::WriteNotesText(notes, info, stdout);
  if (!written || std::fflush(stdout) != 0) {
    const int why = errno;
    if (json)
      std::fprintf(stderr, "quorvan-content notes: cannot write the output\n");
    else
      std::fprintf(stderr, "quorvan-content notes: cannot write to standard output: %s\n",
                   why ? std::strerror(why) : "write error");
    return 1;
  }
  return 0;
}

}  // namespace

QV_CONTENT_COMMAND("notes", "notes FILE [--json] [--seed N] [--passphrase P] [--salt HEX]   the note list of a note file",
                   Notes);

// catalogue FILE [--json]: the records of a catalogue file in catalogue order, in the JSON
// form {"songs":[...]}. FILE ending in ".json" is read as that JSON form (exit 1 when it
// does not decode), anything else as catalogue CSV. Indented by default, one line with --json.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "catalogue/CSVReader.h"
#include "platform/Paths.h"
#include "records/ItemContainer.h"
#include "tools/ContentTool.h"

namespace {

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

int Catalogue(const std::vector<std::string>& argsIn) {
  std::vector<std::string> args = argsIn;
  const bool json = contenttool::TakeFlag(args, "--json");
  if (args.size() != 1 || args[0].rfind("--", 0) == 0) {
    std::fprintf(stderr, "usage: quorvan-content catalogue FILE [--json]\n");
    return 2;
  }
  std::string text;
  if (!contenttool::ReadInput("catalogue", args[0], text)) return 1;
  SongMap songs;
  if (EndsWith(args[0], ".json")) {
    try {
      songs = ItemContainer::JsonDecode(text);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "quorvan-content catalogue: %s\n", e.what());
      return 1;
    }
  } else {
    songs = CSVReader::GetConfig(text);
  }
  std::string out = ItemContainer::JsonEncode(songs, json ? -1 : 2) + "\n";
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

}  // namespace

QV_CONTENT_COMMAND("catalogue", "catalogue FILE [--json]   the records of a catalogue CSV or JSON song list", Catalogue);

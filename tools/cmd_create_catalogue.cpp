// create-catalogue FOLDER [--out FILE] [--seed N]: the authoring tool's catalogue CSV of
// the ".mp3" files in FOLDER (to stdout, or to FILE). --seed fixes the random prices and
// types of the songs after the 35th.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "catalogue/DataSongCreator.h"
#include "platform/Paths.h"
#include "platform/Random.h"
#include "platform/Text.h"
#include "tools/ContentTool.h"

namespace {

int CreateCatalogue(const std::vector<std::string>& argsIn) {
  std::vector<std::string> args = argsIn;
  const std::string out = contenttool::TakeOption(args, "--out");
  std::optional<std::uint32_t> seed;
  if (!contenttool::TakeSeed(args, "create-catalogue", seed)) return 2;
  if (args.size() != 1 || args[0].rfind("--", 0) == 0) {
    std::fprintf(stderr, "usage: quorvan-content create-catalogue FOLDER [--out FILE] [--seed N]\n");
    return 2;
  }
  if (seed) engine::Random::Seed(*seed);
  std::string text, error;
  if (!DataSongCreator::BuildCatalogue(args[0], text, &error)) {
    std::fprintf(stderr, "quorvan-content create-catalogue: %s\n", error.c_str());
    return 1;
  }
  if (out.empty()) {
    // Standard output full or closed (> /dev/full) is a failed write too.
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
      std::fprintf(stderr, "quorvan-content create-catalogue: cannot write to standard output\n");
      return 1;
    }
    return 0;
  }
  return contenttool::WriteOutput("create-catalogue", out, text.data(), text.size()) ? 0 : 1;
}

}  // namespace

QV_CONTENT_COMMAND("create-catalogue",
                   "create-catalogue FOLDER [--out FILE] [--seed N]   a catalogue CSV of the MP3 files of a folder",
                   CreateCatalogue);

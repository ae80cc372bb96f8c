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
  const std::string seed = contenttool::TakeOption(args, "--seed");
  if (args.size() != 1 || args[0].rfind("--", 0) == 0) {
    std::fprintf(stderr, "usage: quorvan-content create-catalogue FOLDER [--out FILE] [--seed N]\n");
    return 2;
  }
  if (!seed.empty()) engine::Random::Seed(static_cast<std::uint32_t>(engine::text::ParseUnsignedLeading(seed)));
  std::string text, error;
  if (!DataSongCreator::BuildCatalogue(args[0], text, &error)) {
    std::fprintf(stderr, "quorvan-content create-catalogue: %s\n", error.c_str());
    return 1;
  }
  if (out.empty()) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
  }
  if (!engine::WriteFileAtomic(out, text, &error)) {
    std::fprintf(stderr, "quorvan-content create-catalogue: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

QV_CONTENT_COMMAND("create-catalogue",
                   "create-catalogue FOLDER [--out FILE] [--seed N]   a catalogue CSV of the MP3 files of a folder",
                   CreateCatalogue);

// The content-key options shared by the note commands.
#pragma once
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "content/GlobalKey.h"
#include "tools/ContentTool.h"

namespace contenttool {

// --passphrase P and --salt HEX replace the content key for this run. False (with a
// message naming `command`) on a bad salt.
inline bool ApplyKeyOptions(std::vector<std::string>& args, const char* command) {
  using Quorvan::Content::GlobalKey;
  const std::string none = "\x01";
  const std::string phrase = TakeOption(args, "--passphrase", none);
  const std::string salt = TakeOption(args, "--salt", none);
  if (phrase != none) GlobalKey::SetMidiKey(phrase);
  if (salt != none) {
    try {
      GlobalKey::SetSalt(GlobalKey::ParseSaltHex(salt));
    } catch (const std::invalid_argument&) {
      std::fprintf(stderr, "quorvan-content %s: --salt must be an even number of hex digits\n", command);
      return false;
    }
  }
  return true;
}

}  // namespace contenttool

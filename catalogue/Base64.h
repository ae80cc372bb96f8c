// Standard Base64 (RFC 4648 alphabet, "=" padding), as the local song list stores texts.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace Quorvan::Utils {

std::string Base64Encode(std::string_view bytes);
// Nothing when `text` is not Base64: a character outside the alphabet, padding before
// the end, or a length (white space aside) that is not a multiple of four.
std::optional<std::string> Base64Decode(std::string_view text);

}  // namespace Quorvan::Utils

// Quorvan::Content::GlobalKey: the key material of note files. The pass phrase and salt are
// settings whose defaults are the values every shipped note file was encrypted with; a
// deployment can replace them (SetMidiKey / SetSalt from the app's configuration, or the
// environment variables QV_CONTENT_PASSPHRASE and QV_CONTENT_SALT, the salt as hex).
// Nothing here logs or prints the key.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Quorvan::Content {

class GlobalKey {
 public:
  // The default pass phrase (22 printable ASCII characters).
  static constexpr const char* privateKey = "#pQwLr7x58!Tk%z9Ub*Ve2";
  // The default salt.
  static constexpr std::uint8_t defaultSalt[8] = {0x5A, 0x13, 0xC7, 0x2E, 0x91, 0x4B, 0xE8, 0x06};

  // The pass phrase in effect: SetMidiKey's value, else $QV_CONTENT_PASSPHRASE, else privateKey.
  static std::string GetMidiKey();
  // The salt in effect: SetSalt's value, else $QV_CONTENT_SALT (hex), else defaultSalt.
  // Throws ContentException when the environment's salt is not hex.
  static std::vector<std::uint8_t> GetSalt();

  // Settings; std::nullopt falls back to the environment and then the default.
  static void SetMidiKey(std::optional<std::string> passPhrase);
  static void SetSalt(std::optional<std::vector<std::uint8_t>> salt);

  // "5A13C72E914BE806" -> bytes. Throws std::invalid_argument unless it is a non-empty even
  // number of hex digits.
  static std::vector<std::uint8_t> ParseSaltHex(const std::string& hex);
};

}  // namespace Quorvan::Content

// Quorvan::Content::CryptoHelper: the encryption of note files. AES-256-CBC with PKCS#7
// padding and no header; key (32 bytes) and then IV (16 bytes) are one PBKDF2-HMAC-SHA1
// stream (1000 iterations) over a password with GlobalKey's salt. For note files the
// password is the SHA-256 digest of GlobalKey's pass phrase.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

namespace Quorvan::Content {

class CryptoHelper {
 public:
  static constexpr int KeySize = 256;     // bits
  static constexpr int BlockSize = 128;   // bits
  static constexpr int Iterations = 1000;

  // The plain content of an encrypted note file. Throws ContentException when the bytes
  // were not encrypted this way (empty, length not a multiple of 16, bad padding).
  static std::vector<std::uint8_t> DeCryptContentFile(std::span<const std::uint8_t> bytesToBeDecrypted);
  // Decryption with an explicit password (the raw bytes PBKDF2 runs over).
  static std::vector<std::uint8_t> AES_Decrypt(std::span<const std::uint8_t> bytesToBeDecrypted,
                                               std::span<const std::uint8_t> passwordBytes);

  // The inverse, for preparing note files: DeCryptContentFile(EnCryptContentFile(x)) == x.
  static std::vector<std::uint8_t> EnCryptContentFile(std::span<const std::uint8_t> bytesToBeEncrypted);
  static std::vector<std::uint8_t> AES_Encrypt(std::span<const std::uint8_t> bytesToBeEncrypted,
                                               std::span<const std::uint8_t> passwordBytes);

  // SHA-256 of the pass phrase in effect: the password of note files.
  static std::vector<std::uint8_t> ContentPassword();
};

}  // namespace Quorvan::Content

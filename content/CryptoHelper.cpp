/*
 * Turns whole buffers into AES ciphertext and back, in memory. Both directions end in Run, which
 * derives the key material, drives the cipher and trims the result; they differ in a flag and in
 * the length checks made before decryption. The content-file calls take their password from
 * ContentPassword, the AES calls from their caller. GlobalKey's settings are read again on each
 * call, so a buffer decrypts only under the phrase and salt it was encrypted with.
 */
#include "content/CryptoHelper.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <memory>
#include <string>

#include "content/ContentException.h"
#include "content/GlobalKey.h"

namespace Quorvan::Content {

namespace {

// 256 / 8 = 32 key bytes and 128 / 8 = 16 IV bytes, so KeyMaterial holds 48.
constexpr int kKeyBytes = CryptoHelper::KeySize / 8;
constexpr int kIvBytes = CryptoHelper::BlockSize / 8;

// Key followed by IV, wiped when it goes out of scope.
struct KeyMaterial {
  unsigned char bytes[kKeyBytes + kIvBytes];
  ~KeyMaterial() { OPENSSL_cleanse(bytes, sizeof bytes); }
  const unsigned char* key() const { return bytes; }
  const unsigned char* iv() const { return bytes + kKeyBytes; }
};

// Fills key and IV in one PBKDF2 call. Two calls with the same inputs would each start the stream
// afresh, and the IV would then repeat the first 16 key bytes.
void Derive(std::span<const std::uint8_t> password, KeyMaterial& out) {
  const std::vector<std::uint8_t> salt = GlobalKey::GetSalt();
  if (PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(password.data()), static_cast<int>(password.size()),
                        salt.data(), static_cast<int>(salt.size()), CryptoHelper::Iterations, EVP_sha1(),
                        static_cast<int>(sizeof out.bytes), out.bytes) != 1)
    throw ContentException("Key derivation failed");
}

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

std::vector<std::uint8_t> Run(bool encrypt, std::span<const std::uint8_t> in,
                              std::span<const std::uint8_t> password, const char* failure) {
  // Being a local, the key material is wiped on the throwing paths below as well as on return.
  KeyMaterial km;
  Derive(password, km);
  CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  if (!ctx || EVP_CipherInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, km.key(), km.iv(), encrypt ? 1 : 0) != 1)
    throw ContentException(failure, "cipher set-up failed");
  // PKCS#7 adds 1 to 16 bytes, so one spare block is enough: 20 bytes become 32, while 32 become
  // 48.
  std::vector<std::uint8_t> out(in.size() + kIvBytes);
  int n1 = 0, n2 = 0;
  // EVP takes int lengths; content files are far below 2 GiB, but check rather than wrap.
  if (in.size() > static_cast<std::size_t>(INT32_MAX - kIvBytes)) throw ContentException(failure, "input too large");
  if (EVP_CipherUpdate(ctx.get(), out.data(), &n1, in.data(), static_cast<int>(in.size())) != 1)
    throw ContentException(failure, "cipher update failed");
  if (EVP_CipherFinal_ex(ctx.get(), out.data() + n1, &n2) != 1)
    throw ContentException(failure, "bad padding: not encrypted with this key");
  // n1 and n2 give the real length. Decrypting 32 bytes that hold 20 yields 16 from the update and
  // 4 from the final call.
  out.resize(static_cast<std::size_t>(n1 + n2));
  return out;
}

}  // namespace

// The password is the 32 raw digest bytes, not their hex text.
std::vector<std::uint8_t> CryptoHelper::ContentPassword() {
  const std::string phrase = GlobalKey::GetMidiKey();
  std::vector<std::uint8_t> digest(SHA256_DIGEST_LENGTH);
  SHA256(reinterpret_cast<const unsigned char*>(phrase.data()), phrase.size(), digest.data());
  return digest;
}

std::vector<std::uint8_t> CryptoHelper::DeCryptContentFile(std::span<const std::uint8_t> bytesToBeDecrypted) {
  std::vector<std::uint8_t> password = ContentPassword();
  auto plain = AES_Decrypt(bytesToBeDecrypted, password);
  OPENSSL_cleanse(password.data(), password.size());
  return plain;
}

std::vector<std::uint8_t> CryptoHelper::AES_Decrypt(std::span<const std::uint8_t> bytesToBeDecrypted,
                                                    std::span<const std::uint8_t> passwordBytes) {
  constexpr const char* kFailed = "Content decryption failed";
  // A length that no ciphertext can have fails before the key derivation is paid for.
  if (bytesToBeDecrypted.empty()) throw ContentException(kFailed, "empty input");
  if (bytesToBeDecrypted.size() % kIvBytes != 0)
    throw ContentException(kFailed, "length is not a multiple of the 16-byte block");
  return Run(false, bytesToBeDecrypted, passwordBytes, kFailed);
}

std::vector<std::uint8_t> CryptoHelper::EnCryptContentFile(std::span<const std::uint8_t> bytesToBeEncrypted) {
  std::vector<std::uint8_t> password = ContentPassword();
  auto cipher = AES_Encrypt(bytesToBeEncrypted, password);
  OPENSSL_cleanse(password.data(), password.size());
  return cipher;
}

std::vector<std::uint8_t> CryptoHelper::AES_Encrypt(std::span<const std::uint8_t> bytesToBeEncrypted,
                                                    std::span<const std::uint8_t> passwordBytes) {
  return Run(true, bytesToBeEncrypted, passwordBytes, "Content encryption failed");
}

}  // namespace Quorvan::Content

// Content decryption: interoperability with the openssl command line (same PBKDF2 and AES
// scheme), round trips, failures, and the key settings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "content/ContentException.h"
#include "content/CryptoHelper.h"
#include "content/GlobalKey.h"
#include "tests/content/MidiBytes.h"
#include "tests/content/TestSupport.h"

using Quorvan::Content::ContentException;
using Quorvan::Content::CryptoHelper;
using Quorvan::Content::GlobalKey;
using namespace midibytes;
using namespace testsupport;

namespace {

// The values every shipped note file was encrypted with, written out independently here.
const std::string kShippedPassPhrase = "#pQwLr7x58!Tk%z9Ub*Ve2";
// Eight bytes as hex digits. This one text goes to openssl as it stands and through ParseSaltHex
// for the library's side.
const std::string kShippedSaltHex = "5A13C72E914BE806";

// Encrypts `in` into `out` with the openssl tools alone: SHA-256 of the pass phrase as the
// PBKDF2 password, 48 bytes of HMAC-SHA1 PBKDF2 output split into key and IV.
void OpensslEncrypt(const std::string& in, const std::string& out, const std::string& phrase,
                    const std::string& saltHex) {
  // The digest is passed on as hex because its raw bytes may hold a NUL, which a shell variable
  // can't carry. printf adds no newline, which would change the hash. The 48 derived bytes become
  // 96 hex digits once the colons are stripped: digits 1-64 are the 32-byte key, 65-96 the 16-byte
  // IV.
  const std::string script =
      "set -e; PW=$(printf '%s' " + Quote(phrase) +
      " | openssl dgst -sha256 -binary | od -An -tx1 | tr -d ' \\n'); "
      "KM=$(openssl kdf -keylen 48 -kdfopt digest:SHA1 -kdfopt hexpass:$PW -kdfopt hexsalt:" + saltHex +
      " -kdfopt iter:1000 PBKDF2 | tr -d ':\\n'); "
      "openssl enc -aes-256-cbc -K $(echo $KM | cut -c1-64) -iv $(echo $KM | cut -c65-96) -in " + Quote(in) +
      " -out " + Quote(out);
  const Result r = Sh(script);
  // A fatal assertion leaves only this helper, so the calling test still runs on after a failure
  // here.
  ASSERT_EQ(r.exitCode, 0) << r.err;
}

// The key settings and the environment belong to the whole process, so each test starts and ends
// with both cleared. Otherwise a key from the calling shell or an earlier test would replace the
// default.
class CryptoTest : public testing::Test {
 protected:
  void SetUp() override { Clear(); }
  void TearDown() override { Clear(); }
  static void Clear() {
    ::unsetenv("QV_CONTENT_PASSPHRASE");
    ::unsetenv("QV_CONTENT_SALT");
    GlobalKey::SetMidiKey(std::nullopt);
    GlobalKey::SetSalt(std::nullopt);
  }
  TempDir dir_;
};

}  // namespace

TEST_F(CryptoTest, DefaultsAreTheShippedKey) {
  EXPECT_EQ(GlobalKey::GetMidiKey(), kShippedPassPhrase);
  EXPECT_EQ(GlobalKey::GetSalt(), GlobalKey::ParseSaltHex(kShippedSaltHex));
  EXPECT_EQ(std::string(GlobalKey::privateKey).size(), 22u);
}

TEST_F(CryptoTest, DecryptsWhatTheOpensslToolsEncrypted) {
  const Bytes midi = Multi(480, {Tempo(0, 500000), Cat({NoteOn(0, 60), NoteOn(480, 62)})});
  Bytes block32(32);
  // Runs from 1 to 218 without wrapping, so all 32 bytes differ and a swapped byte or block would
  // show.
  for (std::size_t i = 0; i < block32.size(); ++i) block32[i] = static_cast<std::uint8_t>(i * 7 + 1);
  const std::pair<const char*, Bytes> plains[] = {
      {"midi", midi},
      {"two whole blocks: the last block is all padding", block32},
      {"one whole block", Bytes(16, 0xAB)},
      {"one byte", Bytes{0x42}},
  };
  for (const auto& [name, plain] : plains) {
    WriteBytes(dir_ / "plain", plain);
    OpensslEncrypt(dir_ / "plain", dir_ / "cipher", kShippedPassPhrase, kShippedSaltHex);
    const Bytes cipher = ReadBytes(dir_ / "cipher");
    // Padding adds 1 to 16 bytes: 1 byte gives 16, 16 give 32, and 32 give 48.
    EXPECT_EQ(cipher.size(), (plain.size() / 16 + 1) * 16) << name;
    EXPECT_EQ(CryptoHelper::DeCryptContentFile(cipher), plain) << name;
    // And the other way: our encryption is byte for byte what the tools make.
    EXPECT_EQ(CryptoHelper::EnCryptContentFile(plain), cipher) << name;
  }
}

TEST_F(CryptoTest, RoundTripsEveryLength) {
  // The lengths sit on and beside the block boundaries at 16 and 32, where the padding size jumps.
  for (std::size_t n : {1u, 15u, 16u, 17u, 31u, 32u, 33u, 1000u, 4096u}) {
    Bytes plain(n);
    for (std::size_t i = 0; i < n; ++i) plain[i] = static_cast<std::uint8_t>(i * 31 + n);
    const Bytes cipher = CryptoHelper::EnCryptContentFile(plain);
    EXPECT_EQ(cipher.size(), (n / 16 + 1) * 16) << n;
    // The round trip alone would not notice plain bytes left readable at the front.
    EXPECT_NE(Bytes(cipher.begin(), cipher.begin() + std::min<std::size_t>(n, 16)),
              Bytes(plain.begin(), plain.begin() + std::min<std::size_t>(n, 16)));
    EXPECT_EQ(CryptoHelper::DeCryptContentFile(cipher), plain) << n;
  }
}

TEST_F(CryptoTest, ExplicitPasswordIsTheDigestOfThePassPhrase) {
  const Bytes plain = Text("some note content");
  const Bytes password = CryptoHelper::ContentPassword();
  ASSERT_EQ(password.size(), 32u);
  // Each direction mixes the explicit password with the default one, so both must derive the same
  // key.
  EXPECT_EQ(CryptoHelper::AES_Decrypt(CryptoHelper::EnCryptContentFile(plain), password), plain);
  EXPECT_EQ(CryptoHelper::DeCryptContentFile(CryptoHelper::AES_Encrypt(plain, password)), plain);
}

TEST_F(CryptoTest, FailuresRaiseErrors) {
  const Bytes plain = Text("a plain file of some length");
  // A wrong key shows only through bad padding, and about one key in 256 leaves valid padding by
  // chance. The inputs are fixed, so the result is stable, but recheck it after changing either
  // text.
  const Bytes otherKey = CryptoHelper::AES_Encrypt(plain, Text("another password"));
  const std::pair<const char*, Bytes> cases[] = {
      {"empty", {}},
      {"not a whole block", Bytes(15, 1)},
      {"plain bytes", plain},
      {"another key", otherKey},
      {"cut short", Bytes(otherKey.begin(), otherKey.end() - 16)},
  };
  for (const auto& [name, bytes] : cases) {
    try {
      CryptoHelper::DeCryptContentFile(bytes);
      // Non-fatal, so the remaining cases still run.
      ADD_FAILURE() << name;
    } catch (const ContentException& e) {
      EXPECT_STREQ(e.what(), "Content decryption failed") << name;
      EXPECT_FALSE(e.CauseMessage().empty()) << name;
    }
  }
}

TEST_F(CryptoTest, EnvironmentAndSettingsReplaceTheKey) {
  const Bytes plain = Text("content under another key");
  ::setenv("QV_CONTENT_PASSPHRASE", "another phrase", 1);
  ::setenv("QV_CONTENT_SALT", "0011223344556677", 1);
  EXPECT_EQ(GlobalKey::GetMidiKey(), "another phrase");
  const Bytes cipher = CryptoHelper::EnCryptContentFile(plain);

  // The openssl tools with the same phrase and salt agree.
  WriteBytes(dir_ / "plain", plain);
  OpensslEncrypt(dir_ / "plain", dir_ / "cipher", "another phrase", "0011223344556677");
  EXPECT_EQ(ReadBytes(dir_ / "cipher"), cipher);

  ::unsetenv("QV_CONTENT_PASSPHRASE");
  ::unsetenv("QV_CONTENT_SALT");
  EXPECT_THROW(CryptoHelper::DeCryptContentFile(cipher), ContentException);

  // A setting wins over the environment; clearing it falls back.
  ::setenv("QV_CONTENT_PASSPHRASE", "wrong", 1);
  GlobalKey::SetMidiKey("another phrase");
  GlobalKey::SetSalt(GlobalKey::ParseSaltHex("0011223344556677"));
  // The environment still holds a wrong phrase, so success shows that the setting was used.
  EXPECT_EQ(CryptoHelper::DeCryptContentFile(cipher), plain);
  GlobalKey::SetMidiKey(std::nullopt);
  EXPECT_EQ(GlobalKey::GetMidiKey(), "wrong");

  ::setenv("QV_CONTENT_SALT", "not hex", 1);
  // The salt setting must go first, or it would hide the malformed environment value. GetSalt
  // reports that value as a ContentException, while ParseSaltHex itself throws
  // std::invalid_argument.
  GlobalKey::SetSalt(std::nullopt);
  EXPECT_THROW(GlobalKey::GetSalt(), ContentException);
}

TEST_F(CryptoTest, SaltHexParsing) {
  EXPECT_EQ(GlobalKey::ParseSaltHex("5a13c72E914bE806"),
            (Bytes{0x5A, 0x13, 0xC7, 0x2E, 0x91, 0x4B, 0xE8, 0x06}));
  EXPECT_EQ(GlobalKey::ParseSaltHex("00"), Bytes{0x00});
  // Empty text, odd lengths, non-hex letters, an inner space and a 0x prefix are all refused.
  for (const char* bad : {"", "0", "abc", "zz", "12 4", "0x12"})
    EXPECT_THROW(GlobalKey::ParseSaltHex(bad), std::invalid_argument) << bad;
}

/*
 * Resolves the pass phrase and salt in effect. Each getter tries the value stored by its setter,
 * then the environment, then the built-in default, and returns a copy. The environment is read on
 * every call, so nothing is cached. One mutex guards both stored values and is released before the
 * environment is consulted.
 */
#include "content/GlobalKey.h"

#include <cstdlib>
#include <mutex>
#include <stdexcept>

#include "content/ContentException.h"

namespace Quorvan::Content {

namespace {
std::mutex g_mutex;
// An engaged optional wins even when its value is empty, whereas an empty environment variable
// counts as unset.
std::optional<std::string> g_passPhrase;
std::optional<std::vector<std::uint8_t>> g_salt;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

std::string GlobalKey::GetMidiKey() {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_passPhrase) return *g_passPhrase;
  }
  if (const char* env = std::getenv("QV_CONTENT_PASSPHRASE"); env && *env) return env;
  return privateKey;
}

std::vector<std::uint8_t> GlobalKey::GetSalt() {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_salt) return *g_salt;
  }
  if (const char* env = std::getenv("QV_CONTENT_SALT"); env && *env) {
    try {
      return ParseSaltHex(env);
    } catch (const std::invalid_argument&) {
      throw ContentException("QV_CONTENT_SALT is not a hex byte string");
    }
  }
  return std::vector<std::uint8_t>(std::begin(defaultSalt), std::end(defaultSalt));
}

void GlobalKey::SetMidiKey(std::optional<std::string> passPhrase) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_passPhrase = std::move(passPhrase);
}

void GlobalKey::SetSalt(std::optional<std::vector<std::uint8_t>> salt) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_salt = std::move(salt);
}

std::vector<std::uint8_t> GlobalKey::ParseSaltHex(const std::string& hex) {
  if (hex.empty() || hex.size() % 2 != 0) throw std::invalid_argument("salt must be an even number of hex digits");
  std::vector<std::uint8_t> out;
  out.reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int hi = HexDigit(hex[i]), lo = HexDigit(hex[i + 1]);
    if (hi < 0 || lo < 0) throw std::invalid_argument("salt must be hex digits");
    // For "5A", hi is 5 and lo is 10: 5 << 4 | 10 = 90, which is 0x5A. The even length checked
    // above keeps i + 1 in range.
    out.push_back(static_cast<std::uint8_t>(hi << 4 | lo));
  }
  return out;
}

}  // namespace Quorvan::Content

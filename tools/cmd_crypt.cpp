// encrypt IN OUT / decrypt IN OUT: the content encryption of note files. What `encrypt`
// writes is what the game's decryption reads. OUT is written only when the whole operation
// succeeded (through a temporary file and a rename).
#include <cstdio>
#include <string>
#include <vector>

#include "content/ContentException.h"
#include "content/CryptoHelper.h"
#include "tools/ContentTool.h"
#include "tools/KeyOptions.h"

namespace {

using Quorvan::Content::ContentException;
using Quorvan::Content::CryptoHelper;

int RunCrypt(std::vector<std::string> args, bool encrypt) {
  const char* command = encrypt ? "encrypt" : "decrypt";
  if (!contenttool::ApplyKeyOptions(args, command)) return 2;
  if (args.size() != 2 || args[0].rfind("--", 0) == 0 || args[1].rfind("--", 0) == 0) {
    std::fprintf(stderr, "usage: quorvan-content %s IN OUT [--passphrase P] [--salt HEX]\n", command);
    return 2;
  }
  std::vector<std::uint8_t> in;
  if (!contenttool::ReadInput(command, args[0], in)) return 1;
  std::vector<std::uint8_t> out;
  try {
    out = encrypt ? CryptoHelper::EnCryptContentFile(in) : CryptoHelper::DeCryptContentFile(in);
  } catch (const ContentException& e) {
    std::fprintf(stderr, "quorvan-content %s: %s\n", command, e.Describe().c_str());
    return 1;
  }
  return contenttool::WriteOutput(command, args[1], out.data(), out.size()) ? 0 : 1;
}

// Command handlers receive only the arguments, so these two wrappers fix the direction.
int Encrypt(const std::vector<std::string>& args) { return RunCrypt(args, true); }
int Decrypt(const std::vector<std::string>& args) { return RunCrypt(args, false); }

}  // namespace

QV_CONTENT_COMMAND("encrypt", "encrypt IN OUT [--passphrase P] [--salt HEX]   encrypt a note file", Encrypt);
QV_CONTENT_COMMAND("decrypt", "decrypt IN OUT [--passphrase P] [--salt HEX]   decrypt a note file", Decrypt);

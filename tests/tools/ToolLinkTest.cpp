// What quorvan-content loads to start: the reading and parsing parts of the layers, none of
// the game's window, audio device, web or preference-store libraries (each one costs the
// start its mapping and relocations; bench/content measures it).
#include <gtest/gtest.h>

#include <string>

#include "tests/support/Process.h"

TEST(ToolLink, LoadsNoWindowAudioDeviceOrWebLibrary) {
  testsupport::RunOptions options;
  options.mergeStderr = false;
  const testsupport::RunResult r = testsupport::RunProgram("ldd", {QV_BIN_DIR "/quorvan-content"}, options);
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_NE(r.out.find("libc.so"), std::string::npos) << "not a list of libraries:\n" << r.out;
  for (const char* lib : {"libSDL2", "libGLESv2", "libEGL", "libX11", "libwayland", "libasound", "libpulse", "libcurl",
                          "libssl", "libsqlite3", "libstb", "libkissfft"})
    EXPECT_EQ(r.out.find(lib), std::string::npos) << "quorvan-content loads " << lib << ":\n" << r.out;
  // Outside the sanitizer builds the C++ runtime and libcrypto are linked in; a shared
  // libcrypto beside the static one would be a second OpenSSL in the process.
  if (QV_TOOL_STATIC_RUNTIME) {
    for (const char* lib : {"libstdc++", "libgcc_s", "libcrypto"})
      EXPECT_EQ(r.out.find(lib), std::string::npos) << "quorvan-content loads " << lib << ":\n" << r.out;
  }
}

#include "platform/render/WindowHost.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/Text.h"

namespace engine::windowhost {

// Loads the GL driver's libraries on a worker thread while SDL connects to the display, so
// that the window's creation finds them in place: for Mesa that is the GLX vendor library
// and the DRI driver with LLVM, some 30 ms of loading and relocation under llvmpipe. The
// handles stay open (the driver is needed for the life of the window); where a library is
// not there, nothing happens. The destructor waits, as the window's creation would.
DriverWarmUp::DriverWarmUp() : thread_([] {
  void* glx = dlopen("libGLX_mesa.so.0", RTLD_LAZY | RTLD_LOCAL);
  if (!dlopen("libGL.so.1", RTLD_LAZY | RTLD_LOCAL) || !glx) return;
  // Mesa's drivers are one file under every driver's name, in "dri" beside its GLX library.
  std::string dir;
  if (const char* env = std::getenv("LIBGL_DRIVERS_PATH"); env && *env) {
    dir = env;
    dir = dir.substr(0, dir.find(':'));
  } else {
    char origin[4096] = {0};
    if (dlinfo(glx, RTLD_DI_ORIGIN, origin) != 0) return;
    dir = std::string(origin) + "/dri";
  }
  dlopen((dir + "/swrast_dri.so").c_str(), RTLD_LAZY | RTLD_LOCAL);
}) {}

DriverWarmUp::~DriverWarmUp() { thread_.join(); }

double PeakMemoryMB() {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[256];
  double kb = 0;
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, "VmHWM:", 6) == 0) kb = text::ParseDoubleLeading(line + 6);
  std::fclose(f);
  return kb / 1024;
}

bool PacesFrames() { return false; }

bool ThreadsMayCallSdl() { return true; }

bool ThreadPerTask() { return true; }

}  // namespace engine::windowhost

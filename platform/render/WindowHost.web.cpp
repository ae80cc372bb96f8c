#include "platform/render/WindowHost.h"

#include <emscripten/emscripten.h>

namespace engine::windowhost {

// WebGL is part of the browser.
DriverWarmUp::DriverWarmUp() {}
DriverWarmUp::~DriverWarmUp() {}

// The WebAssembly memory (it only grows) and the script heap where the browser tells it.
double PeakMemoryMB() {
  return EM_ASM_DOUBLE({
    const js = (typeof performance !== 'undefined' && performance.memory) ? performance.memory.usedJSHeapSize : 0;
    return (HEAP8.length + js) / (1024 * 1024);
  });
}

bool PacesFrames() { return true; }

bool ThreadsMayCallSdl() { return false; }

bool ThreadPerTask() { return false; }

}  // namespace engine::windowhost

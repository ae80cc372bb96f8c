/*
 * Asks SDL's audio context on the browser's main thread; a missing context or field counts as 0.
 */
#include "platform/audio/AudioHost.h"

#include <emscripten/emscripten.h>

namespace engine::audiohost {

double ReportedLatency() {
  return MAIN_THREAD_EM_ASM_DOUBLE({
    const ctx = Module.SDL2 && Module.SDL2.audioContext;
    if (!ctx) return 0;
    return (ctx.baseLatency || 0) + (ctx.outputLatency || 0);
  });
}

}  // namespace engine::audiohost

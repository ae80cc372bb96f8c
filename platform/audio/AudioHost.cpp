/*
 * Answers a constant zero, so the desktop adds nothing to SDL's figure.
 */
#include "platform/audio/AudioHost.h"

namespace engine::audiohost {

double ReportedLatency() { return 0; }

}  // namespace engine::audiohost

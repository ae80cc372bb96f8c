// What the sound output's host says of it beyond SDL: the desktop's (AudioHost.cpp) or the
// browser's (AudioHost.web.cpp).
#pragma once

namespace engine::audiohost {

// Seconds from SDL's callback buffer to the speaker that the host reports: nothing on the
// desktop; in a browser the audio context's baseLatency plus its outputLatency.
double ReportedLatency();

}  // namespace engine::audiohost

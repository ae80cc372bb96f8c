// The program's frame loop, run the way its host wants it: on the desktop a plain loop in
// main; in the browser one call per animation frame, main having returned to the page.
//
//   return engine::RunMainLoop([&] { ...one frame...; return keepGoing; },
//                              [&] { ...after the last frame...; return exitStatus; });
#pragma once
#include <functional>

namespace engine {

// Calls `frame` until it returns false, then `finish`; returns `finish`'s status where the
// host waits for it (the desktop). In the browser it returns at once and the frames run
// from the page's animation frames; `frame` and `finish` may not capture main's locals by
// reference there.
int RunMainLoop(std::function<bool()> frame, std::function<int()> finish);

}  // namespace engine

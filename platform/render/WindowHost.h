// What the window needs of the system it runs on: the desktop's (WindowHost.cpp) or the
// browser's (WindowHost.web.cpp).
#pragma once
#include <thread>

namespace engine::windowhost {

// Loads the GL driver's libraries ahead of the window's creation, for as long as the
// object lives (its destructor waits for the loading). Nothing where the driver is built in.
class DriverWarmUp {
 public:
  DriverWarmUp();
  ~DriverWarmUp();
  DriverWarmUp(const DriverWarmUp&) = delete;
  DriverWarmUp& operator=(const DriverWarmUp&) = delete;

 private:
  std::thread thread_;
};

// The most memory the program held so far, in MB.
double PeakMemoryMB();

// True where the host calls each frame in its own time (the browser's animation frames):
// the window's frame cap then does not wait.
bool PacesFrames();

// True where threads other than the window's may call SDL (the desktop); in the browser
// SDL's audio and video belong to the page's thread, so no work beside the window's
// creation opens the sound device ahead (WindowConfig::beside).
bool ThreadsMayCallSdl();

// True where a short piece of work may have a thread of its own (the desktop); the
// browser's threads are a fixed pool of workers, and one more would only start once the
// page's thread is free again.
bool ThreadPerTask();

}  // namespace engine::windowhost

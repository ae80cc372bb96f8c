// The run's part of the program's report (engine::Application::Report()): the song, the
// run's counters and state, every accepted landing of the first pass and the first
// endless lap, and the timing of the first pass.
#pragma once
#include <string>

class RunReport {
 public:
  // Starts a report for the run of the road builder's current song.
  static void Begin();
  // One accepted landing on the tile laid for road index `roadIndex`.
  static void Landing(int roadIndex, int lap, float musicTime, bool musicPlaying, float gameTime,
                      bool perfect, float dx);
  // The run ended and showed the revive offer ("revive") or the end-of-run screen ("end").
  static void Ended(const char* screen);
  // A contact with a tile that the ball's trust window refused.
  static void Refused();
  // Copies the run controller's counters and state when they changed (cheap; every frame).
  static void Refresh();
  // Timing error of a landing, in seconds: (music position - FixLatency) - note time.
  static double Error(float musicTime, float noteTime);
};

// Runs the program under a script of UI commands (`quorvan --script FILE`, see README):
// one command a line, one JSON answer a line on `out` ({"ok":true}, {"ok":false,
// "error":"..."}, or the UI tree of `dump-ui`). Input goes through the real queue
// (engine::Input's Queue* calls), so the event system and the game see it as they see a
// mouse, a finger or a key.
//
//   std::string error;
//   auto script = engine::ScriptDriver::Open(path, stdout, error);   // "-": standard input
//   if (!script) { report(error); return 2; }
//   while (...) {
//     if (!script->BeforeFrame()) break;   // the script ended, or said quit
//     ... one frame ...
//   }
//   script->Finish();                      // a command cut short by the loop fails
//   return script->exitStatus();            // 0, or 3 when a command failed
//
// Headless (engine::Application::isHeadless) no frame runs unless a command needs one:
// BeforeFrame waits for the next line and only returns true while a command is under way.
// In a window the frames go on: BeforeFrame never waits for input that has not arrived.
// Times (wait, drag, the timeouts of expect-text and tap-text) are frame-clock seconds,
// unscaled, so a paused run's frames still pass them; headless at F frames per second,
// `wait S` is S x F frames exactly. A tap is a press in one frame and a release in the next.
#pragma once
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "platform/Math.h"
#include "platform/ui/ScriptCommand.h"

namespace engine {

// The lines of a script file or of standard input, read without blocking when asked.
class ScriptLines {
 public:
  enum class Status { Line, NotYet, End };
  // "-" is standard input. Null with `error` set when the file cannot be read.
  static std::unique_ptr<ScriptLines> Open(const std::string& path, std::string& error);
  ~ScriptLines();
  ScriptLines(const ScriptLines&) = delete;
  ScriptLines& operator=(const ScriptLines&) = delete;
  // The next line without its end; NotYet only when `block` is false and none is complete.
  // End also once a stop signal came (Application::stopSignal) or the input is not text.
  Status Next(std::string& line, bool block);
  // Why the lines ended early ("" at a plain end of the input).
  const std::string& error() const { return error_; }

 private:
  explicit ScriptLines(int fd, bool owned) : fd_(fd), owned_(owned) {}
  bool TakeLine(std::string& line);
  int fd_;
  bool owned_;
  bool eof_ = false;
  bool overlong_ = false;  // dropping the rest of a line that grew past the limit
  std::string buffer_;
  std::string fifo_;   // a FIFO not opened yet (fd_ is -1 until then)
  std::string error_;
};

class ScriptDriver {
 public:
  static std::unique_ptr<ScriptDriver> Open(const std::string& path, std::FILE* out, std::string& error);
  ScriptDriver(std::unique_ptr<ScriptLines> lines, std::FILE* out);
  ~ScriptDriver();

  // Before each frame: runs commands until one needs a frame (true) or the script is over
  // (false: end of the script, or quit).
  bool BeforeFrame();
  // The loop ended by itself (window closed, --seconds): a command under way fails.
  void Finish();
  int exitStatus() const { return failed_ ? 3 : 0; }

 private:
  struct Outcome {
    bool done = false;
    std::string error;  // empty: success
    bool answered = false;  // its answer line is out already (dump-ui's tree)
  };
  void Begin(const ScriptCommand& c);
  Outcome Step();
  Outcome StepPress();
  void Answer(const std::string& error);
  void Print(const std::string& jsonLine);

  std::unique_ptr<ScriptLines> lines_;
  std::FILE* out_;
  bool over_ = false, failed_ = false;
  std::optional<ScriptCommand> cmd_;  // the command under way
  int step_ = 0;
  double startedAt_ = 0;
  // A press under way (tap, tap-text, key space): screen pixels and its frame (0, 1, 2).
  std::optional<Vector2> press_;
  int pressStep_ = 0;
  struct Capture;
  std::shared_ptr<Capture> capture_;
};

}  // namespace engine

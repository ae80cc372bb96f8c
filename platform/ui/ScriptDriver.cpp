/*
 * Runs script commands between the frames of the program and prints an answer for each.
 * ScriptLines gathers raw input into lines; BeforeFrame parses one, starts it with Begin and calls
 * Step, which either finishes the command or asks for another frame. The state of a command in
 * progress lives in cmd_, step_, press_ and pressStep_, so a tap or drag spreads over several
 * BeforeFrame calls. Finish has to be called after the loop, or a command cut short gets no
 * answer.
 */
#include "platform/ui/ScriptDriver.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "platform/Application.h"
#include "platform/Engine.h"
#include "platform/Input.h"
#include "platform/Json.h"
#include "platform/Paths.h"
#include "platform/render/Window.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/UiTree.h"

namespace engine {

namespace {

// A line longer than this is answered as an error; the rest of it is not kept in memory.
constexpr std::size_t kLineLimit = 64 * 1024;
// Frame-clock sums of 1/fps steps land a hair short of whole seconds.
constexpr double kTimeSlack = 1e-6;

double Now() { return Time::unscaledTimeAsDouble(); }

// Compact output with newlines in strings escaped, so a value stays on one line. Invalid UTF-8 is
// replaced instead of throwing, as object names and texts may hold such bytes.
std::string Dump(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string Quoted(const std::string& s) { return Dump(Json(s)); }

std::string FormatSeconds(double s) {
  char b[32];
  std::snprintf(b, sizeof b, "%g", s);
  return b;
}

// A point of the reference canvas (origin top left) inside the canvas, else an error.
std::string CheckPoint(double x, double y) {
  const Vector2 size = Canvas::Size();
  if (x >= 0 && y >= 0 && x <= size.x && y <= size.y) return {};
  return "(" + FormatSeconds(x) + ", " + FormatSeconds(y) + ") is outside the canvas (" + FormatSeconds(size.x) +
         " x " + FormatSeconds(size.y) + ")";
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Lines

std::unique_ptr<ScriptLines> ScriptLines::Open(const std::string& path, std::string& error) {
  if (path == "-") return std::unique_ptr<ScriptLines>(new ScriptLines(STDIN_FILENO, false));
  // Non-blocking, so a FIFO with no writer yet does not hold the start; a FIFO is opened
  // again (blocking, until its writer comes or a stop signal) by the first Next.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  struct stat st {};
  // Opening a directory for reading succeeds, so it has to be sorted out here. errno is set after
  // the close, which could change it.
  if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    fd = -1;
    errno = EISDIR;
  }
  if (fd < 0) {
    error = "cannot read the script " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  auto lines = std::unique_ptr<ScriptLines>(new ScriptLines(fd, true));
  if (S_ISFIFO(st.st_mode)) {
    ::close(fd);
    // With fd_ at -1 and the path kept, Next knows it has to open the FIFO itself.
    lines->fd_ = -1;
    lines->fifo_ = path;
  } else {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  }
  return lines;
}

ScriptLines::~ScriptLines() {
  // Standard input is not owned and stays open for the rest of the process.
  if (owned_ && fd_ >= 0) ::close(fd_);
}

// Takes one full line out of buffer_, or returns false when more input is needed; `line` may have
// been overwritten even then. A line that outgrows the limit is handed over once as it stands, and
// what follows up to its newline is thrown away.
bool ScriptLines::TakeLine(std::string& line) {
  for (;;) {
    auto nl = buffer_.find('\n');
    if (nl == std::string::npos) {
      if (buffer_.size() > kLineLimit) {
        // Keep a marker the parser rejects, drop the rest up to the line's end.
        if (!overlong_) {
          overlong_ = true;
          line = buffer_;
          buffer_.clear();
          return true;
        }
        buffer_.clear();
      }
      return false;
    }
    line = buffer_.substr(0, nl);
    buffer_.erase(0, nl + 1);
    // This piece is the tail of a line already handed over, so it is dropped and the search goes
    // on behind it.
    if (overlong_) {
      overlong_ = false;
      continue;
    }
    return true;
  }
}

ScriptLines::Status ScriptLines::Next(std::string& line, bool block) {
  for (;;) {
    // Checked on each turn of the loop, so a signal that interrupts the open, poll or read below
    // ends the script when `continue` comes back here.
    if (Application::stopSignal()) return Status::End;
    if (TakeLine(line)) return Status::Line;
    if (eof_) {
      // The tail of an overlong line is not a command of its own, so it must not be returned as
      // the last line.
      if (buffer_.empty() || overlong_) return Status::End;
      line = std::move(buffer_);  // a last line without its end
      buffer_.clear();
      return Status::Line;
    }
    if (fd_ < 0) {
      // A FIFO: waits for its writer; a stop signal interrupts the open.
      fd_ = ::open(fifo_.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd_ < 0 && errno == EINTR) continue;
      if (fd_ < 0) {
        error_ = "cannot read the script " + fifo_ + ": " + std::strerror(errno);
        eof_ = true;
        buffer_.clear();
      }
      continue;
    }
    pollfd p{fd_, POLLIN, 0};
    // Waits without limit when blocking and only looks otherwise, so a result of 0 can come from
    // the second case alone. Regular files are always ready.
    int r = ::poll(&p, 1, block ? -1 : 0);
    if (r < 0 && errno == EINTR) continue;
    if (r == 0) return Status::NotYet;
    char chunk[4096];
    ssize_t n = ::read(fd_, chunk, sizeof chunk);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) {
      // Does not return yet: the next turn still delivers a last line without a newline.
      eof_ = true;
    } else if (std::memchr(chunk, 0, static_cast<std::size_t>(n))) {
      // A NUL byte: no text file (/dev/zero, a binary); nothing more of it is read.
      error_ = "the script is not text (it holds a NUL byte); nothing after it is run";
      eof_ = true;
      overlong_ = false;
      buffer_.clear();
      return Status::End;
    } else {
      // TakeLine has just failed, so the buffer holds at most an unfinished line; the next turn
      // looks for its end.
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }
}

// ---------------------------------------------------------------------------------------
// Driver

struct ScriptDriver::Capture {
  // Shared between Step, which fills in the path and sets `pending`, and the end-of-frame hook,
  // which clears `pending` and leaves `ok` and `error` for Step to read.
  std::string path;
  bool pending = false;
  bool ok = false;
  bool hooked = false;
  std::string error;  // why the last capture failed
};

std::unique_ptr<ScriptDriver> ScriptDriver::Open(const std::string& path, std::FILE* out, std::string& error) {
  auto lines = ScriptLines::Open(path, error);
  if (!lines) return nullptr;
  return std::make_unique<ScriptDriver>(std::move(lines), out);
}

ScriptDriver::ScriptDriver(std::unique_ptr<ScriptLines> lines, std::FILE* out)
    : lines_(std::move(lines)), out_(out), capture_(std::make_shared<Capture>()) {}

// Releases capture_; the hook holds only a weak reference and does nothing from then on.
ScriptDriver::~ScriptDriver() = default;

void ScriptDriver::Print(const std::string& jsonLine) {
  std::fputs(jsonLine.c_str(), out_);
  std::fputc('\n', out_);
  // Flushed at once, so a program that reads the answers through a pipe can wait for one before
  // sending its next command.
  std::fflush(out_);
}

void ScriptDriver::Answer(const std::string& error) {
  if (error.empty()) {
    Print(R"({"ok":true})");
    return;
  }
  // Never reset, so a single failure decides the exit status even if later commands succeed.
  failed_ = true;
  Print(Dump(Json{{"ok", false}, {"error", error}}));
}

// Commands that need no frame finish inside this loop, so several can be answered in one call: an
// `expect-text` whose text is already shown and a `dump-ui` behind it both run before the next
// frame.
bool ScriptDriver::BeforeFrame() {
  for (;;) {
    if (over_) return false;
    if (!cmd_) {
      std::string line;
      // Headless, it may block here, as nothing has to be drawn while no command is running.
      switch (lines_->Next(line, Application::isHeadless())) {
        case ScriptLines::Status::End:
          over_ = true;
          if (!lines_->error().empty()) Answer(lines_->error());
          return false;
        case ScriptLines::Status::NotYet: return true;
        case ScriptLines::Status::Line: break;
      }
      ScriptCommand c;
      std::string error;
      if (!ParseScriptLine(line, c, error)) {
        // A bad line is answered and skipped; the script goes on with the next one.
        Answer(error);
        continue;
      }
      if (c.kind == ScriptCommand::Kind::None) continue;
      Begin(c);
    }
    Outcome o = Step();
    if (!o.done) return true;
    // Cleared before the answer, so Finish cannot answer the same command again.
    cmd_.reset();
    if (!o.answered) Answer(o.error);
  }
}

void ScriptDriver::Finish() {
  if (!cmd_) return;
  // A tap or key whose release went in was made: the program ending in answer to it (the
  // exit popup's Yes) is that command's success.
  using K = ScriptCommand::Kind;
  // The counters reach 2 in the step that queues the release, so a lower value means the pointer
  // or key was still down.
  const bool made = ((cmd_->kind == K::Tap || cmd_->kind == K::TapText) && press_ && pressStep_ >= 2) ||
                    (cmd_->kind == K::Key && step_ >= 2) || (cmd_->kind == K::Drag && step_ == 2);
  cmd_.reset();
  Answer(made ? std::string() : "the program stopped before the command finished");
}

// Every per-command field is reset here, since the previous command may have left its counters at
// any value.
void ScriptDriver::Begin(const ScriptCommand& c) {
  cmd_ = c;
  step_ = 0;
  startedAt_ = Now();
  press_.reset();
  pressStep_ = 0;
}

// One call per frame: the first queues the press, the second the release, and the third reports
// success, after the frame that handled the release has run.
ScriptDriver::Outcome ScriptDriver::StepPress() {
  switch (pressStep_++) {
    case 0: Input::QueuePointerDown(*press_); return {};
    case 1: Input::QueuePointerUp(*press_); return {};
    default: return {true, {}};
  }
}

// An outcome that is not done lets one frame run, after which BeforeFrame calls this again with
// the same command.
ScriptDriver::Outcome ScriptDriver::Step() {
  using K = ScriptCommand::Kind;
  const ScriptCommand& c = *cmd_;
  const double elapsed = Now() - startedAt_;
  switch (c.kind) {
    case K::None: return {true, {}};
    // At 10 frames a second, `wait 0.5` ends after five frames even if their sum falls just short
    // of 0.5.
    case K::Wait: return {elapsed + kTimeSlack >= c.seconds, {}};
    case K::Tap:
      if (!press_) {
        if (std::string e = CheckPoint(c.x1, c.y1); !e.empty()) return {true, e};
        // Kept for the whole tap, so press and release land on the same pixel.
        press_ = UiTree::ToScreen(Vector2(c.x1, c.y1));
      }
      return StepPress();
    case K::TapText:
      if (!press_) {
        // Looked up anew before each frame until found, then fixed: the release goes to the same
        // place even if the element moves.
        if (auto at = UiTree::FindTapTarget(c.text)) press_ = UiTree::ToScreen(*at);
        else if (elapsed + kTimeSlack >= c.seconds)
          return {true, "no visible, interactable element with the text " + Quoted(c.text) + " within " +
                            FormatSeconds(c.seconds) + " s"};
        else return {};
      }
      return StepPress();
    case K::Drag: {
      if (step_ == 0) {
        std::string e = CheckPoint(c.x1, c.y1);
        if (e.empty()) e = CheckPoint(c.x2, c.y2);
        if (!e.empty()) return {true, e};
        step_ = 1;
        startedAt_ = Now();
        Input::QueuePointerDown(UiTree::ToScreen(Vector2(c.x1, c.y1)));
        return {};
      }
      if (step_ == 2) return {true, {}};
      // A drag from x 100 to 300 over 0.4 s has f = 0.25 after 0.1 s and moves the pointer to 150.
      // With zero seconds f is 1, so the drag ends at the next step.
      const double f = c.seconds > 0 ? elapsed / c.seconds : 1;
      const Vector2 a(c.x1, c.y1), b(c.x2, c.y2);
      if (f + kTimeSlack < 1) {
        Input::QueuePointerMove(UiTree::ToScreen(a + (b - a) * static_cast<float>(f)));
      } else {
        // The last move goes to the exact end point ahead of the release, whatever the frame times
        // added up to.
        Input::QueuePointerMove(UiTree::ToScreen(b));
        Input::QueuePointerUp(UiTree::ToScreen(b));
        step_ = 2;
      }
      return {};
    }
    case K::Key: {
      // Space is also a tap where the pointer is, as the window's Space is.
      const Vector2 pointer(Input::mousePosition());
      switch (step_) {
        case 0:
          Input::QueueKey(c.key, true);
          if (c.key == Key::Space) Input::QueuePointerDown(pointer);
          step_ = 1;
          startedAt_ = Now();
          return {};
        case 1:
          if (elapsed + kTimeSlack < c.seconds) return {};
          step_ = 2;
          Input::QueueKey(c.key, false);
          if (c.key == Key::Space) Input::QueuePointerUp(pointer);
          if (c.key == Key::Back) Input::QueueBackKey();
          return {};
        default: return {true, {}};
      }
    }
    case K::ExpectText:
      // Looked for before the time is checked, so a text that appears in the last frame still
      // counts, and a timeout of 0 means one look.
      if (UiTree::IsTextVisible(c.text)) return {true, {}};
      if (elapsed + kTimeSlack >= c.seconds)
        return {true, Quoted(c.text) + " is not visible within " + FormatSeconds(c.seconds) + " s"};
      return {};
    case K::Screenshot:
      if (Application::isHeadless() || !Window::isOpen()) return {true, "screenshot needs a window (not --headless)"};
      if (step_++ == 0) {
        // Added at the first capture, once the program's hooks are in place. After drawing
        // and before the swap: the capture sees the frame just drawn.
        if (!capture_->hooked)
          World::AddHook(Phase::EndFrame, [w = std::weak_ptr<Capture>(capture_)] {
            // The hook can outlive the driver, hence the weak pointer. It runs at each frame's end
            // and acts only when a capture is pending.
            auto capture = w.lock();
            if (!capture || !capture->pending) return;
            capture->pending = false;
            capture->ok = Window::Capture(capture->path, &capture->error);
          });
        capture_->hooked = true;
        capture_->path = c.text;
        capture_->pending = true;
        capture_->ok = false;
        capture_->error.clear();
        return {};
      }
      if (capture_->pending) {
        // step_ grows by one per call, so the eleventh call gives up, after ten frames without a
        // capture.
        if (step_ > 10) return {true, "the frame was not captured"};  // no drawing happened
        return {};
      }
      return {true, capture_->ok ? std::string() : capture_->error};
    case K::DumpUI: {
      Json tree = UiTree::Dump();
      if (c.text.empty()) {
        // Here the tree itself is the answer, so it carries "ok" and the outcome is marked as
        // answered. A tree written to a file has no such key and gets a normal answer.
        tree["ok"] = true;
        Print(Dump(tree));
        return {true, {}, true};
      }
      std::string error;
      WriteUserFile(c.text, Dump(tree) + "\n", &error);
      return {true, error};
    }
    case K::Quit:
      // BeforeFrame still prints the answer to quit, then sees over_ and returns false without
      // another frame.
      over_ = true;
      Application::Quit();
      return {true, {}};
  }
  return {true, {}};
}

}  // namespace engine

// The primary pointer (mouse or first touch), the back key and the screen size.
// Positions are in screen pixels with the origin at the bottom left. The window layer
// feeds it from SDL events (BeginFrame, then Inject* for this frame's events); headless
// runs have BeginFrame called by the main loop's input phase. Code that simulates input
// from inside a frame (auto-play's first tap, tests) uses the Queue* calls: they take
// effect at the next frame's input phase, so "went down this frame" is true for exactly
// one frame.
#pragma once
#include <vector>

#include "platform/Context.h"
#include "platform/Math.h"

namespace engine {

class Input {
 public:
  static bool GetMouseButtonDown(int button = 0) { return button == 0 && down_; }
  static bool GetMouseButton(int button = 0) { return button == 0 && held_; }
  static bool GetMouseButtonUp(int button = 0) { return button == 0 && up_; }
  static Vector3 mousePosition() { return Vector3(pos_, 0); }
  static bool GetBackKeyUp() { return backUp_; }

  // Called at the start of each frame's input phase, before new events: clears the
  // one-frame flags, then applies what was queued.
  static void BeginFrame() {
    down_ = up_ = backUp_ = false;
    auto queued = std::move(queue_);
    queue_.clear();
    for (const Queued& q : queued) {
      switch (q.kind) {
        case 0: InjectPointerDown(q.pos); break;
        case 1: InjectPointerMove(q.pos); break;
        case 2: InjectPointerUp(q.pos); break;
        default: InjectBackKey(); break;
      }
    }
  }
  static void QueuePointerDown(Vector2 p) { queue_.push_back({0, p}); }
  static void QueuePointerMove(Vector2 p) { queue_.push_back({1, p}); }
  static void QueuePointerUp(Vector2 p) { queue_.push_back({2, p}); }
  static void QueueBackKey() { queue_.push_back({3, pos_}); }
  static void InjectPointerDown(Vector2 p) { pos_ = p; if (!held_) down_ = true; held_ = true; }
  static void InjectPointerMove(Vector2 p) { pos_ = p; }
  static void InjectPointerUp(Vector2 p) { pos_ = p; if (held_) up_ = true; held_ = false; }
  static void InjectBackKey() { backUp_ = true; }
  static void Reset() {
    down_ = held_ = up_ = backUp_ = false;
    pos_ = Vector2(0);
    queue_.clear();
  }

 private:
  struct Queued {
    int kind;
    Vector2 pos;
  };
  static inline std::vector<Queued> queue_;
  static inline bool down_ = false, held_ = false, up_ = false, backUp_ = false;
  static inline Vector2 pos_{0, 0};
};

class Screen {
 public:
  static int width() { return width_; }
  static int height() { return height_; }
  static void SetSize(int w, int h) { width_ = w; height_ = h; }

 private:
  static inline int width_ = 720, height_ = 1280;
};

inline ResetHook inputReset{"Input", [] {
  Input::Reset();
  Screen::SetSize(720, 1280);
}, ResetStage::Engine};

}  // namespace engine

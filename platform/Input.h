// The primary pointer (mouse or first touch), the back key and the screen size.
// Positions are in screen pixels with the origin at the bottom left. The window layer
// feeds it from SDL events (BeginFrame, then Inject* for this frame's events); headless
// runs have BeginFrame called by the main loop's input phase. Code that simulates input
// from inside a frame (auto-play's first tap, tests) uses the Queue* calls: they take
// effect at the next frame's input phase, so "went down this frame" is true for exactly
// one frame.
//
// Keys: the few the game and its test driver name (Key), with the same down / held / up
// flags. The back key's "released" stays apart from Key::Back's flags (Escape and the
// Android back key both raise it).
//
// Steering that is not the pointer: a game controller's stick (SteerAxis, -1 left to
// 1 right, 0 in its dead zone) and a one-frame "a controller came or went" flag.
#pragma once
#include <array>
#include <vector>

#include "platform/Context.h"
#include "platform/Math.h"

namespace engine {

enum class Key { Back, Space, Enter, Left, Right, Up, Down, Pause, Count };

class Input {
 public:
  static bool GetMouseButtonDown(int button = 0) { return button == 0 && down_; }
  static bool GetMouseButton(int button = 0) { return button == 0 && held_; }
  static bool GetMouseButtonUp(int button = 0) { return button == 0 && up_; }
  static Vector3 mousePosition() { return Vector3(pos_, 0); }
  static bool GetBackKeyUp() { return backUp_; }
  static bool GetKeyDown(Key k) { return keyDown_[Index(k)]; }
  static bool GetKey(Key k) { return keyHeld_[Index(k)]; }
  static bool GetKeyUp(Key k) { return keyUp_[Index(k)]; }
  static float SteerAxis() { return steerAxis_; }
  static void SetSteerAxis(float v) { steerAxis_ = v < -1 ? -1 : (v > 1 ? 1 : v); }
  static bool GetControllerChanged() { return controllerChanged_; }
  static void InjectControllerChanged() { controllerChanged_ = true; }

  // Called at the start of each frame's input phase, before new events: clears the
  // one-frame flags, then applies what was queued.
  static void BeginFrame() {
    down_ = up_ = backUp_ = controllerChanged_ = false;
    keyDown_.fill(false);
    keyUp_.fill(false);
    auto queued = std::move(queue_);
    queue_.clear();
    for (const Queued& q : queued) {
      switch (q.kind) {
        case 0: InjectPointerDown(q.pos); break;
        case 1: InjectPointerMove(q.pos); break;
        case 2: InjectPointerUp(q.pos); break;
        case 3: InjectBackKey(); break;
        default: InjectKey(q.key, q.kind == 4); break;
      }
    }
  }
  static void QueuePointerDown(Vector2 p) { queue_.push_back({0, p}); }
  static void QueuePointerMove(Vector2 p) { queue_.push_back({1, p}); }
  static void QueuePointerUp(Vector2 p) { queue_.push_back({2, p}); }
  static void QueueBackKey() { queue_.push_back({3, pos_}); }
  static void QueueKey(Key k, bool down) { queue_.push_back({down ? 4 : 5, pos_, k}); }
  static void InjectPointerDown(Vector2 p) { pos_ = p; if (!held_) down_ = true; held_ = true; }
  static void InjectPointerMove(Vector2 p) { pos_ = p; }
  static void InjectPointerUp(Vector2 p) { pos_ = p; if (held_) up_ = true; held_ = false; }
  static void InjectBackKey() { backUp_ = true; }
  // This frame's back key was taken (by an overlay above the game): nobody else sees it.
  static void ConsumeBackKey() { backUp_ = false; }
  static void InjectKey(Key k, bool down) {
    const auto i = Index(k);
    if (down && !keyHeld_[i]) keyDown_[i] = true;
    if (!down && keyHeld_[i]) keyUp_[i] = true;
    keyHeld_[i] = down;
  }
  static void Reset() {
    down_ = held_ = up_ = backUp_ = controllerChanged_ = false;
    steerAxis_ = 0;
    keyDown_.fill(false);
    keyHeld_.fill(false);
    keyUp_.fill(false);
    pos_ = Vector2(0);
    queue_.clear();
  }

 private:
  struct Queued {
    int kind;
    Vector2 pos;
    Key key = Key::Back;
  };
  using Keys = std::array<bool, static_cast<std::size_t>(Key::Count)>;
  static std::size_t Index(Key k) { return static_cast<std::size_t>(k); }
  static inline std::vector<Queued> queue_;
  static inline Keys keyDown_{}, keyHeld_{}, keyUp_{};
  static inline bool down_ = false, held_ = false, up_ = false, backUp_ = false;
  static inline bool controllerChanged_ = false;
  static inline float steerAxis_ = 0;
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

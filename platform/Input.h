// The primary pointer (mouse or first touch), the back key and the screen size.
// Positions are in screen pixels with the origin at the bottom left. The window layer
// feeds it from SDL events; headless runs and tests feed it with the Inject calls.
#pragma once
#include "platform/Math.h"

namespace engine {

class Input {
 public:
  static bool GetMouseButtonDown(int button = 0) { return button == 0 && down_; }
  static bool GetMouseButton(int button = 0) { return button == 0 && held_; }
  static bool GetMouseButtonUp(int button = 0) { return button == 0 && up_; }
  static Vector3 mousePosition() { return Vector3(pos_, 0); }
  static bool GetBackKeyUp() { return backUp_; }

  // Called at the start of each frame's input phase, before new events.
  static void BeginFrame() { down_ = up_ = backUp_ = false; }
  static void InjectPointerDown(Vector2 p) { pos_ = p; if (!held_) down_ = true; held_ = true; }
  static void InjectPointerMove(Vector2 p) { pos_ = p; }
  static void InjectPointerUp(Vector2 p) { pos_ = p; if (held_) up_ = true; held_ = false; }
  static void InjectBackKey() { backUp_ = true; }
  static void Reset() { down_ = held_ = up_ = backUp_ = false; pos_ = Vector2(0); }

 private:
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

}  // namespace engine

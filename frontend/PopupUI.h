// The base of every popup, with its open and close animation, and the message popup.
//
// A popup is opened by name (Util::ShowPopUp instantiates "Prefabs/" + name under the
// scene's screen root). When activated it animates in: its child "Window" (the popup
// itself when it has none) slides from local height moveY (820 canvas units, off the top
// of the screen) to 0 with "easeOutExpo" while the backdrop fades in; Close() reverses it
// with "easeInExpo" and then destroys or deactivates the popup. With reduced motion every
// popup fades in and out in place. The animations run on
// real time, so popups open and close while the game is paused.
//
// Every popup is a layer of the screen stack (platform/ui/ScreenStack.h): it pushes itself
// when it is activated and leaves when its closing starts, so the back key reaches the
// popup on top and nothing else. The back key closes a popup (OnBack: Close()); one that
// must stay (a wait that cannot be dismissed) overrides OnBack.
#pragma once
#include <string>

#include "platform/Object.h"
#include "platform/ui/ScreenStack.h"

namespace engine {
class Image;
class Text;
}  // namespace engine

enum class PopUpAnimate { SLIDEDOWN = 0, FADEIN = 1, AUTO = 2 };

class PopupUI : public engine::Component, public engine::Layer {
 public:
  PopUpAnimate animate = PopUpAnimate::SLIDEDOWN;
  float animateTime = 0.3f;
  engine::Image* bg = nullptr;  // the dimming backdrop; may be absent
  bool destroyOnClose = true;
  float moveY = 820;

  void OnEnable() override;
  void OnDisable() override;
  // The back key with this popup on top: Close().
  void OnBack() override { Close(); }
  bool OnScreen() const override { return open_; }
  std::string LayerName() const override;
  // Button sound, then the closing animation.
  virtual void Close();
  // The closing animation, then destroy (destroyOnClose) or deactivate.
  void HidePopup();
  // True from activation until the closing animation starts.
  bool isOpen() const { return open_; }

 protected:
  engine::GameObject* Window();
  // The closing animation has ended; the popup is about to go.
  virtual void OnHidden() {}

 private:
  engine::Task ShowPopup();
  engine::Task AutoClose();
  engine::Task Hide();
  engine::TaskHandle showTask_, hideTask_;
  bool open_ = false;
};

// The one message shown to the player: a text and a close button. Messages asked for while
// one shows wait in turn behind it, each with what closing it does (Util::ShowMessage
// queues them); the next shows once the one before has gone, on the screen then up.
class MessagePopup : public PopupUI {
 public:
  static inline MessagePopup* instance = nullptr;
  engine::Text* message = nullptr;
  int func = 0;  // what closing does, see Util::ShowMessage

  void Awake() override;
  void OnDestroy() override;
  // Sets the text, shows the popup and remembers what closing does.
  void Set(const std::string& msg, int setFunc);
  // Button sound; setFunc 2 shows the end-of-run screen, 1 returns home; a revive offer
  // on screen is cancelled; then the popup hides.
  void Close() override;

  // A message to show after the ones before it.
  static void Queue(const std::string& msg, int setFunc);
  static std::size_t Queued();
  // Shows the next waiting message when none shows (after a scene change, say); true when
  // one was shown.
  static bool ShowQueued();

 protected:
  void OnHidden() override;

 private:
  std::string text_;
  bool closed_ = false;  // closed by the player (a popup destroyed with its scene was not)
};

// The tips popup: style 1 shows `title1` and the close button; any other style shows
// `title2` without a close button (the download wait cannot be dismissed).
class Tips : public PopupUI {
 public:
  static inline Tips* instance = nullptr;
  engine::GameObject* title1 = nullptr;
  engine::GameObject* title2 = nullptr;
  engine::GameObject* closeBtn = nullptr;

  void Awake() override;
  void OnDestroy() override;
  void SetStyle(int style);
  // The download wait (no close button) stays.
  void OnBack() override;
};

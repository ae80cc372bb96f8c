// The window's events as the game reads them: mouse and the first finger as the pointer
// (pixels, origin at the bottom left), Space as a tap, Escape and the Android back key as
// the back key, a second finger ignored. Events are pushed into a real SDL window.
#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/Input.h"
#include "platform/render/Window.h"
#include "tests/support/WindowSuite.h"

// Each test pushes SDL events, calls Window::PollEvents once to make one input frame, then reads
// engine::Input. Nothing pushed is seen before that poll, and what lasts for one frame has to be
// read before the next.
class WindowInput : public testsupport::WindowSuite<> {
 protected:
  void SetUp() override {
    WindowSuite::SetUp();
    // A skip in the base SetUp returns from that function alone, so it has to be checked here too,
    // or the set-up would go on without a window.
    if (IsSkipped()) return;
    // Input is static and shared by the tests in this process, so a key or button left down by an
    // earlier test would still count as held here.
    engine::Input::Reset();
    engine::Window::PollEvents();  // drain what the window manager sent
  }
  static void Push(SDL_Event e) { SDL_PushEvent(&e); }
  // SDL_Event is a union: a motion event carries its position in motion, a press or release in
  // button. x and y are in window units, counted from the top left as SDL does.
  static void Mouse(Uint32 type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
      e.motion.x = x;
      e.motion.y = y;
    } else {
      e.button.button = SDL_BUTTON_LEFT;
      e.button.x = x;
      e.button.y = y;
    }
    Push(e);
  }
  // Finger positions are fractions of the window from 0 to 1, counted from the top left, not
  // pixels.
  static void Finger(Uint32 type, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    Push(e);
  }
  // Just the key code is filled in, so these tests cover keys that are looked up by keysym.sym,
  // not by scancode.
  static void Key(Uint32 type, SDL_Keycode k) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = k;
    Push(e);
  }
};

TEST_F(WindowInput, MouseIsThePointerWithTheOriginAtTheBottomLeft) {
  // The window's size in window units may differ from its pixels (high-DPI); scale by them.
  int ww = 0, wh = 0;
  SDL_GetWindowSize(SDL_GL_GetCurrentWindow(), &ww, &wh);
  ASSERT_GT(ww, 0);
  // Pixels per window unit on each axis: 1 on an ordinary display, 2 where a window 720 units wide
  // has 1440 pixels.
  float sx = static_cast<float>(engine::Screen::width()) / ww, sy = static_cast<float>(engine::Screen::height()) / wh;
  Mouse(SDL_MOUSEBUTTONDOWN, 100, 200);
  ASSERT_TRUE(engine::Window::PollEvents());
  EXPECT_TRUE(engine::Input::GetMouseButtonDown());
  EXPECT_TRUE(engine::Input::GetMouseButton());
  EXPECT_NEAR(engine::Input::mousePosition().x, 100 * sx, 0.01);
  // SDL counts y downwards and the game upwards, so it is flipped after scaling: 200 units down a
  // window 1280 pixels high at scale 1 reads as 1080.
  EXPECT_NEAR(engine::Input::mousePosition().y, engine::Screen::height() - 200 * sy, 0.01);
  Mouse(SDL_MOUSEMOTION, 300, 200);
  engine::Window::PollEvents();
  EXPECT_FALSE(engine::Input::GetMouseButtonDown());  // one frame only
  EXPECT_TRUE(engine::Input::GetMouseButton());
  EXPECT_NEAR(engine::Input::mousePosition().x, 300 * sx, 0.01);
  Mouse(SDL_MOUSEBUTTONUP, 300, 200);
  engine::Window::PollEvents();
  EXPECT_TRUE(engine::Input::GetMouseButtonUp());
  EXPECT_FALSE(engine::Input::GetMouseButton());
}

TEST_F(WindowInput, TheFirstFingerIsTrackedAndASecondIgnored) {
  // 0.75 down from the top is 0.25 up from the bottom, which is why both expected coordinates
  // below use 0.25.
  Finger(SDL_FINGERDOWN, 1, 0.25f, 0.75f);
  engine::Window::PollEvents();
  EXPECT_TRUE(engine::Input::GetMouseButtonDown());
  EXPECT_NEAR(engine::Input::mousePosition().x, 0.25f * engine::Screen::width(), 0.01);
  EXPECT_NEAR(engine::Input::mousePosition().y, 0.25f * engine::Screen::height(), 0.01);
  // The second finger goes down, moves and lifts within one poll while the first still rests. If
  // it were tracked, the pointer would sit at 0.8 of the width or the button would read as
  // released.
  Finger(SDL_FINGERDOWN, 2, 0.9f, 0.1f);
  Finger(SDL_FINGERMOTION, 2, 0.8f, 0.1f);
  Finger(SDL_FINGERUP, 2, 0.8f, 0.1f);
  engine::Window::PollEvents();
  EXPECT_TRUE(engine::Input::GetMouseButton());
  EXPECT_FALSE(engine::Input::GetMouseButtonUp());
  EXPECT_NEAR(engine::Input::mousePosition().x, 0.25f * engine::Screen::width(), 0.01);
  Finger(SDL_FINGERUP, 1, 0.5f, 0.75f);
  engine::Window::PollEvents();
  EXPECT_TRUE(engine::Input::GetMouseButtonUp());
}

TEST_F(WindowInput, SpaceTapsAndEscapeOrBackIsTheBackKey) {
  Mouse(SDL_MOUSEMOTION, 50, 60);
  engine::Window::PollEvents();
  Key(SDL_KEYDOWN, SDLK_SPACE);
  engine::Window::PollEvents();
  EXPECT_TRUE(engine::Input::GetMouseButtonDown());
  Key(SDL_KEYUP, SDLK_SPACE);
  engine::Window::PollEvents();
  EXPECT_TRUE(engine::Input::GetMouseButtonUp());
  EXPECT_FALSE(engine::Input::GetBackKeyUp());
  // The second round also shows that the back key's release lasts one frame: Escape's release must
  // be gone by the time the next key goes down.
  for (SDL_Keycode k : {SDLK_ESCAPE, SDLK_AC_BACK}) {
    Key(SDL_KEYDOWN, k);
    engine::Window::PollEvents();
    EXPECT_FALSE(engine::Input::GetBackKeyUp());  // on release, as a back key is
    Key(SDL_KEYUP, k);
    engine::Window::PollEvents();
    EXPECT_TRUE(engine::Input::GetBackKeyUp());
  }
}

TEST_F(WindowInput, NamedKeysAreDownHeldAndUpForOneFrameEach) {
  using engine::Input;
  // Several key codes share one engine::Key, such as Return and the keypad's Enter, so each has to
  // be fully released before the next is tried. The last row of frames sees to that.
  const std::pair<SDL_Keycode, engine::Key> keys[] = {
      {SDLK_RETURN, engine::Key::Enter}, {SDLK_KP_ENTER, engine::Key::Enter}, {SDLK_LEFT, engine::Key::Left},
      {SDLK_RIGHT, engine::Key::Right},  {SDLK_UP, engine::Key::Up},          {SDLK_DOWN, engine::Key::Down},
      {SDLK_SPACE, engine::Key::Space},  {SDLK_ESCAPE, engine::Key::Back},     {SDLK_AC_BACK, engine::Key::Back},
      {SDLK_a, engine::Key::Left},       {SDLK_d, engine::Key::Right},         {SDLK_p, engine::Key::Pause}};
  // Each frame: the event pushed (0: none), then down, held and up as read.
  struct Frame {
    Uint32 event;
    bool down, held, up;
  };
  // A press reads as down and held, the quiet frame after it as held alone, the release as up
  // alone, and the frame after that as nothing.
  const Frame frames[] = {{SDL_KEYDOWN, true, true, false},
                          {0, false, true, false},
                          {SDL_KEYUP, false, false, true},
                          {0, false, false, false}};
  for (const auto& [sym, key] : keys)
    for (const Frame& f : frames) {
      // The frame's number is its offset in the array, so the loop has to take f by reference; a
      // copy would lie outside the array.
      SCOPED_TRACE(std::string(SDL_GetKeyName(sym)) + " frame " + std::to_string(&f - frames));
      if (f.event) Key(f.event, sym);
      engine::Window::PollEvents();
      EXPECT_EQ(Input::GetKeyDown(key), f.down);
      EXPECT_EQ(Input::GetKey(key), f.held);
      EXPECT_EQ(Input::GetKeyUp(key), f.up);
    }
  Key(SDL_KEYDOWN, SDLK_b);  // not one of the named keys
  engine::Window::PollEvents();
  EXPECT_FALSE(Input::GetKeyDown(engine::Key::Enter));
  Key(SDL_KEYUP, SDLK_b);
}

TEST_F(WindowInput, QuittingEndsTheLoopAndBackgroundingPauses) {
  std::vector<bool> seen;
  auto id = engine::Window::onApplicationPause.Add([&](bool p) { seen.push_back(p); });
  SDL_Event e{};
  e.type = SDL_APP_WILLENTERBACKGROUND;
  Push(e);
  e.type = SDL_APP_DIDENTERFOREGROUND;
  Push(e);
  // Both events are handled in this one poll, in the order pushed, and neither ends the loop:
  // PollEvents returns false for the quit event further down.
  EXPECT_TRUE(engine::Window::PollEvents());
  EXPECT_EQ(seen, (std::vector<bool>{true, false}));
  // The handler refers to the local vector while the handler list is static, so it has to be
  // removed before this test returns.
  engine::Window::onApplicationPause.Remove(id);
  e.type = SDL_QUIT;
  Push(e);
  EXPECT_FALSE(engine::Window::PollEvents());
}

// A game controller through SDL's virtual joystick: plugging in and out is reported for
// one frame, its buttons are the named keys, the left stick steers past a dead zone.
class VirtualController : public WindowInput {
 protected:
  // The first poll after attaching reports the change and opens the controller; the second shows
  // the report gone, so a test body starts with no change pending.
  void SetUp() override {
    WindowInput::SetUp();
    if (IsSkipped()) return;
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    // With as many axes and buttons as SDL's controller layout has, its enum values serve directly
    // as the joystick's axis and button numbers in the calls below.
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "test pad";
    index_ = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(index_, 0) << SDL_GetError();
    ASSERT_TRUE(SDL_IsGameController(index_));
    engine::Window::PollEvents();
    EXPECT_TRUE(engine::Input::GetControllerChanged()) << "plugged in";
    // SDL finds a joystick by instance ID only once it has been opened, so a pointer here proves
    // that the window opened it. It is borrowed: this class never closes it.
    stick_ = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(index_));
    ASSERT_NE(stick_, nullptr) << "the window opened the controller";
    engine::Window::PollEvents();
    EXPECT_FALSE(engine::Input::GetControllerChanged()) << "for one frame";
  }
  void TearDown() override {
    // The index is -1 when attaching never happened or failed, or when the test unplugged the
    // controller itself. The poll that follows handles the removal before the base class tears
    // down.
    if (index_ >= 0) SDL_JoystickDetachVirtual(index_);
    engine::Window::PollEvents();
    WindowInput::TearDown();
  }
  // Setting a virtual button just stores its state; the poll turns it into an event, so each call
  // is one input frame.
  void Button(SDL_GameControllerButton b, bool down) {
    ASSERT_EQ(SDL_JoystickSetVirtualButton(stick_, b, down ? 1 : 0), 0) << SDL_GetError();
    engine::Window::PollEvents();
  }
  int index_ = -1;
  SDL_Joystick* stick_ = nullptr;
};

TEST_F(VirtualController, ButtonsAreKeysAndTheStickSteersInProportion) {
  using engine::Input;
  const std::pair<SDL_GameControllerButton, engine::Key> buttons[] = {
      {SDL_CONTROLLER_BUTTON_A, engine::Key::Enter},          {SDL_CONTROLLER_BUTTON_B, engine::Key::Back},
      {SDL_CONTROLLER_BUTTON_START, engine::Key::Pause},      {SDL_CONTROLLER_BUTTON_DPAD_LEFT, engine::Key::Left},
      {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, engine::Key::Right}, {SDL_CONTROLLER_BUTTON_DPAD_UP, engine::Key::Up},
      {SDL_CONTROLLER_BUTTON_DPAD_DOWN, engine::Key::Down}};
  for (const auto& [button, key] : buttons) {
    SCOPED_TRACE(SDL_GameControllerGetStringForButton(button));
    Button(button, true);
    EXPECT_TRUE(Input::GetKeyDown(key));
    EXPECT_TRUE(Input::GetKey(key));
    Button(button, false);
    EXPECT_TRUE(Input::GetKeyUp(key));
    EXPECT_FALSE(Input::GetKey(key));
    EXPECT_EQ(Input::GetBackKeyUp(), key == engine::Key::Back) << "B is the back key on release";
  }
  struct Axis {
    Sint16 raw;
    float steer;
  };
  // Travel below 0.15 of full counts as zero and the rest is stretched to reach 1. 3000 is about
  // 0.09 and -4000 about -0.12, so both read 0; 16384 is about 0.5 and gives 0.35 / 0.85, about
  // 0.41.
  const Axis axes[] = {{0, 0}, {3000, 0}, {-4000, 0}, {32767, 1}, {-32768, -1}, {16384, (0.5f - 0.15f) / 0.85f}};
  for (const Axis& a : axes) {
    SCOPED_TRACE(a.raw);
    ASSERT_EQ(SDL_JoystickSetVirtualAxis(stick_, SDL_CONTROLLER_AXIS_LEFTX, a.raw), 0);
    engine::Window::PollEvents();
    EXPECT_NEAR(Input::SteerAxis(), a.steer, 0.01f);
  }
  // The x axis still holds 16384 from the last row above, so pushing y to its end must leave that
  // row's value unchanged.
  ASSERT_EQ(SDL_JoystickSetVirtualAxis(stick_, SDL_CONTROLLER_AXIS_LEFTY, 32767), 0);
  engine::Window::PollEvents();
  EXPECT_NEAR(Input::SteerAxis(), axes[std::size(axes) - 1].steer, 0.01f) << "only the stick's x steers";
}

TEST_F(VirtualController, UnpluggingReleasesWhatItHeldAndIsReported) {
  using engine::Input;
  // The button and the stick are both still held when the controller goes, and the test sends no
  // release for either, so the unplugging itself has to clear them.
  Button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
  ASSERT_EQ(SDL_JoystickSetVirtualAxis(stick_, SDL_CONTROLLER_AXIS_LEFTX, 32767), 0);
  engine::Window::PollEvents();
  ASSERT_TRUE(Input::GetKey(engine::Key::Right));
  ASSERT_GT(Input::SteerAxis(), 0.9f);
  ASSERT_EQ(SDL_JoystickDetachVirtual(index_), 0);
  // Keeps TearDown from detaching the same device a second time.
  index_ = -1;
  engine::Window::PollEvents();
  EXPECT_TRUE(Input::GetControllerChanged());
  EXPECT_FALSE(Input::GetKey(engine::Key::Right));
  EXPECT_EQ(Input::SteerAxis(), 0.0f);
}

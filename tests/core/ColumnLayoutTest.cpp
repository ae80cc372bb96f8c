// The play scene in a real window of several shapes: the game keeps its 9:16 column, every
// UI element stays inside it, the start hint and the score do not overlap, the score does
// not cover the tiles ahead and the ball is in view. Checked through the UI tree and the
// camera after the frames were drawn.
#include <SDL.h>

#include <algorithm>

#include "tests/core/RunFixture.h"
#include "platform/Application.h"
#include "platform/render/Window.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/RectTransform.h"
#include "tests/support/WindowSuite.h"

namespace {

using engine::Rect;
using engine::Vector2;

// A node's bounds in canvas units.
Rect Bounds(const engine::UINode& n) {
  Vector2 lo = -n.pivot * n.size, hi = lo + n.size;
  float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
  for (Vector2 c : {lo, hi, Vector2(lo.x, hi.y), Vector2(hi.x, lo.y)}) {
    engine::Vector4 p = n.matrix * engine::Vector4(c, 0, 1);
    x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
  }
  return {x0, y0, x1 - x0, y1 - y0};
}
bool Overlap(const Rect& a, const Rect& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}
bool Visible(const engine::UINode& n) {
  if (n.alpha < 0.01f) return false;
  for (auto& c : n.object->components())
    if (c->enabled() && (dynamic_cast<engine::Image*>(c.get()) || dynamic_cast<engine::Text*>(c.get()))) return true;
  return false;
}

struct Shape {
  int w, h;
  engine::Column column;
};

class ColumnLayout : public RunWorld {
 protected:
  static void SetUpTestSuite() {
    display_ = new testsupport::Display(false, "2000x1400");
    display_->Export();
    opened_ = engine::Window::Open(720, 1280, "test");
  }
  static void TearDownTestSuite() {
    if (opened_) engine::Window::Close();
    opened_ = false;
    delete display_;
    display_ = nullptr;
  }
  void SetUp() override {
    if (!opened_) GTEST_SKIP() << "no window could be opened";
    RunWorld::SetUp();
  }
  static void Resize(int w, int h) {
    SDL_SetWindowSize(SDL_GL_GetCurrentWindow(), w, h);
    for (int i = 0; i < 20 && engine::Window::drawableWidth() != w; ++i) {
      engine::Window::PollEvents();
      SDL_Delay(10);
    }
  }
  // A frame, drawn into the window (the fixture's input hook applies queued input).
  static void Frame() { engine::World::Frame(1.0 / 60); }
  // The named UI element's bounds, and every drawn element inside the canvas.
  static Rect Find(const std::string& name) {
    Rect r{};
    for (engine::Canvas* c : engine::EventSystem::Canvases())
      engine::EventSystem::Walk(c, [&](const engine::UINode& n) {
        if (n.object->name == name) r = Bounds(n);
      });
    return r;
  }
  static void ExpectEveryElementInsideTheColumn(const std::string& when) {
    const Vector2 size = engine::Canvas::Size();
    int seen = 0;
    for (engine::Canvas* c : engine::EventSystem::Canvases()) {
      if (c->renderMode == engine::CanvasRenderMode::Background) continue;  // the sky may overhang
      engine::EventSystem::Walk(c, [&](const engine::UINode& n) {
        if (!Visible(n)) return;
        ++seen;
        Rect b = Bounds(n);
        EXPECT_TRUE(b.x >= -0.5f && b.y >= -0.5f && b.x + b.width <= size.x + 0.5f && b.y + b.height <= size.y + 0.5f)
            << when << ": " << n.object->name << " at " << b.x << "," << b.y << " " << b.width << "x" << b.height
            << " leaves the " << size.x << "x" << size.y << " canvas";
      });
    }
    EXPECT_GT(seen, 3) << when;
  }
  inline static testsupport::Display* display_ = nullptr;
  inline static bool opened_ = false;
};

TEST_F(ColumnLayout, EveryWindowShapeKeepsThePortraitLayoutWhole) {
  const Shape shapes[] = {{720, 1280, {0, 0, 720, 1280}}, {1280, 720, {437, 0, 405, 720}}, {1920, 1080, {656, 0, 608, 1080}}};
  for (const Shape& s : shapes) {
    SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
    RestartWorld();
    Resize(s.w, s.h);
    ASSERT_EQ(engine::Window::drawableWidth(), s.w);
    ASSERT_EQ(engine::Window::drawableHeight(), s.h);
    engine::Column col = engine::Window::column();
    EXPECT_EQ(col.x, s.column.x);
    EXPECT_EQ(col.width, s.column.width);
    EXPECT_EQ(col.height, s.column.height);
    EXPECT_EQ(engine::Screen::width(), col.width);
    EXPECT_EQ(engine::Screen::height(), col.height);

    engine::Application::SetHeadless(false);
    Configuration::instance->isAutoPlay = true;  // steers once tapped; the start screen waits
    scenes::StartPlay("");
    auto ready = [] {
      return UIController::ui && UIController::ui->gameui && UIController::ui->gameui->activeInHierarchy() &&
             SuperpoweredSDK::instance && SuperpoweredSDK::instance->isReady;
    };
    for (int i = 0; i < 4000 && !ready(); ++i) {
      Frame();
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    ASSERT_TRUE(ready());
    for (int i = 0; i < 30; ++i) Frame();
    engine::EventSystem::LayoutAll();
    ExpectEveryElementInsideTheColumn("start screen");
    Rect hint = Find("Hint"), score = Find("Score");
    ASSERT_GT(hint.width, 0);
    ASSERT_GT(score.width, 0);
    EXPECT_FALSE(Overlap(hint, score)) << "the start hint overlaps the score";

    // A few seconds into the run.
    engine::Vector2 centre(col.width * 0.5f, col.height * 0.4f);
    engine::Input::QueuePointerDown(centre);
    Frame();
    engine::Input::QueuePointerUp(centre);
    for (int i = 0; i < 60 * 8; ++i) Frame();
    ASSERT_TRUE(GameController::IsLive());
    engine::EventSystem::LayoutAll();
    ExpectEveryElementInsideTheColumn("in the run");

    // The tiles ahead, as the camera shows them, stay clear of the score; the ball is in view.
    engine::Camera* cam = engine::Camera::main();
    ASSERT_TRUE(cam);
    const float px = engine::Canvas::ScaleFactor(col.width);
    Rect scorePx{score.x * px, score.y * px, score.width * px, score.height * px};
    int ahead = 0;
    for (Platform* p : Spawner::s->blockList) {
      if (!p->gameObject()->activeInHierarchy()) continue;
      Vector3 at = p->transform().position();
      Vector3 s0 = cam->WorldToScreenPoint(at);
      if (s0.z <= 0 || s0.z > cam->fadeStart) continue;
      float half = Spawner::s->blockScale.x * 0.5f;
      Vector3 l = cam->WorldToScreenPoint(at - Vector3(half, 0, half)), r = cam->WorldToScreenPoint(at + Vector3(half, 0, half));
      Rect tile{std::min(l.x, r.x), std::min(l.y, r.y), std::abs(r.x - l.x), std::abs(r.y - l.y)};
      ++ahead;
      EXPECT_TRUE(s0.x > 0 && s0.x < col.width && s0.y > 0 && s0.y < col.height)
          << "tile " << p->roadIndex << " out of view at " << s0.x << "," << s0.y;
      EXPECT_FALSE(Overlap(tile, scorePx)) << "tile " << p->roadIndex << " under the score";
    }
    EXPECT_GE(ahead, 3) << "the tiles laid ahead";
    Vector3 b = cam->WorldToScreenPoint(Ball::b->transCache->position());
    EXPECT_TRUE(b.x > 0 && b.x < col.width && b.y > 0 && b.y < col.height) << "ball at " << b.x << "," << b.y;

    // The whole window is captured: the column and the dimmed sides.
    testsupport::TempDir dir("qv-column");
    engine::Window::Draw();
    ASSERT_TRUE(engine::Window::Capture(dir / "shot.png"));
    testsupport::Shot shot = testsupport::Shot::Load(dir / "shot.png");
    ASSERT_EQ(shot.w, s.w);
    ASSERT_EQ(shot.h, s.h);
    if (col.x > 0) {
      // The side bars are darker than the column next to them, and not black.
      double side = 0, inside = 0;
      for (int y = s.h / 10; y < s.h / 3; ++y) {
        side += shot.Lum(col.x - 4, y);
        inside += shot.Lum(col.x + 4, y);
      }
      EXPECT_LT(side, inside);
      EXPECT_GT(side, 0);
    }
  }
}

}  // namespace

namespace {

TEST_F(ColumnLayout, PressesMapIntoTheColumnAndBesideItAreNotTheGames) {
  Resize(1280, 720);
  engine::Input::Reset();
  engine::Window::PollEvents();
  const engine::Column col = engine::Window::column();
  ASSERT_EQ(col.x, 437);
  auto press = [](Uint32 type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
    engine::Window::PollEvents();
  };
  press(SDL_MOUSEBUTTONDOWN, 100, 300);  // on the left bar
  EXPECT_FALSE(engine::Input::GetMouseButtonDown());
  press(SDL_MOUSEBUTTONUP, 100, 300);
  EXPECT_FALSE(engine::Input::GetMouseButtonUp());
  press(SDL_MOUSEBUTTONDOWN, col.x + 40, 700);  // inside, near the bottom
  EXPECT_TRUE(engine::Input::GetMouseButtonDown());
  EXPECT_NEAR(engine::Input::mousePosition().x, 40, 0.01);
  EXPECT_NEAR(engine::Input::mousePosition().y, 20, 0.01);
  press(SDL_MOUSEBUTTONUP, 1200, 700);  // a drag that left the column still ends
  EXPECT_TRUE(engine::Input::GetMouseButtonUp());
  EXPECT_FALSE(engine::Input::GetMouseButton());
}

}  // namespace

// The background canvases' cached picture and the frame-time overlay, drawn in a real
// window in this process and read back from the screen.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/Renderer.h"
#include "platform/render/Texture.h"
#include "platform/render/Window.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"
#include "tests/support/EngineTest.h"
#include "tests/support/WindowSuite.h"

namespace {

namespace fs = std::filesystem;
using engine::Color;
using testsupport::Shot;

class Backdrop : public testsupport::WindowSuite<testsupport::EngineTest> {
 protected:
  // A screen wide enough for the window turned to landscape.
  static void SetUpTestSuite() {
    display_ = new testsupport::Display(false, "1280x1280");
    display_->Export();
    windowed_ = true;
    opened_ = engine::Window::Open(kWidth, kHeight, "test");
  }
  void SetUp() override {
    WindowSuite::SetUp();
    if (IsSkipped()) return;
    engine::Window::SetOverlay(false);
    auto* root = new engine::GameObject("Background");
    auto* canvas = root->AddComponent<engine::Canvas>();
    canvas->renderMode = engine::CanvasRenderMode::Background;
    auto* g = new engine::GameObject("sky", &root->transform());
    g->AddComponent<engine::RectTransform>()->Stretch();
    image = g->AddComponent<engine::Image>();
  }
  void TearDown() override {
    engine::Window::SetOverlay(false);
    WindowSuite::TearDown();
  }
  // Draws one frame and reads back the pixel at (x, y), y from the top.
  Color Pixel(int x, int y) {
    engine::Window::Draw();
    const std::string path = (fs::temp_directory_path() / ("qv-backdrop-" + std::to_string(getpid()) + ".png")).string();
    Shot s = Capture(path);
    fs::remove(path);
    if (s.w <= x || s.h <= y) return Color(-1, -1, -1, -1);
    const unsigned char* p = s.at(x, y);
    return Color(p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, 1);
  }
  static bool Near(Color a, Color b) {
    return std::abs(a.r - b.r) < 0.02f && std::abs(a.g - b.g) < 0.02f && std::abs(a.b - b.b) < 0.02f;
  }
  static engine::TextureData Solid(Color c) {
    engine::TextureData d(4, 4);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) d.Set(x, y, c);
    return d;
  }
  engine::Image* image = nullptr;
};

TEST_F(Backdrop, AChangedBackgroundShowsInTheNextFrame) {
  const Color red(1, 0, 0, 1), blue(0, 0, 1, 1);
  image->color = red;
  EXPECT_TRUE(Near(Pixel(360, 640), red));
  EXPECT_TRUE(Near(Pixel(360, 640), red)) << "the same background again, from the kept picture";
  image->color = blue;
  EXPECT_TRUE(Near(Pixel(360, 640), blue));
  image->gameObject()->SetActive(false);
  const Color clear(0.05f, 0.05f, 0.08f, 1);  // no camera: the renderer's own clear colour
  EXPECT_TRUE(Near(Pixel(360, 640), clear)) << "nothing left in the background";
  image->gameObject()->SetActive(true);
  EXPECT_TRUE(Near(Pixel(360, 640), blue));
}

TEST_F(Backdrop, NewPixelsOfTheSameTextureShowInTheNextFrame) {
  auto tex = std::make_shared<engine::Texture>("backdrop-test", Solid(Color(0, 1, 0, 1)));
  image->sprite = engine::Sprite::Create(tex);
  EXPECT_TRUE(Near(Pixel(360, 640), Color(0, 1, 0, 1)));
  tex->SetData(Solid(Color(1, 1, 0, 1)));
  EXPECT_TRUE(Near(Pixel(360, 640), Color(1, 1, 0, 1))) << "same texture object, same draw calls, new pixels";
}

// After each swap the coming frame's background is copied in ahead: a frame whose
// background changed meanwhile, or has none left, must not show that copy.
TEST_F(Backdrop, TheBackgroundCopiedAheadAtTheSwapGivesWayToAChange) {
  const Color red(1, 0, 0, 1), blue(0, 0, 1, 1), clear(0.05f, 0.05f, 0.08f, 1);
  auto swapAndDraw = [&](const char* what) {
    engine::Window::Present();
    SCOPED_TRACE(what);
    return Pixel(360, 640);
  };
  image->color = red;
  EXPECT_TRUE(Near(Pixel(360, 640), red));
  EXPECT_TRUE(Near(swapAndDraw("unchanged: the copy made at the swap"), red));
  image->color = blue;
  EXPECT_TRUE(Near(swapAndDraw("changed after the swap"), blue));
  EXPECT_TRUE(Near(swapAndDraw("unchanged again"), blue));
  image->gameObject()->SetActive(false);
  EXPECT_TRUE(Near(swapAndDraw("no background left"), clear));
  image->gameObject()->SetActive(true);
  EXPECT_TRUE(Near(swapAndDraw("back again"), blue));
}

// The kept picture is stored upside down: what is drawn anew and what is copied from the
// picture must both stand the right way up, clipped parts included.
TEST_F(Backdrop, TheKeptPictureStandsTheRightWayUpWithItsClipping) {
  const Color red(1, 0, 0, 1), blue(0, 0, 1, 1), green(0, 1, 0, 1);
  image->color = blue;
  engine::Transform* sky = &image->transform();
  auto* top = new engine::GameObject("top", sky);
  auto* rt = top->AddComponent<engine::RectTransform>();
  rt->anchorMin = {0, 0.5f};
  rt->anchorMax = {1, 1};
  rt->sizeDelta = {0, 0};
  top->AddComponent<engine::Image>()->color = red;
  // A mask over the bottom left quarter; its child would fill the screen.
  auto* mask = new engine::GameObject("mask", sky);
  auto* mrt = mask->AddComponent<engine::RectTransform>();
  mrt->anchorMin = {0, 0};
  mrt->anchorMax = {0.5f, 0.5f};
  mrt->sizeDelta = {0, 0};
  mask->AddComponent<engine::RectMask>();
  auto* fill = new engine::GameObject("fill", &mask->transform());
  auto* frt = fill->AddComponent<engine::RectTransform>();
  frt->anchorMin = {-1, -1};
  frt->anchorMax = {2, 2};
  frt->sizeDelta = {0, 0};
  fill->AddComponent<engine::Image>()->color = green;
  for (const char* frame : {"drawn into the picture", "copied from the kept picture"}) {
    SCOPED_TRACE(frame);
    engine::Window::Draw();
    const std::string path = (fs::temp_directory_path() / ("qv-backdrop-" + std::to_string(getpid()) + ".png")).string();
    Shot s = Capture(path);
    fs::remove(path);
    ASSERT_GE(s.w, 720);
    ASSERT_GE(s.h, 1280);
    auto at = [&](int x, int y) {
      const unsigned char* p = s.at(x, y);
      return Color(p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, 1);
    };
    EXPECT_TRUE(Near(at(360, 100), red)) << "the top half";
    EXPECT_TRUE(Near(at(540, 1000), blue)) << "the bottom right, outside the mask";
    EXPECT_TRUE(Near(at(180, 1000), green)) << "inside the mask, bottom left";
    EXPECT_TRUE(Near(at(180, 500), red)) << "above the mask: its child is clipped there";
  }
}

// In a landscape window the column's sides show the background canvases dimmed; they are
// part of the kept picture, and a changed background reaches them too.
TEST_F(Backdrop, ALandscapeWindowsSidesAreKeptAndFollowTheBackground) {
  SDL_Window* window = SDL_GL_GetCurrentWindow();
  ASSERT_NE(window, nullptr);
  auto resize = [&](int w, int h) {
    SDL_SetWindowPosition(window, 0, 0);  // all of it on the screen
    SDL_SetWindowSize(window, w, h);
    for (int i = 0; i < 200 && engine::Window::column().height != h; ++i) {
      engine::Window::PollEvents();
      SDL_Delay(10);
    }
    // The driver takes the new size at a buffer swap.
    for (int i = 0; i < 2; ++i) {
      engine::Window::Draw();
      engine::Window::Present();
    }
    return engine::Window::column().height == h;
  };
  ASSERT_TRUE(resize(1280, 720));
  const engine::Column col = engine::Window::column();
  ASSERT_GT(col.x, 100) << "a column narrower than the window";
  const Color red(1, 0, 0, 1), blue(0, 0, 1, 1);
  const float dim = 0.55f;  // the sides lie under a 45 % black veil
  image->color = red;
  for (Color c : {red, red, blue, blue}) {
    image->color = c;
    SCOPED_TRACE(c == red ? "red" : "blue");
    EXPECT_TRUE(Near(Pixel(col.x + col.width / 2, 360), c)) << "the column";
    EXPECT_TRUE(Near(Pixel(col.x / 2, 360), Color(c.r * dim, c.g * dim, c.b * dim, 1))) << "the left side";
    EXPECT_TRUE(Near(Pixel(1280 - col.x / 2, 360), Color(c.r * dim, c.g * dim, c.b * dim, 1))) << "the right side";
  }
  EXPECT_TRUE(resize(kWidth, kHeight));
}

// Translucent floor pieces over the background: each piece shows once, also where two lie
// exactly on top of each other, and a piece of the same mesh elsewhere still shows.
TEST_F(Backdrop, FloorPiecesShowOnceEachWhereverTheyLie) {
  image->color = Color(1, 1, 1, 1);
  auto* camObj = new engine::GameObject("cam");
  camObj->tag = "MainCamera";
  camObj->AddComponent<engine::Camera>();
  camObj->transform().localPosition = {0, 10, 0};
  camObj->transform().localRotation = engine::Euler(90, 0, 0);  // looking straight down
  auto floorMaterial = engine::Material::Create(engine::Shader::Unlit, Color(0, 0, 0, 0.5f));
  floorMaterial->blend = engine::BlendMode::Alpha;
  floorMaterial->renderQueue = 2500;
  auto piece = [&](float x) {
    auto* g = new engine::GameObject("piece");
    g->transform().localPosition = {x, 0, 0};
    g->transform().localScale = {2, 1, 2};
    auto* mr = g->AddComponent<engine::MeshRenderer>();
    mr->mesh = engine::Mesh::Builtin("plane");
    mr->SetSharedMaterial(floorMaterial);
  };
  piece(-1.5f);
  piece(-1.5f);
  piece(1.5f);
  const Color half(0.5f, 0.5f, 0.5f, 1);
  // 111 pixels per unit ten units below the camera (60 degrees across 1280 rows).
  EXPECT_TRUE(Near(Pixel(360 - 167, 640), half)) << "the two pieces on one spot darken once";
  EXPECT_TRUE(Near(Pixel(360 + 167, 640), half)) << "the piece elsewhere";
  EXPECT_TRUE(Near(Pixel(360, 640), Color(1, 1, 1, 1))) << "between the pieces";
}

TEST_F(Backdrop, F3ShowsTheFrameTimeOverlayOverEverything) {
  const Color white(1, 1, 1, 1);
  image->color = white;
  const int x = 335, y = 100;  // inside the overlay's panel, clear of its text and bars
  EXPECT_TRUE(Near(Pixel(x, y), white));
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = SDLK_F3;
  SDL_PushEvent(&e);
  engine::Window::PollEvents();
  ASSERT_TRUE(engine::Window::overlayShown());
  Color under = Pixel(x, y);
  EXPECT_LT(under.r, 0.6f) << "the panel darkens what is under it";
  EXPECT_TRUE(Near(Pixel(360, 900), white)) << "the rest of the screen is untouched";
  SDL_PushEvent(&e);
  engine::Window::PollEvents();
  EXPECT_FALSE(engine::Window::overlayShown());
  EXPECT_TRUE(Near(Pixel(x, y), white));
}

}  // namespace

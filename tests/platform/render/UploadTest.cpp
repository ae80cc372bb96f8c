// Pictures handed to the GPU: text drawn from the glyph atlas after it filled up and started
// over, and textures whose pictures change; in a real window in this process, read back from
// the screen.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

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

class Upload : public testsupport::WindowSuite<testsupport::EngineTest> {
 protected:
  void SetUp() override {
    WindowSuite::SetUp();
    if (IsSkipped()) return;
    auto* root = new engine::GameObject("ui");
    root->AddComponent<engine::Canvas>();
    canvas = &root->transform();
  }
  engine::Text* AddText(const std::string& s, int size, engine::Vector2 at, float scale = 1) {
    auto* g = new engine::GameObject("text", canvas);
    auto* rt = g->AddComponent<engine::RectTransform>();
    rt->anchorMin = rt->anchorMax = {0, 1};
    rt->pivot = {0, 1};
    rt->sizeDelta = {700, static_cast<float>(size) * 1.5f};
    rt->SetAnchoredPosition(at);
    g->transform().localScale = engine::Vector3(scale, scale, 1);
    auto* t = g->AddComponent<engine::Text>();
    t->text = s;
    t->fontSize = size;
    t->color = Color(1, 1, 1, 1);
    t->horizontalOverflow = engine::WrapMode::Overflow;
    return t;
  }
  Shot Frame() {
    engine::Window::Draw();
    const std::string path = (fs::temp_directory_path() / ("qv-atlas-" + std::to_string(getpid()) + ".png")).string();
    Shot s = Capture(path);
    fs::remove(path);
    return s;
  }
  engine::Transform* canvas = nullptr;
};

// Once the atlas is full it starts over in the same texture: glyphs placed where others
// lay must show nothing of them, also where their filtered edges reach past the glyph.
TEST_F(Upload, TextAfterTheAtlasStartedOverShowsNothingOfTheGlyphsBefore) {
  // Drawn first when it shows, so that the probe's glyphs go elsewhere in the atlas then.
  engine::Text* first = AddText("#", 12, {600, -1200});
  first->gameObject()->SetActive(false);
  // Magnified and off the pixel grid, so that every edge pixel blends in its neighbour texel.
  engine::Text* probe = AddText("Hxg", 40, {100.37f, -300.41f}, 1.37f);
  const Shot before = Frame();
  ASSERT_GT(before.w, 0);
  const int lit = before.Count(90, 280, 400, 420, [](const unsigned char* p) { return p[0] > 60; });
  ASSERT_GT(lit, 300) << "the probe text shows";

  // Big solid glyphs, more than the atlas holds: it fills up in this frame and starts over in
  // the next, where another glyph is placed first.
  std::string many;
  for (char c = '!'; c <= '~'; ++c) many += c;
  std::vector<engine::Text*> fill;
  for (int size : {260, 250, 240, 230})
    fill.push_back(AddText(many, size, {0, -700}));
  probe->gameObject()->SetActive(false);
  Frame();
  for (engine::Text* t : fill) t->gameObject()->SetActive(false);
  first->gameObject()->SetActive(true);
  probe->gameObject()->SetActive(true);
  Frame();
  const Shot after = Frame();
  ASSERT_EQ(after.w, before.w);

  int differing = 0;
  for (int y = 250; y < 450; ++y)
    for (int x = 60; x < 460; ++x)
      for (int k = 0; k < 3; ++k) differing += std::abs(after.at(x, y)[k] - before.at(x, y)[k]) > 8;
  EXPECT_EQ(differing, 0) << "the probe text after the atlas started over differs from before";
}

// A filtered texture shows its picture at every size it is drawn (drawn small, from its mip
// levels), also after the picture changed to another size.
TEST_F(Upload, AFilteredTextureShowsAtEverySizeAlsoAfterItsPictureChanges) {
  auto solid = [](int size, Color c) {
    engine::TextureData d(size, size);
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) d.Set(x, y, c);
    return d;
  };
  auto tex = std::make_shared<engine::Texture>("upload-test", solid(256, Color(1, 0, 0, 1)));
  ASSERT_TRUE(tex->filter);
  std::vector<engine::Image*> images;
  for (float size : {200.0f, 40.0f, 6.0f}) {  // magnified to minified past several levels
    auto* g = new engine::GameObject("image", canvas);
    auto* rt = g->AddComponent<engine::RectTransform>();
    rt->anchorMin = rt->anchorMax = {0, 1};
    rt->pivot = {0, 1};
    rt->sizeDelta = {size, size};
    rt->SetAnchoredPosition({20.0f + 250.0f * static_cast<float>(images.size()), -100});
    auto* im = g->AddComponent<engine::Image>();
    im->sprite = engine::Sprite::Create(tex);
    images.push_back(im);
  }
  auto centre = [&](const Shot& s, size_t i, float size) {
    return s.at(static_cast<int>(20 + 250 * i + size / 2), static_cast<int>(100 + size / 2));
  };
  const float sizes[] = {200, 40, 6};
  for (const auto& [picture, r, b] : {std::tuple{256, 255, 0}, std::tuple{16, 0, 255}, std::tuple{128, 255, 0}}) {
    tex->SetData(solid(picture, Color(r / 255.0f, 0, b / 255.0f, 1)));
    const Shot s = Frame();
    ASSERT_GT(s.w, 0);
    for (size_t i = 0; i < images.size(); ++i) {
      const unsigned char* p = centre(s, i, sizes[i]);
      EXPECT_NEAR(p[0], r, 12) << picture << " px picture drawn " << sizes[i] << " px";
      EXPECT_NEAR(p[2], b, 12) << picture << " px picture drawn " << sizes[i] << " px";
    }
  }
}

}  // namespace

/*
 * Checks the render module's data and arithmetic through values read back in memory; no window is
 * opened here. The plain tests cover gradients, curves, materials, textures and meshes, which need
 * no scene. The tests on the fixture build game objects and, where time matters, step the world
 * frame by frame, then compare particle counts, ages or trail points with figures worked out from
 * the frame rate.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/Context.h"
#include "platform/Engine.h"
#include "platform/Input.h"
#include "platform/render/Gradient.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/Renderer.h"
#include "platform/render/Texture.h"

using engine::Color;

// The engine context is global, so it is reset on both sides of a test: objects made with a bare
// new in one test must not turn up in the next.
class RenderWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Context::Reset();
    engine::Time::SetFixedFrameRate(60);
    engine::Screen::SetSize(720, 1280);
  }
  void TearDown() override { engine::Context::Reset(); }
  // Each step is 1/60 s, the same rate SetUp fixes, so tests read frames as time: 30 frames are
  // half a second.
  static void Frames(int n) {
    for (int i = 0; i < n; ++i) engine::World::Frame(1.0 / 60);
  }
};

TEST(Gradient, InterpolatesColourAndAlphaKeysSeparately) {
  engine::Gradient g;
  // Each key is a value followed by its time. Alpha runs from 1 at time 0 to 0 at time 0.5, so at
  // 0.25 it is halfway (0.5) while the colour is only a quarter of the way from red to blue (0.75,
  // 0, 0.25).
  g.SetKeys({{Color(1, 0, 0), 0}, {Color(0, 0, 1), 1}}, {{1, 0}, {0, 0.5f}});
  Color mid = g.Evaluate(0.25f);
  EXPECT_FLOAT_EQ(mid.r, 0.75f);
  EXPECT_FLOAT_EQ(mid.b, 0.25f);
  EXPECT_FLOAT_EQ(mid.a, 0.5f);
  EXPECT_FLOAT_EQ(g.Evaluate(0.9f).a, 0);  // past the last alpha key
  EXPECT_EQ(g.Evaluate(-1).r, 1);           // clamped
}

TEST(AnimationCurve, HitsItsKeysAndClampsOutside) {
  auto lin = engine::AnimationCurve::Linear(0, 0, 1, 10);
  EXPECT_FLOAT_EQ(lin.Evaluate(0.3f), 3);
  auto ease = engine::AnimationCurve::EaseInOut(0, 0, 1, 1);
  EXPECT_FLOAT_EQ(ease.Evaluate(0.5f), 0.5f);
  EXPECT_LT(ease.Evaluate(0.1f), 0.1f);  // slow start
  EXPECT_FLOAT_EQ(ease.Evaluate(2), 1);
  // A curve without keys gives 0.
  EXPECT_FLOAT_EQ(engine::AnimationCurve().Evaluate(0.5f), 0);
}

TEST(Material, NamedPropertiesAndKeywords) {
  auto m = engine::Material::Create(engine::Shader::Lit, Color(0.5f, 0.5f, 0.5f));
  m->SetColor("_Color", Color(1, 0, 0));
  EXPECT_EQ(m->color, Color(1, 0, 0));
  // An unset tint reads as white, but the emission colour, equally unset here, reads as the red
  // just given to _Color.
  EXPECT_EQ(m->GetColor("_TintColor"), Color(1, 1, 1, 1));
  EXPECT_EQ(m->GetColor("_EmissionColor"), Color(1, 0, 0));
  m->SetColor("_TintColor", Color(1, 1, 1, 155 / 255.0f));
  EXPECT_FLOAT_EQ(m->GetColor("_TintColor").a, 155 / 255.0f);
  auto tex = engine::Texture::Get("glow");
  m->SetTexture("_MainTex", tex);
  EXPECT_EQ(m->mainTexture, tex);
  EXPECT_EQ(m->GetTexture("_MainTex"), tex);
  EXPECT_FALSE(m->IsKeywordEnabled("_EMISSION"));
  m->EnableKeyword("_EMISSION");
  EXPECT_TRUE(m->IsKeywordEnabled("_EMISSION"));
  m->DisableKeyword("_EMISSION");
  EXPECT_FALSE(m->IsKeywordEnabled("_EMISSION"));
  EXPECT_EQ(engine::Material::Create(engine::Shader::Additive)->blend, engine::BlendMode::Additive);
}

TEST_F(RenderWorld, RendererMaterialIsAnInstanceTheSharedOneKeeps) {
  auto shared = engine::Material::Create(engine::Shader::Lit, Color(0, 1, 0));
  auto* a = (new engine::GameObject("a"))->AddComponent<engine::MeshRenderer>();
  auto* b = (new engine::GameObject("b"))->AddComponent<engine::MeshRenderer>();
  a->sharedMaterials = {shared};
  b->sharedMaterials = {shared};
  // The first call to material() gives this renderer its own copy and puts it in the shared slot,
  // which is why a's sharedMaterial() reads red below while b still reads green.
  a->material()->SetColor("_Color", Color(1, 0, 0));
  EXPECT_EQ(a->material(), a->material());  // cloned once
  EXPECT_EQ(shared->color, Color(0, 1, 0));
  EXPECT_EQ(b->sharedMaterial()->color, Color(0, 1, 0));
  EXPECT_EQ(a->sharedMaterial()->color, Color(1, 0, 0));
}

TEST(Texture, ProceduralKindsAndHexColours) {
  for (const char* name : {"white", "circle:64", "glow", "ring:64:6", "roundrect:64:24", "vgradient:#FF0000:#0000FF",
                           "star", "diamond", "spark", "smoke", "hand", "neontile:#33CCFF"}) {
    auto t = engine::Texture::Get(name);
    ASSERT_GT(t->width(), 0) << name;
    int opaque = 0;
    const auto& d = t->data();
    // Starts at 3 and steps by 4 to visit only the alpha bytes; each comparison adds 1 or 0 to the
    // count.
    for (size_t i = 3; i < d.pixels.size(); i += 4) opaque += d.pixels[i] > 128;
    EXPECT_GT(opaque, 0) << name << " draws nothing";
  }
  auto grad = engine::Texture::Get("vgradient:#FF0000:#0000FF");
  EXPECT_GT(grad->data().Get(0, 0).r, 0.9f);
  EXPECT_GT(grad->data().Get(0, grad->height() - 1).b, 0.9f);
  // An unknown kind falls back to white rather than failing.
  EXPECT_EQ(engine::Texture::Get("nosuchkind:1")->data().Get(0, 0), Color(1, 1, 1, 1));
  EXPECT_EQ(engine::Sprite::Get("roundrect:64:20")->border, engine::Vector4(20, 20, 20, 20));
  Color c;
  EXPECT_TRUE(engine::Texture::ParseHex("#00E031", c));
  EXPECT_EQ(c, Color::FromBytes(0, 0xE0, 0x31));
  // The leading # is optional, and eight digits carry alpha in the last pair: 0x80 is 128.
  EXPECT_TRUE(engine::Texture::ParseHex("FFFFFF80", c));
  EXPECT_EQ(c.a, 128 / 255.0f);
  EXPECT_FALSE(engine::Texture::ParseHex("#GG0000", c));
  EXPECT_FALSE(engine::Texture::ParseHex("#123", c));
}

// Mip levels: each texel the rounded mean of the block it covers; an odd last row or column
// folds into the block before it, and a side of 1 stays 1.
TEST(Texture, HalfSizeAveragesBlocksAndFoldsOddEdges) {
  // One channel's rows (the others carry the same values), and the expected half.
  struct Case {
    // Texels are listed row by row. In the 5x2 case columns 0 and 1 make one block with mean 10,
    // and columns 2 to 4 the other: (0 + 30 + 60) * 2 / 6 = 30.
    int w, h;
    std::vector<int> in;
    int ow, oh;
    std::vector<int> out;
  } cases[] = {
      {2, 2, {0, 10, 20, 31}, 1, 1, {15}},                   // (61 + 2) / 4
      {4, 2, {0, 4, 100, 200, 8, 12, 0, 0}, 2, 1, {6, 75}},
      {3, 1, {0, 30, 90}, 1, 1, {40}},                       // the odd column joins the block
      {5, 2, {10, 10, 0, 30, 60, 10, 10, 0, 30, 60}, 2, 1, {10, 30}},
      {1, 4, {0, 2, 100, 101}, 1, 2, {1, 101}},               // (201 + 1) / 2
      {1, 1, {77}, 1, 1, {77}},
      {2, 3, {0, 0, 30, 30, 60, 60}, 1, 1, {30}},
  };
  for (const Case& c : cases) {
    engine::TextureData d(c.w, c.h);
    // Channel k holds the value plus k, so mixed-up channels would show. The rounded mean shifts
    // by the same k: 0, 10, 20, 31 in channel 2 sum to 69, and (69 + 2) / 4 = 17, which is 15 + 2.
    // The largest input, 200 + 3, still fits a byte.
    for (size_t i = 0; i < c.in.size(); ++i)
      for (int k = 0; k < 4; ++k) d.pixels[i * 4 + k] = static_cast<std::uint8_t>(c.in[i] + k);
    const engine::TextureData h = d.HalfSize();
    ASSERT_EQ(h.width, c.ow) << c.w << "x" << c.h;
    ASSERT_EQ(h.height, c.oh) << c.w << "x" << c.h;
    ASSERT_EQ(h.pixels.size(), c.out.size() * 4);
    for (size_t i = 0; i < c.out.size(); ++i)
      for (int k = 0; k < 4; ++k)
        EXPECT_EQ(h.pixels[i * 4 + k], c.out[i] + k) << c.w << "x" << c.h << " texel " << i << " channel " << k;
  }
}

TEST(Mesh, BuiltinsAreUnitSizedWithNormalsPerVertex) {
  for (const char* name : {"box", "roundedTile", "sphere", "ring", "quad", "plane", "cylinder", "diamond"}) {
    auto m = engine::Mesh::Builtin(name);
    ASSERT_TRUE(m) << name;
    EXPECT_FALSE(m->indices.empty()) << name;
    EXPECT_EQ(m->normals.size(), m->vertices.size()) << name;
    EXPECT_EQ(m->indices.size() % 3, 0u) << name;
    for (auto i : m->indices) ASSERT_LT(i, m->vertices.size()) << name;
    EXPECT_LE(m->boundsMax.x, 0.5f + 1e-4f) << name;
    EXPECT_GE(m->boundsMin.x, -0.5f - 1e-4f) << name;
  }
  EXPECT_FLOAT_EQ(engine::Mesh::Builtin("roundedTile")->boundsMax.y, 0.5f);
  // Unlike a texture, an unknown mesh name gives null, so callers have to check.
  EXPECT_EQ(engine::Mesh::Builtin("teapot"), nullptr);
}

TEST_F(RenderWorld, ParticlesEmitAtTheirRateUpToTheCapAndDie) {
  auto* g = new engine::GameObject("ps");
  auto* ps = g->AddComponent<engine::ParticleSystem>();
  // Ten seconds outlasts the 181 frames run before the stop, so no particle dies and the count
  // shows emission alone.
  ps->main.startLifetime = 10;
  ps->emission.rateOverTime = 30;
  ps->main.maxParticles = 1000;
  ps->Play();
  Frames(61);
  EXPECT_NEAR(ps->particleCount(), 30, 1);
  // Two more seconds at 30 a second would bring about 90 particles; the lowered cap holds them at
  // 40.
  ps->main.maxParticles = 40;
  Frames(120);
  EXPECT_EQ(ps->particleCount(), 40);
  ps->Stop(true, engine::ParticleSystemStopBehavior::StopEmittingAndClear);
  EXPECT_EQ(ps->particleCount(), 0);
  EXPECT_FALSE(ps->isPlaying());

  ps->main.startLifetime = 0.5f;
  // Emit works on a stopped system. The particles live 30 frames, so 40 frames see them all gone.
  ps->Emit(5);
  EXPECT_EQ(ps->particleCount(), 5);
  Frames(40);
  EXPECT_EQ(ps->particleCount(), 0);
  EXPECT_TRUE(ps->isStopped());
}

TEST_F(RenderWorld, ADyingParticleHandsItsPlaceToTheLastWhichStillAgesOnce) {
  auto* ps = (new engine::GameObject("ps"))->AddComponent<engine::ParticleSystem>();
  ps->emission.rateOverTime = 0;
  // Sizes name them: 1 and 3 live long, 2 and 4 go in the same frame.
  for (float size : {1.0f, 2.0f, 3.0f, 4.0f}) {
    ps->main.startSize = size;
    // 0.05 s is three frames, so four frames are surely enough. If the last particle fills a gap,
    // 4 lands in 2's place already expired and must be removed there too, letting 3 follow.
    ps->main.startLifetime = size == 2 || size == 4 ? 0.05f : 10.0f;
    ps->Emit(1);
  }
  Frames(4);
  ASSERT_EQ(ps->particleCount(), 2);
  EXPECT_EQ(ps->particles()[0].size, 1.0f);
  EXPECT_EQ(ps->particles()[1].size, 3.0f);
  EXPECT_FLOAT_EQ(ps->particles()[0].age, 4 / 60.0f);
  // A moved particle that was aged twice, or skipped, in that frame would differ from the one that
  // never moved.
  EXPECT_EQ(ps->particles()[1].age, ps->particles()[0].age);
}

TEST_F(RenderWorld, StoppingKeepsLiveParticlesAndSizeOverLifetimeScales) {
  auto* ps = (new engine::GameObject("ps"))->AddComponent<engine::ParticleSystem>();
  ps->main.startLifetime = 1;
  ps->main.startSize = 0.5f;
  ps->sizeOverLifetime.enabled = true;
  ps->sizeOverLifetime.curve = engine::AnimationCurve::Constant(1);
  ps->sizeOverLifetime.sizeMultiplier = 3;
  ps->emission.rateOverTime = 0;
  ps->Emit(2);
  // Start size 0.5 times curve value 1 times multiplier 3.
  EXPECT_FLOAT_EQ(ps->ParticleSize(ps->particles()[0]), 1.5f);
  ps->Stop();
  Frames(10);
  EXPECT_EQ(ps->particleCount(), 2);  // stop emitting only
}

TEST_F(RenderWorld, PlayAndStopReachChildSystems) {
  auto* root = new engine::GameObject("trail");
  auto* smokeObj = new engine::GameObject("smoke", &root->transform());
  auto* trail = root->AddComponent<engine::ParticleSystem>();
  auto* smoke = smokeObj->AddComponent<engine::ParticleSystem>();
  trail->Play();
  EXPECT_TRUE(smoke->isPlaying());
  trail->Stop(false);
  EXPECT_TRUE(smoke->isEmitting());
  // The trail itself has already stopped, yet the call must still reach the child.
  trail->Stop(true);
  EXPECT_FALSE(smoke->isEmitting());
}

TEST_F(RenderWorld, EmissionOverDistanceFollowsTheMovement) {
  auto* g = new engine::GameObject("trail");
  auto* ps = g->AddComponent<engine::ParticleSystem>();
  ps->emission.rateOverTime = 0;
  ps->emission.rateOverDistance = 4;
  ps->main.startLifetime = 100;
  ps->Play();
  Frames(2);
  // Each step is worth 0.4 of a particle, so the remainder has to carry over between frames;
  // dropping it would emit nothing. In total 5 units * 4 = 20.
  for (int i = 0; i < 50; ++i) {
    g->transform().localPosition.z += 0.1f;  // 5 units in total
    Frames(1);
  }
  EXPECT_NEAR(ps->particleCount(), 20, 1);
}

TEST_F(RenderWorld, CameraProjectsItsLineOfSightToTheScreenCentre) {
  auto* g = new engine::GameObject("cam");
  g->tag = "MainCamera";
  auto* cam = g->AddComponent<engine::Camera>();
  g->transform().localPosition = {0, 5, -7};
  ASSERT_EQ(engine::Camera::main(), cam);
  // A point on the line of sight lands in the middle of the 720x1280 screen, with its distance
  // from the camera in z.
  engine::Vector3 ahead = g->transform().position() + g->transform().forward() * 10.0f;
  engine::Vector3 s = cam->WorldToScreenPoint(ahead);
  EXPECT_NEAR(s.x, 360, 0.01);
  EXPECT_NEAR(s.y, 640, 0.01);
  EXPECT_NEAR(s.z, 10, 1e-3);
  // Right of the camera is right on the screen; above is up.
  EXPECT_GT(cam->WorldToScreenPoint(ahead + engine::Vector3(1, 0, 0)).x, 360);
  EXPECT_GT(cam->WorldToScreenPoint(ahead + engine::Vector3(0, 1, 0)).y, 640);
  g->SetActive(false);
  EXPECT_EQ(engine::Camera::main(), nullptr);
}

TEST_F(RenderWorld, TrailKeepsTheLastSecondsOfPath) {
  auto* g = new engine::GameObject("t");
  auto* tr = g->AddComponent<engine::TrailRenderer>();
  tr->time = 0.5f;
  // Well below the 0.1 moved per frame, so every frame can leave a point, and half a second holds
  // about 30.
  tr->minVertexDistance = 0.01f;
  for (int i = 0; i < 120; ++i) {
    g->transform().localPosition.z += 0.1f;
    Frames(1);
  }
  ASSERT_FALSE(tr->points().empty());
  EXPECT_NEAR(static_cast<float>(tr->points().size()), 30, 2);
  // The newest point is at the back: 120 * 0.1 = 12.
  EXPECT_NEAR(tr->points().back().position.z, 12, 1e-3);
}

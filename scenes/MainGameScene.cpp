/*
 * Builds the play scene in code and registers it under the name "MainGame". BuildMainGame creates
 * the objects, adds their components and stores pointers between them, so the controller, item
 * holder, ball, UI and spawner can reach what they need at run time. The order matters: effects
 * exist before the ball borrows one, and the camera rig, backgrounds and ground exist before the
 * spawner is given them. Styling comes last, over the finished scene. RegisterMainGame also wires
 * the pause listener.
 */
#include "scenes/MainGameScene.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "scenes/Look.h"
#include "scenes/BehindBall.h"
#include "platform/Context.h"
#include "platform/render/Window.h"
#include "rewards/RunScreens.h"
#include "scenes/Templates.h"
#include "core/Ball.h"
#include "core/Colletor.h"
#include "core/DeathTrigger.h"
#include "core/Diamond.h"
#include "core/Follow.h"
#include "core/GameController.h"
#include "core/GameItems.h"
#include "core/Spawner.h"
#include "core/StarManager.h"
#include "core/TopBar.h"
#include "core/UIController.h"
#include "data/RemoteCfg.h"
#include "platform/Engine.h"
#include "platform/physics/Physics.h"
#include "platform/render/Animator.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/Renderer.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"

using engine::Color;
using engine::GameObject;
using engine::Vector2;
using engine::Vector3;

namespace scenes {

namespace {

// Height of the rig. The camera adds the offset's 6 and so looks from 16 above the road's zero
// level.
constexpr float kCameraY = 10;
// The camera sits above and behind the rig, which trails the ball by about kFollowLag.
const Vector3 kCameraOffset(0, 6, -8);
constexpr float kCameraPitch = 32;
constexpr float kFollowLag = 6;
constexpr float kViewMargin = 0.12f;  // beyond the widest lane, as a share of it
constexpr float kColumnAspect = 9.0f / 16.0f;

// Vertical field of view of a 9:16 column in which the widest lane of the road (its widest
// table, Distance_MinMax4) plus half a tile fits at the ball's depth, with a margin.
float CameraFieldOfView() {
  // Entries count by absolute value, so a lane far to the left widens the view as much as one to
  // the right.
  std::vector<float> widths = RemoteCfg::GetFloatArray(RemoteCfg::Key::Distance_MinMax4, ':', {1, 5});
  float lane = 0;
  for (float w : widths) lane = std::max(lane, std::abs(w));
  const float halfWidth = (lane + RemoteCfg::GetFloat(RemoteCfg::Key::Tile_MaxSize) * 0.5f) * (1 + kViewMargin);
  const float pitch = glm::radians(kCameraPitch);
  const float height = kCameraY + kCameraOffset.y, behind = kFollowLag - kCameraOffset.z;
  // Distance to the ball along the view axis, not in a straight line: 14 behind and 16 up at 32
  // degrees give 11.87 + 8.48 = 20.35. A change to the rig's height, offset or pitch carries
  // through here.
  const float depth = behind * std::cos(pitch) + height * std::sin(pitch);
  // Dividing by the aspect turns the half width into a half height. With a lane of 5 and a largest
  // tile of 2, halfWidth is 6 * 1.12 = 6.72, the tangent 6.72 / 20.35 / 0.5625 = 0.587, and the
  // angle about 61 degrees.
  const float tanHalfVertical = halfWidth / depth / kColumnAspect;
  // Narrow roads keep at least 60 degrees. At the cap of 90 the widest lane is no longer
  // guaranteed to fit.
  return std::clamp(glm::degrees(2 * std::atan(tanHalfVertical)), 60.0f, 90.0f);
}
constexpr int kGroundPieces = 5;

// The position is local to the parent; without a parent the object is a root and the position is
// in world space.
GameObject* Make(const std::string& name, GameObject* parent = nullptr, Vector3 at = Vector3(0)) {
  auto* g = new GameObject(name, parent ? &parent->transform() : nullptr);
  g->transform().localPosition = at;
  return g;
}

// A looping effect streams 10 particles a second, while a one-shot emits nothing but its burst at
// time 0. Callers adjust the returned system afterwards, as Trail does with its speed and rate.
engine::ParticleSystem* Effect(const std::string& name, GameObject* parent, Color c, float size, int burst,
                               bool loop = false) {
  GameObject* g = Make(name, parent);
  auto* ps = g->AddComponent<engine::ParticleSystem>();
  ps->main.loop = loop;
  ps->main.duration = 0.5f;
  ps->main.startLifetime = 0.6f;
  ps->main.startSpeed = 5;
  ps->main.startSize = size;
  ps->main.startColor = c;
  ps->emission.rateOverTime = loop ? 10 : 0;
  if (burst > 0) ps->emission.bursts = {{0, burst}};
  auto* r = g->AddComponent<engine::ParticleSystemRenderer>();
  // The material has to be in place before the next line sets a texture on it.
  r->SetSharedMaterial(engine::Material::Create(engine::Shader::Additive, c));
  r->material()->SetTexture("_MainTex", engine::Texture::Get("spark"));
  return ps;
}

}  // namespace

// Later steps read pointers stored by earlier ones, so blocks can't be moved freely. Object names
// matter as well, since look::DressScene finds what it restyles by name.
void BuildMainGame() {
  // The run controller first: its steering runs before the ball's own move in a frame.
  GameObject* controllerObj = Make("GameController");
  auto* controller = controllerObj->AddComponent<GameController>();
  auto* items = Make("GameItems")->AddComponent<GameItems>();

  // Camera rig: follows the ball; the camera itself looks down the road.
  GameObject* rig = Make("CameraRig", nullptr, Vector3(0, kCameraY, -7));
  GameObject* camObj = Make("Main Camera", rig);
  camObj->tag = "MainCamera";
  camObj->transform().localPosition = kCameraOffset;
  camObj->transform().localRotation = engine::Euler(kCameraPitch, 0, 0);
  auto* cam = camObj->AddComponent<engine::Camera>();
  cam->fieldOfView = CameraFieldOfView();
  // Clears depth but not colour, which keeps the Background canvas visible behind the world.
  cam->clearFlags = engine::CameraClearFlags::Depth;
  // The camera sits 8 behind the rig, so subtracting the negative offset moves the fade back by as
  // much: 98 to 148 from the camera.
  cam->fadeStart = 90 - kCameraOffset.z;
  cam->fadeEnd = 140 - kCameraOffset.z;
  // Subtracting the rig's height puts the overlay at 0.02 in the world, and the quarter turn below
  // lays it flat. RoadOverlay sits at 0.03, so the two do not fight for the same depth.
  GameObject* camOverlay = Make("CameraOverlay", rig, Vector3(0, -kCameraY + 0.02f, 60));
  camOverlay->transform().localRotation = engine::Euler(90, 0, 0);
  camOverlay->transform().localScale = Vector3(80, 120, 1);
  auto* camOverlaySr = camOverlay->AddComponent<engine::SpriteRenderer>();
  camOverlaySr->sprite = engine::Sprite::Get("vgradient:#FFFFFF00:#FFFFFF40");
  auto* follow = rig->AddComponent<Follow>();
  follow->overlay = camOverlay;

  // Behind the ball: recycles what it leaves. Below the road: ends a run that falls.
  GameObject* collector = Make("Collector", nullptr, Vector3(0, 0, -8));
  // The same 8 as the starting z, which already places the collector behind a ball at the origin.
  collector->AddComponent<BehindBall>()->distance = 8;
  auto* collectorBox = collector->AddComponent<engine::BoxCollider>();
  collectorBox->isTrigger = true;
  // A thin wall across the road, wide and high enough to meet objects far off the centre line. As
  // a trigger it reports contact without pushing.
  collectorBox->size = Vector3(200, 60, 1);
  collector->AddComponent<Colletor>();
  // Its centre is at -35 in the world, so the box's top lies at -30. Being a child of the rig it
  // travels along, covering 140 behind the rig to 260 ahead.
  GameObject* death = Make("DeathZone", rig, Vector3(0, -kCameraY - 25, 60));
  auto* deathBox = death->AddComponent<engine::BoxCollider>();
  deathBox->isTrigger = true;
  deathBox->size = Vector3(400, 10, 400);
  death->AddComponent<DeathTrigger>();

  GameObject* roadOverlayObj = Make("RoadOverlay", rig, Vector3(0, -kCameraY + 0.03f, 40));
  roadOverlayObj->transform().localRotation = engine::Euler(90, 0, 0);
  roadOverlayObj->transform().localScale = Vector3(60, 160, 1);
  auto* roadOverlay = roadOverlayObj->AddComponent<engine::SpriteRenderer>();
  roadOverlay->sprite = engine::Sprite::Get("white");
  // Starts both transparent and inactive, so showing it takes an active object and a raised alpha.
  roadOverlay->color = Color(1, 1, 1, 0);
  roadOverlayObj->SetActive(false);

  // Effects.
  engine::ParticleSystem* trail = Effect("Trail", nullptr, Color(1, 1, 1, 1), 0.35f, 0, true);
  // Particles get no speed of their own. At 30 a second and 0.6 seconds of life, about 18 are
  // alive at once.
  trail->main.startSpeed = 0;
  trail->emission.rateOverTime = 30;
  // A child of the trail, so it moves and is switched on or off together with it.
  Effect("Smoke", trail->gameObject(), Color(1, 1, 1, 0.5f), 0.5f, 0, true)->main.startSpeed = 0.5f;
  items->trailParticleSystem = trail;
  items->brokenEffect = Effect("BrokenEffect", nullptr, Color(1, 0.9f, 0.6f, 1), 0.4f, 16);
  items->brustEffect = Effect("BurstEffect", nullptr, Color(1, 1, 1, 1), 0.5f, 10);
  items->burnedEffect = Effect("BurnedEffect", nullptr, Color(1, 0.5f, 0.15f, 1), 0.6f, 14);
  items->burnedEffect->gameObject()->SetActive(false);
  GameObject* shadowBall = Make("ShadowBall", nullptr, Vector3(0, -0.68f, 0));
  shadowBall->transform().localRotation = engine::Euler(90, 0, 0);
  auto* shadowSr = shadowBall->AddComponent<engine::SpriteRenderer>();
  shadowSr->sprite = engine::Sprite::Get("glow");
  shadowSr->color = Color(0, 0, 0, 0.35f);
  items->shadowBall = shadowBall;
  controller->streakPs = Effect("Streak", nullptr, Color(1, 1, 1, 0.4f), 0.1f, 0, true);

  // The star group and the diamond pickup ride on tiles (under a tile's "Container").
  GameObject* starsObj = Make("Stars", nullptr, Vector3(0, 1.2f, 0));
  auto* stars = starsObj->AddComponent<StarManager>();
  for (int i = 0; i < 3; ++i) {
    // Centred on the group: x is -1.8, 0 and 1.8.
    GameObject* star = Make("Star" + std::to_string(i + 1), starsObj, Vector3((i - 1) * 1.8f, 0, 0));
    auto* sr = star->AddComponent<engine::SpriteRenderer>();
    sr->sprite = engine::Sprite::Get("star");
    sr->color = Color::FromBytes(255, 212, 0);
    star->SetActive(false);
    stars->stars[i] = star;
    // The burst hangs under the group and not under its star, so it can play while the star itself
    // is inactive.
    stars->effects[i] = Effect("StarBurst" + std::to_string(i + 1), starsObj, Color::FromBytes(255, 212, 0), 0.5f, 14);
  }
  items->starManager = stars;

  GameObject* pickup = Make("Diamond", nullptr, Vector3(0, 0.4f, 0));
  GameObject* gem = Make("Gem", pickup);
  // The collider shares an object with the Diamond component, while the outer pickup is what gets
  // placed and switched on.
  auto* gemCollider = gem->AddComponent<engine::SphereCollider>();
  gemCollider->isTrigger = true;
  gemCollider->radius = 0.7f;
  auto* gemMesh = gem->AddComponent<engine::MeshRenderer>();
  gemMesh->mesh = engine::Mesh::Builtin("diamond");
  gemMesh->sharedMaterials = {engine::Material::Create(engine::Shader::Lit, Color::FromBytes(80, 220, 255))};
  auto* diamond = gem->AddComponent<Diamond>();
  diamond->mesh = gemMesh;
  diamond->effect = Effect("Effect", gem, Color::FromBytes(80, 220, 255), 0.4f, 12);
  pickup->SetActive(false);
  items->diamond = pickup;

  // The ball.
  GameObject* ballObj = Make("Ball", nullptr, Vector3(0, kBallStartY, 0));
  ballObj->tag = "Ball";
  auto* rb = ballObj->AddComponent<engine::Rigidbody>();
  // Physics does not pull the ball down, and its trigger collider is never pushed out of a tile,
  // so its height is left to the game's own code.
  rb->useGravity = false;
  auto* ballCollider = ballObj->AddComponent<engine::SphereCollider>();
  ballCollider->isTrigger = true;
  ballCollider->radius = kBallRadius;
  auto* ballMesh = ballObj->AddComponent<engine::MeshRenderer>();
  ballMesh->mesh = engine::Mesh::Builtin("sphere");
  ballMesh->sharedMaterials = {engine::Material::Create(engine::Shader::Lit, Color(1, 1, 1, 1))};
  GameObject* lightObj = Make("RoundLight", ballObj);
  auto* light = lightObj->AddComponent<engine::Light>();
  // With no range the light reaches nothing until something sets one.
  light->range = 0;
  auto* ball = ballObj->AddComponent<Ball>();
  ball->mr = ballMesh;
  ball->rb = rb;
  ball->roundLight = light;
  // The same particle system that items holds, not a second one; a change to it shows in both.
  ball->brokenEffect = items->brokenEffect;

  // UI: backgrounds behind the world, the in-run screens and the top bar in front.
  GameObject* bgCanvas = Make("Background");
  bgCanvas->AddComponent<engine::Canvas>()->renderMode = engine::CanvasRenderMode::Background;
  GameObject* canvas = Make("Canvas");
  canvas->AddComponent<engine::Canvas>()->sortingOrder = 10;
  auto* ui = canvas->AddComponent<UIController>();
  RunScreens screens = BuildRunScreens(&canvas->transform());
  ui->gameui = screens.gameui;
  ui->gameover = screens.gameover;
  ui->continueui = screens.continueui;
  ui->pauseui = screens.pauseui;

  // Ground pieces, laid end to end along the road.
  // They hang under a root 1.2 below the road so their own heights stay local.
  std::vector<engine::MeshRenderer*> ground;
  GameObject* groundRoot = Make("GroundRoot", nullptr, Vector3(0, -1.2f, 0));
  for (int i = 0; i < kGroundPieces; ++i) {
    // The spacing equals the length scale, so pieces meet without gaps or overlap. The first is
    // centred on the origin, which leaves half of it behind the start.
    GameObject* piece = Make("Ground" + std::to_string(i), groundRoot, Vector3(0, -1.0f, Spawner::groundPathLength * i));
    piece->tag = "Ground";
    piece->transform().localScale = Vector3(36, 1, Spawner::groundPathLength);
    auto* mr = piece->AddComponent<engine::MeshRenderer>();
    mr->mesh = engine::Mesh::Builtin("box");
    mr->sharedMaterials = {engine::Material::Create(engine::Shader::Lit, Color(1, 1, 1, 1))};
    mr->material()->mainTexture = engine::Texture::Get("white");
    auto* box = piece->AddComponent<engine::BoxCollider>();
    box->isTrigger = true;
    // Kept in road order, nearest first.
    ground.push_back(mr);
  }

  // The road builder.
  GameObject* spawnerObj = Make("Spawner");
  auto* spawner = spawnerObj->AddComponent<Spawner>();
  spawner->trees = "Prefabs/Scenery";
  spawner->followCamera = rig;
  spawner->skinSet = look::MakeSkinSets(&bgCanvas->transform());
  // Filled in theme order, like the skin sets above, so one index picks the same theme in both
  // lists.
  for (const look::Theme& t : look::Themes()) spawner->colorSub.push_back(t.sub);
  spawner->groundParts = ground;
  spawner->roadOverlay = roadOverlay;
  // Must stay last: objects created after this call would miss their styling.
  look::DressScene();
}

namespace {
// The pause listener goes with a context reset (it clears the window's listeners).
bool pauseWired = false;
// Without this the flag would outlive the cleared listeners, and the next RegisterMainGame would
// add none.
engine::ResetHook pauseWiredReset{"MainGame", [] { pauseWired = false; }};
}  // namespace

// May be called again: the flag prevents a second pause listener, which would notify the
// controller twice, and HasScene prevents a second registration.
void RegisterMainGame() {
  RegisterTemplates();
  if (!pauseWired) {
    pauseWired = true;
    // Sending the app to the background pauses a run (the controller decides whether it can).
    engine::Window::onApplicationPause += [](bool paused) {
      // Looks the controller up at the time of the event, so one listener serves every rebuild of
      // the scene and does nothing while no controller exists.
      if (GameController::controller) GameController::controller->OnApplicationPause(paused);
    };
  }
  // Hands over the function without calling it; the objects are created when the scene is loaded.
  if (!engine::World::HasScene("MainGame")) engine::World::RegisterScene("MainGame", BuildMainGame);
}

}  // namespace scenes

// A play scene built in the test, on the real engine: a private preference store, the
// tuning table, the progress store, settings, the catalogue store, the music player on
// the virtual audio device, and the run's components wired as the play scene wires them.
// Tile templates follow the tile hierarchy (Container/Square with PS, Perfect,
// HitShadow, TOP-FIRE, TOP1/TOP2 for neon; Container/Text with the label).
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "audio/SuperpoweredSDK.h"
#include "catalogue/RemoteFilesData.h"
#include "content/NoteData.h"
#include "core/Ball.h"
#include "core/Colletor.h"
#include "core/DeathTrigger.h"
#include "core/Diamond.h"
#include "core/Follow.h"
#include "core/GameController.h"
#include "core/GameItems.h"
#include "core/HitShadowAnim.h"
#include "core/LineBreak.h"
#include "core/Platform.h"
#include "core/Spawner.h"
#include "core/StarManager.h"
#include "core/TopBar.h"
#include "core/UIController.h"
#include "data/Configuration.h"
#include "data/CoreData.h"
#include "data/RemoteCfg.h"
#include "platform/Engine.h"
#include "platform/Input.h"
#include "platform/Prefs.h"
#include "platform/Random.h"
#include "platform/audio/Audio.h"
#include "platform/physics/Physics.h"
#include "platform/render/Animator.h"
#include "platform/render/Material.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/Renderer.h"
#include "platform/ui/Graphic.h"
#include "tests/support/EngineTest.h"
#include "tests/support/Process.h"

using engine::Color;
using engine::GameObject;
using engine::Vector3;
using Key = RemoteCfg::Key;
using Quorvan::Data::NoteData;

class RunWorld : public testsupport::EngineTest {
 protected:
  RunWorld() : EngineTest("qv-core") {}

  // The scene's parts, once BuildScene ran.
  GameController* gc = nullptr;
  GameItems* items = nullptr;
  UIController* ui = nullptr;
  Spawner* spawner = nullptr;
  Ball* ball = nullptr;
  TopBar* topBar = nullptr;
  GameObject* rig = nullptr;
  GameObject* collector = nullptr;
  std::vector<engine::MeshRenderer*> ground;
  std::vector<std::string> events;  // what RecordingSubscriber saw
  int interstitials = 0;

  void SetUp() override {
    EngineTest::SetUp();
    engine::World::AddHook(engine::Phase::Input, [] { engine::Input::BeginFrame(); });
    ASSERT_TRUE(OpenPrefs());
    engine::Random::Seed(7);
    engine::Audio::Init(true);
    RegisterTiles();
    RestartWorld();
    GameController::showInterstitial = [this] { ++interstitials; };
  }

  // A fresh world with the persistent components a run needs, on plain tiles with no
  // latency shift (no moving tiles unless a test asks).
  static void RestartWorld() {
    engine::World::Reset();
    Persistent<RemoteCfg>("RemoteCfg");
    Persistent<Configuration>("Configuration");
    Persistent<CoreData>("CoreData");
    Persistent<RemoteFilesData>("RemoteFilesData");
    Persistent<SuperpoweredSDK>("SuperpoweredSDK");
    Set("Enable_NeonTiles", "0");
    Set("Modify_MidiTime", "0");
  }
  static void Set(const std::string& key, const std::string& value) {
    RemoteCfg::instance->MergePreKeys({{key, value}});
  }
  static std::vector<NoteData>& Notes() { return RemoteFilesData::instance->noteDatas; }
  static void SetNotes(const std::vector<float>& times) {
    Notes().clear();
    for (float t : times) {
      NoteData n;
      n.timeAppear = t;
      n.nodeID = 60;
      Notes().push_back(n);
    }
  }
  // Evenly spaced notes, `gap` apart from `first`.
  static std::vector<float> Even(int count, float gap, float first = 0.5f) {
    std::vector<float> v;
    for (int i = 0; i < count; ++i) v.push_back(first + gap * i);
    return v;
  }
  // The current song: a catalogue record.
  static ItemPtr Song(float bpm, float startTime = 0, const std::string& type = "OPEN") {
    auto item = std::make_shared<Item>("test_song.mp3", "Test Song", bpm, startTime, 0, type, 0);
    SongStore::songList.clear();
    SongStore::songList.Add(item->path, item);
    CoreData::SetCurrentSong(item->path);
    return item;
  }
  // Loads a real MP3 of the app into the music player and waits until it is ready.
  static bool LoadMusic(const std::string& file = "paper_kites.mp3") {
    SuperpoweredSDK* m = SuperpoweredSDK::instance;
    m->LoadMusic(std::string(QV_SOURCE_DIR) + "/assets/StreamingAssets/" + file, false, false);
    for (int i = 0; i < 4000 && !m->isReady; ++i) {
      engine::World::Frame(1.0 / 60);
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    if (m->isReady) m->UpdateMusicLength();
    return m->isReady;
  }
  // A press and release at the centre of the screen over the next two frames.
  static void Tap() {
    engine::Vector2 c(360, 600);
    engine::Input::QueuePointerDown(c);
    Frames(1);
    engine::Input::QueuePointerUp(c);
    Frames(1);
  }

  static void RegisterTiles() {
    for (PLATFORM_TYPE kind : {PLATFORM_TYPE::PlatformNew, PLATFORM_TYPE::Platform7, PLATFORM_TYPE::Platform})
      engine::Resources::RegisterTemplate(Platform::TemplatePath(kind), [kind] { return BuildTile(kind); });
  }
  static GameObject* Child(const std::string& name, GameObject* parent, Vector3 at = Vector3(0)) {
    auto* g = new GameObject(name, &parent->transform());
    g->transform().localPosition = at;
    return g;
  }
  static GameObject* BuildTile(PLATFORM_TYPE kind) {
    auto* root = new GameObject(ToString(kind));
    auto* tile = root->AddComponent<Platform>();
    tile->curve = engine::AnimationCurve({{0, 0, 0, 0}, {0.7f, -1, 0, 0}, {1, 0, 0, 0}});
    tile->curve_moving = engine::AnimationCurve::EaseInOut(0, -1, 1, 1);
    tile->fireColor = Color(1, 0.5f, 0.1f, 1);
    GameObject* container = Child("Container", root);
    GameObject* sq = Child("Square", container, Vector3(0, -0.95f, 0));
    sq->tag = "Block";
    sq->transform().localScale = Vector3(4, 0.5f, 3);
    auto* box = sq->AddComponent<engine::BoxCollider>();
    box->isTrigger = true;
    box->size = Vector3(1, 12, 1);
    box->center = Vector3(0, -5.5f, 0);
    if (kind == PLATFORM_TYPE::PlatformNew) {
      for (const char* n : {"TOP1", "TOP2"}) {
        auto* sr = Child(n, sq)->AddComponent<engine::SpriteRenderer>();
        sr->SetSharedMaterial(engine::Material::Create(engine::Shader::Sprite));
      }
      sq->transform().Find("TOP2")->gameObject()->SetActive(false);
    } else {
      auto* mr = sq->AddComponent<engine::MeshRenderer>();
      mr->sharedMaterials = {engine::Material::Create(engine::Shader::Lit, Color(0.2f, 0.6f, 1))};
    }
    auto* perfect = Child("Perfect", sq);
    perfect->AddComponent<engine::Animator>()->AddState({"FadeInOut", 0.4f, false, [](GameObject&, float) {}});
    auto* shadow = Child("HitShadow", sq);
    shadow->AddComponent<engine::SpriteRenderer>();
    shadow->AddComponent<HitShadowAnim>();
    shadow->SetActive(false);
    Child("TOP-FIRE", sq)->AddComponent<engine::SpriteRenderer>()->gameObject()->SetActive(false);
    auto* ps = Child("PS", sq)->AddComponent<engine::ParticleSystem>();
    ps->gameObject()->AddComponent<engine::ParticleSystemRenderer>();
    auto* text = Child("Text", container, Vector3(0, 2, 0.5f));
    auto* label = text->AddComponent<LineBreak>();
    label->text = text->AddComponent<engine::TextMesh>();
    text->SetActive(false);
    return root;
  }

  static engine::ParticleSystem* Effect(const std::string& name, GameObject* parent = nullptr) {
    auto* g = parent ? Child(name, parent) : new GameObject(name);
    return g->AddComponent<engine::ParticleSystem>();
  }

  // The play scene, built as its builder does (components wake when the scope closes).
  void BuildScene(int groundPieces = 5) {
    engine::World::BuildScope scope;
    gc = (new GameObject("GameController"))->AddComponent<GameController>();
    items = (new GameObject("GameItems"))->AddComponent<GameItems>();
    rig = new GameObject("CameraRig");
    rig->transform().localPosition = Vector3(0, 10, -7);
    auto* cam = Child("Main Camera", rig);
    cam->tag = "MainCamera";
    cam->AddComponent<engine::Camera>();
    rig->AddComponent<Follow>();
    collector = Child("Collector", rig, Vector3(0, -10, -2));
    auto* cbox = collector->AddComponent<engine::BoxCollider>();
    cbox->isTrigger = true;
    cbox->size = Vector3(200, 60, 1);
    collector->AddComponent<Colletor>();
    auto* death = Child("DeathZone", rig, Vector3(0, -35, 60));
    auto* dbox = death->AddComponent<engine::BoxCollider>();
    dbox->isTrigger = true;
    dbox->size = Vector3(400, 10, 400);
    death->AddComponent<DeathTrigger>();

    auto* trail = Effect("Trail");
    Effect("Smoke", trail->gameObject());
    items->trailParticleSystem = trail;
    items->brokenEffect = Effect("BrokenEffect");
    items->brustEffect = Effect("BurstEffect");
    items->burnedEffect = Effect("BurnedEffect");
    items->shadowBall = new GameObject("ShadowBall");
    auto* starsObj = new GameObject("Stars");
    starsObj->transform().localPosition = Vector3(0, 1.2f, 0);
    auto* stars = starsObj->AddComponent<StarManager>();
    for (int i = 0; i < 3; ++i) {
      stars->stars[i] = Child("Star" + std::to_string(i + 1), starsObj, Vector3((i - 1) * 1.8f, 0, 0));
      stars->stars[i]->SetActive(false);
      stars->effects[i] = Effect("StarBurst" + std::to_string(i + 1), starsObj);
    }
    items->starManager = stars;
    auto* pickup = new GameObject("Diamond");
    pickup->transform().localPosition = Vector3(0, 0.4f, 0);
    auto* gem = Child("Gem", pickup);
    auto* gemCollider = gem->AddComponent<engine::SphereCollider>();
    gemCollider->isTrigger = true;
    gemCollider->radius = 0.7f;
    auto* diamond = gem->AddComponent<Diamond>();
    diamond->mesh = gem->AddComponent<engine::MeshRenderer>();
    diamond->effect = Effect("Effect", gem);
    pickup->SetActive(false);
    items->diamond = pickup;

    auto* ballObj = new GameObject("Ball");
    ballObj->tag = "Ball";
    auto* rb = ballObj->AddComponent<engine::Rigidbody>();
    rb->useGravity = false;
    auto* sc = ballObj->AddComponent<engine::SphereCollider>();
    sc->isTrigger = true;
    ball = ballObj->AddComponent<Ball>();
    ball->rb = rb;
    ball->brokenEffect = items->brokenEffect;
    ball->roundLight = Child("RoundLight", ballObj)->AddComponent<engine::Light>();

    auto* canvas = new GameObject("Canvas");
    ui = canvas->AddComponent<UIController>();
    ui->gameui = Child("GameUI", canvas);
    ui->gameui->AddComponent<GameUI>();
    ui->gameover = Child("GameOver", canvas);
    ui->continueui = Child("Continue", canvas);
    ui->pauseui = Child("Pause", canvas);
    ui->gameover->SetActive(false);
    ui->continueui->SetActive(false);
    ui->pauseui->SetActive(false);
    auto* top = Child("TopBar", canvas);
    topBar = top->AddComponent<TopBar>();
    auto* score = Child("Score", top);
    topBar->scoreTextWhite = Child("ScoreWhite", score)->AddComponent<engine::Text>();
    topBar->scoreTextBlack = Child("ScoreBlack", score)->AddComponent<engine::Text>();
    topBar->diamondContainer = Child("Diamonds", top);
    topBar->diamiondText = Child("DiamondText", topBar->diamondContainer)->AddComponent<engine::Text>();
    topBar->diamondPlusText = Child("DiamondPlus", topBar->diamondContainer)->AddComponent<engine::Text>();
    topBar->diamondPlusText->gameObject()->SetActive(false);

    ground.clear();
    for (int i = 0; i < groundPieces; ++i) {
      auto* piece = new GameObject("Ground" + std::to_string(i));
      piece->tag = "Ground";
      piece->transform().localPosition = Vector3(0, -2.2f, 40.0f * i);
      piece->transform().localScale = Vector3(36, 1, 40);
      auto* mr = piece->AddComponent<engine::MeshRenderer>();
      mr->sharedMaterials = {engine::Material::Create()};
      piece->AddComponent<engine::BoxCollider>()->isTrigger = true;
      ground.push_back(mr);
    }
    spawner = (new GameObject("Spawner"))->AddComponent<Spawner>();
    spawner->followCamera = rig;
    for (int i = 0; i < 2; ++i) {
      SkinSet s;
      s.bg = new GameObject("BG" + std::to_string(i));
      s.bg->AddComponent<engine::SpriteRenderer>();
      s.bg->SetActive(false);
      s.blockColor = i == 0 ? Color(1, 0, 0, 1) : Color(0, 0, 1, 1);
      spawner->skinSet.push_back(s);
    }
    spawner->colorSub = {Color(1, 1, 1, 1), Color(0.5f, 0.5f, 0.5f, 1)};
    spawner->groundParts = ground;
  }

  // A tile by its road index (the tile laid for that note), or null.
  Platform* TileAt(int roadIndex) const {
    for (Platform* p : spawner->blockList)
      if (p->roadIndex == roadIndex) return p;
    return nullptr;
  }
  // Recycles the tile laid earliest, as the collector does when the ball has passed it.
  void RecycleOldest() {
    Platform* oldest = spawner->blockList[0];
    for (Platform* p : spawner->blockList)
      if (p->roadIndex < oldest->roadIndex) oldest = p;
    spawner->HitByColector(oldest->gameObject()->name);
  }
};

// Records the run events in order.
struct RecordingSubscriber : engine::Component, GameSubscriber {
  std::vector<std::string>* log;
  explicit RecordingSubscriber(std::vector<std::string>* l) : log(l) {}
  void Start() override { GameController::controller->addSubcriber(this); }
  void gameStart() override { log->push_back("start"); }
  void gameContinue() override { log->push_back("continue"); }
  void gameOver() override { log->push_back("over"); }
  void onGame() override {}
  void offGame() override {}
};

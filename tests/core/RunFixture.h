// The game's play scene on the real engine, built by the scenes library as the game builds
// it: the persistent components of start-up (over a private preference store, the music
// player on the virtual audio device), the tile and scenery templates and "MainGame".
// Test knobs go in through the tuning table.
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
#include "platform/Options.h"
#include "platform/Prefs.h"
#include "platform/Random.h"
#include "platform/audio/Audio.h"
#include "platform/physics/Physics.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/Renderer.h"
#include "platform/ui/Graphic.h"
#include "scenes/Boot.h"
#include "scenes/MainGameScene.h"
#include "scenes/PlayLoader.h"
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
    Configuration::SetLanguageID("English");  // the texts the tests read, whatever the locale
    engine::Random::Seed(7);
    engine::Audio::Init(true);
    RestartWorld();
    GameController::showInterstitial = [this] { ++interstitials; };
  }

  // A fresh world with the game's persistent components, on plain tiles with no latency
  // shift (no moving tiles unless a test asks).
  static void RestartWorld() {
    engine::World::Reset();
    engine::Options tuning;
    tuning.sets = {{"Enable_NeonTiles", "0"}, {"Modify_MidiTime", "0"}};
    std::string error;
    ASSERT_TRUE(scenes::CreatePersistentObjects(tuning, error)) << error;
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

  // The play scene, built by the game's builder (components wake when the scope closes;
  // nothing starts before the next frame).
  void BuildScene() {
    scenes::PreparePlay();
    {
      engine::World::BuildScope scope;
      scenes::BuildMainGame();
    }
    gc = GameController::controller;
    items = GameItems::instance;
    ui = UIController::ui;
    spawner = Spawner::s;
    ball = Ball::b;
    topBar = TopBar::instance;
    rig = Root("CameraRig");
    collector = Root("Collector");
    ground = spawner->groundParts;
  }
  static GameObject* Root(const std::string& name) {
    for (GameObject* g : engine::World::roots())
      if (g->name == name) return g;
    return nullptr;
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

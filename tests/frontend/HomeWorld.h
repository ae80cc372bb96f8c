// The engine with the game's persistent objects as start-up creates them, for tests of
// the home screen.
#pragma once
#include <filesystem>
#include <string>

#include "frontend/SongList.h"
#include "platform/Input.h"
#include "platform/Options.h"
#include "platform/Paths.h"
#include "platform/audio/Audio.h"
#include "scenes/Boot.h"
#include "tests/audio/AudioFixture.h"

class HomeWorld : public AudioWorld {
 protected:
  void SetUp() override {
    AudioWorld::SetUp();
    engine::Audio::SetCapture({});
    std::filesystem::create_directories(dir / "data");
    engine::Paths::SetDataDir(dir / "data");
    engine::World::AddHook(engine::Phase::Input, [] { engine::Input::BeginFrame(); });
    std::string error;
    ASSERT_TRUE(scenes::CreatePersistentObjects(engine::Options::Get(), error)) << error;
  }
  void OpenHome() {
    engine::World::LoadScene("Home2");
    Frames(3);
    ASSERT_TRUE(SongList::instance);
  }
};

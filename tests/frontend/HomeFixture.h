// The home scene on the virtual audio device with the persistent objects start-up creates,
// a private data folder and the input queue.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>

#include "frontend/HomeManager.h"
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
    // The persistent objects and scenes as start-up creates them.
    std::string error;
    ASSERT_TRUE(scenes::CreatePersistentObjects(engine::Options::Get(), error)) << error;
  }
  static void OpenHome() {
    engine::World::LoadScene("Home2");
    HomeWorld::Frames(3);
    ASSERT_TRUE(SongList::instance);
  }
};

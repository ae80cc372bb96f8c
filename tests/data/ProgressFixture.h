// A real preference store in a temporary folder, an empty world and an empty catalogue.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "data/AchievementManager.h"
#include "data/Configuration.h"
#include "data/CoreData.h"
#include "data/RemoteCfg.h"
#include "platform/Engine.h"
#include "platform/Prefs.h"
#include "platform/Random.h"
#include "records/SongStore.h"
#include "tests/support/EngineTest.h"

class ProgressTest : public testsupport::EngineTest {
 protected:
  ProgressTest() : EngineTest("qv-progress") {}

  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_TRUE(OpenPrefs());
    engine::Random::Seed(20261223);
  }
  // The persistent components as the first scene creates them.
  static CoreData* MakeCore(int balls = 0) {
    auto* go = new engine::GameObject("CoreData");
    engine::World::BuildScope scope;
    auto* core = go->AddComponent<CoreData>();
    core->ballGradient.resize(balls);
    return core;
  }
  static Configuration* MakeConfiguration() {
    auto* go = new engine::GameObject("Configuration");
    return go->AddComponent<Configuration>();
  }
  // A tuning table with some values given, as a remote configuration would deliver them.
  static RemoteCfg* MakeRemoteCfg(const std::vector<std::pair<std::string, std::string>>& values = {}) {
    auto* go = new engine::GameObject("RemoteCfg");
    auto* cfg = go->AddComponent<RemoteCfg>();
    cfg->MergePreKeys(values);
    return cfg;
  }
  static ItemPtr AddSong(const std::string& path, const std::string& type = "OPEN", int theme = -1) {
    auto item = std::make_shared<Item>(path, "Song " + path, 100, 0, 10, type, 1);
    item->theme = theme;
    SongStore::songList.Add(path, item);
    return item;
  }
  static ItemPtr AddLocalSong(const std::string& path) {
    auto item = std::make_shared<Item>(path, "Local " + path, 120, 0, 0, "OPEN", 0);
    SongStore::localSongList.Add(path, item);
    return item;
  }
};

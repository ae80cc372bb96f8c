#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Engine.h"
#include "tests/support/EngineTest.h"

// Runs each test on an empty world with a fixed 60 Hz clock.
class WorldTest : public testsupport::EngineTest {
 protected:
  std::vector<std::string> log;  // outlives the objects: TearDown clears the world first
};

// Records its lifecycle calls into a shared log.
struct Recorder : engine::Component {
  std::vector<std::string>* log = nullptr;
  std::string id;
  explicit Recorder(std::vector<std::string>* l, std::string i = "") : log(l), id(std::move(i)) {}
  void Note(const std::string& s) {
    if (log) log->push_back(id.empty() ? s : id + ":" + s);
  }
  void Awake() override { Note("Awake"); }
  void OnEnable() override { Note("OnEnable"); }
  void Start() override { Note("Start"); }
  void Update() override { Note("Update"); }
  void OnDisable() override { Note("OnDisable"); }
  void OnDestroy() override { Note("OnDestroy"); }
};

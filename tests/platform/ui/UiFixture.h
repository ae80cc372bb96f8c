#pragma once
#include <gtest/gtest.h>

#include "platform/Engine.h"
#include "platform/Input.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/RectTransform.h"
#include "tests/support/EngineTest.h"

// An empty world at 60 Hz on a 720 x 1280 screen, with one canvas to build under.
class UiTest : public testsupport::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    canvasObj = new engine::GameObject("Canvas");
    canvas = canvasObj->AddComponent<engine::Canvas>();
  }
  engine::RectTransform* Rect(const std::string& name, engine::Transform* parent, engine::Vector2 aMin,
                              engine::Vector2 aMax, engine::Vector2 pivot, engine::Vector2 size,
                              engine::Vector2 pos) {
    auto* g = new engine::GameObject(name, parent ? parent : &canvasObj->transform());
    auto* rt = g->AddComponent<engine::RectTransform>();
    rt->anchorMin = aMin;
    rt->anchorMax = aMax;
    rt->pivot = pivot;
    rt->sizeDelta = size;
    rt->SetAnchoredPosition(pos);
    return rt;
  }
  // One frame with the pointer routed the way the installed input hook routes it.
  void Frame() {
    engine::World::Frame(1.0 / 60);
    engine::EventSystem::ProcessFrame();
    engine::Input::BeginFrame();
  }
  static engine::Vector2 Px(engine::Vector2 canvasUnits) { return engine::Canvas::CanvasToScreen(canvasUnits); }
  engine::GameObject* canvasObj = nullptr;
  engine::Canvas* canvas = nullptr;
};

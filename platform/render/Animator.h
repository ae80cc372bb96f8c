// Procedural animation states: a state is a function of normalized time applied to the
// object each frame while it plays (the stand-in for authored animation clips).
//
//   auto* a = obj->AddComponent<engine::Animator>();
//   a->AddState({"FadeInOut", 0.4f, false, [](engine::GameObject& g, float t) {
//     if (auto* sr = g.GetComponent<engine::SpriteRenderer>()) sr->color.a = std::sin(t * 3.14159f);
//   }});
//   a->Play("FadeInOut", -1, 0);        // (state, layer: ignored, normalized start time)
//   a->defaultState = "Idle";           // played each time the object is activated
//
// engine::Animation is the single-clip form: Play() plays its default state.
// Time is game time unless useUnscaledTime (UI animations in a paused game).
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/Object.h"

namespace engine {

class Animator : public Component {
 public:
  struct State {
    std::string name;
    float length = 1;  // seconds
    bool loop = false;
    std::function<void(GameObject&, float normalizedTime)> apply;
  };
  float speed = 1;
  bool useUnscaledTime = false;
  std::string defaultState;
  bool playOnEnable = true;  // play defaultState each time the object is activated

  void AddState(State s);
  bool HasState(const std::string& name) const;
  // Plays `state` from normalizedTime (0..1); an unknown state logs once and does nothing.
  void Play(const std::string& state, int layer = -1, float normalizedTime = 0);
  void Stop() { playing_ = false; }
  bool isPlaying() const { return playing_; }
  const std::string& currentState() const { return current_; }
  float normalizedTime() const { return time_; }
  // Advances by dt seconds (called from Update).
  void Step(float dt);

  void OnEnable() override;
  void Update() override;

 private:
  const State* Find(const std::string& name) const;
  std::vector<State> states_;
  std::string current_;
  float time_ = 0;
  bool playing_ = false;
};

class Animation : public Animator {
 public:
  Animation() { playOnEnable = false; }
  void Play() { Animator::Play(defaultState); }
  using Animator::Play;
};

}  // namespace engine

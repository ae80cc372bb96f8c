/*
 * Keeps a list of named states and drives one at a time: Play picks it, Update feeds frame time to
 * Step, and Step advances the normalized time and calls the state's function on the object. Play
 * applies the starting pose at once, without waiting for the next Update.
 */
#include "platform/render/Animator.h"

#include "platform/Engine.h"
#include "platform/Log.h"

namespace engine {

void Animator::AddState(State s) {
  for (auto& st : states_)
    if (st.name == s.name) {
      st = std::move(s);
      return;
    }
  states_.push_back(std::move(s));
}

bool Animator::HasState(const std::string& name) const { return Find(name) != nullptr; }

const Animator::State* Animator::Find(const std::string& name) const {
  for (auto& s : states_)
    if (s.name == name) return &s;
  return nullptr;
}

void Animator::Play(const std::string& state, int, float normalizedTime) {
  const State* s = Find(state);
  if (!s) {
    LogOnce("anim:" + state, "Animator: no state '" + state + "' on " + gameObject()->name);
    return;
  }
  current_ = state;
  time_ = Clamp01(normalizedTime);
  playing_ = true;
  if (s->apply) s->apply(*gameObject(), time_);
}

void Animator::Step(float dt) {
  if (!playing_) return;
  const State* s = Find(current_);
  if (!s) {
    playing_ = false;
    return;
  }
  // dt becomes a fraction of the state's length: 0.1 s at speed 2 in a 0.4 s state adds 0.5. A
  // length of 0 or less finishes in one step.
  time_ += s->length > 0 ? dt * speed / s->length : 1;
  if (time_ >= 1) {
    if (s->loop) time_ -= static_cast<int>(time_);
    else {
      time_ = 1;
      playing_ = false;
    }
  }
  if (s->apply) s->apply(*gameObject(), time_);
}

void Animator::OnEnable() {
  if (playOnEnable && !defaultState.empty() && Find(defaultState)) Play(defaultState);
}

void Animator::Update() { Step(useUnscaledTime ? Time::unscaledDeltaTime() : Time::deltaTime()); }

}  // namespace engine

/*
 * Hides the label when the ball reaches it or when its tile is hit: it slides along negative z for
 * half a second, returns to its starting place and is switched off. isHiding turns away further
 * requests until the next OnEnable.
 */
#include "core/LineBreak.h"

#include "audio/SoundManager.h"
#include "platform/Engine.h"
#include "platform/physics/Physics.h"
#include "platform/render/Renderer.h"

void LineBreak::Start() {
  originalPosition = transform().localPosition;
  if (text) text->sortingLayerName = "Front";
}

void LineBreak::SetText(const std::string& str) {
  if (text) text->text = str;
}

void LineBreak::StartHide() {
  if (isHiding) return;
  StartTask(Hide(0.5f));
  SoundManager::PlayCheckPoint();
  isHiding = true;
}

void LineBreak::OnTriggerEnter(engine::Collider& other) {
  if (other.gameObject()->name == "Ball") StartHide();
}

engine::Task LineBreak::Hide(float time) {
  float t = 0;
  while (t < time) {
    float dt = engine::Time::deltaTime();
    t += dt;
    // 20 units a second for 0.5 s makes about 10 units.
    transform().localPosition.z -= 20 * dt;
    co_await engine::NextFrame{};
  }
  transform().localPosition = originalPosition;
  gameObject()->SetActive(false);
}

/*
 * Shows one, two or three stars on a tile and pays them out when eaten. SetStars attaches the
 * group and stores the mark in count; Eat hands that count to the game controller, hides the stars
 * that were showing and plays their bursts. Deactive hides them without either.
 */
#include "core/StarManager.h"

#include "core/GameController.h"
#include "platform/render/ParticleSystem.h"

using engine::Vector3;

void StarManager::SetStars(int c, engine::Transform* pos) {
  gameObject()->SetActive(true);
  if (pos) transform().SetParent(pos, false);
  count = c;
  auto place = [this](int i, bool on, Vector3 at) {
    if (!stars[i]) return;
    stars[i]->SetActive(on);
    if (on) stars[i]->transform().localPosition = at;
  };
  if (c == 1) {
    place(0, false, Vector3(0));
    place(1, true, stars[1] ? stars[1]->transform().localPosition : Vector3(0));
    place(2, false, Vector3(0));
  } else if (c == 2) {
    place(0, true, Vector3(-1, 0, 0));
    place(1, false, Vector3(0));
    place(2, true, Vector3(1, 0, 0));
  } else {
    place(0, true, Vector3(-1.8f, 0, 0));
    place(1, true, stars[1] ? stars[1]->transform().localPosition : Vector3(0));
    place(2, true, Vector3(1.8f, 0, 0));
  }
}

bool StarManager::IsActive() const {
  for (auto* s : stars)
    if (s && s->activeInHierarchy()) return true;
  return false;
}

void StarManager::Deactive() {
  for (auto* s : stars)
    if (s) s->SetActive(false);
}

void StarManager::Eat() {
  if (GameController::controller) GameController::controller->stars = count;
  for (int i = 0; i < 3; ++i) {
    engine::GameObject* s = stars[i];
    if (!s || !s->activeSelf()) continue;
    s->SetActive(false);
    engine::ParticleSystem* fx = effects[i];
    if (!fx) continue;
    // SetStars puts the side stars 1 or 1.8 from the centre, so their bursts must follow; the
    // middle burst keeps its place.
    if (i != 1) fx->transform().localPosition = s->transform().localPosition;
    fx->gameObject()->SetActive(true);
    fx->Play();
  }
}

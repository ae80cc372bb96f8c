/*
 * Cancels any local offset from the parent; without a parent it stays put.
 */
#include "core/FrontObject.h"

void FrontObject::Update() {
  if (engine::Transform* p = transform().parent()) transform().SetPosition(p->position());
}

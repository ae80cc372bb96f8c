#include "frontend/Util.h"

#include "platform/Context.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/render/Material.h"

static engine::ResetHook reset{"MessageObject", [] { MessageObject::instance = nullptr; }};

void MessageObject::Awake() {
  if (instance && instance != this) {
    engine::Destroy(gameObject());
    return;
  }
  instance = this;
}

void MessageObject::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void Util::ShowMessage(const std::string& msg, int setFunc) {
  engine::LogWarning("message: " + msg);
  MessageObject* m = MessageObject::instance;
  if (!m) {
    engine::World::BuildScope scope;
    auto* g = new engine::GameObject("Message");
    m = g->AddComponent<MessageObject>();
  }
  m->message = msg;
  m->setFunc = setFunc;
}

std::shared_ptr<engine::Material> Util::GetBallMaterial(int id) {
  // The play scene's look registers one material per ball from the ball looks.
  return engine::Resources::Get<engine::Material>("BallMaterials/" + std::to_string(id + 1));
}

#include "frontend/Util.h"

#include "platform/Engine.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/render/Material.h"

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
  const std::string path = "BallMaterials/" + std::to_string(id + 1);
  if (auto m = engine::Resources::Get<engine::Material>(path)) return m;
  auto text = engine::Resources::LoadText("BallMaterials/balls.json");
  if (!text) return nullptr;
  engine::Json balls = engine::Json::parse(*text, nullptr, false);
  if (!balls.is_array() || id < 0 || id >= static_cast<int>(balls.size())) return nullptr;
  const engine::Json& b = balls[static_cast<std::size_t>(id)];
  try {
  auto rgb = [](const engine::Json& a, engine::Color fallback) {
    if (!a.is_array() || a.size() < 3) return fallback;
    return engine::Color(a[0].get<float>(), a[1].get<float>(), a[2].get<float>(), 1);
  };
  auto m = engine::Material::Create(engine::Shader::Lit, rgb(b.value("color", engine::Json()), engine::Color()));
  m->name = b.value("name", std::string("Ball"));
  const engine::Json glow = b.value("glow", engine::Json());
  if (glow.is_array() && glow.size() >= 4 && glow[3].get<float>() > 0) {
    float k = glow[3].get<float>();
    m->EnableKeyword("_EMISSION");
    m->SetColor("_EmissionColor", engine::Color(glow[0].get<float>() * k, glow[1].get<float>() * k,
                                                glow[2].get<float>() * k, 1));
  }
  engine::Resources::Register(path, m);
  return m;
  } catch (const engine::Json::exception& e) {
    engine::LogOnce("ballmaterial", std::string("BallMaterials/balls.json: ") + e.what());
    return nullptr;
  }
}

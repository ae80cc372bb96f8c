/*
 * Routes named properties either to public fields or to per-type maps. "_Color" and "_MainTex"
 * live only in the fields, so access by name and direct access cannot disagree.
 */
#include "platform/render/Material.h"

namespace engine {

std::shared_ptr<Material> Material::Create(Shader s, Color c) {
  auto m = std::make_shared<Material>();
  m->shader = s;
  m->color = c;
  if (s == Shader::Additive) m->blend = BlendMode::Additive;
  if (s == Shader::Sprite) m->blend = BlendMode::Alpha;
  // Runs after the blend mode is chosen, because the queue depends on it. Changing blend later
  // leaves renderQueue as it was.
  if (m->blend != BlendMode::Opaque) m->renderQueue = 3000;
  return m;
}

void Material::SetColor(const std::string& prop, Color c) {
  if (prop == "_Color") {
    color = c;
    return;
  }
  colors_[prop] = c;
}

Color Material::GetColor(const std::string& prop) const {
  if (prop == "_Color") return color;
  auto it = colors_.find(prop);
  if (it != colors_.end()) return it->second;
  // Reached only when no emission colour was stored, so emission follows later changes to color.
  if (prop == "_EmissionColor") return color;
  return Color(1, 1, 1, 1);
}

bool Material::HasProperty(const std::string& prop) const {
  // The two field-backed names exist even when mainTexture is null. "_EmissionColor" counts only
  // once stored, although GetColor answers for it.
  return prop == "_Color" || prop == "_MainTex" || colors_.count(prop) || textures_.count(prop) ||
         floats_.count(prop);
}

void Material::SetTexture(const std::string& prop, std::shared_ptr<Texture> t) {
  if (prop == "_MainTex") {
    mainTexture = std::move(t);
    return;
  }
  textures_[prop] = std::move(t);
}

std::shared_ptr<Texture> Material::GetTexture(const std::string& prop) const {
  if (prop == "_MainTex") return mainTexture;
  auto it = textures_.find(prop);
  return it == textures_.end() ? nullptr : it->second;
}

float Material::GetFloat(const std::string& prop, float fallback) const {
  auto it = floats_.find(prop);
  return it == floats_.end() ? fallback : it->second;
}

}  // namespace engine

// Materials: a shader kind plus named colours, textures, numbers and keywords.
//
//   auto m = engine::Material::Create(engine::Shader::Lit, Color(0.2f, 0.8f, 1));
//   m->SetTexture("_MainTex", engine::Texture::Get("glow"));
//   m->SetColor("_TintColor", Color(1, 1, 1, 0.6f));
//   m->EnableKeyword("_EMISSION");                 // adds "_EmissionColor" (default: color)
//   Color c = m->GetColor("_Color");               // same as m->color
//
// Names the renderer reads: "_Color" (= color), "_MainTex" (= mainTexture), "_TintColor"
// (multiplied in, default white), "_EmissionColor" (used when "_EMISSION" is enabled).
// Materials are shared by pointer: changing one changes every renderer that uses it;
// Renderer::material() clones on first use like an instance material.
#pragma once
#include <map>
#include <memory>
#include <set>
#include <string>

#include "platform/Math.h"
#include "platform/render/Texture.h"

namespace engine {

enum class Shader {
  Unlit,     // colour x texture
  Lit,       // one directional light + ambient + light sources (point lights), fog fade
  Additive,  // colour x texture added to what is behind (glows, sparks)
  Sprite,    // alpha-blended, unlit (sprite renderers, particles)
};

enum class BlendMode { Opaque, Alpha, Additive };

class Material {
 public:
  std::string name = "Material";
  Shader shader = Shader::Lit;
  BlendMode blend = BlendMode::Opaque;
  Color color{1, 1, 1, 1};
  std::shared_ptr<Texture> mainTexture;  // "_MainTex"
  Vector2 mainTextureScale{1, 1};
  Vector2 mainTextureOffset{0, 0};
  int renderQueue = 2000;  // higher draws later; blended materials below 3000 are floors (write depth)

  static std::shared_ptr<Material> Create(Shader s = Shader::Lit, Color c = Color(1, 1, 1, 1));
  std::shared_ptr<Material> Clone() const { return std::make_shared<Material>(*this); }

  void SetColor(const std::string& prop, Color c);
  // Unknown names give white ("_TintColor" defaults to white, "_EmissionColor" to color).
  Color GetColor(const std::string& prop) const;
  bool HasProperty(const std::string& prop) const;
  void SetTexture(const std::string& prop, std::shared_ptr<Texture> t);
  std::shared_ptr<Texture> GetTexture(const std::string& prop) const;
  void SetFloat(const std::string& prop, float v) { floats_[prop] = v; }
  float GetFloat(const std::string& prop, float fallback = 0) const;
  void EnableKeyword(const std::string& k) { keywords_.insert(k); }
  void DisableKeyword(const std::string& k) { keywords_.erase(k); }
  bool IsKeywordEnabled(const std::string& k) const { return keywords_.count(k) > 0; }

 private:
  std::map<std::string, Color> colors_;
  std::map<std::string, std::shared_ptr<Texture>> textures_;
  std::map<std::string, float> floats_;
  std::set<std::string> keywords_;
};

}  // namespace engine

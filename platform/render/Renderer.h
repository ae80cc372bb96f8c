// Scene renderers, lights and cameras (data components; the window layer draws them).
//
//   auto* mr = obj->AddComponent<engine::MeshRenderer>();
//   mr->mesh = engine::Mesh::Builtin("roundedTile");
//   mr->sharedMaterials = {engine::Material::Create(engine::Shader::Lit, Color(0.1f, 0.7f, 1))};
//   mr->material()->SetColor("_Color", c);       // instance copy made on first call
//
//   auto* sr = obj->AddComponent<engine::SpriteRenderer>();
//   sr->sprite = engine::Sprite::Get("glow"); sr->color = Color(1, 1, 1, 0.5f);
//   sr->sortingOrder = 10;                        // among transparent objects of its layer
//
//   auto* tm = obj->AddComponent<engine::TextMesh>();   // 3D text, faces the camera's -z
//   tm->text = "20%"; tm->fontSize = 48; tm->characterSize = 0.1f;
//
//   auto* cam = obj->AddComponent<engine::Camera>();     // Camera::main(): tagged
//   cam->fieldOfView = 60; cam->backgroundColor = ...;   // "MainCamera", else the first
//
// Draw order: opaque meshes (depth-tested), then transparent renderers sorted by sorting
// layer ("Background" < "Default" < "Front"), sortingOrder, then far to near; then UI.
// Objects beyond the camera's fadeStart fade out towards fadeEnd (distance fade).
#pragma once
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/Object.h"
#include "platform/render/Gradient.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/Texture.h"

namespace engine {

// Base of everything drawn in the world.
class Renderer : public Component {
 public:
  std::vector<std::shared_ptr<Material>> sharedMaterials;
  std::string sortingLayerName = "Default";
  int sortingOrder = 0;

  // The first material as an instance of this renderer (cloned on first call).
  std::shared_ptr<Material> material();
  // All materials as instances (each cloned on first call).
  std::vector<std::shared_ptr<Material>>& materials();
  std::shared_ptr<Material> sharedMaterial() const {
    return sharedMaterials.empty() ? nullptr : sharedMaterials[0];
  }
  void SetSharedMaterial(std::shared_ptr<Material> m);
  // Sorting layer rank: "Background" -1, "Default" 0, "Front" 1, others 0.
  static int LayerRank(const std::string& layer);

 private:
  std::vector<bool> instanced_;
};

class MeshRenderer : public Renderer {
 public:
  std::shared_ptr<Mesh> mesh;
};

// A sprite drawn in the object's local x/y plane (size = sprite pixels / pixelsPerUnit).
class SpriteRenderer : public Renderer {
 public:
  std::shared_ptr<Sprite> sprite;
  Color color{1, 1, 1, 1};
  bool flipX = false, flipY = false;
  bool additive = false;  // add onto what is behind instead of blending
  SpriteRenderer();
};

enum class TextAnchor {
  UpperLeft, UpperCenter, UpperRight,
  MiddleLeft, MiddleCenter, MiddleRight,
  LowerLeft, LowerCenter, LowerRight,
};
enum class TextAlignment { Left, Center, Right };

// Text in the world, in the local x/y plane. World height of one line =
// fontSize x characterSize / 10. Rich-text tags as in UI texts.
class TextMesh : public Renderer {
 public:
  std::string text;
  int fontSize = 40;
  float characterSize = 0.1f;
  float lineSpacing = 1;
  TextAnchor anchor = TextAnchor::MiddleCenter;
  TextAlignment alignment = TextAlignment::Center;
  Color color{1, 1, 1, 1};
  std::string font = "DejaVuSans-Bold";
  bool richText = true;
  // Soft dark outline behind the glyphs (keeps labels readable over bright tiles).
  Color outlineColor{0, 0, 0, 0.45f};
};

// A ribbon along the path the object moved in the last `time` seconds.
class TrailRenderer : public Renderer {
 public:
  float time = 0.3f;
  float startWidth = 0.5f, endWidth = 0;
  Gradient colorGradient;
  float minVertexDistance = 0.05f;
  bool emitting = true;
  bool additive = true;

  struct Point {
    Vector3 position;
    float birth;
  };
  void Clear() { points_.clear(); }
  const std::deque<Point>& points() const { return points_; }
  void LateUpdate() override;
  void OnEnable() override { points_.clear(); }

 private:
  std::deque<Point> points_;
};

enum class LightType { Point, Directional };

// A light source. Point lights light Lit materials within `range` and, with `glow`,
// draw a soft additive halo of radius ~ range around their position.
class Light : public Component {
 public:
  LightType type = LightType::Point;
  Color color{1, 1, 1, 1};
  float range = 10;
  float intensity = 1;
  bool glow = true;
};

enum class CameraClearFlags { SolidColor, Depth, Nothing };

class Camera : public Component {
 public:
  float fieldOfView = 60;  // vertical, degrees
  float nearClipPlane = 0.3f, farClipPlane = 1000;
  Color backgroundColor{0.1f, 0.1f, 0.15f, 1};
  CameraClearFlags clearFlags = CameraClearFlags::SolidColor;
  bool orthographic = false;
  float orthographicSize = 5;
  // Distance fade: objects beyond fadeStart blend out, gone at fadeEnd (0 = off).
  float fadeStart = 0, fadeEnd = 0;
  Color ambientLight{0.55f, 0.55f, 0.6f, 1};

  static Camera* main();
  static const std::vector<Camera*>& allCameras() { return cameras_; }
  static void ClearAll() { cameras_.clear(); }
  float aspect() const;  // screen width / height
  Matrix4 projectionMatrix() const;
  Matrix4 worldToCameraMatrix() const;
  // World point to screen pixels (origin bottom left, z = distance along the view).
  Vector3 WorldToScreenPoint(const Vector3& p) const;

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  static inline std::vector<Camera*> cameras_;
};

}  // namespace engine

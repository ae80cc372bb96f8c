/*
 * Implements material instancing, trail ageing and the cameras' shared list and matrices.
 * Renderers start from shared materials and swap in clones when instances are requested. Cameras
 * join the list on enable and leave on disable, and Camera::main picks from it; WorldToScreenPoint
 * chains the view and projection matrices.
 */
#include "platform/render/Renderer.h"
#include "platform/render/ParticleSystem.h"

#include <algorithm>

#include "platform/Context.h"
#include "platform/Engine.h"
#include "platform/Input.h"

namespace engine {

// Cameras leave the list when switched off; a reset drops any left by a torn-down world.
static ResetHook camerasReset{"Camera", [] { Camera::ClearAll(); }, ResetStage::Engine};

std::shared_ptr<Material> Renderer::material() {
  if (sharedMaterials.empty()) sharedMaterials.push_back(Material::Create());
  return materials()[0];
}

std::vector<std::shared_ptr<Material>>& Renderer::materials() {
  // sharedMaterials is public and may have changed length; slots added since then start as not
  // cloned.
  instanced_.resize(sharedMaterials.size(), false);
  for (size_t i = 0; i < sharedMaterials.size(); ++i)
    if (!instanced_[i] && sharedMaterials[i]) {
      sharedMaterials[i] = sharedMaterials[i]->Clone();
      instanced_[i] = true;
    }
  return sharedMaterials;
}

void Renderer::SetSharedMaterial(std::shared_ptr<Material> m) {
  if (sharedMaterials.empty()) sharedMaterials.push_back(std::move(m));
  else sharedMaterials[0] = std::move(m);
  // Without this, the next material() call would hand out the shared material itself for editing.
  if (!instanced_.empty()) instanced_[0] = false;
}

int Renderer::LayerRank(const std::string& layer) {
  if (layer == "Background") return -1;
  if (layer == "Front") return 1;
  return 0;
}

SpriteRenderer::SpriteRenderer() {
  sharedMaterials.push_back(Material::Create(Shader::Sprite));
}

ParticleSystemRenderer::ParticleSystemRenderer() {
  sharedMaterials.push_back(Material::Create(Shader::Additive));
}

void TrailRenderer::LateUpdate() {
  float now = Time::time();
  while (!points_.empty() && now - points_.front().birth > time) points_.pop_front();
  // Old points expire above even when not emitting, so the ribbon runs out instead of freezing.
  if (!emitting) return;
  Vector3 p = transform().position();
  if (points_.empty() || glm::distance(points_.back().position, p) >= minVertexDistance)
    points_.push_back({p, now});
  else
    points_.back().position = p;
}

Camera* Camera::main() {
  // Two passes, so a tagged camera wins even if an untagged one was enabled earlier.
  for (Camera* c : cameras_)
    if (c->isActiveAndEnabled() && c->gameObject()->CompareTag("MainCamera")) return c;
  for (Camera* c : cameras_)
    if (c->isActiveAndEnabled()) return c;
  return nullptr;
}

float Camera::aspect() const {
  return Screen::height() > 0 ? static_cast<float>(Screen::width()) / Screen::height() : 1;
}

Matrix4 Camera::projectionMatrix() const {
  if (orthographic) {
    // orthographicSize is half the visible height: 5 shows 10 units from bottom to top.
    float h = orthographicSize, w = h * aspect();
    return glm::ortho(-w, w, -h, h, nearClipPlane, farClipPlane);
  }
  return glm::perspective(glm::radians(fieldOfView), aspect(), nearClipPlane, farClipPlane);
}

Matrix4 Camera::worldToCameraMatrix() const {
  // The camera looks along its +z; GL views along -z, so mirror z.
  Matrix4 w = transform().localToWorldMatrix();
  // Unit axes take the object's scale out of the view, so scaling a camera does not zoom it.
  w[0] = glm::normalize(w[0]);
  w[1] = glm::normalize(w[1]);
  w[2] = glm::normalize(w[2]);
  return glm::scale(Matrix4(1), Vector3(1, 1, -1)) * glm::inverse(w);
}

Vector3 Camera::WorldToScreenPoint(const Vector3& p) const {
  Vector4 v = worldToCameraMatrix() * Vector4(p, 1);
  Vector4 c = projectionMatrix() * v;
  // In perspective, w is 0 for a point in the camera's own plane, which has no screen position.
  if (c.w == 0) return Vector3(0);
  Vector3 ndc = Vector3(c) / c.w;
  // View z is negative in front of the camera, so the returned z is positive there and negative
  // behind it.
  return Vector3((ndc.x * 0.5f + 0.5f) * Screen::width(), (ndc.y * 0.5f + 0.5f) * Screen::height(), -v.z);
}

void Camera::OnEnable() {
  // Enabling twice must not list a camera twice.
  if (std::find(cameras_.begin(), cameras_.end(), this) == cameras_.end()) cameras_.push_back(this);
}
void Camera::OnDisable() { cameras_.erase(std::remove(cameras_.begin(), cameras_.end(), this), cameras_.end()); }
// Removing a camera that is no longer listed changes nothing, so running after OnDisable is fine.
void Camera::OnDestroy() { OnDisable(); }

}  // namespace engine

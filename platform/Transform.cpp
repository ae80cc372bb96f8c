// The object hierarchy: parents, children, local and world placement.
#include "platform/Engine.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "platform/Log.h"

namespace engine {

// ---------------------------------------------------------------- Transform

Transform* Transform::GetChild(int i) const {
  if (i < 0 || i >= childCount()) return nullptr;
  return children_[i];
}

// A root has no parent list, so its place is looked up among the world's roots. An object found in
// neither list gives 0, the same as the first one.
int Transform::GetSiblingIndex() const {
  const auto& list = parent_ ? parent_->children_ : std::vector<Transform*>();
  if (!parent_) {
    const auto& roots = World::roots();
    for (size_t i = 0; i < roots.size(); ++i)
      if (&roots[i]->transform() == this) return static_cast<int>(i);
    return 0;
  }
  auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? 0 : static_cast<int>(it - list.begin());
}

// The index counts the siblings without this object, since it is taken out first. In A, B, C,
// moving A to 2 leaves B, C and gives B, C, A. SetAsLastSibling relies on the clamp: it passes 3,
// which becomes 2. Roots are left where they are.
void Transform::SetSiblingIndex(int index) {
  if (!parent_) return;
  ++World::structure_;
  auto& list = parent_->children_;
  list.erase(std::find(list.begin(), list.end(), this));
  index = std::clamp(index, 0, static_cast<int>(list.size()));
  list.insert(list.begin() + index, this);
}

void Transform::SetAsLastSibling() {
  if (parent_) SetSiblingIndex(parent_->childCount());
}

// Empty parts are skipped, so "/a//b" equals "a/b" and an empty path returns this object. The
// first child with a matching name is followed without turning back: if two children are called
// "a", "a/b" searches only the first.
Transform* Transform::Find(const std::string& path) const {
  const Transform* cur = this;
  std::stringstream ss(path);
  std::string part;
  while (std::getline(ss, part, '/')) {
    if (part.empty()) continue;
    Transform* next = nullptr;
    for (Transform* c : cur->children_)
      if (c->owner_->name == part) {
        next = c;
        break;
      }
    if (!next) return nullptr;
    cur = next;
  }
  return const_cast<Transform*>(cur);
}

// Keeps the three values the matrix was built from beside it, and takes its stamp from the same
// counter as RebuildWorld.
std::uint64_t Transform::RebuildLocal() const {
  builtPosition_ = localPosition;
  builtRotation_ = localRotation;
  builtScale_ = localScale;
  // translate(I, position) * mat4_cast(rotation) * scale(I, scale), built directly: the same
  // values without the products by identity columns.
  local_ = glm::mat4_cast(localRotation);
  // Scaling the columns is the same as multiplying by the scale matrix on the right, so scale acts
  // before rotation.
  local_[0] *= localScale.x;
  local_[1] *= localScale.y;
  local_[2] *= localScale.z;
  local_[3] = Vector4(localPosition, 1.0f);
  return localStamp_ = ++stamps_;
}

Matrix4 Transform::localMatrix() const {
  RefreshLocal();
  return local_;
}

Matrix4 Transform::localToWorldMatrix() const { return RefreshWorld(); }

// Reads local_ of this object and of each ancestor as it stands, so all of them must be up to date
// before the call.
void Transform::RebuildWorld(std::uint64_t newest) const {
  // Multiplied from this object upwards, as the chain always was.
  Matrix4 m = local_;
  for (const Transform* p = parent_; p; p = p->parent_) m = p->local_ * m;
  world_ = m;
  worldStamp_ = newest;
  worldMoves_ = moves_;
  worldVersion_ = ++stamps_;
}

void Transform::SetPosition(const Vector3& p) {
  if (!parent_) {
    localPosition = p;
    return;
  }
  // Undoes the parent's placement: under an unrotated parent at x = 10 with scale 2, a world x of
  // 14 becomes a local x of 2.
  localPosition = Vector3(glm::inverse(parent_->localToWorldMatrix()) * Vector4(p, 1.0f));
}

Quaternion Transform::rotation() const {
  Quaternion q = localRotation;
  for (const Transform* p = parent_; p; p = p->parent_) q = p->localRotation * q;
  return q;
}

void Transform::SetRotation(const Quaternion& q) {
  // rotation() puts the parent's rotation on the left, so its inverse goes on the left here and
  // the two cancel to `q`.
  localRotation = parent_ ? glm::inverse(parent_->rotation()) * q : q;
}

// Multiplies the scales axis by axis up the chain; rotations between the levels do not enter into
// it.
Vector3 Transform::lossyScale() const {
  Vector3 s = localScale;
  for (const Transform* p = parent_; p; p = p->parent_) s *= p->localScale;
  return s;
}

static Vector3 EulerOf(const Quaternion& q) {
  glm::mat3 m = glm::mat3_cast(q);
  // m[col][row]; rotation = Ry * Rx * Rz
  float sx = -m[2][1];
  // Rounding can push the value slightly past 1, and std::asin would then return NaN.
  sx = std::clamp(sx, -1.0f, 1.0f);
  float x = std::asin(sx);
  float y, z;
  // Close to 90 degrees up or down, y and z turn about the same axis and cannot be told apart. The
  // other branch sets z to 0 and gives the whole turn to y.
  if (std::abs(sx) < 0.99999f) {
    y = std::atan2(m[2][0], m[2][2]);
    z = std::atan2(m[0][1], m[1][1]);
  } else {
    y = std::atan2(-m[0][2], m[0][0]);
    z = 0;
  }
  auto norm = [](float rad) {
    float d = glm::degrees(rad);
    // std::fmod keeps the sign, so a negative angle needs the added turn: -30 is returned as 330.
    d = std::fmod(d, 360.0f);
    if (d < 0) d += 360.0f;
    return d;
  };
  return Vector3(norm(x), norm(y), norm(z));
}

Vector3 Transform::localEulerAngles() const { return EulerOf(localRotation); }
Vector3 Transform::eulerAngles() const { return EulerOf(rotation()); }

Vector3 Transform::TransformPoint(const Vector3& p) const {
  return Vector3(RefreshWorld() * Vector4(p, 1.0f));
}
Vector3 Transform::InverseTransformPoint(const Vector3& p) const {
  return Vector3(worldToLocalMatrix() * Vector4(p, 1.0f));
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
  if (parent == parent_) return;
  // The walk starts at the new parent itself, so it also refuses an object as its own parent. A
  // loop in the chain would keep the walks up parent_ from ever ending.
  for (Transform* p = parent; p; p = p->parent_)
    if (p == this) {
      LogError("Transform::SetParent: cannot parent an object under its own child");
      return;
    }
  ++World::structure_;
  // Read before the object is unlinked, since all three depend on the old chain. They are put back
  // only when worldPositionStays is set; otherwise the local values stay and the object takes its
  // placement from the new parent.
  Vector3 wp = position();
  Quaternion wr = rotation();
  Vector3 ws = lossyScale();
  if (parent_) {
    auto& list = parent_->children_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  } else {
    auto& roots = World::roots_;
    roots.erase(std::remove(roots.begin(), roots.end(), owner_), roots.end());
  }
  parent_ = parent;
  ++moves_;  // after the move: the world matrices read above belong to the old chain
  if (parent_) {
    parent_->children_.push_back(this);
  } else {
    World::roots_.push_back(owner_);
  }
  owner_->RefreshHierarchyActive();
  if (worldPositionStays) {
    // Has to follow the change of parent_, because both setters convert through the new parent.
    SetPosition(wp);
    SetRotation(wr);
    Vector3 ps = parent_ ? parent_->lossyScale() : Vector3(1);
    // A world scale of 6 under a parent scale of 2 becomes 3 locally; on an axis where the
    // parent's scale is 0 the world value is kept, avoiding a division by zero.
    localScale = Vector3(ps.x != 0 ? ws.x / ps.x : ws.x, ps.y != 0 ? ws.y / ps.y : ws.y,
                         ps.z != 0 ? ws.z / ps.z : ws.z);
  }
  World::RefreshActive(owner_);
}

}  // namespace engine

// Triangle meshes built in code. Built-in meshes by name (cached, shared):
//   "box"         unit cube centred on the origin (1 x 1 x 1)
//   "roundedTile" a 1 x 1 x 1 slab with rounded corners in x/z and bevelled top edges
//   "sphere"      radius 0.5
//   "ring"        flat annulus in the x/z plane, outer radius 0.5, inner 0.4
//   "quad"        1 x 1 in the x/y plane, facing -z (towards a camera looking along +z)
//   "plane"       1 x 1 in the x/z plane, facing +y
//   "cylinder"    radius 0.5, height 1
//   "diamond"     a faceted gem, 1 unit high, pointing down
//
//   mr->mesh = engine::Mesh::Builtin("roundedTile");
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Math.h"

namespace engine {

class Mesh {
 public:
  std::string name;
  std::vector<Vector3> vertices;
  std::vector<Vector3> normals;
  std::vector<Vector2> uv;
  std::vector<std::uint32_t> indices;
  Vector3 boundsMin{0}, boundsMax{0};

  void RecalculateBounds();
  // Built-in mesh by name; nullptr (and a log line) for an unknown name.
  static std::shared_ptr<Mesh> Builtin(const std::string& name);

  // Renderer bookkeeping.
  unsigned gpuVao = 0, gpuVbo = 0, gpuIbo = 0;
  int gpuVersion = -1;
  unsigned gpuContext = 0;  // the GL context the handles belong to
  int version = 0;  // bump after editing the arrays
};

}  // namespace engine

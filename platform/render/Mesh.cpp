/*
 * Generates the built-in shapes in code and hands them out by name. Each generator fills a Builder
 * with vertices and triangle indices, centred on the origin and spanning at most -0.5 to 0.5 per
 * axis. Mesh::Builtin runs the matching generator on first request, computes the bounds and caches
 * the result, so later requests share one object and an edit to it shows everywhere it is used.
 */
#include "platform/render/Mesh.h"

#include <cmath>
#include <map>

#include "platform/Log.h"

namespace engine {

namespace {

constexpr float kPi = 3.14159265358979f;

// Collects geometry for one mesh. Add pushes to the position, normal and uv arrays together, so
// one index is valid in all three; the index it returns is what Tri expects.
struct Builder {
  Mesh m;
  std::uint32_t Add(Vector3 p, Vector3 n, Vector2 uv) {
    m.vertices.push_back(p);
    m.normals.push_back(n);
    m.uv.push_back(uv);
    return static_cast<std::uint32_t>(m.vertices.size() - 1);
  }
  void Tri(std::uint32_t a, std::uint32_t b, std::uint32_t c) { m.indices.insert(m.indices.end(), {a, b, c}); }
  // The corners go round the face in order, and both triangles share the a-c diagonal. Four new
  // vertices are added per call, so adjoining quads keep their own normals and the edge between
  // them stays sharp.
  void Quad(Vector3 a, Vector3 b, Vector3 c, Vector3 d, Vector3 n) {
    auto i0 = Add(a, n, {0, 0}), i1 = Add(b, n, {1, 0}), i2 = Add(c, n, {1, 1}), i3 = Add(d, n, {0, 1});
    Tri(i0, i1, i2);
    Tri(i0, i2, i3);
  }
};

// Six separate quads give 24 vertices rather than 8, because each corner needs a different normal
// for each of its three faces.
Mesh Box() {
  Builder b;
  const float h = 0.5f;
  b.Quad({-h, -h, -h}, {h, -h, -h}, {h, h, -h}, {-h, h, -h}, {0, 0, -1});
  b.Quad({h, -h, h}, {-h, -h, h}, {-h, h, h}, {h, h, h}, {0, 0, 1});
  b.Quad({-h, -h, h}, {-h, -h, -h}, {-h, h, -h}, {-h, h, h}, {-1, 0, 0});
  b.Quad({h, -h, -h}, {h, -h, h}, {h, h, h}, {h, h, -h}, {1, 0, 0});
  b.Quad({-h, h, -h}, {h, h, -h}, {h, h, h}, {-h, h, h}, {0, 1, 0});
  b.Quad({-h, -h, h}, {h, -h, h}, {h, -h, -h}, {-h, -h, -h}, {0, -1, 0});
  return b.m;
}

// Rounded-rectangle outline in x/z (counter-clockwise seen from above).
std::vector<Vector2> RoundRectOutline(float half, float r, int seg) {
  std::vector<Vector2> pts;
  // Corner arc centres, in the same order as the quarter turns below. Keep r below half: otherwise
  // neighbouring arcs meet in the same point, and the side normals in RoundedTile would normalise
  // a zero-length edge.
  Vector2 centres[4] = {{half - r, half - r}, {-(half - r), half - r}, {-(half - r), -(half - r)}, {half - r, -(half - r)}};
  for (int c = 0; c < 4; ++c)
    for (int i = 0; i <= seg; ++i) {
      float a = (c * 90.0f + 90.0f * i / seg) * kPi / 180;
      pts.push_back(centres[c] + r * Vector2(std::cos(a), std::sin(a)));
    }
  return pts;
}

// Builds the tile from a smaller top outline, a sloping bevel, vertical sides and a bottom. Each
// part adds its own vertices, so lighting breaks cleanly between them.
Mesh RoundedTile() {
  Builder b;
  const float h = 0.5f, bevel = 0.08f, r = 0.16f;
  auto outer = RoundRectOutline(h, r, 5);
  // Must use the same segment count as outer, since the bevel pairs inner[i] with outer[i]. The
  // half size is 0.5 - 0.08 = 0.42 and the radius 0.16 - 0.064 = 0.096.
  auto inner = RoundRectOutline(h - bevel, r - bevel * 0.8f, 5);
  size_t n = outer.size();
  auto uvOf = [](Vector2 p) { return Vector2(p.x + 0.5f, p.y + 0.5f); };
  // Top face (fan around the centre).
  auto c = b.Add({0, h, 0}, {0, 1, 0}, {0.5f, 0.5f});
  std::vector<std::uint32_t> top;
  for (auto& p : inner) top.push_back(b.Add({p.x, h, p.y}, {0, 1, 0}, uvOf(p)));
  for (size_t i = 0; i < n; ++i) b.Tri(c, top[(i + 1) % n], top[i]);
  // Bevel ring from the top face down to the side.
  for (size_t i = 0; i < n; ++i) {
    size_t j = (i + 1) % n;
    // Summing the inner-to-outer offsets at both ends gives the segment's outward direction. The
    // tiny addition guards against normalising a zero vector.
    Vector2 mid = glm::normalize(outer[i] + outer[j] - inner[i] - inner[j] + Vector2(1e-6f));
    Vector3 nrm = glm::normalize(Vector3(mid.x, 1.2f, mid.y));
    auto a0 = b.Add({inner[i].x, h, inner[i].y}, nrm, uvOf(inner[i]));
    auto a1 = b.Add({inner[j].x, h, inner[j].y}, nrm, uvOf(inner[j]));
    auto b0 = b.Add({outer[i].x, h - bevel, outer[i].y}, nrm, uvOf(outer[i]));
    auto b1 = b.Add({outer[j].x, h - bevel, outer[j].y}, nrm, uvOf(outer[j]));
    b.Tri(a0, a1, b1);
    b.Tri(a0, b1, b0);
  }
  // Sides.
  for (size_t i = 0; i < n; ++i) {
    size_t j = (i + 1) % n;
    Vector2 e = outer[j] - outer[i];
    // Turning the edge a quarter turn points it outwards: an edge running along +z on the +x side
    // gives (1, 0, 0).
    Vector3 nrm = glm::normalize(Vector3(e.y, 0, -e.x));
    auto a0 = b.Add({outer[i].x, h - bevel, outer[i].y}, nrm, {0, 1});
    auto a1 = b.Add({outer[j].x, h - bevel, outer[j].y}, nrm, {1, 1});
    auto b0 = b.Add({outer[i].x, -h, outer[i].y}, nrm, {0, 0});
    auto b1 = b.Add({outer[j].x, -h, outer[j].y}, nrm, {1, 0});
    b.Tri(a0, a1, b1);
    b.Tri(a0, b1, b0);
  }
  // Bottom.
  auto cb = b.Add({0, -h, 0}, {0, -1, 0}, {0.5f, 0.5f});
  std::vector<std::uint32_t> bot;
  for (auto& p : outer) bot.push_back(b.Add({p.x, -h, p.y}, {0, -1, 0}, uvOf(p)));
  for (size_t i = 0; i < n; ++i) b.Tri(cb, bot[i], bot[(i + 1) % n]);
  // The outline runs counter-clockwise seen from +y with x right and z "up" in the plane,
  // which is clockwise seen from above in a left-handed view: flip to face outwards.
  for (size_t i = 0; i < b.m.indices.size(); i += 3) std::swap(b.m.indices[i + 1], b.m.indices[i + 2]);
  return b.m;
}

// Lays a latitude and longitude grid from the top pole (r = 0) to the bottom one. Each ring
// repeats its first position at s = segs, so u can reach 1 there instead of running backwards
// across the seam; the defaults make 17 * 25 = 425 vertices.
Mesh Sphere(int rings = 16, int segs = 24) {
  Builder b;
  for (int r = 0; r <= rings; ++r) {
    float v = static_cast<float>(r) / rings, phi = v * kPi;
    for (int s = 0; s <= segs; ++s) {
      float u = static_cast<float>(s) / segs, th = u * 2 * kPi;
      Vector3 n(std::sin(phi) * std::cos(th), std::cos(phi), std::sin(phi) * std::sin(th));
      b.Add(n * 0.5f, n, {u, 1 - v});
    }
  }
  for (int r = 0; r < rings; ++r)
    for (int s = 0; s < segs; ++s) {
      // A ring holds segs + 1 vertices, so c lies directly below a. At the poles one triangle of
      // each cell collapses to no area.
      std::uint32_t a = r * (segs + 1) + s, c = a + segs + 1;
      b.Tri(a, a + 1, c);
      b.Tri(a + 1, c + 1, c);
    }
  return b.m;
}

// A flat band in the x/z plane, from radius 0.4 to 0.5. Vertices alternate outer and inner, so
// segment s starts at index 2 * s, and the extra pair at the end closes the band.
Mesh Ring(int segs = 48) {
  Builder b;
  for (int s = 0; s <= segs; ++s) {
    float a = 2 * kPi * s / segs;
    Vector3 d(std::cos(a), 0, std::sin(a));
    b.Add(d * 0.5f, {0, 1, 0}, {static_cast<float>(s) / segs, 1});
    b.Add(d * 0.4f, {0, 1, 0}, {static_cast<float>(s) / segs, 0});
  }
  for (int s = 0; s < segs; ++s) {
    std::uint32_t i = s * 2;
    b.Tri(i, i + 1, i + 2);
    b.Tri(i + 1, i + 3, i + 2);
    // The reversed copies reuse the same vertices, so the underside is lit with the upward normal
    // too.
    b.Tri(i, i + 2, i + 1);  // both sides
    b.Tri(i + 1, i + 2, i + 3);
  }
  return b.m;
}

// Makes flat side facets, each with the normal halfway between its two edge directions, and a top
// cap of triangles. No cap is built at y = -0.5.
Mesh Cylinder(int segs = 24) {
  Builder b;
  for (int s = 0; s < segs; ++s) {
    float a0 = 2 * kPi * s / segs, a1 = 2 * kPi * (s + 1) / segs;
    Vector3 d0(std::cos(a0), 0, std::sin(a0)), d1(std::cos(a1), 0, std::sin(a1));
    b.Quad(d1 * 0.5f + Vector3(0, -0.5f, 0), d0 * 0.5f + Vector3(0, -0.5f, 0), d0 * 0.5f + Vector3(0, 0.5f, 0),
           d1 * 0.5f + Vector3(0, 0.5f, 0), glm::normalize(d0 + d1));
    auto c = b.Add({0, 0.5f, 0}, {0, 1, 0}, {0.5f, 0.5f});
    auto p0 = b.Add(d0 * 0.5f + Vector3(0, 0.5f, 0), {0, 1, 0}, {0, 0});
    auto p1 = b.Add(d1 * 0.5f + Vector3(0, 0.5f, 0), {0, 1, 0}, {1, 0});
    b.Tri(c, p1, p0);
  }
  return b.m;
}

// Each segment gets a lower facet down to the tip, a sloping crown facet and a slice of the flat
// table. Vertices are not shared between facets, which gives the faceted look.
Mesh Diamond(int segs = 8) {
  Builder b;
  const float crownY = 0.2f, tableY = 0.5f, tipY = -0.5f, girdle = 0.5f, table = 0.28f;
  for (int s = 0; s < segs; ++s) {
    float a0 = 2 * kPi * s / segs, a1 = 2 * kPi * (s + 1) / segs;
    Vector3 g0(std::cos(a0) * girdle, crownY, std::sin(a0) * girdle), g1(std::cos(a1) * girdle, crownY, std::sin(a1) * girdle);
    Vector3 t0(std::cos(a0) * table, tableY, std::sin(a0) * table), t1(std::cos(a1) * table, tableY, std::sin(a1) * table);
    Vector3 tip(0, tipY, 0);
    Vector3 n1 = glm::normalize(glm::cross(g0 - tip, g1 - tip));
    // The sign of a cross product depends on operand order, so the normal is forced downwards here
    // and upwards for the crown below.
    if (n1.y > 0) n1 = -n1;
    auto i0 = b.Add(tip, n1, {0.5f, 0}), i1 = b.Add(g1, n1, {1, 1}), i2 = b.Add(g0, n1, {0, 1});
    b.Tri(i0, i1, i2);
    Vector3 n2 = glm::normalize(glm::cross(t1 - g0, t0 - g0));
    if (n2.y < 0) n2 = -n2;
    b.Quad(g0, g1, t1, t0, n2);
    auto c = b.Add({0, tableY, 0}, {0, 1, 0}, {0.5f, 0.5f});
    auto q0 = b.Add(t0, {0, 1, 0}, {0, 0}), q1 = b.Add(t1, {0, 1, 0}, {1, 0});
    b.Tri(c, q1, q0);
  }
  return b.m;
}

}  // namespace

// Call again after changing vertices, as nothing updates the bounds automatically. An empty mesh
// gets a zero-size box at the origin.
void Mesh::RecalculateBounds() {
  if (vertices.empty()) {
    boundsMin = boundsMax = Vector3(0);
    return;
  }
  boundsMin = boundsMax = vertices[0];
  for (auto& v : vertices) {
    boundsMin = glm::min(boundsMin, v);
    boundsMax = glm::max(boundsMax, v);
  }
}

std::shared_ptr<Mesh> Mesh::Builtin(const std::string& name) {
  static std::map<std::string, std::shared_ptr<Mesh>> cache;
  auto it = cache.find(name);
  if (it != cache.end()) return it->second;
  Mesh m;
  if (name == "box") m = Box();
  else if (name == "roundedTile") m = RoundedTile();
  else if (name == "sphere") m = Sphere();
  else if (name == "ring") m = Ring();
  else if (name == "cylinder") m = Cylinder();
  else if (name == "diamond") m = Diamond();
  else if (name == "quad" || name == "plane") {
    Builder b;
    // The quad stands upright in x/y with its normal towards -z, while the plane lies flat in x/z
    // with its normal upwards.
    if (name == "quad") b.Quad({-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}, {0, 0, -1});
    else b.Quad({-0.5f, 0, -0.5f}, {-0.5f, 0, 0.5f}, {0.5f, 0, 0.5f}, {0.5f, 0, -0.5f}, {0, 1, 0});
    m = b.m;
  } else {
    LogOnce("mesh:" + name, "Mesh: no built-in mesh named '" + name + "'");
    // Unknown names are not cached, and callers must be ready for null.
    return nullptr;
  }
  m.name = name;
  m.RecalculateBounds();
  auto p = std::make_shared<Mesh>(std::move(m));
  cache[name] = p;
  return p;
}

}  // namespace engine

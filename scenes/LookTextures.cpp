/*
 * Paints the scene's pictures pixel by pixel from a texture name's arguments.
 * RegisterTextureGenerators hands the painters to engine::Texture, which calls them with those
 * arguments. The scenery painters read colours from a theme, while both ball painters take a
 * BallLook through LookOf and colour it with SkinAt, so the skin and the UI icon show the same
 * pattern. Randomness is a hash of coordinates, so the same input gives the same picture.
 */
#include "scenes/LookTextures.h"

#include <cmath>

#include "platform/Engine.h"
#include "platform/Json.h"
#include "platform/render/Texture.h"
#include "scenes/Look.h"

using engine::Color;
using engine::TextureArgs;
using engine::TextureData;
using engine::Vector2;
using engine::Vector3;

namespace look {

// The table is built on the first call; a missing file leaves it empty, and LookOf then serves a
// plain white ball for every id.
std::vector<BallLook>& Balls() {
  static std::vector<BallLook> balls = [] {
    std::vector<BallLook> out;
    auto text = engine::Resources::LoadText("BallMaterials/balls.json");
    if (!text) return out;
    // Parsing without exceptions turns malformed text into a value that is not an array, so it
    // ends as an empty table too.
    engine::Json j = engine::Json::parse(*text, nullptr, false);
    if (!j.is_array()) return out;
    auto rgb = [](const engine::Json& v, Color fb) {
      if (!v.is_array() || v.size() < 3 || !v[0].is_number()) return fb;
      return Color(v[0].get<float>(), v[1].get<float>(), v[2].get<float>(), 1);
    };
    for (const auto& b : j) {
      BallLook l;
      if (!b.is_object()) {
        // The position in the table is the ball's id, so an unusable entry still takes a place;
        // skipping it would shift every later ball.
        out.push_back(l);
        continue;
      }
      l.color = rgb(b.value("color", engine::Json()), l.color);
      // The second colour falls back to the first one just read, so a ball without "color2" looks
      // uniform in every pattern except rainbow.
      l.color2 = rgb(b.value("color2", engine::Json()), l.color);
      l.pattern = b.value("pattern", std::string("solid"));
      engine::Json g = b.value("glow", engine::Json());
      // The fourth number is the glow's strength. With fewer than four the glow stays black at
      // strength 0.
      if (g.is_array() && g.size() >= 4 && g[3].is_number()) {
        l.glow = rgb(g, Color(0, 0, 0));
        l.glowK = g[3].get<float>();
      }
      out.push_back(l);
    }
    return out;
  }();
  return balls;
}

namespace {

constexpr float kPi = 3.14159265f;


// Keeps the alpha of `a` and does not clamp, so channels can pass 1.
Color Add(Color a, Color b, float k) { return Color(a.r + b.r * k, a.g + b.g * k, a.b + b.b * k, a.a); }
float Smooth(float e0, float e1, float x) {
  float t = engine::Clamp01((x - e0) / (e1 - e0));
  return t * t * (3 - 2 * t);
}
// The arithmetic is unsigned so that overflow wraps by definition; signed products would be
// undefined.
unsigned Hash(int x, int y, unsigned seed) {
  unsigned h = static_cast<unsigned>(x) * 374761393u + static_cast<unsigned>(y) * 668265263u + seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return h ^ (h >> 16);
}
// Uses 24 bits, which a float holds exactly, so the result stays below 1.
float Rand(int x, int y, unsigned seed) { return (Hash(x, y, seed) & 0xFFFFFF) / 16777216.0f; }

// Clamps to the list: 9 of 8 themes gives 7. `count` must be at least 1, or the result is -1.
int Index(const TextureArgs& a, int count) {
  int i = static_cast<int>(a.Number(0, 0));
  return i < 0 ? 0 : (i >= count ? count - 1 : i);
}

// The theme of the first argument in the palette of the second (a colour-blind mode).
const Theme& PaletteTheme(const TextureArgs& a) {
  const int mode = static_cast<int>(a.Number(1, 0));
  const auto& themes = ThemesFor(mode >= 0 && mode < settings::kColourBlindModes ? static_cast<settings::ColourBlind>(mode)
                                                                                  : settings::ColourBlind::None);
  return themes[static_cast<std::size_t>(Index(a, static_cast<int>(themes.size())))];
}

// ---------------------------------------------------------------- textures

// The backdrop: far (top of the screen) bright, near (bottom) deep; a glow band where the
// road meets the distance, and stars on the night themes.
TextureData Sky(const TextureArgs& a) {
  // The sky follows the player's current palette, whereas PaletteTheme takes the palette from the
  // texture's own arguments.
  const Theme& t = Themes()[Index(a, static_cast<int>(Themes().size()))];
  const int w = 180, h = 320;
  TextureData d(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      float v = y / (h - 1.0f), u = x / (w - 1.0f);
      // Both gradients meet in skyMid at v = 0.45, where the first ramp has reached 1 and the
      // second is still 0, so there is no seam.
      Color c = v < 0.45f ? Color::Lerp(t.skyTop, t.skyMid, Smooth(0, 0.45f, v))
                          : Color::Lerp(t.skyMid, t.skyBottom, Smooth(0.45f, 1, v));
      float band = std::exp(-std::pow((v - 0.16f) / 0.12f, 2.0f));
      c = Add(c, t.skyTop, 0.22f * band);
      if (t.starry && v < 0.7f) {
        // About 1.5 % of the pixels become stars. How far r passes the threshold sets the
        // brightness, which fades to nothing at v = 0.7: r = 0.9925 at v = 0.35 gives b = 0.5 *
        // 0.5 = 0.25.
        float r = Rand(x, y, 17);
        if (r > 0.985f) {
          float b = (r - 0.985f) / 0.015f * (1 - v / 0.7f);
          c = Add(c, Color(1, 1, 1), 0.65f * b);
        }
      }
      // Soft bokeh discs.
      for (int k = 0; k < 6; ++k) {
        // The disc depends on k alone, so every pixel sees the same six discs, and themes differ
        // only in their tint.
        float cx = Rand(k, 1, 91) * w, cy = (0.1f + 0.75f * Rand(k, 2, 91)) * h, rr = (6 + 14 * Rand(k, 3, 91));
        float dd = std::hypot(x - cx, y - cy) / rr;
        if (dd < 1) c = Add(c, t.sub, 0.07f * (1 - dd * dd));
      }
      float vig = 1 - 0.22f * std::pow(std::abs(u - 0.5f) * 2, 2.5f);
      d.Set(x, y, Color(c.r * vig, c.g * vig, c.b * vig, 1));
    }
  return d;
}

// A neon tile face: a glowing rim of the theme colour around a translucent inner face with
// a subtle sheen. The inner rectangle is 80 % of the sprite (the sprite's pixels per unit
// make it exactly one unit), the rest is glow.
TextureData Neon(const TextureArgs& a) {
  const Theme& t = PaletteTheme(a);
  const int s = 128;
  TextureData d(s, s);
  const float half = s * 0.4f, r = s * 0.1f;
  for (int y = 0; y < s; ++y)
    for (int x = 0; x < s; ++x) {
      Vector2 p(x + 0.5f - s * 0.5f, y + 0.5f - s * 0.5f);
      // Signed distance to a rounded square, negative inside. At p = (51.2, 0), q is (12.8,
      // -38.4), so the distance is 12.8 + 0 - 12.8 = 0, on the edge; the centre gives -51.2.
      Vector2 q = glm::abs(p) - Vector2(half - r);
      float dist = glm::length(glm::max(q, Vector2(0))) + std::min(std::max(q.x, q.y), 0.0f) - r;
      // The rim peaks 2.5 pixels inside the edge. The 1.2 gives it a short flat top before it
      // falls to 0 about 3.1 pixels to either side.
      float rim = engine::Clamp01(1.2f - std::abs(dist + 2.5f) / 2.6f);
      // The glow dies out before the sprite's edge, so no box shows around the tile.
      float room = s * 0.5f - half;
      float fall = engine::Clamp01(1 - dist / room);
      float glow = dist > 0 ? std::exp(-dist / (s * 0.04f)) * 0.85f * fall * fall : 0;
      float inner = dist < 0 ? 1 : 0;
      float sheen = inner * (0.16f + 0.14f * Smooth(half, -half, p.y + p.x * 0.3f));
      Color base = t.tile;
      Color c = Color::Lerp(base, Color(1, 1, 1), rim * 0.6f);
      // Taking the largest part instead of the sum keeps the face translucent, at 0.30 to 0.44,
      // where neither rim nor glow reaches.
      float alpha = std::max({rim, glow, sheen + inner * 0.14f});
      if (inner > 0 && rim < 0.05f) c = Color::Lerp(base, Color(1, 1, 1), 0.25f);
      c.a = engine::Clamp01(alpha);
      d.Set(x, y, c);
    }
  return d;
}

// The floor under the road: a faint grid of glowing lines, repeating.
TextureData Floor(const TextureArgs& a) {
  const Theme& t = Themes()[Index(a, static_cast<int>(Themes().size()))];
  const int s = 64;
  TextureData d(s, s);
  for (int y = 0; y < s; ++y)
    for (int x = 0; x < s; ++x) {
      // Distance to the nearest border, so the lines run along the texture's edges and each is
      // completed by the neighbouring repeat.
      float dx = std::min(x + 0.5f, s - x - 0.5f), dy = std::min(y + 0.5f, s - y - 0.5f);
      float line = std::max(std::exp(-dx * dx / 2.5f), std::exp(-dy * dy / 2.5f));
      Color c = Color::Lerp(t.ground, t.line, line);
      c.a = 0.42f + 0.5f * line;
      d.Set(x, y, c);
    }
  return d;
}

TextureData TileShadow(const TextureArgs& a) {
  const Theme& t = PaletteTheme(a);
  const int s = 64;
  TextureData d(s, s);
  for (int y = 0; y < s; ++y)
    for (int x = 0; x < s; ++x) {
      // Measured in half-widths: the corners lie beyond 1 and clamp to transparent, and halfway
      // out the alpha is 0.25.
      float r = std::hypot(x + 0.5f - s / 2.0f, y + 0.5f - s / 2.0f) / (s / 2.0f);
      float v = engine::Clamp01(1 - r);
      Color c = Color::Lerp(t.tile, Color(1, 1, 1), 0.35f);
      c.a = v * v;
      d.Set(x, y, c);
    }
  return d;
}

// Decorative scenery sprites.
TextureData Knob(const TextureArgs& a) {
  // A name without a branch of its own below is drawn as an orb.
  std::string kind = a.args.empty() ? "orb" : a.args[0];
  const int s = 128;
  TextureData d(s, s);
  for (int y = 0; y < s; ++y)
    for (int x = 0; x < s; ++x) {
      Vector2 p((x + 0.5f) / s * 2 - 1, (y + 0.5f) / s * 2 - 1);
      float r = glm::length(p), ang = std::atan2(p.y, p.x);
      float v = 0;
      if (kind == "flake") {
        float spoke = std::abs(std::sin(ang * 3)) ;
        // The sine of three times the angle is 0 in six directions, giving six arms. Multiplying
        // by r keeps an arm about equally wide along its length instead of fanning out.
        float arm = engine::Clamp01(1 - spoke * r * 9) * Smooth(0.95f, 0.7f, r);
        float twig = engine::Clamp01(1 - std::abs(std::sin(ang * 3 + 0.5f)) * 12) * Smooth(0.75f, 0.55f, r) *
                     Smooth(0.35f, 0.5f, r);
        v = std::max({arm, twig, Smooth(0.2f, 0.1f, r)});
      } else if (kind == "bubble") {
        float ring = engine::Clamp01(1 - std::abs(r - 0.8f) * 14);
        float fill = r < 0.8f ? 0.18f : 0;
        float hi = Smooth(0.3f, 0.0f, glm::length(p - Vector2(-0.35f, 0.35f)));
        v = std::max({ring, fill, hi * 0.9f});
      } else if (kind == "lantern") {
        float body = Smooth(0.62f, 0.55f, glm::length(p * Vector2(1.0f, 0.78f)));
        float glow = std::exp(-r * r * 3) * 0.8f;
        v = std::max(body * 0.95f, glow);
      } else {  // orb: a soft light
        // The bell curve alone is still about 0.01 at r = 1; the second factor brings it to 0
        // there so that no edge shows.
        v = std::exp(-r * r * 4.5f) * Smooth(1, 0.85f, r);
      }
      // The shape is only in the alpha; the colour stays white.
      d.Set(x, y, Color(1, 1, 1, engine::Clamp01(v)));
    }
  return d;
}

// --- balls: an equirectangular skin from the pattern table (assets/Resources/BallMaterials)

float Edge(float x) { return Smooth(-0.02f, 0.02f, x); }

// Icosahedron vertices, for the dots and facets.
const std::vector<Vector3>& Icosahedron() {
  static const std::vector<Vector3> ico = [] {
    // The twelve vertices are (0, ±1, ±phi) and its rotations of the axes, normalised so that a
    // dot product with a unit normal is the cosine of the angle.
    const float phi = (1 + std::sqrt(5.0f)) / 2;
    std::vector<Vector3> out;
    for (float s1 : {-1.0f, 1.0f})
      for (float s2 : {-1.0f, 1.0f}) {
        out.push_back(glm::normalize(Vector3(0, s1, s2 * phi)));
        out.push_back(glm::normalize(Vector3(s1, s2 * phi, 0)));
        out.push_back(glm::normalize(Vector3(s2 * phi, 0, s1)));
      }
    return out;
  }();
  return ico;
}

// The colour of the ball's pattern at the unit normal `n` of its own space (y up).
Color SkinAt(const BallLook& l, Vector3 n) {
  const auto& ico = Icosahedron();
  // u runs once around the y axis; the added 1 keeps the fmod argument positive. v is 0 at the
  // bottom and 1 at the top.
  float u = std::fmod(std::atan2(n.z, n.x) / (2 * kPi) + 0.5f + 1, 1.0f);
  float v = std::acos(std::clamp(-n.y, -1.0f, 1.0f)) / kPi;
  float k = 0;
  const std::string& p = l.pattern;
  if (p == "gradient") k = v;
  else if (p == "stripes") k = Edge(0.5f - std::fmod(u * 6, 1.0f)) * Edge(std::fmod(u * 6, 1.0f) - 0.0f);
  else if (p == "dots") {
    float best = 10;
    // Angle to the nearest vertex. The clamp matters because rounding can push a dot product past
    // 1, where acos gives NaN. Vertices are about 1.1 radians apart, so dots of radius 0.35 never
    // touch.
    for (auto& c : ico) best = std::min(best, std::acos(std::clamp(glm::dot(n, c), -1.0f, 1.0f)));
    k = Edge(0.35f - best);
  } else if (p == "checker") k = (static_cast<int>(std::floor(u * 8) + std::floor(v * 4)) & 1) ? 1.0f : 0.0f;
  else if (p == "ring") k = Edge(0.22f - std::abs(n.y));
  else if (p == "swirl") k = Edge(0.45f - std::fmod(u * 3 + v * 2, 1.0f));
  else if (p == "star") {
    // The star is only on the +z half; elsewhere k stays 0, the first colour.
    if (n.z > 0) {
      Vector2 q(n.x, n.y);
      float ang = std::atan2(q.x, q.y), sec = 2 * kPi / 5;
      // Folds the angle into one of five equal sectors, centred on 0. The limit below is largest
      // at aa = 0, a tip, and half as large at the sector's borders, the notches.
      float aa = std::fmod(ang + sec * 10, sec) - sec / 2;
      float rr = glm::length(q) * std::cos(aa);
      float lim = 0.75f * (0.5f + 0.5f * (1 - std::abs(aa) / (sec / 2)));
      k = Edge(lim * 0.75f - rr);
    }
  } else if (p == "facets") {
    Vector3 best = ico[0];
    float bd = -2;
    for (auto& c : ico) {
      float dd = glm::dot(n, c);
      if (dd > bd) {
        bd = dd;
        best = c;
      }
    }
    // All normals nearest to the same vertex share its height as their shade, which makes flat
    // patches.
    k = 0.5f + 0.5f * best.y;
  } else if (p == "rainbow") {
    // Hue to RGB at saturation 0.85, returned directly, so the ball's own colours are ignored. u =
    // 0.25 gives hue 1.5, sector 1 and f = 0.5, hence (0.575, 1, 0.15).
    float hue = u * 6;
    int i = static_cast<int>(hue) % 6;
    float f = hue - std::floor(hue);
    float s = 0.85f, q = 1 - s * f, tt = 1 - s * (1 - f), m = 1 - s;
    return i == 0 ? Color(1, tt, m) : i == 1 ? Color(q, 1, m) : i == 2 ? Color(m, 1, tt)
         : i == 3 ? Color(m, q, 1) : i == 4 ? Color(tt, m, 1) : Color(1, m, q);
  } else {
    k = 0.18f * v;  // solid: a slight lift towards the top
  }
  return Color::Lerp(l.color, l.color2, engine::Clamp01(k));
}

const BallLook& LookOf(const TextureArgs& a) {
  // Static because a reference to it is returned.
  static const BallLook plain;
  auto& balls = Balls();
  int id = static_cast<int>(a.Number(0, 0));
  return id >= 0 && id < static_cast<int>(balls.size()) ? balls[static_cast<std::size_t>(id)] : plain;
}

TextureData BallSkin(const TextureArgs& a) {
  const BallLook& l = LookOf(a);
  const int w = 128, h = 64;
  TextureData d(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      float um = (x + 0.5f) / w, vl = (y + 0.5f) / h;  // vl: 0 at the bottom row of the sphere
      // The sphere mesh puts the top at texture row h - 1 (its uv.y runs 1 at the top).
      float th = um * 2 * kPi, ph = (1 - vl) * kPi;
      // SkinAt turns this normal back into v = vl and u = um shifted by half a turn.
      Vector3 n(std::sin(ph) * std::cos(th), std::cos(ph), std::sin(ph) * std::sin(th));
      d.Set(x, y, SkinAt(l, n));
    }
  return d;
}

// The ball as a picture: its pattern on a lit sphere seen from the front and a little
// above, with a highlight and its glow on the rim; transparent around it.
TextureData BallIcon(const TextureArgs& a) {
  const BallLook& l = LookOf(a);
  const int s = 96;
  TextureData d(s, s);
  const Vector3 light = glm::normalize(Vector3(-0.45f, 0.65f, 0.62f));
  const float tilt = 0.35f, ct = std::cos(tilt), st = std::sin(tilt);
  const float r = s * 0.47f;
  for (int y = 0; y < s; ++y)
    for (int x = 0; x < s; ++x) {
      const float px = (x + 0.5f - s * 0.5f) / r, py = (s * 0.5f - (y + 0.5f)) / r;  // y up
      const float rr = px * px + py * py;
      // Distance inside the outline in pixels plus a half, which gives a soft edge one pixel wide.
      const float alpha = engine::Clamp01((1 - std::sqrt(rr)) * r + 0.5f);
      if (alpha <= 0) {
        d.Set(x, y, Color(0, 0, 0, 0));
        continue;
      }
      // Soft-edge pixels can lie just outside the unit circle; without the max their square root
      // would be NaN.
      const Vector3 view(px, py, std::sqrt(std::max(0.0f, 1 - rr)));  // normal towards the viewer
      // Into the ball's own space: tipped towards the viewer so its top shows.
      const Vector3 n(view.x, view.y * ct + view.z * st, -view.y * st + view.z * ct);
      // Only the pattern is looked up with the tilted normal. The lighting below uses `view`, so
      // the highlight stays put whatever the tilt.
      Color base = SkinAt(l, n);
      const float diffuse = 0.38f + 0.72f * std::max(0.0f, glm::dot(view, light));
      const float spec = std::pow(std::max(0.0f, glm::dot(glm::reflect(-light, view), Vector3(0, 0, 1))), 24.0f);
      const float rim = std::pow(1 - view.z, 2.5f);
      const float glow = std::max(l.glowK, 0.12f);
      Color c(base.r * diffuse + spec * 0.8f + l.glow.r * glow * rim, base.g * diffuse + spec * 0.8f + l.glow.g * glow * rim,
              base.b * diffuse + spec * 0.8f + l.glow.b * glow * rim, alpha);
      // Diffuse light alone can reach 1.1 before highlight and glow are added.
      c.r = engine::Clamp01(c.r);
      c.g = engine::Clamp01(c.g);
      c.b = engine::Clamp01(c.b);
      d.Set(x, y, c);
    }
  return d;
}

}  // namespace

// "knob" reads its first argument as a word, the other generators as a number.
void RegisterTextureGenerators() {
  engine::Texture::RegisterGenerator("sky", Sky);
  engine::Texture::RegisterGenerator("neon", Neon);
  engine::Texture::RegisterGenerator("floor", Floor);
  engine::Texture::RegisterGenerator("tileshadow", TileShadow);
  engine::Texture::RegisterGenerator("knob", Knob);
  engine::Texture::RegisterGenerator("ballskin", BallSkin);
  engine::Texture::RegisterGenerator("ballicon", BallIcon);
}

}  // namespace look

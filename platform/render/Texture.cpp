/*
 * Paints textures procedurally from names such as "ring:128:12" and shares them by name.
 * Texture::Get makes an unpainted entry in the cache; the first data() call splits the name at
 * colons, picks the generator for the kind and runs it. Prepare can start that work early on a
 * worker thread, and data() then collects the result. Most generators turn a signed distance into
 * alpha through Cover, with Paint walking the pixels. The generator map, texture cache and sprite
 * cache have no locks, so lookups and registration belong on one thread; a worker gets copies of
 * what it needs.
 */
#include "platform/render/Texture.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "platform/Application.h"
#include "platform/Log.h"
#include "platform/Text.h"
#include "platform/render/WindowHost.h"

namespace engine {

namespace {

// Smooth-step from 0 at e0 to 1 at e1, flat at both ends. e0 and e1 must differ because of the
// division. Smooth(0, 0.8, 0.4) has t = 0.5 and gives 0.5.
float Smooth(float e0, float e1, float x) {
  float t = Clamp01((x - e0) / (e1 - e0));
  return t * t * (3 - 2 * t);
}
// Coverage of a signed distance (pixels, negative inside) with a one-pixel soft edge.
float Cover(float d) { return Clamp01(0.5f - d); }

// Here p is relative to the box centre and half includes the rounding. Shrinking the box by r and
// subtracting r at the end rounds the corners: with half = 31.5 and r = 24, the point (31.5, 0)
// gives q = (24, -7.5) and distance 24 - 24 = 0, exactly on the edge.
float SdRoundBox(Vector2 p, Vector2 half, float r) {
  Vector2 q = glm::abs(p) - half + Vector2(r);
  return glm::length(glm::max(q, Vector2(0))) + std::min(std::max(q.x, q.y), 0.0f) - r;
}
float SdCapsule(Vector2 p, Vector2 a, Vector2 b, float r) {
  Vector2 pa = p - a, ba = b - a;
  // h is the nearest point's place along the segment, clamped so the ends become round caps. a and
  // b must differ, or this divides zero by zero.
  float h = Clamp01(glm::dot(pa, ba) / glm::dot(ba, ba));
  return glm::length(pa - ba * h) - r;
}
float SdStar(Vector2 p, float outer, float inner) {
  // Distance-like value for a five-pointed star: polygon test by angle sector.
  float ang = std::atan2(p.x, p.y);
  // The angle is folded into one fifth of a turn, centred on 0, and abs(sin) below mirrors its
  // halves, so one edge stands for all ten. Adding ten sectors (two turns) keeps the fmod argument
  // positive, since atan2 can return down to -pi.
  const float sector = 2 * 3.14159265f / 5;
  float a = std::fmod(ang + sector * 10, sector) - sector / 2;
  Vector2 q = glm::length(p) * Vector2(std::cos(a), std::abs(std::sin(a)));
  // The edge runs from the tip (outer, 0) to the notch (inner at half a sector).
  Vector2 tip(outer, 0), notch(inner * std::cos(sector / 2), inner * std::sin(sector / 2));
  Vector2 e = notch - tip;
  // This normal points away from the centre, which makes the result negative inside. With unit
  // length the result is in pixels near an edge, as Cover expects.
  Vector2 n = glm::normalize(Vector2(e.y, -e.x));
  return glm::dot(q - tip, n);  // negative inside
}

// Repeatable pseudo-random bits for a lattice point. The arithmetic is unsigned so that overflow
// wraps with a defined result, also for negative coordinates.
unsigned Hash(int x, int y, unsigned seed) {
  unsigned h = static_cast<unsigned>(x) * 374761393u + static_cast<unsigned>(y) * 668265263u + seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return h ^ (h >> 16);
}
float ValueNoise(float x, float y, unsigned seed) {
  // floor, not a plain cast, keeps cells the same size below zero: -0.5 belongs to cell -1 with
  // fraction 0.5.
  int xi = static_cast<int>(std::floor(x)), yi = static_cast<int>(std::floor(y));
  float fx = x - xi, fy = y - yi;
  auto v = [&](int a, int b) { return (Hash(a, b, seed) & 0xffff) / 65535.0f; };
  // Smoothed weights have zero slope at the cell borders, so neighbouring cells join without
  // visible creases.
  float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
  float a = Lerp(v(xi, yi), v(xi + 1, yi), sx), b = Lerp(v(xi, yi + 1), v(xi + 1, yi + 1), sx);
  return Lerp(a, b, sy);
}

// Calls f with pixel centres (0.5, 1.5, ...), row 0 first. f runs before Paint returns, which is
// why the generators can capture their locals by reference.
template <typename F>
TextureData Paint(int w, int h, F f) {
  TextureData d(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) d.Set(x, y, f(Vector2(x + 0.5f, y + 0.5f)));
  return d;
}

// Built on first use, so RegisterGenerator works even during static initialisation. The map is
// returned by mutable reference; the "white" entry must stay, because GeneratorFor falls back to
// it.
std::map<std::string, Texture::Generator>& Generators() {
  static std::map<std::string, Texture::Generator> g = [] {
    std::map<std::string, Texture::Generator> m;
    m["white"] = [](const TextureArgs&) { return Paint(4, 4, [](Vector2) { return Color(1, 1, 1, 1); }); };
    m["circle"] = [](const TextureArgs& a) {
      int s = static_cast<int>(a.Number(0, 128));
      // One pixel of margin keeps the soft edge from being cut off at the texture border: size 64
      // gives radius 31.
      float r = s * 0.5f - 1;
      return Paint(s, s, [&](Vector2 p) {
        return Color(1, 1, 1, Cover(glm::length(p - Vector2(s * 0.5f)) - r));
      });
    };
    m["glow"] = [](const TextureArgs& a) {
      int s = static_cast<int>(a.Number(0, 128));
      return Paint(s, s, [&](Vector2 p) {
        float r = glm::length(p - Vector2(s * 0.5f)) / (s * 0.5f);
        float v = Clamp01(1 - r);
        // Falls faster than a straight ramp to keep the centre bright and the border faint:
        // halfway out, v = 0.5 and alpha is 0.25 x 0.8 = 0.2.
        return Color(1, 1, 1, v * v * (0.6f + 0.4f * v));
      });
    };
    m["ring"] = [](const TextureArgs& a) {
      int s = static_cast<int>(a.Number(0, 128));
      float th = a.Number(1, s / 10.0f);
      float alpha = a.Number(2, 1);
      return Paint(s, s, [&](Vector2 p) {
        // Distance to the ring's centre line minus half the thickness. At size 128 and thickness
        // 12.8 the centre line has radius 56.6, so the band runs from 50.2 to 63, one pixel short
        // of the border.
        float d = std::abs(glm::length(p - Vector2(s * 0.5f)) - (s * 0.5f - th * 0.5f - 1)) - th * 0.5f;
        return Color(1, 1, 1, Cover(d) * alpha);
      });
    };
    // Soft across its height, even along its width: ribbons and beams.
    m["beam"] = [](const TextureArgs&) {
      return Paint(4, 64, [](Vector2 p) {
        float v = std::sin(p.y / 64.0f * 3.14159265f);
        return Color(1, 1, 1, v * v);
      });
    };
    m["roundrect"] = [](const TextureArgs& a) {
      int s = static_cast<int>(a.Number(0, 64));
      float r = a.Number(1, 24);
      return Paint(s, s, [&](Vector2 p) {
        // The box edge passes through the centres of the outermost pixels, where the distance is 0
        // and the coverage one half. Sprite::Get reads the same radius argument, with the same
        // default of 24, for its borders.
        return Color(1, 1, 1, Cover(SdRoundBox(p - Vector2(s * 0.5f), Vector2(s * 0.5f - 0.5f), r)));
      });
    };
    m["vgradient"] = [](const TextureArgs& a) {
      Color top = a.ColorArg(0, Color(1, 1, 1)), bottom = a.ColorArg(1, Color(0, 0, 0));
      return Paint(4, 256, [&](Vector2 p) { return Color::Lerp(top, bottom, p.y / 256.0f); });
    };
    m["star"] = [](const TextureArgs& a) {
      int s = static_cast<int>(a.Number(0, 128));
      return Paint(s, s, [&](Vector2 p) {
        Vector2 q = p - Vector2(s * 0.5f, s * 0.53f);
        q.y = -q.y;
        float d = SdStar(q, s * 0.48f, s * 0.2f);
        // A second, smaller star splits the face: white inside it, a slightly darker band between
        // it and the outline.
        float inner = SdStar(q, s * 0.34f, s * 0.14f);
        float shade = inner < 0 ? 1.0f : 0.82f;
        return Color(shade, shade, shade, Cover(d));
      });
    };
    m["diamond"] = [](const TextureArgs& a) {
      int s = static_cast<int>(a.Number(0, 128));
      return Paint(s, s, [&](Vector2 p) {
        Vector2 q = (p - Vector2(s * 0.5f, s * 0.4f)) / (s * 0.5f);
        // Crown: a trapezoid above y = 0; pavilion: a triangle to the tip below.
        float crown = std::max({std::abs(q.x) - (0.95f - (q.y + 0.35f) * 0.7f), -q.y - 0.35f, q.y});
        float pav = std::max(q.y * 0.0f - q.y, 0.0f);
        float pavD = std::max(std::abs(q.x) * 1.05f - (1.1f - q.y) * 0.95f + 0.0f, -q.y);
        (void)pav;
        float d = std::min(crown, std::max(pavD, q.y - 1.1f));
        // The shape is measured in half-texture units; multiplying by s / 2 turns the distance
        // into pixels, so the edge stays one pixel soft at any size.
        float alpha = Cover(d * s * 0.5f);
        float facet = q.y < 0 ? (q.x < -0.3f ? 0.95f : (q.x > 0.3f ? 0.75f : 1.0f))
                              : (q.x < 0 ? 0.85f : 0.62f);
        return Color(facet, facet, facet, alpha);
      });
    };
    // The diamond in its own colours (pale crown, deep pavilion, a dark rim), for icons
    // drawn untinted on any button colour.
    m["gem"] = [](const TextureArgs& a) {
      int s = static_cast<int>(a.Number(0, 128));
      // The shape spans -0.5 to 1 vertically, so its middle is at 0.25; the offset of 0.25 k below
      // puts that middle at the texture's centre.
      const float k = s * 0.46f;  // pixels per shape unit: the girdle is 2 units wide
      return Paint(s, s, [&](Vector2 p) {
        // y down: the table at -0.5, the girdle at -0.1, the tip at 1.
        Vector2 q = (p - Vector2(s * 0.5f, s * 0.5f - 0.25f * k)) / k;
        const float ax = std::abs(q.x);
        // The half-width grows from 0.55 at the table to 0.55 + 0.4 x 1.125 = 1 at the girdle,
        // where the pavilion's (1 + 0.1) / 1.1 = 1 meets it. Dividing by 1.505, the length of (1,
        // 1.125), turns the sideways offset into a true distance; 1.351 does the same for the
        // pavilion's slope. Change a slope and its divisor together.
        float crown = std::max({(ax - (0.55f + (q.y + 0.5f) * 1.125f)) / 1.505f, -0.5f - q.y, q.y + 0.1f});
        float pav = std::max({(ax - (1.0f - q.y) / 1.1f) / 1.351f, -0.1f - q.y, q.y - 1.0f});
        float d = std::min(crown, pav) * k;  // pixels, < 0 inside
        const float rim = std::max(1.5f, s / 40.0f);
        Color face;
        if (q.y < -0.1f) {
          const float side = 0.55f + (q.y + 0.5f) * 0.5f;
          face = q.x < -side ? Color(0.80f, 0.97f, 1.0f) : q.x > side ? Color(0.40f, 0.78f, 0.98f)
                                                                     : Color(0.60f, 0.90f, 1.0f);
          // A glint on the crown's left facet.
          if (q.y < -0.22f && q.y > -0.42f && q.x > -0.78f && q.x < -0.62f) face = Color(1, 1, 1);
        } else {
          const float side = 0.33f * (1.0f - q.y);
          face = q.x < -side ? Color(0.30f, 0.70f, 0.98f) : q.x > side ? Color(0.08f, 0.36f, 0.78f)
                                                                      : Color(0.16f, 0.52f, 0.90f);
        }
        const Color ink(0.04f, 0.10f, 0.30f);
        // Ink blends in over one pixel at depth rim: at size 128 rim is 3.2, so the face is plain
        // at d = -3.2 and fully ink from d = -2.2 outwards.
        Color c = Color::Lerp(face, ink, Clamp01(d + rim));
        c.a = Cover(d);
        return c;
      });
    };
    m["spark"] = [](const TextureArgs& a) {
      int s = static_cast<int>(a.Number(0, 64));
      return Paint(s, s, [&](Vector2 p) {
        Vector2 q = glm::abs(p - Vector2(s * 0.5f)) / (s * 0.5f);
        // Each term is one arm: it fades linearly to the border along its axis and eight times
        // faster across it. At q = (0, 0.5) the arm gives 0.5.
        float cross = std::max(Clamp01(1 - q.x * 8 - q.y) , Clamp01(1 - q.y * 8 - q.x));
        float core = Clamp01(1 - glm::length(q) * 2.2f);
        float v = std::max(cross, core * core);
        return Color(1, 1, 1, v);
      });
    };
    m["smoke"] = [](const TextureArgs& a) {
      int s = static_cast<int>(a.Number(0, 64));
      return Paint(s, s, [&](Vector2 p) {
        float r = glm::length(p - Vector2(s * 0.5f)) / (s * 0.5f);
        // Two noise layers with cells of 8 and 4 pixels; their weights add up to 1, so n stays in
        // 0..1. Cells do not scale with s, so a larger texture shows more, relatively smaller
        // puffs. Fixed seeds make the picture repeatable.
        float n = ValueNoise(p.x / 8, p.y / 8, 7) * 0.6f + ValueNoise(p.x / 4, p.y / 4, 9) * 0.4f;
        float v = Clamp01(1 - r) * (0.55f + 0.45f * n);
        return Color(1, 1, 1, Smooth(0, 0.8f, v));
      });
    };
    m["hand"] = [](const TextureArgs& a) {
      int s = static_cast<int>(a.Number(0, 128));
      return Paint(s, s, [&](Vector2 p) {
        // The hand is laid out on a 128 x 128 grid. Points are scaled to it here, and distances
        // are scaled back by s / 128 before Cover to keep edges one pixel soft.
        Vector2 q = p / static_cast<float>(s) * 128.0f;
        float finger = SdCapsule(q, {60, 18}, {60, 62}, 11);
        float palm = SdRoundBox(q - Vector2(68, 86), {26, 26}, 14);
        float thumb = SdCapsule(q, {40, 86}, {30, 66}, 9);
        float k2 = SdCapsule(q, {78, 60}, {78, 70}, 10);
        float k3 = SdCapsule(q, {92, 64}, {92, 74}, 9);
        float d = std::min({finger, palm, thumb, k2, k3});
        float fill = Cover(d * s / 128.0f);
        // The outline is the same shape grown by 4 grid units. White is laid over it by fill, so
        // the dark colour remains only outside the hand.
        float outline = Cover((d - 4) * s / 128.0f);
        Color c = Color::Lerp(Color(0.15f, 0.1f, 0.25f, outline), Color(1, 1, 1, 1), fill);
        return c;
      });
    };
    // A neon tile face: bright rim, coloured glow, dim translucent fill.
    m["neontile"] = [](const TextureArgs& a) {
      Color c = a.ColorArg(0, Color(0.2f, 0.9f, 1));
      int s = static_cast<int>(a.Number(1, 128));
      float r = s * 0.16f;
      return Paint(s, s, [&](Vector2 p) {
        // The tile stops 0.1 s short of the border to leave room for the glow. At size 128 that is
        // 12.8 pixels, over which the glow falls from 0.8 to about 0.05.
        float d = SdRoundBox(p - Vector2(s * 0.5f), Vector2(s * 0.5f - s * 0.1f), r);
        float rim = Cover(std::abs(d) - s * 0.022f);
        float glow = std::exp(-std::max(d, 0.0f) / (s * 0.035f)) * (d > 0 ? 0.8f : 0);
        float fill = d < 0 ? 0.35f + 0.25f * Clamp01(-d / (s * 0.3f)) : 0;
        Color out = c;
        // The strongest of the three sets the alpha, replacing any alpha given in the colour
        // argument. The fill rises from 0.35 at the edge to at most 0.6 deeper in.
        float a1 = std::max({rim, glow, fill});
        Color white(1, 1, 1);
        out = Color::Lerp(c, white, rim * 0.75f);
        out.a = a1;
        return out;
      });
    };
    return m;
  }();
  return g;
}

// Holds a strong reference to each texture, so one obtained through Get outlives its users. Keys
// are whole names, arguments included.
std::map<std::string, std::shared_ptr<Texture>>& Cache() {
  static std::map<std::string, std::shared_ptr<Texture>> c;
  return c;
}

}  // namespace

// Writes outside the image are ignored. Channels are clamped to 0..1 and rounded to the nearest
// byte: 0.5 becomes 128.
void TextureData::Set(int x, int y, Color c) {
  if (x < 0 || y < 0 || x >= width || y >= height) return;
  auto* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
  p[0] = static_cast<std::uint8_t>(Clamp01(c.r) * 255 + 0.5f);
  p[1] = static_cast<std::uint8_t>(Clamp01(c.g) * 255 + 0.5f);
  p[2] = static_cast<std::uint8_t>(Clamp01(c.b) * 255 + 0.5f);
  p[3] = static_cast<std::uint8_t>(Clamp01(c.a) * 255 + 0.5f);
}

// Reads outside the image give transparent black.
Color TextureData::Get(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return Color(0, 0, 0, 0);
  const auto* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
  return Color::FromBytes(p[0], p[1], p[2], p[3]);
}

// Averages blocks of source pixels into a half-size image, with neither side going below 1. An
// empty source gives a 1 x 1 result that is left as constructed.
TextureData TextureData::HalfSize() const {
  TextureData out(std::max(1, width / 2), std::max(1, height / 2));
  if (width <= 0 || height <= 0) return out;
  // Source columns and rows of each output texel: [2i, 2i + 1], the last one also taking
  // the odd one left over at the edge.
  auto span = [](int i, int outSize, int inSize) {
    // For width 5 the output is 2 wide: texel 0 averages columns 0..1 and texel 1 columns 2..4.
    // The clamps matter for a side of 1, where 2i + 1 would lie past the end.
    int a = std::min(2 * i, inSize - 1), b = std::min(2 * i + 1, inSize - 1);
    if (i == outSize - 1) b = inSize - 1;
    return std::pair<int, int>(a, b);
  };
  for (int y = 0; y < out.height; ++y) {
    const auto [y0, y1] = span(y, out.height, height);
    for (int x = 0; x < out.width; ++x) {
      const auto [x0, x1] = span(x, out.width, width);
      unsigned sum[4] = {0, 0, 0, 0}, n = 0;
      for (int sy = y0; sy <= y1; ++sy)
        for (int sx = x0; sx <= x1; ++sx, ++n) {
          const std::uint8_t* p = &pixels[(static_cast<size_t>(sy) * width + sx) * 4];
          for (int k = 0; k < 4; ++k) sum[k] += p[k];
        }
      std::uint8_t* q = &out.pixels[(static_cast<size_t>(y) * out.width + x) * 4];
      // Adding n / 2 rounds to nearest instead of down. A block has at most 9 pixels, so the sums
      // cannot overflow.
      for (int k = 0; k < 4; ++k) q[k] = static_cast<std::uint8_t>((sum[k] + n / 2) / n);
    }
  }
  return out;
}

float TextureArgs::Number(size_t i, float fallback) const {
  if (i >= args.size()) return fallback;
  return text::ParseFloatLeading(args[i], fallback);
}

// A missing argument and one that is not a valid hex colour are treated alike: both give the
// fallback.
Color TextureArgs::ColorArg(size_t i, Color fallback) const {
  Color c;
  if (i < args.size() && Texture::ParseHex(args[i], c)) return c;
  return fallback;
}

// Accepts 6 or 8 hex digits with an optional leading '#'; without alpha digits the colour is
// opaque. "#33e6ff" gives bytes 51, 230, 255, 255. On failure out is left untouched.
bool Texture::ParseHex(const std::string& s, Color& out) {
  std::string h = s;
  if (!h.empty() && h[0] == '#') h = h.substr(1);
  if (h.size() != 6 && h.size() != 8) return false;
  std::uint8_t b[4] = {0, 0, 0, 255};
  for (std::size_t i = 0; i < h.size(); i += 2) {
    auto v = text::ParseHexByte(std::string_view(h).substr(i, 2));
    if (!v) return false;
    b[i / 2] = *v;
  }
  out = Color::FromBytes(b[0], b[1], b[2], b[3]);
  return true;
}

// Starting as generated keeps data() from replacing the supplied pixels with a generator's,
// whatever the name says.
Texture::Texture(std::string n, TextureData data) : name(std::move(n)), generated_(true), data_(std::move(data)) {}

// Splits the name at colons: "neontile:33e6ff:64" has kind "neontile" and arguments "33e6ff" and
// "64". Empty parts are kept, so later arguments hold their positions.
TextureArgs Texture::Args() const {
  TextureArgs a;
  size_t start = 0;
  bool first = true;
  while (true) {
    size_t c = name.find(':', start);
    std::string part = name.substr(start, c == std::string::npos ? std::string::npos : c - start);
    if (first) a.kind = part; else a.args.push_back(part);
    first = false;
    if (c == std::string::npos) break;
    start = c + 1;
  }
  return a;
}

// The reference points into the generator map, and registering the same kind again changes what it
// refers to; Prepare therefore copies it for the worker.
const Texture::Generator& Texture::GeneratorFor(const TextureArgs& a) const {
  auto& g = Generators();
  auto it = g.find(a.kind);
  if (it == g.end()) {
    LogOnce("texture:" + a.kind, "Texture: unknown kind '" + a.kind + "', using white");
    it = g.find("white");
  }
  return it->second;
}

const TextureData& Texture::data() {
  // This test comes first because Prepare sets generated_ before the pixels exist. get() blocks
  // until the worker is done and leaves the future invalid, so later calls go straight to data_.
  // An exception from the generator surfaces here.
  if (pending_.valid()) {
    data_ = pending_.get();
  } else if (!generated_) {
    generated_ = true;
    TextureArgs a = Args();
    data_ = GeneratorFor(a)(a);
  }
  return data_;
}

void Texture::Prepare() {
  // Where threads are few the pixels are made at first use instead.
  if (generated_ || Application::isHeadless() || !windowhost::ThreadPerTask()) return;
  generated_ = true;
  // The generator is found here, on the main thread; only the pixel work moves.
  pending_ = std::async(std::launch::async, [a = Args(), gen = GeneratorFor(Args())] { return gen(a); });
}

// Asking for a dimension paints the texture, or waits for its worker, if that has not happened
// yet.
int Texture::width() { return data().width; }
int Texture::height() { return data().height; }

void Texture::SetData(TextureData d) {
  // A running worker is waited for and its result dropped; if the future stayed valid, the next
  // data() call would overwrite the new pixels.
  if (pending_.valid()) pending_.wait();
  pending_ = {};
  data_ = std::move(d);
  generated_ = true;
  // Marks the pixels as replaced. First-time generation in data() leaves version alone.
  ++version;
}

// Returns at once without painting, and an unknown kind shows up only when the pixels are needed.
// "glow" and "glow:128" are separate entries even though the built-in generator paints them alike.
std::shared_ptr<Texture> Texture::Get(const std::string& name) {
  auto& c = Cache();
  auto it = c.find(name);
  if (it != c.end()) return it->second;
  auto t = std::make_shared<Texture>(name);
  c[name] = t;
  return t;
}

// Replaces an existing kind, built-in ones included. Textures already painted keep their pixels.
void Texture::RegisterGenerator(const std::string& kind, Generator g) { Generators()[kind] = std::move(g); }
bool Texture::HasGenerator(const std::string& kind) { return Generators().count(kind) > 0; }

// A rect with positive width (z) and height (w) wins; otherwise the whole texture counts, which
// may paint it. Without a texture the size is zero.
Vector2 Sprite::size() {
  if (rect.z > 0 && rect.w > 0) return {rect.z, rect.w};
  if (!texture) return {0, 0};
  return {static_cast<float>(texture->width()), static_cast<float>(texture->height())};
}

// One shared sprite per texture name, so editing it affects all who fetched it. For names starting
// with "roundrect" the four borders equal the corner radius: "roundrect:64:12" gives 12, plain
// "roundrect" 24.
std::shared_ptr<Sprite> Sprite::Get(const std::string& textureName) {
  static std::map<std::string, std::shared_ptr<Sprite>> cache;
  auto it = cache.find(textureName);
  if (it != cache.end()) return it->second;
  auto s = std::make_shared<Sprite>();
  s->name = textureName;
  s->texture = Texture::Get(textureName);
  if (textureName.rfind("roundrect", 0) == 0) {
    TextureArgs a;
    size_t c1 = textureName.find(':');
    if (c1 != std::string::npos) {
      size_t c2 = textureName.find(':', c1 + 1);
      a.args.push_back(textureName.substr(c1 + 1, c2 == std::string::npos ? std::string::npos : c2 - c1 - 1));
      if (c2 != std::string::npos) a.args.push_back(textureName.substr(c2 + 1));
    }
    float r = a.Number(1, 24);
    s->border = Vector4(r, r, r, r);
  }
  cache[textureName] = s;
  return s;
}

// Makes a fresh, uncached sprite on each call. The name has to be read before tex is moved from; a
// null texture gives an empty name.
std::shared_ptr<Sprite> Sprite::Create(std::shared_ptr<Texture> tex, Vector4 border, float ppu) {
  auto s = std::make_shared<Sprite>();
  s->name = tex ? tex->name : "";
  s->texture = std::move(tex);
  s->border = border;
  s->pixelsPerUnit = ppu;
  return s;
}

}  // namespace engine

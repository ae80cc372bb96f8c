// Textures and sprites: RGBA8 pixel data made on the CPU (procedurally, by name) and
// uploaded to the GPU by the renderer on first use. Works headless: nothing here calls GL,
// and pixels are only generated when something asks for them.
//
//   auto tex = engine::Texture::Get("glow");              // built-in generator
//   auto spr = engine::Sprite::Get("roundrect:64:24");     // sprite over a whole texture
//   engine::Texture::RegisterGenerator("sky", [](const engine::TextureArgs& a) {
//     engine::TextureData d(4, 256); /* fill d.pixels */ return d; });
//   engine::Texture::Get("sky:#1B0F3A:#E0457B");           // "kind:arg:arg..."
//
// Built-in kinds (arguments optional, ':'-separated): "white"; "circle[:size]" (filled disc,
// soft edge); "glow[:size]" (radial falloff for additive glows); "ring[:size:thickness]";
// "roundrect[:size:radius]" (white rounded rectangle, use as a sliced sprite);
// "vgradient:#top:#bottom"; "star[:size]" (five-pointed); "diamond[:size]" (faceted gem);
// "ring:size:thickness:alpha"; "beam" (soft across, even along); "spark" (soft four-point sparkle); "smoke" (soft noisy puff); "hand" (a pointing hand).
#pragma once
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "platform/Math.h"

namespace engine {

struct TextureData {
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;  // RGBA8, row 0 at the top
  TextureData() = default;
  TextureData(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * h * 4, 0) {}
  void Set(int x, int y, Color c);
  Color Get(int x, int y) const;
  // The next mip level: half the size in each direction (never below 1), each texel the mean
  // of the 2x2 block it covers; an odd last row or column folds into the block before it.
  TextureData HalfSize() const;
};

struct TextureArgs {
  std::string kind;
  std::vector<std::string> args;  // the ':'-separated parts after the kind
  float Number(size_t i, float fallback) const;
  Color ColorArg(size_t i, Color fallback) const;  // "#RRGGBB" or "#RRGGBBAA"
};

class Texture {
 public:
  std::string name;
  bool repeat = false;   // wrap mode: repeat (road textures) or clamp
  bool filter = true;    // bilinear with mipmaps, else nearest

  explicit Texture(std::string n) : name(std::move(n)) {}
  Texture(std::string n, TextureData data);

  int width();
  int height();
  // Pixel data, generated on first call (or waited for, after Prepare).
  const TextureData& data();
  // Starts generating the pixels on a worker thread, so that a later data() finds them
  // ready; does nothing headless (nothing draws there) or once generated.
  void Prepare();
  // Replaces the pixels (re-uploaded on next draw).
  void SetData(TextureData d);
  // Cached, shared texture by name; an unknown kind logs once and yields "white".
  static std::shared_ptr<Texture> Get(const std::string& name);
  using Generator = std::function<TextureData(const TextureArgs&)>;
  static void RegisterGenerator(const std::string& kind, Generator g);
  static bool HasGenerator(const std::string& kind);
  // Parses "#RRGGBB[AA]" (false when malformed).
  static bool ParseHex(const std::string& s, Color& out);

  // Renderer bookkeeping (GPU handle; 0 = not uploaded; version bumps on SetData).
  unsigned gpuId = 0;
  int gpuVersion = -1;
  unsigned gpuContext = 0;  // the GL context gpuId belongs to (a reopened window has a new one)
  int version = 0;

 private:
  TextureArgs Args() const;
  const Generator& GeneratorFor(const TextureArgs& a) const;
  bool generated_ = false;
  std::future<TextureData> pending_;
  TextureData data_;
};

// A rectangle of a texture with a pivot; world size = pixel size / pixelsPerUnit.
// `border` (left, bottom, right, top, in pixels) makes it nine-sliced in a UI image.
class Sprite {
 public:
  std::string name;
  std::shared_ptr<Texture> texture;
  Vector4 rect{0, 0, 0, 0};   // x, y, w, h in pixels (w = 0: the whole texture)
  Vector2 pivot{0.5f, 0.5f};
  float pixelsPerUnit = 100;
  Vector4 border{0, 0, 0, 0};

  Vector2 size();  // in pixels
  // A sprite over the whole texture of that name (cached). "roundrect..." sprites get a
  // border of the corner radius so they slice cleanly.
  static std::shared_ptr<Sprite> Get(const std::string& textureName);
  static std::shared_ptr<Sprite> Create(std::shared_ptr<Texture> tex, Vector4 border = {0, 0, 0, 0},
                                        float pixelsPerUnit = 100);
};

}  // namespace engine

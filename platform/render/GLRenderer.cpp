/*
 * Draws one frame per DrawFrame call with OpenGL ES 3. The background canvases come first,
 * recorded and compared with a kept picture; then the main camera's world is collected from the
 * object tree, sorted and drawn; overlay canvases go on top. Meshes draw directly, while sprites,
 * particles, trails, text and UI add triangles to one shared batch that is flushed when its
 * texture, blend or clip changes. Viewport, view and depth state take effect at once, so the batch
 * has to be flushed before they change. Init must have succeeded in the current GL context before
 * the first frame, and runs again for a new context.
 */
#include "platform/render/GLRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/render/GL.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/Renderer.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Font.h"
#include "platform/ui/Graphic.h"

namespace engine::glrender {

namespace {

using gl::api;

// ------------------------------------------------------------------ shaders

const char* kMeshVS = R"(
layout(location=0) in vec3 aPos;
layout(location=1) in vec3 aNormal;
layout(location=2) in vec2 aUV;
uniform mat4 uMVP;
uniform mat4 uModel;
uniform mat3 uNormalMat;
uniform vec4 uUVST;
uniform highp vec3 uCamPos;
out highp vec3 vEye;  // from the camera to the point, in world space
#ifdef LIT
out vec3 vNormal;
#endif
out vec2 vUV;
void main() {
  vEye = (uModel * vec4(aPos, 1.0)).xyz - uCamPos;
#ifdef LIT
  vNormal = uNormalMat * aNormal;
#endif
  vUV = aUV * uUVST.xy + uUVST.zw;
  gl_Position = uMVP * vec4(aPos, 1.0);
}
)";

// Has no #version line because MeshProgramsReady puts that, and for the lit variant the LIT
// define, in front; GLSL accepts #version only at the very start. A point light falls off with the
// square of the remaining range: at half its range 0.5 * 0.5 = 0.25 of it is left. Surfaces facing
// away from a point light still get 0.35 of it.
const char* kMeshFS = R"(
precision mediump float;
uniform sampler2D uTex;
uniform vec4 uColor;
uniform vec3 uEmission;
uniform vec3 uFogColor;
uniform int uFadeAlpha;
// The distance fade as scale and offset of the distance (0, 0: none).
uniform highp vec2 uFade;
#ifdef LIT
uniform highp vec3 uCamPos;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform int uNumPoint;
uniform vec4 uPointPos[4];
uniform vec4 uPointColor[4];
in vec3 vNormal;
#endif
in highp vec3 vEye;
in vec2 vUV;
out vec4 oColor;
void main() {
  vec4 base = uColor * texture(uTex, vUV);
  vec3 c = base.rgb;
  // Per fragment: the floor's triangles are far too large to interpolate a fade across.
  highp float dist = length(vEye);
#ifdef LIT
  vec3 vWorld = vEye + uCamPos;
  vec3 n = normalize(vNormal);
  float d = max(dot(n, -uLightDir), 0.0);
  vec3 l = uAmbient + uLightColor * d;
  for (int i = 0; i < 4; ++i) {
    if (i >= uNumPoint) break;
    vec3 L = uPointPos[i].xyz - vWorld;
    float dist = length(L);
    float att = clamp(1.0 - dist / uPointPos[i].w, 0.0, 1.0);
    att *= att;
    l += uPointColor[i].rgb * att * (0.35 + 0.65 * max(dot(n, L / max(dist, 0.001)), 0.0)) * 1.6;
  }
  vec3 V = -vEye / max(dist, 1e-6);
  vec3 H = normalize(V - uLightDir);
  c = c * l + uLightColor * pow(max(dot(n, H), 0.0), 24.0) * 0.18;
#endif
  c += uEmission;
  float fog = clamp(dist * uFade.x + uFade.y, 0.0, 1.0);
  float a = base.a;
  if (uFadeAlpha == 1) a *= 1.0 - fog; else c = mix(c, uFogColor, fog);
  oColor = vec4(c, a);
}
)";

// Carries its own #version line, so unlike kQuadFS it is linked without a prefix. The fade is
// worked out per vertex, from start and end distances, not from the scale and offset the mesh
// shader takes. An end that is not beyond the start, as in the flat views' 0, 0, leaves alpha
// alone.
const char* kQuadVS = R"(#version 300 es
layout(location=0) in vec3 aPos;
layout(location=1) in vec2 aUV;
layout(location=2) in vec4 aColor;
uniform mat4 uVP;
uniform vec3 uCamPos;
uniform vec2 uFade;
out vec2 vUV;
out vec4 vColor;
void main() {
  vUV = aUV;
  vColor = aColor;
  if (uFade.y > uFade.x)
    vColor.a *= 1.0 - clamp((length(aPos - uCamPos) - uFade.x) / (uFade.y - uFade.x), 0.0, 1.0);
  gl_Position = uVP * vec4(aPos, 1.0);
}
)";

// Compiled twice: for colour textures, and with ALPHA_TEX for the glyph atlas (coverage in red).
const char* kQuadFS = R"(
precision mediump float;
uniform sampler2D uTex;
in vec2 vUV;
in vec4 vColor;
out vec4 oColor;
void main() {
#ifdef ALPHA_TEX
  oColor = vec4(vColor.rgb, vColor.a * texture(uTex, vUV).r);
#else
  oColor = vColor * texture(uTex, vUV);
#endif
}
)";

// Returns 0 after logging the driver's message when the source does not compile. Link takes that 0
// as failure, which works because GL never hands out 0 as a shader name.
GLuint Compile(GLenum type, const char* src) {
  GLuint s = api.CreateShader(type);
  api.ShaderSource(s, 1, &src, nullptr);
  api.CompileShader(s);
  GLint ok = 0;
  api.GetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048];
    api.GetShaderInfoLog(s, sizeof log, nullptr, log);
    LogError(std::string("GL: shader compile failed: ") + log);
    return 0;
  }
  return s;
}

// Returns 0 when either stage fails to compile or the program fails to link. Init and
// MeshProgramsReady test for that 0 before they ask for uniform locations.
GLuint Link(const char* vs, const char* fs) {
  GLuint v = Compile(GL_VERTEX_SHADER, vs), f = Compile(GL_FRAGMENT_SHADER, fs);
  if (!v || !f) return 0;
  GLuint p = api.CreateProgram();
  api.AttachShader(p, v);
  api.AttachShader(p, f);
  api.LinkProgram(p);
  GLint ok = 0;
  api.GetProgramiv(p, GL_LINK_STATUS, &ok);
  // Deleting here only marks the shaders: GL keeps them while they are attached and frees them
  // along with the program.
  api.DeleteShader(v);
  api.DeleteShader(f);
  if (!ok) {
    char log[2048];
    api.GetProgramInfoLog(p, sizeof log, nullptr, log);
    LogError(std::string("GL: program link failed: ") + log);
    return 0;
  }
  return p;
}

// Uniform locations of one mesh program. The unlit variant has no light uniforms, so their
// locations are -1 there; GL ignores writes to -1, which lets SetupMeshProgram and DrawMesh treat
// both programs alike.
struct MeshProgram {
  GLuint id = 0;
  GLint mvp, model, normalMat, uvst, tex, color, emission, lightDir, lightColor, ambient, numPoint, pointPos,
      pointColor, camPos, fade, fogColor, fadeAlpha;
} g_lit, g_unlit;
// The mesh program that DrawMesh last bound, or null when something else may be bound. DrawMesh
// skips UseProgram when it matches, so whoever binds another program has to reset this before the
// next mesh, or that mesh's uniforms go to the wrong program.
MeshProgram* g_current = nullptr;

// Index 0 samples colour textures, index 1 the glyph atlas; Submit picks one by the batch's
// alphaTex.
struct QuadProgram {
  GLuint id = 0;
  GLint vp, tex, camPos, fade;
} g_quad[2];  // colour textures, alpha textures

// The view of the quad programs: the projection, and the camera and distance fade for
// world quads (fade 0, 0: none).
void QuadView(const Matrix4& vp, Vector3 cam, float fadeStart, float fadeEnd) {
  // Uniforms belong to a program, not to the context. Both programs get the same view here, so a
  // batch can change between images and text without setting it again.
  for (const QuadProgram& q : g_quad) {
    api.UseProgram(q.id);
    api.UniformMatrix4fv(q.vp, 1, GL_FALSE, &vp[0][0]);
    api.Uniform3f(q.camPos, cam.x, cam.y, cam.z);
    api.Uniform2f(q.fade, fadeStart, fadeEnd);
  }
}

// Written by SetOrigin. SetScissor adds its corner to clip rectangles, and Flush copies it into
// each recorded command.
GLint g_viewport[4] = {0, 0, 0, 0};  // the drawn area in the window, from its lower left corner
// Recorded along with each command, so that Replay can rebuild the projection. The world view set
// through QuadView leaves it untouched.
Vector2 g_flatView{0};  // the extent of the current flat (UI) view

// A flat view of (0, 0)-(w, h) over the viewport, y up; `flipped` draws it upside down.
void FlatView(float w, float h, bool flipped = false) {
  // The view changes at once for both quad programs. Quads still waiting in the batch would be
  // drawn with the new view, so callers flush beforehand, directly or through SetOrigin.
  g_flatView = Vector2(w, h);
  QuadView(flipped ? glm::ortho(0.0f, w, h, 0.0f, -1.0f, 1.0f) : glm::ortho(0.0f, w, 0.0f, h, -1.0f, 1.0f), Vector3(0), 0, 0);
}

// ------------------------------------------------------------------ textures

GLuint g_white = 0;
// Counts Init calls: cached textures and meshes outlive a closed window, their handles do not.
unsigned g_gpuContext = 0;
// Per GL texture, bumped by every upload that replaces its pixels (glyphs added to the
// atlas do not: they change no pixel already drawn). A picture made from a texture stays
// right while its count holds.
std::unordered_map<GLuint, std::uint64_t> g_texContent;

// Returns the GL name for a texture and uploads it at the first use, after its version changed, or
// in a new context. A null texture or one without pixels gives the white texel, so the quad or
// mesh shows its plain colour.
GLuint TexId(Texture* t) {
  if (!t) return g_white;
  // A name from an earlier context may belong to some other texture by now, so it is dropped
  // without being deleted.
  if (t->gpuContext != g_gpuContext) {
    t->gpuContext = g_gpuContext;
    t->gpuId = 0;
  }
  if (t->gpuId && t->gpuVersion == t->version) return t->gpuId;
  const TextureData& d = t->data();
  if (d.width <= 0 || d.height <= 0) return g_white;
  if (!t->gpuId) api.GenTextures(1, &t->gpuId);
  // Recorded commands carry this count. Without the bump, a background whose texture was edited in
  // place would have the same handle and vertices as before, and the old picture would stay on
  // screen.
  ++g_texContent[t->gpuId];
  api.BindTexture(GL_TEXTURE_2D, t->gpuId);
  api.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  api.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, d.width, d.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, d.pixels.data());
  GLint wrap = t->repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
  api.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  api.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  if (t->filter) {
    // The mip levels are built here: the driver's own generation renders each level, and a
    // software renderer compiles its blit programs at the first use (some 100 ms, twice).
    TextureData level;
    // Goes on until both sides are 1, since a mip filter needs a complete chain: an 8x2 picture
    // needs the levels 4x1, 2x1 and 1x1. With a level absent the texture would be incomplete and
    // sample as black.
    const TextureData* from = &d;
    for (int i = 1; from->width > 1 || from->height > 1; ++i) {
      // From the second level on, from points at level itself. That works because HalfSize has
      // returned its finished result before level is overwritten.
      level = from->HalfSize();
      from = &level;
      api.TexImage2D(GL_TEXTURE_2D, i, GL_RGBA8, level.width, level.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     level.pixels.data());
    }
    api.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
    api.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  } else {
    api.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    api.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  }
  // Marks the upload as current, so further calls return early until the texture's version moves
  // on.
  t->gpuVersion = t->version;
  return t->gpuId;
}

// ------------------------------------------------------------------ glyph atlas

constexpr int kAtlas = 2048;
// Where a glyph lies in the atlas and how it is placed. The texture coordinates cover the bitmap
// without its clear ring, with v0 at the top row. Sizes and offsets are in raster pixels, yoff
// counting downwards; w is 0 for a glyph without pixels, which EmitGlyphs skips.
struct Glyph {
  float u0, v0, u1, v1;
  int w, h, xoff, yoff;
};
// Glyphs are packed in rows: x and y are where the next bitmap goes and rowH is the tallest in the
// current row. Both start at 1 to leave room for the ring. The face numbers survive AtlasClear, so
// a face keeps its number in the glyph keys.
struct Atlas {
  GLuint tex = 0;
  int x = 1, y = 1, rowH = 0;
  bool full = false;
  std::unordered_map<std::uint64_t, Glyph> glyphs;
  std::unordered_map<std::string, int> faces;
} g_atlas;

// The atlas starts without content (no 4 MB of zeros to upload at the start): each glyph
// goes in with a ring of one clear texel around it, all that its filtered quad can reach.
void AtlasClear() {
  // The atlas stays bound afterwards; Init relies on that when it sets the filter and wrap modes
  // next.
  api.BindTexture(GL_TEXTURE_2D, g_atlas.tex);
  api.TexImage2D(GL_TEXTURE_2D, 0, GL_R8, kAtlas, kAtlas, 0, GL_RED, GL_UNSIGNED_BYTE, nullptr);
  // Glyphs get new places after this, so recorded text must no longer count as equal to the kept
  // picture.
  ++g_texContent[g_atlas.tex];
  g_atlas.glyphs.clear();
  g_atlas.x = g_atlas.y = 1;
  g_atlas.rowH = 0;
  g_atlas.full = false;
}

// Finds a glyph by face, pixel size and character, or rasterizes and packs it. Returns null when
// the atlas has no room, and the glyph is then left out for this frame. The pointer stays valid
// while more glyphs are added, as unordered_map does not move its elements, but not across
// AtlasClear.
const Glyph* GetGlyph(Font* f, char32_t c, int px) {
  int& faceId = g_atlas.faces[f->face()];
  // operator[] has just inserted a new face with 0, so the size already counts it: the first face
  // gets 1, the second 2, and 0 keeps meaning "no number yet".
  if (faceId == 0) faceId = static_cast<int>(g_atlas.faces.size());
  // The character takes the low 32 bits, the size the next 16, the face the top 16. Face 1 at 24
  // px with 'A' is (1 << 48) | (24 << 32) | 65. A size of 65536 or more would run into the face
  // bits.
  std::uint64_t key = (static_cast<std::uint64_t>(faceId) << 48) | (static_cast<std::uint64_t>(px) << 32) | c;
  auto it = g_atlas.glyphs.find(key);
  if (it != g_atlas.glyphs.end()) return &it->second;
  Font::Bitmap b = f->Rasterize(c, static_cast<float>(px));
  // Starts a new row when the bitmap and its ring would cross the right edge: at x = 2000 a width
  // of 50 gives 2051, past 2048. From y = 1 with a tallest glyph of 30, the next row begins at y =
  // 32.
  if (g_atlas.x + b.width + 1 >= kAtlas) {
    g_atlas.x = 1;
    g_atlas.y += g_atlas.rowH + 1;
    g_atlas.rowH = 0;
  }
  if (g_atlas.y + b.height + 1 >= kAtlas) {
    // Clearing right here would move glyphs that quads batched earlier in this frame still point
    // at.
    g_atlas.full = true;  // cleared at the start of the next frame
    return nullptr;
  }
  Glyph g{};
  g.w = b.width;
  g.h = b.height;
  g.xoff = b.xoff;
  g.yoff = b.yoff;
  if (b.width > 0) {
    // A 10x12 glyph goes up as a 12x14 block that starts one texel to the left and above. The next
    // glyph begins at x + width + 1, so neighbours share one clear column, and neither upload
    // touches the other's pixels.
    const int rw = b.width + 2, rh = b.height + 2;
    std::vector<std::uint8_t> ringed(static_cast<size_t>(rw) * rh, 0);
    for (int y = 0; y < b.height; ++y)
      std::memcpy(&ringed[static_cast<size_t>(y + 1) * rw + 1], &b.alpha[static_cast<size_t>(y) * b.width],
                  static_cast<size_t>(b.width));
    api.BindTexture(GL_TEXTURE_2D, g_atlas.tex);
    // Rows hold one byte per texel and can have any width. GL's default alignment of 4 would
    // expect padding after each row and skew the glyph.
    api.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    api.TexSubImage2D(GL_TEXTURE_2D, 0, g_atlas.x - 1, g_atlas.y - 1, rw, rh, GL_RED, GL_UNSIGNED_BYTE, ringed.data());
  }
  g.u0 = static_cast<float>(g_atlas.x) / kAtlas;
  g.v0 = static_cast<float>(g_atlas.y) / kAtlas;
  g.u1 = static_cast<float>(g_atlas.x + b.width) / kAtlas;
  g.v1 = static_cast<float>(g_atlas.y + b.height) / kAtlas;
  g_atlas.x += b.width + 1;
  g_atlas.rowH = std::max(g_atlas.rowH, b.height);
  return &g_atlas.glyphs.emplace(key, g).first->second;
}

// ------------------------------------------------------------------ quad batch

struct QV {
  // Nine packed floats, 36 bytes. The attribute offsets in Init (0, 12 and 20) and the byte
  // comparison in Recording::SameAs depend on this order and on there being no padding.
  float x, y, z, u, v, r, g, b, a;
};

// The triangles waiting to be drawn and the state they all share; changing a state field while
// vertices wait would repaint them with it, so SetState and SetScissor flush first. capacity is
// the vertex buffer's size in bytes. scissorRect is the clip in canvas units, kept for comparing,
// and scissorPx the same clip in window pixels.
struct Batch {
  GLuint vao = 0, vbo = 0;
  size_t capacity = 0;
  std::vector<QV> verts;
  GLuint tex = 0;
  bool alphaTex = false;
  BlendMode blend = BlendMode::Alpha;
  bool scissor = false;
  Vector4 scissorRect{0};
  GLint scissorPx[4] = {0, 0, 0, 0};
} g_batch;

// One flushed batch, kept instead of drawn while a pass is recorded.
struct Command {
  // first and count give a range of vertices in the owning Recording's verts. texContent is the
  // texture's upload count at recording time, so equal commands mean equal pixels and not just
  // equal handles.
  GLuint tex;
  bool alphaTex;
  BlendMode blend;
  bool scissor;
  GLint scissorPx[4];
  std::uint32_t first, count;
  std::uint64_t texContent;
  GLint viewport[4];  // in the window, lower left origin
  float viewW, viewH;  // the flat view's extent (0, 0)-(viewW, viewH) over the viewport
  // The scissor rectangle counts only while the scissor is on; when off, scissorPx can hold
  // leftovers of an earlier clip that do not affect the picture.
  bool operator==(const Command& o) const {
    return tex == o.tex && texContent == o.texContent && alphaTex == o.alphaTex && blend == o.blend && scissor == o.scissor &&
           (!scissor || std::equal(scissorPx, scissorPx + 4, o.scissorPx)) && first == o.first && count == o.count &&
           std::equal(viewport, viewport + 4, o.viewport) && viewW == o.viewW && viewH == o.viewH;
  }
};

// A background pass in a form that can be both compared and drawn later. Size and clear colour
// take part in the comparison because the kept picture depends on them too.
struct Recording {
  std::vector<Command> commands;
  std::vector<QV> verts;
  int width = 0, height = 0;
  Color clear{0, 0, 0, 0};
  // Leaves size and clear colour as they are, for DrawBackground to set, and keeps the vectors'
  // storage for the next frame.
  void Clear() {
    commands.clear();
    verts.clear();
  }
  // The cheap fields are compared before the vertex bytes, and the vertex counts before memcmp so
  // that it stays within both arrays. The comparison is bitwise: 0.0 and -0.0 count as different,
  // which costs one redraw and nothing else.
  bool SameAs(const Recording& o) const {
    return width == o.width && height == o.height && clear == o.clear &&
           commands == o.commands && verts.size() == o.verts.size() &&
           std::memcmp(verts.data(), o.verts.data(), verts.size() * sizeof(QV)) == 0;
  }
};

// The background canvases drawn once into a texture of the screen's size and copied to the
// screen (in place of the clear) for as long as they draw exactly the same. The picture is
// kept upside down, in BGRA where the driver has it: in the window's own row order and byte
// order the copy is a plain memory copy on drivers that can do one (Mesa's software
// renderer: 0.6 ms instead of a 5 ms shader pass at 720x1280); elsewhere it is the same blit.
struct Backdrop {
  // While this is set, Flush appends to now instead of drawing.
  bool recording = false;
  // now is what the current frame wants and cached is what the texture shows. They are swapped
  // after a redraw, so the storage of both is reused.
  Recording now, cached;
  bool valid = false;
  GLuint fbo = 0, tex = 0;
  int texW = 0, texH = 0;
  bool primed = false;  // already copied into the back buffer for the coming frame
} g_backdrop;
bool g_bgra = false;  // BGRA textures (GL_EXT_texture_format_BGRA8888)

// g_stats counts the frame in progress and is copied to g_last at its end, so LastStats reports a
// finished frame.
Stats g_stats, g_last;
int g_width = 0, g_height = 0;

void ApplyBlend(BlendMode b) {
  if (b == BlendMode::Opaque) {
    api.Disable(GL_BLEND);
  } else {
    api.Enable(GL_BLEND);
    if (b == BlendMode::Additive) api.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
    else api.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  }
}

// Uploads the vertices and draws them at once with the given state. Flush uses it for live drawing
// and Replay for recorded commands; both need viewport and view in place before the call. px is
// read only when scissor is on.
void Submit(const QV* verts, size_t count, GLuint tex, bool alphaTex, BlendMode blend, bool scissor, const GLint* px) {
  api.UseProgram(g_quad[alphaTex ? 1 : 0].id);
  api.BindVertexArray(g_batch.vao);
  api.BindBuffer(GL_ARRAY_BUFFER, g_batch.vbo);
  size_t bytes = count * sizeof(QV);
  // Grows to at least double, so a slowly growing scene does not reallocate on each batch. The
  // initial 1048576 bytes hold 29127 vertices of 36 bytes, or 4854 whole quads.
  if (bytes > g_batch.capacity) {
    g_batch.capacity = std::max(bytes, g_batch.capacity * 2);
    api.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(g_batch.capacity), nullptr, GL_STREAM_DRAW);
  }
  api.BufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), verts);
  api.ActiveTexture(GL_TEXTURE0);
  // Texture 0 stands for "no texture": white leaves the vertex colour as it is.
  api.BindTexture(GL_TEXTURE_2D, tex ? tex : g_white);
  ApplyBlend(blend);
  if (scissor) {
    api.Enable(GL_SCISSOR_TEST);
    api.Scissor(px[0], px[1], px[2], px[3]);
  } else {
    api.Disable(GL_SCISSOR_TEST);
  }
  api.DrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(count));
  g_stats.drawCalls++;
  // Counted in units of six vertices, so two triangles of a radial fan count as one quad.
  g_stats.quads += static_cast<int>(count / 6);
}

// Sends the waiting vertices off, to GL or into the recording, and empties the batch. Texture,
// blend and clip stay set, so the next quads can continue in the same state.
void Flush() {
  if (g_batch.verts.empty()) return;
  if (g_backdrop.recording) {
    Recording& r = g_backdrop.now;
    Command c{g_batch.tex, g_batch.alphaTex, g_batch.blend, g_batch.scissor, {}, static_cast<std::uint32_t>(r.verts.size()),
              static_cast<std::uint32_t>(g_batch.verts.size()), g_texContent[g_batch.tex], {}, g_flatView.x, g_flatView.y};
    // Array members cannot be initialised from other arrays in the braces above, so they are
    // copied afterwards.
    std::copy(g_batch.scissorPx, g_batch.scissorPx + 4, c.scissorPx);
    std::copy(g_viewport, g_viewport + 4, c.viewport);
    r.commands.push_back(c);
    r.verts.insert(r.verts.end(), g_batch.verts.begin(), g_batch.verts.end());
  } else {
    Submit(g_batch.verts.data(), g_batch.verts.size(), g_batch.tex, g_batch.alphaTex, g_batch.blend, g_batch.scissor,
           g_batch.scissorPx);
  }
  g_batch.verts.clear();
}

// Call before adding vertices. Quads are blended even when a material says Opaque, which at alpha
// 1 gives the same colour. Equal state keeps the batch growing; a change flushes what was added
// under the old state.
void SetState(GLuint tex, bool alphaTex, BlendMode blend) {
  if (blend == BlendMode::Opaque) blend = BlendMode::Alpha;
  if (tex != g_batch.tex || alphaTex != g_batch.alphaTex || blend != g_batch.blend) {
    Flush();
    g_batch.tex = tex;
    g_batch.alphaTex = alphaTex;
    g_batch.blend = blend;
  }
}

// Corners run from the lower left anticlockwise: lower left, lower right, upper right, upper left.
// uv0 is the left and top of the texture area, uv2 its right and bottom, so p0 takes u from uv0
// and v from uv2. The quad is split along p0 to p2.
void Quad(Vector3 p0, Vector3 p1, Vector3 p2, Vector3 p3, Vector2 uv0, Vector2 uv2, Color c) {
  QV a{p0.x, p0.y, p0.z, uv0.x, uv2.y, c.r, c.g, c.b, c.a};
  QV b{p1.x, p1.y, p1.z, uv2.x, uv2.y, c.r, c.g, c.b, c.a};
  QV cc{p2.x, p2.y, p2.z, uv2.x, uv0.y, c.r, c.g, c.b, c.a};
  QV d{p3.x, p3.y, p3.z, uv0.x, uv0.y, c.r, c.g, c.b, c.a};
  g_batch.verts.insert(g_batch.verts.end(), {a, b, cc, a, cc, d});
}

// For shapes that are not quads. The batch is drawn as separate triangles, so callers add vertices
// in threes.
void Vert(Vector3 p, Vector2 uv, Color c) { g_batch.verts.push_back({p.x, p.y, p.z, uv.x, uv.y, c.r, c.g, c.b, c.a}); }

Color Mul(Color a, Color b) { return Color(a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a); }

// ------------------------------------------------------------------ scene collection

struct Item {
  // One thing to draw, or one material of a mesh. kind decides which type DrawFrame casts comp to
  // with static_cast, so the two must agree. dist is the depth along the view direction, and
  // material an index into sharedMaterials, with -1 for the fallback.
  int layer = 0, order = 0, queue = 0;
  float dist = 0;
  Component* comp = nullptr;
  int kind = 0;  // 0 mesh, 1 sprite, 2 particles, 3 text, 4 trail, 5 glow
  int material = 0;
};

// Rebuilt for each frame that has a camera. It holds plain pointers into the object tree, so its
// contents must not be used after objects may have been destroyed. A null sun makes
// SetupMeshProgram use its built-in light.
struct Scene {
  std::vector<Item> opaque, transparent;
  std::vector<Light*> lights;
  Light* sun = nullptr;
} g_scene;

// The camera's place and axes for this frame. DrawFrame sets them before Collect, which measures
// depth with them; billboards and trails turn towards them later.
Vector3 g_camPos{0}, g_camRight{1, 0, 0}, g_camUp{0, 1, 0}, g_camFwd{0, 0, 1};
Matrix4 g_vp{1.0f};

// Walks the tree parent first and sorts enabled components into lights, opaque and transparent
// items. An inactive object or one with a Canvas ends the walk there, so its children are left out
// as well.
void Collect(GameObject* g) {
  if (!g->activeSelf()) return;
  if (g->GetComponent<Canvas>()) return;  // UI is drawn by the canvas pass
  for (auto& cp : g->components()) {
    Component* c = cp.get();
    if (!c->enabled() || c->IsDestroyed()) continue;
    if (auto* l = dynamic_cast<Light*>(c)) {
      // With several directional lights the last one met in the tree is used.
      if (l->type == LightType::Directional) g_scene.sun = l;
      else g_scene.lights.push_back(l);
      continue;
    }
    auto* r = dynamic_cast<Renderer*>(c);
    if (!r) continue;
    Item it;
    it.comp = r;
    it.layer = Renderer::LayerRank(r->sortingLayerName);
    it.order = r->sortingOrder;
    // Depth along the view axis, not straight-line distance: for a camera at the origin looking
    // along z, an object at (3, 0, 4) has depth 4, not 5. Behind the camera it is negative.
    it.dist = glm::dot(g->transform().position() - g_camPos, g_camFwd);
    if (auto* mr = dynamic_cast<MeshRenderer*>(r)) {
      if (!mr->mesh) continue;
      // Each non-null material gives its own item, and DrawMesh draws all of the mesh's triangles
      // for each. A mesh can therefore be in both the opaque and the transparent list.
      for (size_t i = 0; i < mr->sharedMaterials.size(); ++i) {
        auto& m = mr->sharedMaterials[i];
        if (!m) continue;
        it.kind = 0;
        it.material = static_cast<int>(i);
        it.queue = m->renderQueue;
        if (m->blend == BlendMode::Opaque) g_scene.opaque.push_back(it);
        else g_scene.transparent.push_back(it);
      }
      // An empty list gets the fallback material. A list that holds nothing but null entries draws
      // nothing.
      if (mr->sharedMaterials.empty()) {
        it.kind = 0;
        it.material = -1;
        g_scene.opaque.push_back(it);
      }
      continue;
    }
    // The same queue that DrawFrame gives to glows, so blended meshes with a lower queue are drawn
    // before these items within a layer and order.
    it.queue = 3000;
    if (dynamic_cast<SpriteRenderer*>(r)) it.kind = 1;
    else if (dynamic_cast<ParticleSystemRenderer*>(r)) it.kind = 2;
    else if (dynamic_cast<TextMesh*>(r)) it.kind = 3;
    else if (dynamic_cast<TrailRenderer*>(r)) it.kind = 4;
    else continue;
    g_scene.transparent.push_back(it);
  }
  for (Transform* ch : g->transform().children()) Collect(ch->gameObject());
}

// ------------------------------------------------------------------ mesh drawing

void Upload(Mesh& m) {
  // Buffers of an earlier context are forgotten without deleting them, as TexId does with
  // textures; new ones are made below.
  if (m.gpuContext != g_gpuContext) {
    m.gpuContext = g_gpuContext;
    m.gpuVao = m.gpuVbo = m.gpuIbo = 0;
  }
  if (m.gpuVao && m.gpuVersion == m.version) return;
  if (!m.gpuVao) {
    api.GenVertexArrays(1, &m.gpuVao);
    api.GenBuffers(1, &m.gpuVbo);
    api.GenBuffers(1, &m.gpuIbo);
  }
  std::vector<float> data;
  // Eight floats per vertex: position, normal and texture coordinate. Where normals or coordinates
  // run short, the vertex gets a normal pointing up and the coordinate (0, 0).
  data.reserve(m.vertices.size() * 8);
  for (size_t i = 0; i < m.vertices.size(); ++i) {
    Vector3 n = i < m.normals.size() ? m.normals[i] : Vector3(0, 1, 0);
    Vector2 uv = i < m.uv.size() ? m.uv[i] : Vector2(0);
    data.insert(data.end(), {m.vertices[i].x, m.vertices[i].y, m.vertices[i].z, n.x, n.y, n.z, uv.x, uv.y});
  }
  // The vertex array has to be bound first: it remembers the index buffer and the attribute
  // layout, and DrawMesh binds nothing else of the mesh.
  api.BindVertexArray(m.gpuVao);
  api.BindBuffer(GL_ARRAY_BUFFER, m.gpuVbo);
  api.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(), GL_STATIC_DRAW);
  api.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.gpuIbo);
  // Four bytes per index, matching the GL_UNSIGNED_INT in DrawMesh.
  api.BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(m.indices.size() * 4), m.indices.data(), GL_STATIC_DRAW);
  api.EnableVertexAttribArray(0);
  // A stride of 32 bytes is eight floats; the normal starts after three of them (12), the texture
  // coordinate after six (24).
  api.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 32, reinterpret_cast<void*>(0));
  api.EnableVertexAttribArray(1);
  api.VertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 32, reinterpret_cast<void*>(12));
  api.EnableVertexAttribArray(2);
  api.VertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 32, reinterpret_cast<void*>(24));
  m.gpuVersion = m.version;
}

// The mesh programs link with the first camera drawn, not with the window: a first screen
// of UI alone (the loading screen) does not wait for their compiles. False when they
// cannot link (logged once; meshes are then not drawn).
bool g_meshLinkFailed = false;
bool MeshProgramsReady() {
  // Cheap after the first success. A failed attempt is remembered as well, so a broken shader is
  // not compiled again every frame; Init clears that memory for a new context.
  if (g_lit.id && g_unlit.id) return true;
  if (g_meshLinkFailed) return false;
  const std::string head = "#version 300 es\n";
  g_lit.id = Link((head + "#define LIT 1\n" + kMeshVS).c_str(), (head + "#define LIT 1\n" + kMeshFS).c_str());
  g_unlit.id = Link((head + kMeshVS).c_str(), (head + kMeshFS).c_str());
  if (!g_lit.id || !g_unlit.id) {
    g_meshLinkFailed = true;
    // Both programs or neither: a single one that linked is not used.
    g_lit.id = g_unlit.id = 0;
    return false;
  }
  auto U = [](GLuint p, const char* n) { return api.GetUniformLocation(p, n); };
  for (MeshProgram* mp : {&g_lit, &g_unlit}) {
    MeshProgram& g_mesh = *mp;
    g_mesh.mvp = U(g_mesh.id, "uMVP");
    g_mesh.model = U(g_mesh.id, "uModel");
    g_mesh.normalMat = U(g_mesh.id, "uNormalMat");
    g_mesh.uvst = U(g_mesh.id, "uUVST");
    g_mesh.tex = U(g_mesh.id, "uTex");
    g_mesh.color = U(g_mesh.id, "uColor");
    g_mesh.emission = U(g_mesh.id, "uEmission");
    g_mesh.lightDir = U(g_mesh.id, "uLightDir");
    g_mesh.lightColor = U(g_mesh.id, "uLightColor");
    g_mesh.ambient = U(g_mesh.id, "uAmbient");
    g_mesh.numPoint = U(g_mesh.id, "uNumPoint");
    g_mesh.pointPos = U(g_mesh.id, "uPointPos");
    g_mesh.pointColor = U(g_mesh.id, "uPointColor");
    g_mesh.camPos = U(g_mesh.id, "uCamPos");
    g_mesh.fade = U(g_mesh.id, "uFade");
    g_mesh.fogColor = U(g_mesh.id, "uFogColor");
    g_mesh.fadeAlpha = U(g_mesh.id, "uFadeAlpha");
  }
  return true;
}

// Sets the uniforms that stay the same for a whole frame in both programs; DrawMesh adds those of
// each mesh. It reads g_scene and g_camPos, so it runs after Collect.
void SetupMeshProgram(Camera* cam) {
  if (!MeshProgramsReady()) return;
  // The light used when the scene has no sun: slanting downwards, in light grey.
  Vector3 dir = glm::normalize(Vector3(0.35f, -1.0f, 0.55f));
  Color lc(0.8f, 0.8f, 0.8f);
  if (g_scene.sun) {
    // The direction in which the light travels; the shader negates it to point towards the source.
    dir = g_scene.sun->transform().forward();
    lc = g_scene.sun->color;
    lc = Color(lc.r * g_scene.sun->intensity, lc.g * g_scene.sun->intensity, lc.b * g_scene.sun->intensity);
  }
  // The nearest point lights to the camera's view light Lit meshes.
  std::vector<Light*> pts = g_scene.lights;
  // Distances are measured from the camera, not from each mesh, so one set of lights serves all
  // meshes of the frame.
  std::sort(pts.begin(), pts.end(), [](Light* a, Light* b) {
    return glm::distance(a->transform().position(), g_camPos) < glm::distance(b->transform().position(), g_camPos);
  });
  float pos[16] = {0}, col[16] = {0};
  int n = 0;
  for (Light* l : pts) {
    // The shader's arrays hold four lights. Those without range or intensity are passed over and
    // take no slot; a range of 0 would also be divided by in the shader.
    if (n == 4) break;
    if (l->range <= 0 || l->intensity <= 0) continue;
    Vector3 p = l->transform().position();
    pos[n * 4] = p.x; pos[n * 4 + 1] = p.y; pos[n * 4 + 2] = p.z; pos[n * 4 + 3] = l->range;
    col[n * 4] = l->color.r * l->intensity; col[n * 4 + 1] = l->color.g * l->intensity;
    col[n * 4 + 2] = l->color.b * l->intensity; col[n * 4 + 3] = 1;
    ++n;
  }
  // The background colour doubles as fog colour, so opaque meshes fade towards the colour the
  // window is cleared to.
  Color amb = cam->ambientLight, fog = cam->backgroundColor;
  for (MeshProgram* mp : {&g_lit, &g_unlit}) {
    api.UseProgram(mp->id);
    api.Uniform3f(mp->lightDir, dir.x, dir.y, dir.z);
    api.Uniform3f(mp->lightColor, lc.r, lc.g, lc.b);
    api.Uniform3f(mp->ambient, amb.r, amb.g, amb.b);
    api.Uniform1i(mp->numPoint, n);
    api.Uniform4fv(mp->pointPos, 4, pos);
    api.Uniform4fv(mp->pointColor, 4, col);
    api.Uniform3f(mp->camPos, g_camPos.x, g_camPos.y, g_camPos.z);
    // Turns start and end into a scale and an offset. A fade from 10 to 30 gives k = 0.05 and an
    // offset of -0.5, so at distance 20 the shader gets 20 * 0.05 - 0.5 = 0.5. With an end not
    // beyond the start k is 0 and nothing fades.
    float k = cam->fadeEnd > cam->fadeStart ? 1 / (cam->fadeEnd - cam->fadeStart) : 0;
    api.Uniform2f(mp->fade, k, -cam->fadeStart * k);
    api.Uniform3f(mp->fogColor, fog.r, fog.g, fog.b);
    api.Uniform1i(mp->tex, 0);
  }
  // The loop leaves a program bound without noting which, so the first DrawMesh must bind its own.
  g_current = nullptr;
}

struct DrawnFloor {
  const Mesh* mesh;
  Matrix4 model;
};
// DrawFrame empties it before the world is drawn. The mesh pointers serve for comparison and are
// not followed.
std::vector<DrawnFloor> g_floorsDrawn;  // this frame's

// Draws one mesh with one material at once, past the quad batch. In the transparent pass the
// caller flushes the batch first, so that earlier quads stay underneath.
void DrawMesh(const Item& it) {
  auto* mr = static_cast<MeshRenderer*>(it.comp);
  Mesh& mesh = *mr->mesh;
  if (mesh.indices.empty()) return;
  Upload(mesh);
  // Magenta marks a mesh that has no materials. It is made once and kept.
  static std::shared_ptr<Material> fallback = Material::Create(Shader::Lit, Color(1, 0, 1));
  Material* m = it.material >= 0 ? mr->sharedMaterials[it.material].get() : fallback.get();
  MeshProgram* mp = m->shader == Shader::Lit ? &g_lit : &g_unlit;
  if (mp != g_current) {
    api.UseProgram(mp->id);
    g_current = mp;
  }
  MeshProgram& g_mesh = *mp;
  Matrix4 model = mr->transform().localToWorldMatrix();
  // Blended surfaces below the transparent queue (floors) write depth and skip coplanar
  // repeats, so overlapping pieces never darken twice.
  bool floorLike = m->blend != BlendMode::Opaque && m->renderQueue < 3000;
  if (floorLike) {
    // A piece lying exactly where one was drawn this frame cannot pass the depth test:
    // not drawn at all (its pixels would still be shaded and thrown away).
    for (const DrawnFloor& f : g_floorsDrawn)
      if (f.mesh == &mesh && std::memcmp(&f.model, &model, sizeof model) == 0) return;
    g_floorsDrawn.push_back({&mesh, model});
  }
  Matrix4 mvp = g_vp * model;
  // The inverse transpose keeps normals at right angles to surfaces under uneven scale: a scale of
  // (2, 1, 1) multiplies normals by (0.5, 1, 1). The shader normalizes the result.
  glm::mat3 nm = glm::transpose(glm::inverse(glm::mat3(model)));
  api.UniformMatrix4fv(g_mesh.mvp, 1, GL_FALSE, &mvp[0][0]);
  api.UniformMatrix4fv(g_mesh.model, 1, GL_FALSE, &model[0][0]);
  api.UniformMatrix3fv(g_mesh.normalMat, 1, GL_FALSE, &nm[0][0]);
  api.Uniform4f(g_mesh.uvst, m->mainTextureScale.x, m->mainTextureScale.y, m->mainTextureOffset.x, m->mainTextureOffset.y);
  Color c = Mul(m->color, m->GetColor("_TintColor"));
  api.Uniform4f(g_mesh.color, c.r, c.g, c.b, c.a);
  Color e(0, 0, 0);
  if (m->IsKeywordEnabled("_EMISSION")) e = m->GetColor("_EmissionColor");
  api.Uniform3f(g_mesh.emission, e.r, e.g, e.b);
  // Blended surfaces fade by losing alpha, so what lies behind shows through; opaque ones are
  // mixed with the fog colour.
  api.Uniform1i(g_mesh.fadeAlpha, m->blend == BlendMode::Opaque ? 0 : 1);
  // Chosen before TexId runs, because TexId may upload and binds on whichever unit is active.
  api.ActiveTexture(GL_TEXTURE0);
  api.BindTexture(GL_TEXTURE_2D, TexId(m->mainTexture.get()));
  ApplyBlend(m->blend);
  if (floorLike) {
    api.DepthMask(GL_TRUE);
    // The pass otherwise tests with GL_LEQUAL, which lets an equally deep second piece through.
    // GL_LESS rejects it, provided the first piece has written its depth.
    api.DepthFunc(GL_LESS);
  }
  api.BindVertexArray(mesh.gpuVao);
  api.DrawElements(GL_TRIANGLES, static_cast<GLsizei>(mesh.indices.size()), GL_UNSIGNED_INT, nullptr);
  // Back to the transparent pass's state: floor-like meshes are blended, so depth writing is
  // switched off again for the items that follow.
  if (floorLike) {
    api.DepthFunc(GL_LEQUAL);
    api.DepthMask(m->blend == BlendMode::Opaque ? GL_TRUE : GL_FALSE);
  }
  g_stats.drawCalls++;
  g_stats.meshes++;
}

// ------------------------------------------------------------------ world quads

void DrawSprite(SpriteRenderer* sr) {
  if (!sr->sprite || !sr->sprite->texture) return;
  Sprite& s = *sr->sprite;
  Material* m = sr->sharedMaterial().get();
  Color c = sr->color;
  BlendMode blend = sr->additive ? BlendMode::Additive : BlendMode::Alpha;
  if (m) {
    c = Mul(c, Mul(m->color, m->GetColor("_TintColor")));
    if (m->blend == BlendMode::Additive) blend = BlendMode::Additive;
  }
  // Practically invisible sprites add no vertices and cause no change of texture.
  if (c.a <= 0.001f) return;
  Texture* tex = s.texture.get();
  // The material's texture replaces the sprite's unless the material uses the sprite shader. The
  // sprite's rectangle is still measured against the sprite's own texture below.
  if (m && m->mainTexture && m->shader != Shader::Sprite) tex = m->mainTexture.get();
  SetState(TexId(tex), false, blend);
  Vector2 px = s.size();
  // A 200x100 pixel sprite at 100 pixels per unit with its pivot at (0.5, 0.5) is 2x1 units and
  // reaches from (-1, -0.5) to (1, 0.5) around the object's origin.
  Vector2 sz = px / s.pixelsPerUnit;
  Vector2 lo = -s.pivot * sz, hi = lo + sz;
  float tw = static_cast<float>(s.texture->width()), th = static_cast<float>(s.texture->height());
  Vector2 uv0(0, 0), uv1(1, 1);
  // The rectangle is x, y, width and height in texture pixels from the top left; a width of 0
  // means the whole texture.
  if (s.rect.z > 0) {
    uv0 = Vector2(s.rect.x / tw, s.rect.y / th);
    uv1 = Vector2((s.rect.x + s.rect.z) / tw, (s.rect.y + s.rect.w) / th);
  }
  // Flipping exchanges texture coordinates and leaves the corners alone, so the sprite stays in
  // place even with its pivot off centre.
  if (sr->flipX) std::swap(uv0.x, uv1.x);
  if (sr->flipY) std::swap(uv0.y, uv1.y);
  Matrix4 w = sr->transform().localToWorldMatrix();
  auto P = [&](float x, float y) { return Vector3(w * Vector4(x, y, 0, 1)); };
  // uv0.y is the texture's top row: the sprite's top edge.
  Quad(P(lo.x, lo.y), P(hi.x, lo.y), P(hi.x, hi.y), P(lo.x, hi.y), uv0, uv1, c);
}

void DrawGlow(Light* l) {
  // Looked up once and kept. A new GL context needs no care here, since TexId uploads it again.
  static auto glow = Texture::Get("glow");
  Color c = l->color;
  // Brightness is capped: intensity 0.5 gives alpha 0.275, and from intensity 1 upwards it stays
  // at 0.55.
  float k = std::min(1.0f, l->intensity) * 0.55f;
  c = Color(c.r, c.g, c.b, k);
  if (l->range <= 0 || k <= 0) return;
  SetState(TexId(glow.get()), false, BlendMode::Additive);
  Vector3 p = l->transform().position();
  float r = l->range * 0.9f;
  // Built from the camera's axes, so the quad faces the camera. It reaches 0.9 of the light's
  // range to each side.
  Vector3 rt = g_camRight * r, up = g_camUp * r;
  Quad(p - rt - up, p + rt - up, p + rt + up, p - rt + up, {0, 0}, {1, 1}, c);
}

void DrawParticles(ParticleSystemRenderer* pr) {
  auto* ps = pr->gameObject()->GetComponent<ParticleSystem>();
  if (!ps || ps->particleCount() == 0) return;
  Material* m = pr->sharedMaterial().get();
  static auto defaultTex = Texture::Get("glow");
  Texture* tex = m && m->mainTexture ? m->mainTexture.get() : defaultTex.get();
  BlendMode blend = m ? m->blend : BlendMode::Additive;
  SetState(TexId(tex), false, blend);
  Color mc = m ? Mul(m->color, m->GetColor("_TintColor")) : Color(1, 1, 1, 1);
  // Local particles follow their object and pass through its matrix. Otherwise positions are taken
  // as world positions and stay put when the object moves on.
  bool local = ps->main.simulationSpace == ParticleSystemSimulationSpace::Local;
  Matrix4 w = ps->transform().localToWorldMatrix();
  for (const auto& p : ps->particles()) {
    Vector3 pos = local ? Vector3(w * Vector4(p.position, 1)) : p.position;
    float half = ps->ParticleSize(p) * 0.5f;
    Color c = Mul(ps->ParticleColor(p), mc);
    if (c.a <= 0.002f || half <= 0) continue;
    Vector3 rt, up;
    // Lies flat in the world's xz plane, whatever the camera does.
    if (pr->renderMode == ParticleRenderMode::HorizontalBillboard) {
      rt = Vector3(half, 0, 0);
      up = Vector3(0, 0, half);
    } else if (pr->renderMode == ParticleRenderMode::Stretch && glm::length(p.velocity) > 0.01f) {
      // Only the rotation and scale part of the matrix: a velocity must not be shifted by the
      // object's position.
      Vector3 v = local ? glm::mat3(w) * p.velocity : p.velocity;
      Vector3 dir = glm::normalize(v);
      // At right angles to both the motion and the line of sight, so the streak shows its broad
      // side. A particle flying straight at the camera gives no such direction, and the camera's
      // right is used.
      Vector3 side = glm::cross(dir, g_camPos - pos);
      side = glm::length(side) > 1e-5f ? glm::normalize(side) : g_camRight;
      rt = side * half;
      // Length grows with speed: a speed of 5 and a lengthScale of 2 give 1 + 5 * 2 / 10 = 2,
      // twice the plain size.
      up = dir * half * (1 + glm::length(v) * pr->lengthScale / 10);
    } else {
      // Turns the camera's right and up axes about the view direction, so a rotated particle still
      // faces the camera.
      float a = glm::radians(p.rotation), cs = std::cos(a), sn = std::sin(a);
      rt = (g_camRight * cs + g_camUp * sn) * half;
      up = (-g_camRight * sn + g_camUp * cs) * half;
    }
    Quad(pos - rt - up, pos + rt - up, pos + rt + up, pos - rt + up, {0, 0}, {1, 1}, c);
  }
}

void DrawTrail(TrailRenderer* tr) {
  const auto& pts = tr->points();
  // A single point makes no segment.
  if (pts.size() < 2) return;
  Material* m = tr->sharedMaterial().get();
  static auto tex = Texture::Get("white");
  SetState(TexId(m && m->mainTexture ? m->mainTexture.get() : tex.get()), false,
           tr->additive ? BlendMode::Additive : BlendMode::Alpha);
  float now = Time::time();
  Color mc = m ? Mul(m->color, m->GetColor("_TintColor")) : Color(1, 1, 1, 1);
  // One side vector per point (from its neighbours), shared by the segments meeting there,
  // so the ribbon has no gaps at its joints.
  const size_t n = pts.size();
  std::vector<Vector3> side(n);
  std::vector<Color> col(n);
  for (size_t i = 0; i < n; ++i) {
    // The direction runs from the previous point to the next; at the two ends the point itself
    // stands in for the absent neighbour.
    Vector3 d = pts[std::min(i + 1, n - 1)].position - pts[i > 0 ? i - 1 : 0].position;
    // Neighbours at the same place give no direction. The view direction then stands in, so the
    // cross product below still has something to work on.
    if (glm::length(d) < 1e-6f) d = g_camFwd;
    Vector3 sv = glm::cross(d, g_camPos - pts[i].position);
    sv = glm::length(sv) > 1e-6f ? glm::normalize(sv) : g_camRight;
    // Age as a share of the trail's lifetime, 0 at birth and 1 at the end. The lower bound keeps a
    // lifetime of 0 from dividing by zero.
    float t = Clamp01((now - pts[i].birth) / std::max(tr->time, 1e-3f));
    // Half the width, as the ribbon extends to both sides of its point. From width 0.4 down to 0,
    // a half-aged point gets 0.2 in all, 0.1 on each side.
    side[i] = sv * Lerp(tr->startWidth, tr->endWidth, t) * 0.5f;
    col[i] = Mul(tr->colorGradient.Evaluate(t), mc);
  }
  // n points give n - 1 segments of two triangles each. The texture is laid over each segment
  // anew, u running from 0 to 1.
  for (size_t i = 1; i < n; ++i) {
    const Vector3 &a = pts[i - 1].position, &b = pts[i].position;
    Vert(a - side[i - 1], {0, 0}, col[i - 1]);
    Vert(b - side[i], {1, 0}, col[i]);
    Vert(b + side[i], {1, 1}, col[i]);
    Vert(a - side[i - 1], {0, 0}, col[i - 1]);
    Vert(b + side[i], {1, 1}, col[i]);
    Vert(a + side[i - 1], {0, 1}, col[i - 1]);
  }
}

// Glyph quads of a laid-out text. `toTarget` maps layout units to the target space
// (canvas units or world), `pxPerUnit` the raster size per layout unit.
template <typename F>
void EmitGlyphs(const TextLayout& lay, const std::string& face, float pxPerUnit, Color tint, Vector2 offset, F toTarget,
                const Color* overrideColor = nullptr) {
  // Without the regular face nothing is drawn. Bold glyphs use the matching "-Bold" face when
  // there is one, else the regular one; a face already named bold serves both.
  Font* regular = Font::Get(face);
  if (!regular) return;
  Font* bold = face.find("-Bold") == std::string::npos ? Font::Get(face + "-Bold") : regular;
  // All glyphs live in one atlas, so a whole text, and texts following each other, can go out in
  // one draw call.
  SetState(g_atlas.tex, true, BlendMode::Alpha);
  for (const LayoutGlyph& g : lay.glyphs) {
    Font* f = g.bold && bold ? bold : regular;
    // Whole pixel sizes let texts of nearly equal size share atlas entries; below 4 px the glyph
    // is rasterized at 4 and scaled down. Size 22 at 1.5 pixels per unit is rasterized at 33 px,
    // and k = 22 / 33 brings it back to layout units.
    int px = std::max(4, static_cast<int>(std::lround(g.size * pxPerUnit)));
    const Glyph* gl = GetGlyph(f, g.codepoint, px);
    // Null means that the atlas is full and zero width that there is nothing to see, such as a
    // space; the other glyphs keep their places either way.
    if (!gl || gl->w == 0) continue;
    float k = g.size / px;  // layout units per raster pixel
    // Layout y points up while yoff counts down from the baseline to the bitmap's top, hence the
    // minus. The bottom edge then lies one bitmap height below.
    float x0 = g.x + gl->xoff * k + offset.x, y1 = g.y - gl->yoff * k + offset.y;
    float x1 = x0 + gl->w * k, y0 = y1 - gl->h * k;
    // Shadow and outline passes override the colour, so coloured rich text does not show in them.
    // The tint, which carries the fading, still applies.
    Color c = overrideColor ? *overrideColor : g.color;
    c = Mul(c, tint);
    Quad(toTarget(x0, y0), toTarget(x1, y0), toTarget(x1, y1), toTarget(x0, y1), {gl->u0, gl->v0}, {gl->u1, gl->v1}, c);
  }
}

void DrawTextMesh(TextMesh* tm) {
  if (tm->text.empty()) return;
  Color tint(1, 1, 1, 1);
  if (auto m = tm->sharedMaterial()) tint = Mul(m->color, m->GetColor("_TintColor"));
  auto runs = ParseRichText(tm->text, tm->color, static_cast<float>(tm->fontSize), tm->richText);
  TextLayout lay = LayoutText(runs, tm->font, {0, 0}, tm->anchor, false, tm->lineSpacing);
  // World units per layout unit: a characterSize of 1 makes each layout unit 0.1 world units.
  float s = tm->characterSize / 10;
  Matrix4 w = tm->transform().localToWorldMatrix();
  auto P = [&](float x, float y) { return Vector3(w * Vector4(x * s, y * s, 0, 1)); };
  // Aims at glyphs about 96 px high whatever the font size: size 48 gets factor 2. The bounds cut
  // in at the extremes: size 20 would need 4.8 and gets 3, or 60 px.
  float px = std::clamp(96.0f / tm->fontSize, 0.5f, 3.0f);
  if (tm->outlineColor.a > 0) {
    // The outline is the text drawn four times, shifted diagonally by 4.5 % of the font size,
    // before the text itself goes on top.
    float o = tm->fontSize * 0.045f;
    Color oc = tm->outlineColor;
    // Lets the outline fade out along with the text.
    oc.a *= tm->color.a;
    for (Vector2 d : {Vector2(o, -o), Vector2(-o, -o), Vector2(o, o), Vector2(-o, o)})
      EmitGlyphs(lay, tm->font, px, tint, d, P, &oc);
  }
  EmitGlyphs(lay, tm->font, px, tint, {0, 0}, P);
}

// ------------------------------------------------------------------ UI

float g_uiScale = 1;  // pixels per canvas unit

void SetScissor(const UINode& n) {
  bool want = n.clipped;
  Vector4 r = n.clip;
  // The rectangle matters only when clipping is wanted, so unclipped nodes with differing
  // rectangles stay in one batch.
  if (want != g_batch.scissor || (want && r != g_batch.scissorRect)) {
    Flush();
    g_batch.scissor = want;
    g_batch.scissorRect = r;
    if (want) {
      // The clip is x, y, width and height in canvas units, while GL wants window pixels, hence
      // the viewport corner. The corner is rounded down and the size up: at scale 1.5, x 10.5
      // becomes 15.75 and then 15, and a width of 20 becomes 30.
      g_batch.scissorPx[0] = g_viewport[0] + static_cast<GLint>(std::floor(r.x * g_uiScale));
      g_batch.scissorPx[1] = g_viewport[1] + static_cast<GLint>(std::floor(r.y * g_uiScale));
      g_batch.scissorPx[2] = static_cast<GLint>(std::ceil(r.z * g_uiScale));
      g_batch.scissorPx[3] = static_cast<GLint>(std::ceil(r.w * g_uiScale));
    }
  }
}

Viewport g_frame;  // the column and the window of the frame being drawn
void SetOrigin(GLint x, GLint y, int w, int h);

// An image spanning the window: its rows across the whole window width, the sides too.
void DrawAcrossWindow(const UINode& n, Image* img, Color c) {
  const Vector2 lo = -n.pivot * n.size, hi = lo + n.size;
  // Only the node's vertical extent is used; the width comes from the window.
  const float y0 = (n.matrix * Vector4(lo, 0, 1)).y, y1 = (n.matrix * Vector4(hi, 0, 1)).y;
  // Copied because SetOrigin and FlatView below overwrite both, and the column's state has to be
  // put back afterwards.
  const GLint column[4] = {g_viewport[0], g_viewport[1], g_viewport[2], g_viewport[3]};
  const Vector2 view = g_flatView;
  // Widens the view in step with the viewport, so a canvas unit keeps its size in pixels: 720
  // units over a 600 px column become 1800 units over a 1500 px window.
  const float wide = view.x * static_cast<float>(g_frame.windowWidth) / static_cast<float>(std::max(1, column[2]));
  // Also flushes what was batched for the column, before the view changes.
  SetOrigin(0, column[1], g_frame.windowWidth, column[3]);
  FlatView(wide, view.y);
  Sprite* s = img->sprite.get();
  SetState(TexId(s ? s->texture.get() : nullptr), false, BlendMode::Alpha);
  Quad({0, y0, 0}, {wide, y0, 0}, {wide, y1, 0}, {0, y1, 0}, {0, 0}, {1, 1}, c);
  // Flushes the wide quad while its own view still holds, so it has to come before FlatView.
  SetOrigin(column[0], column[1], column[2], column[3]);
  FlatView(view.x, view.y);
}

// Draws an image in one of four ways: across the window, in nine slices, partly filled, or as one
// quad. The fill and slice cases work inside the rectangle that preserveAspect may have shrunk.
void DrawImage(const UINode& n, Image* img) {
  Color c = img->DrawColor();
  c.a *= n.alpha;
  if (c.a <= 0.002f) return;
  // Applies when the column is narrower than the window. A clipped image stays in the column,
  // where its clip rectangle is measured.
  if (img->spanWindow && g_frame.width > 0 && g_frame.width < g_frame.windowWidth && !n.clipped) {
    DrawAcrossWindow(n, img, c);
    return;
  }
  Sprite* s = img->sprite.get();
  SetState(TexId(s ? s->texture.get() : nullptr), false, BlendMode::Alpha);
  Vector2 lo = -n.pivot * n.size, hi = lo + n.size;
  if (img->preserveAspect && s) {
    Vector2 ss = s->size();
    if (ss.x > 0 && ss.y > 0) {
      float ar = ss.x / ss.y, w = n.size.x, h = n.size.y;
      // Shrinks the longer side and centres the result: a square sprite in a 300x100 node is drawn
      // 100x100 in the middle.
      if (w / h > ar) w = h * ar; else h = w / ar;
      Vector2 c0 = (lo + hi) * 0.5f;
      lo = c0 - Vector2(w, h) * 0.5f;
      hi = c0 + Vector2(w, h) * 0.5f;
    }
  }
  const Matrix4& m = n.matrix;
  auto P = [&](float x, float y) { return Vector3(m * Vector4(x, y, 0, 1)); };
  if (img->type == ImageType::Sliced && s && (s->border.x > 0 || s->border.y > 0 || s->border.z > 0 || s->border.w > 0)) {
    Vector2 tsz(static_cast<float>(s->texture->width()), static_cast<float>(s->texture->height()));
    // Canvas units per border pixel. At 100 pixels per unit and a multiplier of 2, k is 0.5 and a
    // 20 px border is drawn 10 units wide.
    float k = img->pixelsPerUnitMultiplier > 0 ? 100 / s->pixelsPerUnit / img->pixelsPerUnitMultiplier : 1;
    float bl = s->border.x * k, bb = s->border.y * k, br = s->border.z * k, bt = s->border.w * k;
    // Borders that do not fit shrink together: two of 30 in a width of 40 become 20 each and leave
    // no middle. The small lower bound avoids dividing by zero.
    float sx = std::min(1.0f, (hi.x - lo.x) / std::max(bl + br, 1e-3f));
    float sy = std::min(1.0f, (hi.y - lo.y) / std::max(bb + bt, 1e-3f));
    bl *= sx; br *= sx; bb *= sy; bt *= sy;
    float xs[4] = {lo.x, lo.x + bl, hi.x - br, hi.x};
    float ys[4] = {lo.y, lo.y + bb, hi.y - bt, hi.y};
    // Texture coordinates come from the unscaled borders, so a shrunken border still shows all of
    // its part of the texture.
    float us[4] = {0, s->border.x / tsz.x, 1 - s->border.z / tsz.x, 1};
    // v: 0 is the texture's top row.
    float vs[4] = {1, 1 - s->border.y / tsz.y, s->border.w / tsz.y, 0};
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 3; ++i) {
        // Cells without extent, from an absent border or a squeezed middle, add no vertices.
        if (xs[i + 1] <= xs[i] || ys[j + 1] <= ys[j]) continue;
        Quad(P(xs[i], ys[j]), P(xs[i + 1], ys[j]), P(xs[i + 1], ys[j + 1]), P(xs[i], ys[j + 1]), {us[i], vs[j + 1]},
             {us[i + 1], vs[j]}, c);
      }
    return;
  }
  if (img->type == ImageType::Filled) {
    float f = Clamp01(img->fillAmount);
    if (f <= 0) return;
    if (img->fillMethod == FillMethod::Horizontal || img->fillMethod == FillMethod::Vertical) {
      Vector2 a = lo, b = hi;
      if (img->fillMethod == FillMethod::Horizontal) {
        // Origin 1 fills from the right, or from the top in the vertical case; other values fill
        // from the left or the bottom.
        if (img->fillOrigin == 1) a.x = hi.x - (hi.x - lo.x) * f;
        else b.x = lo.x + (hi.x - lo.x) * f;
      } else {
        if (img->fillOrigin == 1) a.y = hi.y - (hi.y - lo.y) * f;
        else b.y = lo.y + (hi.y - lo.y) * f;
      }
      Vector2 span = glm::max(hi - lo, Vector2(1e-6f));
      // The visible part as fractions of the full rectangle, so the texture is cut off and not
      // squeezed. A horizontal fill of 0.25 from the left draws the left quarter with u from 0 to
      // 0.25.
      Vector2 f0 = (a - lo) / span, f1 = (b - lo) / span;
      // uv0: left and top of the visible part; uv2: right and bottom (v 0 is the top row).
      Quad(P(a.x, a.y), P(b.x, a.y), P(b.x, b.y), P(a.x, b.y), {f0.x, 1 - f1.y}, {f1.x, 1 - f0.y}, c);
      return;
    }
    // Radial: a fan from the centre, the rim mapped onto the rectangle.
    Vector2 ctr = (lo + hi) * 0.5f, half = (hi - lo) * 0.5f;
    // Angles in degrees, 0 to the right and counting anticlockwise: origin 0 starts at the bottom,
    // 1 at the right, 2 at the top, others at the left.
    float start = (img->fillOrigin == 0 ? -90.0f : img->fillOrigin == 1 ? 0.0f : img->fillOrigin == 2 ? 90.0f : 180.0f);
    // A full turn has 64 segments and a half fill 32; tiny fills still get two.
    int segs = std::max(2, static_cast<int>(64 * f));
    auto rim = [&](float deg) {
      float a = glm::radians(deg);
      Vector2 d(std::cos(a), std::sin(a));
      // Stretches the direction until it meets the square's edge. At 45 degrees (0.707, 0.707) is
      // multiplied by 1.414 and reaches the corner (1, 1).
      float k = 1 / std::max(std::abs(d.x), std::abs(d.y));
      return d * k;  // on the unit square
    };
    for (int i = 0; i < segs; ++i) {
      float a0 = start + (img->fillClockwise ? -1.0f : 1.0f) * 360 * f * i / segs;
      float a1 = start + (img->fillClockwise ? -1.0f : 1.0f) * 360 * f * (i + 1) / segs;
      Vector2 r0 = rim(a0), r1 = rim(a1);
      // From the square's -1 to 1 to texture coordinates 0 to 1, with v turned because the
      // texture's first row is its top.
      auto UV = [](Vector2 q) { return Vector2(q.x * 0.5f + 0.5f, 0.5f - q.y * 0.5f); };
      Vert(P(ctr.x, ctr.y), {0.5f, 0.5f}, c);
      Vert(P(ctr.x + r0.x * half.x, ctr.y + r0.y * half.y), UV(r0), c);
      Vert(P(ctr.x + r1.x * half.x, ctr.y + r1.y * half.y), UV(r1), c);
    }
    return;
  }
  Quad(P(lo.x, lo.y), P(hi.x, lo.y), P(hi.x, hi.y), P(lo.x, hi.y), {0, 0}, {1, 1}, c);
}

void DrawText(const UINode& n, Text* t) {
  if (t->text.empty()) return;
  Color base = t->DrawColor();
  float alpha = base.a * n.alpha;
  if (alpha <= 0.002f) return;
  // Carries only alpha: each glyph's colour, and its own alpha, comes from the layout or the
  // override.
  Color tint(1, 1, 1, t->fadeAlpha() * n.alpha);
  const TextLayout lay = t->Layout(n.size).layout;
  // The layout measures from the rectangle's lower left corner, so that corner is added to each
  // point.
  Vector2 lo = -n.pivot * n.size;
  const Matrix4& m = n.matrix;
  auto P = [&](float x, float y) { return Vector3(m * Vector4(lo.x + x, lo.y + y, 0, 1)); };
  // Takes the node's horizontal scale into account as well, so enlarged text is rasterized larger,
  // not blown up. The lower bound keeps a node scaled to nothing from asking for size 0.
  float scale = g_uiScale * std::max(0.01f, std::abs(m[0][0]));  // raster at screen pixels
  // Shadow, outline and text follow in this order because later quads cover earlier ones.
  if (t->shadowColor.a > 0) {
    Color sc = t->shadowColor;
    EmitGlyphs(lay, t->font, scale, tint, t->shadowOffset, P, &sc);
  }
  if (t->outlineColor.a > 0) {
    Color oc = t->outlineColor;
    float o = t->outlineWidth;
    // Eight shifted copies around the text. The diagonals are shortened by 0.7 to lie about as far
    // out as the straight ones: for a width of 2, (1.4, 1.4) is 1.98 away.
    for (Vector2 d : {Vector2(o, 0), Vector2(-o, 0), Vector2(0, o), Vector2(0, -o), Vector2(o, o) * 0.7f,
                      Vector2(-o, o) * 0.7f, Vector2(o, -o) * 0.7f, Vector2(-o, -o) * 0.7f})
      EmitGlyphs(lay, t->font, scale, tint, d, P, &oc);
  }
  EmitGlyphs(lay, t->font, scale, tint, {0, 0}, P);
}

// Particle systems under a canvas simulate in canvas units, with the world origin at the
// canvas centre (their objects' transforms chain the anchored positions).
void DrawParticlesUI(const UINode& n, ParticleSystemRenderer* pr) {
  auto* ps = pr->gameObject()->GetComponent<ParticleSystem>();
  if (!ps || ps->particleCount() == 0) return;
  Material* m = pr->sharedMaterial().get();
  static auto defaultTex = Texture::Get("glow");
  Texture* tex = m && m->mainTexture ? m->mainTexture.get() : defaultTex.get();
  SetState(TexId(tex), false, m ? m->blend : BlendMode::Additive);
  Color mc = m ? Mul(m->color, m->GetColor("_TintColor")) : Color(1, 1, 1, 1);
  Vector3 origin(Canvas::Size() * 0.5f, 0);
  bool local = ps->main.simulationSpace == ParticleSystemSimulationSpace::Local;
  Matrix4 w = ps->transform().localToWorldMatrix();
  for (const auto& p : ps->particles()) {
    Vector3 pos = (local ? Vector3(w * Vector4(p.position, 1)) : p.position) + origin;
    // The flat view shows z from -1 to 1, so a particle that drifts in depth would otherwise
    // vanish.
    pos.z = 0;
    float half = ps->ParticleSize(p) * 0.5f;
    Color c = Mul(ps->ParticleColor(p), mc);
    c.a *= n.alpha;
    if (c.a <= 0.002f || half <= 0) continue;
    // An upright square for each particle, whatever the render mode.
    Vector3 rt(half, 0, 0), up(0, half, 0);
    Quad(pos - rt - up, pos + rt - up, pos + rt + up, pos - rt + up, {0, 0}, {1, 1}, c);
  }
}

void DrawCanvas(Canvas* c) {
  // Nodes are painted in layout order, later ones over earlier ones.
  for (const UINode& n : EventSystem::Layout(c)) {
    for (int i = 0; i < n.drawCount; ++i) {
      const UIDrawable& d = n.draws[i];
      if (!d.component->enabled() || d.component->IsDestroyed()) continue;
      // Set for each drawable before its vertices are added; an unchanged clip costs nothing.
      SetScissor(n);
      switch (d.kind) {
        case UIDrawable::Kind::Image: DrawImage(n, static_cast<Image*>(d.component)); break;
        case UIDrawable::Kind::Text: DrawText(n, static_cast<Text*>(d.component)); break;
        case UIDrawable::Kind::Particles: DrawParticlesUI(n, static_cast<ParticleSystemRenderer*>(d.component)); break;
      }
    }
  }
}

// Sends out the quads of the preceding pass first, while their own view and depth state still
// hold. w and h are the column's size in pixels, from which the canvas scale follows.
void BeginUI(int w, int h) {
  Flush();
  Vector2 size = Canvas::SizeFor(w, h);
  g_uiScale = Canvas::ScaleFactor(w);
  FlatView(size.x, size.y);
  // UI neither tests nor writes depth: order alone decides what covers what.
  api.Disable(GL_DEPTH_TEST);
  api.DepthMask(GL_FALSE);
}

void EndUI() {
  Flush();
  // Forgetting the clip makes the next pass work out its pixel rectangle anew. An equal clip in
  // canvas units can mean other pixels there, as viewport and scale may differ.
  if (g_batch.scissor) {
    g_batch.scissor = false;
    api.Disable(GL_SCISSOR_TEST);
  }
}

// A colour texture of the screen's size to hold the backdrop; false when the driver
// cannot render into one (the backdrop is then drawn each frame).
bool BackdropTarget(int w, int h) {
  Backdrop& b = g_backdrop;
  // Reused while the window keeps its size; otherwise the same names get new storage.
  if (b.fbo && b.texW == w && b.texH == h) return true;
  if (!b.fbo) {
    api.GenFramebuffers(1, &b.fbo);
    api.GenTextures(1, &b.tex);
  }
  auto attach = [&](bool bgra) {
    api.BindTexture(GL_TEXTURE_2D, b.tex);
    if (bgra) api.TexImage2D(GL_TEXTURE_2D, 0, GL_BGRA_EXT, w, h, 0, GL_BGRA_EXT, GL_UNSIGNED_BYTE, nullptr);
    else api.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // GL's default minifying filter expects mip levels, which this texture does not have.
    api.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    api.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    api.BindFramebuffer(GL_FRAMEBUFFER, b.fbo);
    api.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, b.tex, 0);
    bool complete = api.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    // The window is the render target again, whether or not the attempt worked.
    api.BindFramebuffer(GL_FRAMEBUFFER, 0);
    return complete;
  };
  // A driver that lists BGRA textures but cannot render into one gets the RGBA picture.
  bool ok = (g_bgra && attach(true)) || attach(false);
  // On failure the size becomes 0, so the next frame that needs a picture tries again.
  b.texW = ok ? w : 0;
  b.texH = ok ? h : 0;
  if (!ok) LogOnce("gl-backdrop", "GL: no render target for the backdrop; drawing it every frame");
  return ok;
}

// Draws a recording in its viewports and views; `flipped`, upside down into a target of the
// recording's height.
void Replay(const Recording& r, bool flipped) {
  // Null and negative sizes make the first command set its viewport and view.
  const GLint* vp = nullptr;
  float vw = -1, vh = -1;
  for (const Command& c : r.commands) {
    if (!vp || !std::equal(vp, vp + 4, c.viewport)) {
      vp = c.viewport;
      // Mirrors the viewport in the target: in a height of 1000, an area from 100 to 700 becomes
      // one from 300 to 900. The clip rectangle below is mirrored in the same way.
      api.Viewport(vp[0], flipped ? r.height - (vp[1] + vp[3]) : vp[1], vp[2], vp[3]);
    }
    if (c.viewW != vw || c.viewH != vh) {
      vw = c.viewW;
      vh = c.viewH;
      FlatView(vw, vh, flipped);
    }
    GLint px[4] = {c.scissorPx[0], c.scissorPx[1], c.scissorPx[2], c.scissorPx[3]};
    if (flipped) px[1] = r.height - (px[1] + px[3]);
    Submit(r.verts.data() + c.first, c.count, c.tex, c.alphaTex, c.blend, c.scissor, px);
  }
  // The scissor is switched off and the viewport put back to what g_viewport says. The flat view
  // is left at the last command's, so later passes set their own.
  api.Disable(GL_SCISSOR_TEST);
  api.Viewport(g_viewport[0], g_viewport[1], g_viewport[2], g_viewport[3]);
}

void SetOrigin(GLint x, GLint y, int w, int h) {
  // Before g_viewport changes, because waiting vertices belong to the old viewport and a recorded
  // command copies it at this moment.
  Flush();
  g_viewport[0] = x;
  g_viewport[1] = y;
  g_viewport[2] = w;
  g_viewport[3] = h;
  api.Viewport(x, y, w, h);
}

// The background canvases in a column of the window at (x, y).
void DrawBackgroundCanvases(const std::vector<Canvas*>& canvases, GLint x, GLint y, int w, int h) {
  SetOrigin(x, y, w, h);
  BeginUI(w, h);
  for (Canvas* c : canvases)
    if (c->renderMode == CanvasRenderMode::Background) DrawCanvas(c);
  EndUI();
}

// The window beside the column: the background canvases repeated side by side, dimmed.
void DrawSides(const std::vector<Canvas*>& canvases, const Viewport& v) {
  // Nothing to do when the column fills the window. A width of 0 also has to stop here, as the
  // loop below would never end.
  if (v.width <= 0 || v.width >= v.windowWidth) return;
  // Adds a copy on either side until both margins are covered. A 600 px column at 600 in an 1800
  // px window needs one round, at 0 and 1200; the second test finds 0 > 0 and 1800 < 1800 both
  // false.
  for (int k = 1; v.x - (k - 1) * v.width > 0 || v.x + k * v.width < v.windowWidth; ++k)
    for (int side : {-1, 1}) DrawBackgroundCanvases(canvases, v.x + side * k * v.width, v.y, v.width, v.height);
  SetOrigin(0, 0, v.windowWidth, v.windowHeight);
  Flush();
  FlatView(static_cast<float>(v.windowWidth), static_cast<float>(v.windowHeight));
  api.Disable(GL_DEPTH_TEST);
  SetState(g_white, false, BlendMode::Alpha);
  // Black at 0.45 leaves 55 % of the brightness.
  const Color dim(0, 0, 0, 0.45f);
  const float x0 = static_cast<float>(v.x), x1 = static_cast<float>(v.x + v.width);
  const float W = static_cast<float>(v.windowWidth), H = static_cast<float>(v.windowHeight);
  Quad({0, 0, 0}, {x0, 0, 0}, {x0, H, 0}, {0, H, 0}, {0, 0}, {1, 1}, dim);
  Quad({x1, 0, 0}, {W, 0, 0}, {W, H, 0}, {x1, H, 0}, {0, 0}, {1, 1}, dim);
  Flush();
}

// The kept picture onto the whole window. Its first row is the screen's top: copied with
// its rows turned back.
void CopyBackdrop() {
  const Backdrop& b = g_backdrop;
  // The scissor test would cut a framebuffer copy as well.
  api.Disable(GL_SCISSOR_TEST);
  api.BindFramebuffer(GL_READ_FRAMEBUFFER, b.fbo);
  // The source rows are given from the height down to 0, which turns the upside-down picture
  // upright. Sizes are equal, so no pixel is filtered.
  api.BlitFramebuffer(0, b.cached.height, b.cached.width, 0, 0, 0, b.cached.width, b.cached.height, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
  api.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
}

// Clears the window and draws the background canvases in the column, and beside a column
// narrower than the window its dimmed sides: from the kept picture when they draw exactly
// what they drew when it was made, else drawn anew (into the picture).
void DrawBackground(const std::vector<Canvas*>& canvases, const Viewport& v, Color clear) {
  Backdrop& b = g_backdrop;
  const int w = v.windowWidth, h = v.windowHeight;
  b.now.Clear();
  b.now.width = w;
  b.now.height = h;
  b.now.clear = clear;
  // From here until it is cleared nothing is drawn: the canvases run their normal code and Flush
  // collects the result.
  b.recording = true;
  DrawSides(canvases, v);
  DrawBackgroundCanvases(canvases, v.x, v.y, v.width, v.height);
  b.recording = false;
  SetOrigin(0, 0, w, h);
  api.ClearColor(clear.r, clear.g, clear.b, 1);
  // Clearing depth obeys the depth mask, which BeginUI switched off.
  api.DepthMask(GL_TRUE);
  // Holds for one frame only, so it is taken and reset at once.
  const bool primed = b.primed;
  b.primed = false;
  if (b.now.commands.empty()) {
    b.valid = false;  // nothing to keep: no copy is started for the next frame either
    api.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    return;
  }
  if (!(b.valid && b.now.SameAs(b.cached))) {
    // Stays false if no target can be had, so an outdated picture is not used later.
    b.valid = false;
    if (!BackdropTarget(w, h)) {
      api.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      Replay(b.now, false);
      return;
    }
    api.BindFramebuffer(GL_FRAMEBUFFER, b.fbo);
    api.Clear(GL_COLOR_BUFFER_BIT);
    Replay(b.now, true);
    api.BindFramebuffer(GL_FRAMEBUFFER, 0);
    // cached now describes what the texture shows; now takes over the old storage and is emptied
    // next frame.
    std::swap(b.cached, b.now);
    b.valid = true;
    CopyBackdrop();
  } else if (!primed) {
    // The picture is unchanged but not yet in the window. Had PrimeNextFrame copied it already,
    // even this copy would be saved.
    CopyBackdrop();
  }
  // The copy has replaced the whole window's colours, so only depth is left to clear.
  api.Clear(GL_DEPTH_BUFFER_BIT);
  g_stats.drawCalls++;
}

bool g_overlay = false;
FrameSplit g_split;

// A dark panel at the top left with the split as figures and as bars on a 60 Hz frame.
void DrawOverlay(int w, int h) {
  BeginUI(w, h);
  const Vector2 size = Canvas::SizeFor(w, h);
  const float x0 = 12, top = size.y - 12, width = 330, lineH = 30;
  const double frame = 1000.0 / 60;
  struct Row {
    const char* name;
    double ms;
    Color color;
  };
  const Row rows[] = {{"update", g_split.updateMs, Color(0.35f, 0.8f, 1, 1)},
                      {"draw", g_split.drawMs, Color(1, 0.7f, 0.25f, 1)},
                      {"wait", g_split.waitMs, Color(0.5f, 0.5f, 0.55f, 1)}};
  // Five lines of 30 and a margin of 12: 162 units, for four lines of text and the bar.
  const float panelH = lineH * 5 + 12;
  SetState(g_white, false, BlendMode::Alpha);
  Quad({x0, top - panelH, 0}, {x0 + width, top - panelH, 0}, {x0 + width, top, 0}, {x0, top, 0}, {0, 0}, {1, 1},
       Color(0, 0, 0, 0.6f));
  // The bar: the three parts side by side, scaled to one 60 Hz frame.
  float bx = x0 + 8;
  const float barY = top - panelH + 8, barW = width - 16;
  for (const Row& r : rows) {
    // Each part is limited to one frame and then to what is left of the bar, so a slow frame fills
    // the bar without running over. 10 ms of 16.67 take 0.6 of 314 units, about 188.
    float bw = static_cast<float>(std::min(r.ms / frame, 1.0) * barW);
    bw = std::min(bw, x0 + 8 + barW - bx);
    Quad({bx, barY, 0}, {bx + bw, barY, 0}, {bx + bw, barY + 14, 0}, {bx, barY + 14, 0}, {0, 0}, {1, 1}, r.color);
    bx += bw;
  }
  char buf[96];
  // The frame figure is update plus draw; waiting is listed on its own line.
  std::snprintf(buf, sizeof buf, "frame %.2f ms  p99 %.2f", g_split.updateMs + g_split.drawMs, g_split.p99Ms);
  std::string text = buf;
  for (const Row& r : rows) {
    std::snprintf(buf, sizeof buf, "\n%-7s %6.2f ms", r.name, r.ms);
    text += buf;
  }
  auto runs = ParseRichText(text, Color(1, 1, 1, 1), 22, false);
  TextLayout lay = LayoutText(runs, "DejaVuSans", {width - 16, lineH * 4}, TextAnchor::UpperLeft, false, 1);
  // The lower left corner of the text box, since the layout's y points up: one box height below
  // the panel's top margin.
  const Vector2 origin(x0 + 8, top - 8 - lineH * 4);
  auto P = [&](float x, float y) { return Vector3(origin.x + x, origin.y + y, 0); };
  EmitGlyphs(lay, "DejaVuSans", g_uiScale, Color(1, 1, 1, 1), {0, 0}, P);
  EndUI();
}

}  // namespace

// Builds the GL objects needed for a first screen of UI; mesh programs follow at their first use.
// Needs a current context. Returns false when a quad program does not link.
bool Init() {
  // This alone makes the handles cached in textures and meshes outdated: TexId and Upload compare
  // it and upload again.
  ++g_gpuContext;
  g_backdrop = Backdrop{};
  g_texContent.clear();
  // The mesh programs belong to the old context: they link again at their first use.
  g_lit.id = g_unlit.id = 0;
  g_meshLinkFailed = false;
  g_current = nullptr;
  const std::string head = "#version 300 es\n";
  g_quad[0].id = Link(kQuadVS, (head + kQuadFS).c_str());
  g_quad[1].id = Link(kQuadVS, (head + "#define ALPHA_TEX 1\n" + kQuadFS).c_str());
  if (!g_quad[0].id || !g_quad[1].id) return false;
  auto U = [](GLuint p, const char* n) { return api.GetUniformLocation(p, n); };
  for (QuadProgram& q : g_quad) {
    q.vp = U(q.id, "uVP");
    q.tex = U(q.id, "uTex");
    q.camPos = U(q.id, "uCamPos");
    q.fade = U(q.id, "uFade");
  }

  const char* ext = reinterpret_cast<const char*>(api.GetString(GL_EXTENSIONS));
  g_bgra = ext && std::strstr(ext, "GL_EXT_texture_format_BGRA8888");

  api.GenTextures(1, &g_white);
  api.BindTexture(GL_TEXTURE_2D, g_white);
  // All bytes are equal, so byte order does not matter.
  std::uint32_t white = 0xFFFFFFFFu;
  api.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, &white);
  api.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  api.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

  api.GenTextures(1, &g_atlas.tex);
  // Binds the atlas too, so the filter and wrap settings below apply to it.
  AtlasClear();
  api.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  api.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  api.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  api.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

  api.GenVertexArrays(1, &g_batch.vao);
  api.GenBuffers(1, &g_batch.vbo);
  api.BindVertexArray(g_batch.vao);
  api.BindBuffer(GL_ARRAY_BUFFER, g_batch.vbo);
  g_batch.capacity = 1 << 20;
  api.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(g_batch.capacity), nullptr, GL_STREAM_DRAW);
  // Stored in the batch's vertex array, so Submit has only to bind it. Submit gives this same
  // buffer new storage when it grows, which leaves the layout valid.
  api.EnableVertexAttribArray(0);
  api.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(QV), reinterpret_cast<void*>(0));
  api.EnableVertexAttribArray(1);
  api.VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(QV), reinterpret_cast<void*>(12));
  api.EnableVertexAttribArray(2);
  api.VertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(QV), reinterpret_cast<void*>(20));
  for (const QuadProgram& q : g_quad) {
    api.UseProgram(q.id);
    // Both programs read texture unit 0, the one Submit activates.
    api.Uniform1i(q.tex, 0);
  }
  return true;
}

void DrawFrame(int w, int h) { DrawFrame(Viewport{0, 0, w, h, w, h}); }

void DrawFrame(const Viewport& v) {
  const int w = v.width, h = v.height;
  g_frame = v;
  g_stats = {};
  g_width = w;
  g_height = h;
  // No quad is waiting at this point, so no glyph place is in use. A kept background is drawn anew
  // this frame if it has text, because the atlas's content count goes up.
  if (g_atlas.full) AtlasClear();
  SetOrigin(0, 0, v.windowWidth, v.windowHeight);
  Camera* cam = Camera::main();
  Color clear = cam ? cam->backgroundColor : Color(0.05f, 0.05f, 0.08f);
  api.DepthMask(GL_TRUE);
  auto canvases = EventSystem::Canvases();
  // The background canvases (and beside a narrower column its sides: the same canvases
  // repeated and dimmed) from their kept picture.
  DrawBackground(canvases, v, clear);
  // From here on drawing goes to the column; the background pass left the viewport at the whole
  // window.
  SetOrigin(v.x, v.y, w, h);

  if (cam) {
    g_scene = Scene{};
    g_floorsDrawn.clear();
    // Set before Collect, which measures each item's depth from them.
    g_camPos = cam->transform().position();
    g_camFwd = cam->transform().forward();
    g_camRight = cam->transform().right();
    g_camUp = cam->transform().up();
    for (GameObject* r : World::roots()) Collect(r);
    g_vp = cam->projectionMatrix() * cam->worldToCameraMatrix();

    api.Enable(GL_DEPTH_TEST);
    api.DepthFunc(GL_LEQUAL);
    api.DepthMask(GL_TRUE);
    SetupMeshProgram(cam);
    // Near meshes first within a queue, so the depth test can reject hidden pixels of farther ones
    // before they are shaded.
    std::sort(g_scene.opaque.begin(), g_scene.opaque.end(),
              [](const Item& a, const Item& b) { return a.queue != b.queue ? a.queue < b.queue : a.dist < b.dist; });
    for (const Item& it : g_scene.opaque) DrawMesh(it);

    for (Light* l : g_scene.lights)
      if (l->glow) {
        Item it;
        it.comp = l;
        it.kind = 5;
        // Glows join the transparent items with layer and order 0 and are sorted among them by
        // depth.
        it.dist = glm::dot(l->transform().position() - g_camPos, g_camFwd);
        it.queue = 3000;
        g_scene.transparent.push_back(it);
      }
    // Layer, order and queue outrank depth; within them the farther item comes first, so that
    // nearer ones blend over it. The stable sort keeps tree order for equals, which avoids flicker
    // between items at the same depth.
    std::stable_sort(g_scene.transparent.begin(), g_scene.transparent.end(), [](const Item& a, const Item& b) {
      if (a.layer != b.layer) return a.layer < b.layer;
      if (a.order != b.order) return a.order < b.order;
      if (a.queue != b.queue) return a.queue < b.queue;
      return a.dist > b.dist;
    });
    // Blended items are still hidden by opaque meshes but do not hide each other; floor-like
    // meshes switch writing on for themselves.
    api.DepthMask(GL_FALSE);
    QuadView(g_vp, g_camPos, cam->fadeStart, cam->fadeEnd);
    for (const Item& it : g_scene.transparent) {
      switch (it.kind) {
        case 0:
          // Quads sorted before this mesh have to be on screen first. Flushing binds a quad
          // program, so g_current no longer tells what is bound.
          Flush();
          g_current = nullptr;
          DrawMesh(it);
          break;
        case 1: DrawSprite(static_cast<SpriteRenderer*>(it.comp)); break;
        case 2: DrawParticles(static_cast<ParticleSystemRenderer*>(it.comp)); break;
        case 3: DrawTextMesh(static_cast<TextMesh*>(it.comp)); break;
        case 4: DrawTrail(static_cast<TrailRenderer*>(it.comp)); break;
        case 5: DrawGlow(static_cast<Light*>(it.comp)); break;
      }
    }
    // While the world view and the depth test still apply to the last quads.
    Flush();
  }

  BeginUI(w, h);
  for (Canvas* c : canvases)
    if (c->renderMode == CanvasRenderMode::Overlay) DrawCanvas(c);
  EndUI();
  if (g_overlay) DrawOverlay(w, h);
  // Leaves depth writing on, undoing what BeginUI switched off.
  api.DepthMask(GL_TRUE);
  g_last = g_stats;
}

// Copies the kept background into the window ahead of time, so the next DrawFrame can skip the
// copy if the background stays the same. Nothing else may draw to the window in between. If the
// background does change, DrawBackground paints over this copy.
void PrimeNextFrame() {
  Backdrop& b = g_backdrop;
  b.primed = false;
  // Without a current picture of matching size there is nothing to copy, and the next frame does
  // all the work itself.
  if (!b.valid || !b.fbo || b.texW != b.cached.width || b.texH != b.cached.height) return;
  CopyBackdrop();
  b.primed = true;
}

void Shutdown() {}

// Takes effect with the next DrawFrame; the figures stay as given until the next call.
void SetOverlay(bool on, const FrameSplit& split) {
  g_overlay = on;
  g_split = split;
}

bool OverlayShown() { return g_overlay; }

Stats LastStats() { return g_last; }

}  // namespace engine::glrender

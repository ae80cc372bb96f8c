// The game's frame cost in a window (Xvfb with Mesa's llvmpipe, or SDL's offscreen driver)
// beside three baselines at the same size and 60 Hz cap: a program that only clears the
// screen, one that clears and draws one full-screen textured quad, and one that clears a
// half-size target and stretches it over the window, filtered and not (the floor cost of
// drawing a scene at a lower render scale). All three run as
// child processes, so the CPU figures include every thread (llvmpipe's too).
//
//   build/bench/render_window_bench [--seconds 20] [--runs 3] [--size 720x1280] [--offscreen]
//                                   [--bin DIR]   (another build's quorvan instead)
//                                   [--base DIR]  (another build's quorvan beside it, each run)
//
// Frame work is one frame's events, update, drawing and buffer swap, without the cap's wait.
// Printed per program: frames, median / p90 / p99 work, CPU per frame (user + system time of
// the process over its frames), first drawn frame after the process was started, peak
// memory (the process's maximum resident set), and the
// game's figures as ratios of the baselines'. Then a headless run: start-up to the first
// frame and the main thread's wall time per run frame.
// Goals at 720x1280: median <= 2.5 ms, p99 <= 4 ms, CPU <= 12 ms per frame, first drawn
// frame <= 100 ms; headless start-up <= 20 ms and <= 4 us per run frame.
#include <SDL.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/Json.h"
#include "platform/render/GL.h"
#include "tests/support/Xvfb.h"

// The same executable plays two roles. Started plainly, it is the parent: it spawns itself with
// --baseline for each mode, then the quorvan binary, one at a time so that they don't compete for
// the processor. Started with --baseline, it is a child that renders a fixed number of frames.
// Children hand their figures back as JSON files in a temporary folder, while CPU time and peak
// memory come from the kernel when the parent reaps them. A Result is printed or divided by only
// once its ok flag has been tested.
extern char** environ;

namespace fs = std::filesystem;
using engine::Json;
using engine::gl::api;

namespace {

// Seconds on the steady clock, which on Linux counts from one zero for all processes. Game relies
// on that when it subtracts the parent's spawn time from a reading in the child's report.
double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// Takes the samples by value, so the sort leaves the caller's frame order alone.
double Quantile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  // Picks a sample without interpolating. With 1200 samples, p = 0.5 takes index 600 and p = 0.99
  // index 1188; the min keeps p = 1 from indexing one past the end.
  return v[std::min(v.size() - 1, static_cast<size_t>(p * v.size()))];
}

// ------------------------------------------------------------------ baselines (child side)

const char* kVS = R"(#version 300 es
layout(location=0) in vec2 aPos;
out vec2 vUV;
void main() { vUV = aPos * 0.5 + 0.5; gl_Position = vec4(aPos, 0.0, 1.0); }
)";
// ES fragment shaders have no default precision for floats, so this would not compile without the
// precision line.
const char* kFS = R"(#version 300 es
precision mediump float;
uniform sampler2D uTex;
in vec2 vUV;
out vec4 oColor;
void main() { oColor = texture(uTex, vUV); }
)";

// Needs a current context and a loaded api table. No uniform is set afterwards: uTex keeps its
// initial value 0, which is the texture unit active by default, and aPos is fixed at location 0 by
// the shader.
GLuint Program() {
  auto compile = [](GLenum type, const char* src) {
    GLuint s = api.CreateShader(type);
    api.ShaderSource(s, 1, &src, nullptr);
    api.CompileShader(s);
    return s;
  };
  GLuint p = api.CreateProgram();
  api.AttachShader(p, compile(GL_VERTEX_SHADER, kVS));
  api.AttachShader(p, compile(GL_FRAGMENT_SHADER, kFS));
  api.LinkProgram(p);
  return p;
}

// Opens a window like the game's and runs `seconds` of 60 Hz frames; writes the work times.
int RunBaseline(const std::string& mode, double seconds, int w, int h, const std::string& out) {
  // The zero point of firstFrameMs, so SDL's start, window and context creation and the uploads
  // below all count towards it.
  const double started = Now();
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  // These attributes take effect at window and context creation, so they must be set before both.
  // ES 3.0 is what the "300 es" shaders require.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_Window* win = SDL_CreateWindow("baseline", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, SDL_WINDOW_OPENGL);
  if (!win) return 1;
  SDL_GLContext ctx = SDL_GL_CreateContext(win);
  if (!ctx) return 1;
  SDL_GL_SetSwapInterval(1);
  const char* missing = nullptr;
  // Resolves the GL entry points, so it has to follow the context's creation and precede the first
  // api call.
  if (!engine::gl::Load(&SDL_GL_GetProcAddress, &missing)) return 1;
  // Zero means "not used in this mode": the frame loop tests fbo and prog to decide what to draw.
  // Mode "clear" sets up neither and is left with the bare clear.
  GLuint prog = 0, vao = 0, vbo = 0, tex = 0, fbo = 0, target = 0;
  // Half the window, 360x640 for 720x1280. The lower bound of 1 keeps a one-pixel side from giving
  // an empty texture, which could not be a complete target.
  const int tw = std::max(1, w / 2), th = std::max(1, h / 2);
  const bool stretch = mode == "upscale" || mode == "upscale-nearest";
  if (stretch) {
    // A half-size colour target, cleared each frame and stretched over the window.
    api.GenTextures(1, &target);
    api.BindTexture(GL_TEXTURE_2D, target);
    // The null pointer allocates storage without uploading; the clear in each frame supplies the
    // content.
    api.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, tw, th, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    api.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    api.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    api.GenFramebuffers(1, &fbo);
    api.BindFramebuffer(GL_FRAMEBUFFER, fbo);
    api.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
    if (api.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return 1;
    api.BindFramebuffer(GL_FRAMEBUFFER, 0);
  }
  if (mode == "quad") {
    prog = Program();
    // Two triangles covering the whole of clip space, two floats per corner, hence the stride of 8
    // bytes and the 6 vertices drawn.
    const float verts[] = {-1, -1, 1, -1, 1, 1, -1, -1, 1, 1, -1, 1};
    api.GenVertexArrays(1, &vao);
    api.BindVertexArray(vao);
    api.GenBuffers(1, &vbo);
    api.BindBuffer(GL_ARRAY_BUFFER, vbo);
    api.BufferData(GL_ARRAY_BUFFER, sizeof verts, verts, GL_STATIC_DRAW);
    api.EnableVertexAttribArray(0);
    api.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 8, nullptr);
    std::vector<std::uint32_t> px(64 * 64);
    // Gives neighbouring texels different colours, with the top byte forced to opaque alpha. Texel
    // 1 becomes 0xFF9E3779, which on a little-endian machine is red 0x79, green 0x37, blue 0x9E.
    for (size_t i = 0; i < px.size(); ++i) px[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 2654435761u >> 8);
    api.GenTextures(1, &tex);
    api.BindTexture(GL_TEXTURE_2D, tex);
    api.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    // The default minifying filter expects mipmaps. With level 0 alone uploaded, the texture would
    // be incomplete and sample as black.
    api.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    api.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  }
  std::vector<double> work;
  double firstFrame = 0;
  // The run is bounded by frames, not by the clock: 20 s means 1200 frames, and slow frames make
  // it last longer.
  const int frames = static_cast<int>(seconds * 60);
  double last = Now();
  for (int f = 0; f < frames; ++f) {
    const double t0 = Now();
    SDL_Event e;
    // Empties the queue and ignores what it holds, even a quit event, so the frame count stays
    // fixed.
    while (SDL_PollEvent(&e)) {
    }
    // Set anew each frame because the stretch branch below leaves the viewport at the half size.
    api.Viewport(0, 0, w, h);
    api.ClearColor(0.1f, 0.1f, 0.2f, 1);
    api.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (fbo) {
      api.BindFramebuffer(GL_FRAMEBUFFER, fbo);
      api.Viewport(0, 0, tw, th);
      api.ClearColor(0.2f, 0.1f, 0.1f, 1);
      api.Clear(GL_COLOR_BUFFER_BIT);
      // A blit copies from the read framebuffer to the draw framebuffer, so the two bindings are
      // split here: the half-size target as source, the window (0) as destination. The rectangles
      // set the scaling; the viewport plays no part in it.
      api.BindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
      api.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
      api.BlitFramebuffer(0, 0, tw, th, 0, 0, w, h, GL_COLOR_BUFFER_BIT,
                          mode == "upscale" ? GL_LINEAR : GL_NEAREST);
      // Puts both bindings back on the window, which the next frame's first clear expects.
      api.BindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    if (prog) {
      api.UseProgram(prog);
      api.BindVertexArray(vao);
      api.BindTexture(GL_TEXTURE_2D, tex);
      api.DrawArrays(GL_TRIANGLES, 0, 6);
    }
    // GL may merely have queued the commands by now. Finish waits until they are carried out, so
    // the figure means a drawn frame; later frames skip it because the wait would distort their
    // work times.
    if (f == 0) {
      api.Finish();
      firstFrame = (Now() - started) * 1000;
    }
    SDL_GL_SwapWindow(win);
    // Sampled after the swap and before the sleep, so the cap's wait below stays out of the work
    // time.
    work.push_back((Now() - t0) * 1000);
    // Sleeps for what is left of 16.7 ms since the previous frame's end: about 14.2 ms after 2.5
    // ms of work, nothing after 20 ms. As last is then reset to the present, a late frame is not
    // made up by shorter ones.
    const double wait = 1.0 / 60 - (Now() - last);
    if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
    last = Now();
  }
  Json j = Json::object();
  // Baseline reads these same keys in the parent, so a name changed here must change there too.
  j["frames"] = work.size();
  j["medianMs"] = Quantile(work, 0.5);
  j["p90Ms"] = Quantile(work, 0.9);
  j["p99Ms"] = Quantile(work, 0.99);
  j["firstFrameMs"] = firstFrame;
  std::ofstream(out) << j.dump();
  SDL_GL_DeleteContext(ctx);
  SDL_DestroyWindow(win);
  SDL_Quit();
  return 0;
}

// ------------------------------------------------------------------ parent side

struct Result {
  // Stays false until the program has exited with 0 and its JSON has been read. A headless game
  // leaves the quantiles and cpuPerFrame at 0. Times are in milliseconds.
  bool ok = false;
  int frames = 0;
  double median = 0, p90 = 0, p99 = 0, cpuPerFrame = 0, firstFrame = 0, peakMb = 0;
  Json report;
};

// Runs a program to its end; its CPU time (all threads) from wait4.
bool Spawn(const std::vector<std::string>& args, double& cpuSeconds, double& startedAt, double* peakMb = nullptr) {
  // Holds pointers into the strings of args, which must therefore stay unchanged until the spawn.
  // The list has to end in a null pointer.
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // Silences the child's stdout and stderr, so its messages don't break up the table.
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  // Read just before the spawn, so a first-frame time measured from it includes loading the
  // program.
  startedAt = Now();
  // argv[0] is used as a path, with no search of PATH. The child inherits the environment as it
  // stands now, so display variables must be exported before the first call.
  int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return false;
  int status = 0;
  rusage ru{};
  // Reports the usage of this one child. Asking getrusage for all children would add up the
  // earlier runs as well.
  if (wait4(pid, &status, 0, &ru) != pid) return false;
  // Linux gives the maximum resident set in kB.
  if (peakMb) *peakMb = static_cast<double>(ru.ru_maxrss) / 1024.0;
  cpuSeconds = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
               static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
  // An exit code other than 0 or death by a signal counts as failure, although the CPU and memory
  // figures have been filled in by then.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The last argument asks for a discarded value instead of an exception on bad text. A missing file
// reads as empty text and ends the same way, so callers test is_object() before using the result.
Json ReadJson(const fs::path& p) {
  std::ifstream in(p);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return Json::parse(text, nullptr, false);
}

// Runs this executable again in its child role. The options must match those main parses, and the
// mode names the output file, which keeps the modes apart.
Result Baseline(const std::string& self, const std::string& mode, double seconds, int w, int h, const fs::path& dir) {
  Result r;
  const fs::path out = dir / (mode + ".json");
  double cpu = 0, at = 0;
  if (!Spawn({self, "--baseline", mode, "--seconds", std::to_string(seconds), "--size",
              std::to_string(w) + "x" + std::to_string(h), "--out", out.string()},
             cpu, at, &r.peakMb))
    return r;
  Json j = ReadJson(out);
  if (!j.is_object()) return r;
  r.ok = true;
  r.frames = j["frames"].get<int>();
  r.median = j["medianMs"].get<double>();
  r.p90 = j["p90Ms"].get<double>();
  r.p99 = j["p99Ms"].get<double>();
  r.firstFrame = j["firstFrameMs"].get<double>();
  // Averages the whole process, start-up included, over its frames: 6 s of CPU over 1200 frames
  // gives 5 ms.
  r.cpuPerFrame = r.frames ? cpu * 1000 / r.frames : 0;
  return r;
}

// Default folder of the game's binary, defined by the build. Game uses it as a default argument,
// which is evaluated at each call, so a --bin read in main takes effect.
std::string g_bin = QV_BIN_DIR;

// Each call starts without saved data but keeps the cache folder from earlier calls. The seed is
// run + 1, so the game and the --base build get the same seed within a run.
Result Game(int run, double seconds, int w, int h, const fs::path& dir, bool headless, const std::string& bin = g_bin) {
  Result r;
  fs::remove_all(dir / "data");
  const fs::path report = dir / "report.json";
  // Without this, a program that exited with 0 but wrote nothing would be credited with the
  // previous run's report.
  fs::remove(report);
  std::vector<std::string> args = {bin + "/quorvan", "--autoplay", "--seed", std::to_string(run + 1),
                                   "--seconds", std::to_string(seconds), "--data-dir", (dir / "data").string(),
                                   "--cache-dir", (dir / "cache").string(), "--report", report.string()};
  if (headless) args.push_back("--headless");
  else args.insert(args.end(), {"--size", std::to_string(w) + "x" + std::to_string(h)});
  double cpu = 0, at = 0;
  if (!Spawn(args, cpu, at, &r.peakMb)) return r;
  r.report = ReadJson(report);
  if (!r.report.is_object()) return r;
  // The report gives an absolute clock reading in seconds. With a spawn at 52.25 and a first frame
  // at 52.34, the result is 90 ms.
  if (r.report.contains("firstFrameClockS"))
    r.firstFrame = (r.report["firstFrameClockS"].get<double>() - at) * 1000;
  // Returns before the render section is looked for, since a headless run is judged by other
  // fields of the report.
  if (headless) {
    r.ok = true;
    r.frames = r.report.value("frames", 0);
    return r;
  }
  if (!r.report.contains("render")) return r;
  const Json& f = r.report["render"];
  r.ok = true;
  r.frames = f["frames"].get<int>();
  r.median = f["medianMs"].get<double>();
  r.p90 = f["p90Ms"].get<double>();
  r.p99 = f["p99Ms"].get<double>();
  // When present, the renderer's own reading replaces the one taken from the top level of the
  // report.
  if (f.contains("firstFrameClockS")) r.firstFrame = (f["firstFrameClockS"].get<double>() - at) * 1000;
  r.cpuPerFrame = r.frames ? cpu * 1000 / r.frames : 0;
  return r;
}

// The column widths have to agree with the heading printed in main.
void Row(const char* name, const Result& r) {
  std::printf("%-8s %7d %8.2f %8.2f %8.2f %9.2f %11.1f %8.1f\n", name, r.frames, r.median, r.p90, r.p99,
              r.cpuPerFrame, r.firstFrame, r.peakMb);
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 20;
  int runs = 1, w = 720, h = 1280;
  bool offscreen = false;
  std::string baseline, out, base;
  // An option that lacks its value at the end of the line is passed over, as is an unknown one.
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--seconds" && i + 1 < argc) seconds = std::atof(argv[++i]);
    else if (a == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    else if (a == "--size" && i + 1 < argc) std::sscanf(argv[++i], "%dx%d", &w, &h);
    else if (a == "--offscreen") offscreen = true;
    else if (a == "--baseline" && i + 1 < argc) baseline = argv[++i];
    else if (a == "--out" && i + 1 < argc) out = argv[++i];
    else if (a == "--bin" && i + 1 < argc) g_bin = argv[++i];
    else if (a == "--base" && i + 1 < argc) base = argv[++i];
  }
  // Must come before the display is set up: a child draws on the display its parent exported and
  // must not start another.
  if (!baseline.empty()) return RunBaseline(baseline, seconds, w, h, out);

  // Has to outlive every spawned program, so it is held until main returns.
  testsupport::Display display(offscreen);
  if (!offscreen && display.offscreen()) std::fprintf(stderr, "no Xvfb: using SDL's offscreen driver\n");
  display.Export();
  // The resolved path of the running binary, so the respawn works whatever the working directory
  // or argv[0].
  const std::string self = fs::canonical("/proc/self/exe").string();
  const fs::path dir = fs::temp_directory_path() / ("qv-render-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  int status = 0;
  std::printf("%dx%d, %.0f s per program, %d run(s); times in ms\n", w, h, seconds, runs);
  std::printf("%-8s %7s %8s %8s %8s %9s %11s %8s\n", "program", "frames", "median", "p90", "p99", "cpu/frame",
              "firstFrame", "peak MB");
  for (int run = 0; run < runs; ++run) {
    Result clear = Baseline(self, "clear", seconds, w, h, dir);
    Result quad = Baseline(self, "quad", seconds, w, h, dir);
    Result upscale = Baseline(self, "upscale", seconds, w, h, dir);
    Result nearest = Baseline(self, "upscale-nearest", seconds, w, h, dir);
    Result game = Game(run, seconds, w, h, dir, false);
    // Clear, quad and game are required because the ratios need them; a failed upscale mode merely
    // loses its row. A failed run marks the exit status and the remaining runs go on.
    if (!clear.ok || !quad.ok || !game.ok) {
      std::fprintf(stderr, "run %d: a program failed (clear %d, quad %d, game %d)\n", run, clear.ok, quad.ok, game.ok);
      status = 1;
      continue;
    }
    Row("clear", clear);
    Row("quad", quad);
    if (upscale.ok) Row("upscale", upscale);
    if (nearest.ok) Row("nearest", nearest);
    Row("game", game);
    // Yields 0 rather than dividing by a baseline figure of 0.
    auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    std::printf("game/clear  median %.1fx  p99 %.1fx  cpu %.1fx\n", ratio(game.median, clear.median),
                ratio(game.p99, clear.p99), ratio(game.cpuPerFrame, clear.cpuPerFrame));
    std::printf("game/quad   median %.1fx  p99 %.1fx  cpu %.1fx   (score %d, %s)\n", ratio(game.median, quad.median),
                ratio(game.p99, quad.p99), ratio(game.cpuPerFrame, quad.cpuPerFrame), game.report.value("score", 0),
                game.report.value("status", "").c_str());
    if (game.report["render"].contains("splitMs")) std::printf("game split  %s\n", game.report["render"]["splitMs"].dump().c_str());
    if (!base.empty()) {
      // Overwrites the data folder and report file of the game run above, whose figures are
      // already held in its own Result.
      Result b = Game(run, seconds, w, h, dir, false, base);
      if (b.ok) {
        Row("base", b);
        std::printf("base/clear  median %.1fx  p99 %.1fx  cpu %.1fx\n", ratio(b.median, clear.median),
                    ratio(b.p99, clear.p99), ratio(b.cpuPerFrame, clear.cpuPerFrame));
      } else {
        std::fprintf(stderr, "run %d: the base game failed\n", run);
        status = 1;
      }
    }
  }
  // Headless: start-up to the first frame, and the main thread's time per run frame.
  Result hl = Game(0, 180, w, h, dir, true);
  // The frame count must be above 0 because the next line divides by it.
  if (hl.ok && hl.report.contains("runWallSeconds") && hl.report.value("runFrames", 0) > 0) {
    // Seconds to microseconds per frame: 0.04 s over 10000 frames is 4 us.
    double perFrame = hl.report["runWallSeconds"].get<double>() * 1e6 / hl.report["runFrames"].get<double>();
    std::printf("headless  first frame %.1f ms after start, %.2f us per run frame, %.0fx real time, peak %.1f MB\n",
                hl.firstFrame, perFrame,
                hl.report["runGameSeconds"].get<double>() / hl.report["runWallSeconds"].get<double>(), hl.peakMb);
  } else {
    std::fprintf(stderr, "headless run failed\n");
    status = 1;
  }
  fs::remove_all(dir);
  return status;
}

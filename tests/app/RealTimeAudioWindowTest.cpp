// Auto-play runs in a real window on a real-time output: a PulseAudio daemon of the
// test's own (private runtime folder) with a null sink, reached through SDL's pulseaudio
// driver. Each run is a first launch, whose first tap comes while the scene and the music
// load; every landing must still be on the music.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Json.h"
#include "tests/support/Process.h"
#include "tests/support/WindowSuite.h"

using testsupport::RunOptions;
using testsupport::RunShell;
using testsupport::TempDir;

namespace {

// The release build: timing under the sanitizers measures the sanitizers.
const std::string kGame = std::string(QV_RELEASE_BIN_DIR) + "/quorvan";

class RealTimeAudioWindowTest : public testsupport::WindowSuite<> {
 protected:
  static void SetUpTestSuite() {
    StartDisplay();
    runtime_ = new TempDir("qv-pulse");
    std::filesystem::create_directories(*runtime_ / "pulse");
    std::filesystem::create_directories(*runtime_ / "home");
    if (RunShell("command -v pulseaudio && command -v pactl").status != 0) {
      why_ = "pulseaudio or pactl is not installed (scripts/setup installs them)";
      return;
    }
    // The system's default configuration (idle sinks suspend, as on a desktop), then a
    // null sink as the default sink.
    const auto start = RunShell("pulseaudio -D --exit-idle-time=-1 >/dev/null 2>&1", Env());
    if (start.status != 0 ||
        RunShell("pactl load-module module-null-sink sink_name=qvtest && pactl set-default-sink qvtest", Env())
                .status != 0) {
      RunShell("pactl exit", Env());
      why_ = "the PulseAudio daemon did not start in " + runtime_->path();
      return;
    }
    started_ = true;
  }
  static void TearDownTestSuite() {
    if (started_) RunShell("pactl exit", Env());  // our daemon only: its socket is in our folder
    started_ = false;
    delete runtime_;
    runtime_ = nullptr;
    WindowSuite::TearDownTestSuite();
  }
  void SetUp() override {
    if (!started_) GTEST_SKIP() << why_;
  }
  static RunOptions Env() {
    RunOptions o;
    o.env = {"XDG_RUNTIME_DIR=" + runtime_->path(), "PULSE_RUNTIME_PATH=" + (*runtime_ / "pulse"),
             "HOME=" + (*runtime_ / "home")};
    o.timeoutSeconds = 60;
    return o;
  }

  static inline TempDir* runtime_ = nullptr;
  static inline bool started_ = false;
  static inline std::string why_;
};

}  // namespace

TEST_F(RealTimeAudioWindowTest, EveryAutoPlayStartLandsOnTheMusic) {
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(testing::Message() << "run " << run);
    TempDir dir("qv-rt-run");
    RunOptions options = Env();
    for (const std::string& v : DisplayEnv()) options.env.push_back(v);
    options.env.push_back("SDL_AUDIODRIVER=pulseaudio");
    const std::string report = dir / "report.json";
    // A small window: the frames must come at 60 Hz for the landings to be seen on time.
    auto r = testsupport::RunProgram(kGame,
                                     {"--autoplay", "--seconds", "10", "--size", "180x320", "--data-dir",
                                      dir / "data", "--cache-dir", dir / "cache", "--report", report},
                                     options);
    ASSERT_EQ(r.status, 0) << r.out;
    std::ifstream in(report);
    const engine::Json j = engine::Json::parse(in, nullptr, false);
    ASSERT_TRUE(j.is_object()) << r.out;
    ASSERT_TRUE(j.contains("audio")) << r.out;
    EXPECT_EQ(j["audio"]["device"].get<std::string>().rfind("sdl:pulseaudio", 0), 0u)
        << j["audio"].dump() << ": the run must play on the daemon, not the virtual device";
    ASSERT_TRUE(j.contains("timing"));
    RecordProperty("run" + std::to_string(run), j["timing"].dump() + " " + j["audio"].dump());
    EXPECT_GE(j["timing"]["landings"].get<int>(), 10);
    EXPECT_LE(j["timing"]["meanAbsErrorMs"].get<double>(), 8.0) << j["timing"].dump();
    EXPECT_LE(j["timing"]["maxAbsErrorMs"].get<double>(), 1000.0 / 60) << j["timing"].dump();
  }
}

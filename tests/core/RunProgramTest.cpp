// The game as a program: headless runs of `quorvan --play`, read through their reports.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "audio/BeatTracker.h"
#include "catalogue/RemoteFilesData.h"
#include "platform/Json.h"
#include "platform/Paths.h"
#include "tests/support/Process.h"

namespace fs = std::filesystem;
using engine::Json;
using testsupport::RunProgram;
using testsupport::TempDir;

namespace {

const std::string kGame = std::string(QV_BIN_DIR) + "/quorvan";
const std::string kSongs = std::string(QV_SOURCE_DIR) + "/assets/StreamingAssets/";

struct GameRun {
  int status;
  std::string out;
  Json report;
};

GameRun Play(const TempDir& dir, std::vector<std::string> args) {
  std::string report = dir / "report.json";
  std::vector<std::string> all = {"--headless", "--seed", "5", "--data-dir", dir / "data", "--report", report};
  all.insert(all.end(), args.begin(), args.end());
  auto r = RunProgram(kGame, all);
  std::ifstream in(report);
  Json j = Json::parse(in, nullptr, false);
  return {r.status, r.out, j.is_object() ? j : Json::object()};
}

// A format-1 note file at 120 beats per minute with a note every `gap` seconds from 0.
std::string Midi(int notes, float gap) {
  std::vector<float> times;
  for (int i = 0; i < notes; ++i) times.push_back(gap * static_cast<float>(i));
  return BeatTracker::NoteFile(times, 120);
}

void ExpectOnTheMusic(const Json& r, double maxMs) {
  ASSERT_TRUE(r.contains("timing"));
  EXPECT_GT(r["timing"]["landings"].get<int>(), 20);
  EXPECT_LE(r["timing"]["maxAbsErrorMs"].get<double>(), maxMs);
  EXPECT_LE(r["timing"]["meanAbsErrorMs"].get<double>(), maxMs / 2);
}

}  // namespace

TEST(RunProgramTest, AutoPlayLandsOnEveryTileOnTheMusic) {
  TempDir dir("qv-run");
  GameRun run = Play(dir, {"--autoplay", "--play", "paper_kites.mp3", "--seconds", "40"});
  ASSERT_EQ(run.status, 0) << run.out;
  const Json& r = run.report;
  EXPECT_EQ(r["song"], "paper_kites.mp3");
  EXPECT_EQ(r["status"], "LIVE");
  EXPECT_EQ(r["refusedLandings"], 0);
  ASSERT_GT(r["notes"].get<int>(), 50);
  const Json& landings = r["landings"];
  ASSERT_EQ(landings.size(), r["score"].get<std::size_t>());
  // Tile after tile, none skipped, every one near its centre.
  for (std::size_t i = 0; i < landings.size(); ++i) {
    EXPECT_EQ(landings[i]["tile"].get<int>(), static_cast<int>(i) + 1);
    EXPECT_TRUE(landings[i]["perfect"].get<bool>()) << "tile " << i + 1;
  }
  ExpectOnTheMusic(r, 1000.0 / 60);
  EXPECT_GE(r["runGameSeconds"].get<double>(), 39.0) << "loading takes no game time";
}

TEST(RunProgramTest, WithoutInputTheBallFallsAtTheFirstGapAndTheRunEnds) {
  TempDir dir("qv-run");
  GameRun run = Play(dir, {"--play", "paper_kites.mp3", "--seconds", "60"});
  ASSERT_EQ(run.status, 0) << run.out;
  const Json& r = run.report;
  EXPECT_EQ(r["status"], "DIE");
  // A ball that never steers lands while the tiles stay within reach of the centre line.
  int score = r["score"].get<int>();
  EXPECT_GT(score, 3);
  EXPECT_EQ(r["endScreen"], score >= 10 ? "revive" : "end");
  EXPECT_EQ(r["landings"].size(), static_cast<std::size_t>(score));
}

TEST(RunProgramTest, AnMp3OnDiskPlaysOnItsNoteFileOrOnTheBeat) {
  TempDir dir("qv-run");
  fs::copy_file(kSongs + "paper_kites.mp3", dir / "beat.mp3");
  fs::copy_file(kSongs + "paper_kites.mp3", dir / "midi.mp3");
  {
    std::ofstream mid(dir / "midi.mid", std::ios::binary);
    mid << Midi(60, 0.5f);  // a note every half second at 120 beats per minute
  }
  // No note file: the file is imported first, and its analysis gives the notes and tempo.
  GameRun beat = Play(dir, {"--autoplay", "--play", dir / "beat.mp3", "--seconds", "20"});
  ASSERT_EQ(beat.status, 0) << beat.out;
  EXPECT_GT(beat.report["notes"].get<int>(), 20);
  EXPECT_EQ(beat.report["status"], "LIVE");
  EXPECT_NE(beat.report["bpm"].get<float>(), 120);
  ASSERT_GT(beat.report["landings"].size(), 20u);
  ExpectOnTheMusic(beat.report, 1000.0 / 60);

  GameRun midi = Play(dir, {"--autoplay", "--play", dir / "midi.mp3", "--seconds", "20"});
  ASSERT_EQ(midi.status, 0) << midi.out;
  EXPECT_EQ(midi.report["notes"], 60);
  EXPECT_EQ(midi.report["refusedLandings"], 0);
  ExpectOnTheMusic(midi.report, 1000.0 / 60);
}

// Note files that start with a chord at 0, or with two notes 0.04 s apart: the road
// thins from the first note, so auto-play reaches the last star and the endless lap.
TEST(RunProgramTest, NoteFilesStartingWithAChordPlayToTheEndlessLap) {
  struct Case {
    const char* name;
    std::vector<float> start;
  };
  for (const Case& c : {Case{"chord at 0", {0.0f, 0.0f, 0.0f}}, Case{"0.04 s apart", {0.0f, 0.04f}}}) {
    SCOPED_TRACE(c.name);
    TempDir dir("qv-run");
    fs::copy_file(kSongs + "paper_kites.mp3", dir / "song.mp3");
    std::vector<float> times = c.start;
    for (int i = 1; i <= 24; ++i) times.push_back(0.5f * i);  // on the beat of 120
    {
      std::ofstream mid(dir / "song.mid", std::ios::binary);
      mid << BeatTracker::NoteFile(times, 120);
    }
    GameRun run = Play(dir, {"--autoplay", "--play", dir / "song.mp3", "--seconds", "30"});
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.report["notes"], 25) << "one note of the start is kept";
    EXPECT_EQ(run.report["stars"], 3);
    EXPECT_GE(run.report["endlessMode"].get<int>(), 1);
    EXPECT_EQ(run.report["status"], "LIVE");
  }
}

// An imported song with no note file beside it plays on the landings its analysis wrote
// into the data folder.
TEST(RunProgramTest, AnAnalysedSongPlaysOnItsLandings) {
  TempDir dir("qv-run");
  fs::create_directories(dir / "data");
  const std::string song = fs::absolute(dir / "imported.mp3").lexically_normal().string();
  fs::copy_file(kSongs + "paper_kites.mp3", song);
  engine::Paths::SetDataDir(dir / "data");
  const BeatAnalysis a = BeatTracker::AnalyseSong(song, RemoteFilesData::ImportedMidiName(song));
  engine::Paths::SetDataDir("");
  ASSERT_TRUE(a.ok()) << a.message;
  GameRun run = Play(dir, {"--autoplay", "--play", song, "--seconds", "40"});
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.report["notes"], static_cast<int>(a.landings.size()));
  EXPECT_EQ(run.report["refusedLandings"], 0);
  EXPECT_EQ(run.report["status"], "LIVE");
  ExpectOnTheMusic(run.report, 1000.0 / 60);
}

// A song file name that is not UTF-8 reaches the report as valid text (bad bytes as
// U+FFFD) instead of breaking it.
TEST(RunProgramTest, AFileNameThatIsNotUtf8GivesAValidReport) {
  TempDir dir("qv-run");
  const std::string song = dir / "bad\xff\xfe name.mp3";
  fs::copy_file(kSongs + "paper_kites.mp3", song);
  GameRun run = Play(dir, {"--autoplay", "--play", song, "--seconds", "6"});
  ASSERT_EQ(run.status, 0) << run.out;
  ASSERT_TRUE(run.report.contains("song")) << run.report.dump();
  EXPECT_EQ(run.report["status"], "LIVE");
  const std::string text = run.report.dump();  // throws on text that is not UTF-8
  EXPECT_EQ(text.find("\xff"), std::string::npos);
}

TEST(RunProgramTest, MusicThatCannotLoadShowsTheMessageAndNoRun) {
  TempDir dir("qv-run");
  {
    std::ofstream junk(dir / "junk.mp3", std::ios::binary);
    junk << "this is not an mp3 file";
  }
  GameRun run = Play(dir, {"--autoplay", "--play", dir / "junk.mp3", "--seconds", "10"});
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_EQ(run.report["status"], "LOAD_FAILED");
  // An imported song names its path after the localized "CANT_LOAD_SONG", then why.
  EXPECT_EQ(run.report["load"]["message"].get<std::string>().rfind("Can't load the song: " + (dir / "junk.mp3") + ": not a playable MP3", 0), 0u)
      << run.report["load"];
  EXPECT_FALSE(run.report.contains("landings")) << "no run";
  EXPECT_LT(run.report["gameSeconds"].get<double>(), 9) << "the headless run ends once the message shows";
}

namespace {

// The headless demo of scripts/run: its summary reads the run's report.
TEST(DemoSummary, PrintsTheSongScoreStarsLandingsTimingAndTheReportPath) {
  TempDir dir("qv-demo");
  GameRun run = Play(dir, {"--autoplay", "--seconds", "12"});
  ASSERT_EQ(run.status, 0) << run.out;
  ASSERT_GT(run.report.value("landingCount", 0), 0) << run.out;
  const std::string summary = std::string(QV_SOURCE_DIR) + "/scripts/demo-summary";
  auto r = RunProgram("python3", {summary, dir / "report.json"});
  ASSERT_EQ(r.status, 0) << r.out;
  const Json& j = run.report;
  for (const std::string& want :
       {"song " + j["song"].get<std::string>(), "score " + std::to_string(j["score"].get<int>()) + ",",
        "stars " + std::to_string(j["stars"].get<int>()) + "/3",
        "landings " + std::to_string(j["landingCount"].get<int>()) + ";", std::string("timing error mean "),
        std::string(" p99 "), std::string(" max "), "report written to " + (dir / "report.json")})
    EXPECT_NE(r.out.find(want), std::string::npos) << "missing \"" << want << "\" in:\n" << r.out;

  struct BadCase {
    const char* name;
    const char* content;  // nullptr: no file
  };
  for (const BadCase& c : {BadCase{"missing", nullptr}, BadCase{"not JSON", "{oops"}, BadCase{"no run", "[1, 2]"}}) {
    std::string path = dir / "bad.json";
    fs::remove(path);
    if (c.content) std::ofstream(path) << c.content;
    auto bad = RunProgram("python3", {summary, path});
    EXPECT_EQ(bad.status, 1) << c.name;
    EXPECT_NE(bad.out.find(path), std::string::npos) << c.name << ": " << bad.out;
  }
}

// Without a display scripts/run plays this demo: a run every time (not the home screen of a
// second start), on a save of its own that it leaves behind it.
TEST(DemoSummary, TheDemoPlaysARunEveryTimeAndLeavesThePlayersSaveAlone) {
  TempDir dir("qv-demo-home");
  testsupport::RunOptions env;
  env.env = {"HOME=" + dir.path(), "XDG_DATA_HOME=" + (dir / "data"), "XDG_CACHE_HOME=" + (dir / "cache")};
  env.unset = {"DISPLAY", "WAYLAND_DISPLAY"};
  for (int start = 1; start <= 2; ++start) {
    SCOPED_TRACE(start);
    auto r = RunProgram("bash", {std::string(QV_SOURCE_DIR) + "/scripts/demo", "--seconds", "6"}, env);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("demo: song "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("holds no run"), std::string::npos) << r.out;
    std::ifstream f(dir / "cache/quorvan-demo/demo-report.json");
    const Json report = Json::parse(f, nullptr, false);
    EXPECT_GT(report.value("landingCount", 0), 0) << report.dump();
  }
  EXPECT_FALSE(fs::exists(dir / "data/quorvan")) << "the player's save was made or touched";
  for (const auto& e : fs::directory_iterator(dir / "cache/quorvan-demo"))
    EXPECT_EQ(e.path().filename().string().rfind("save", 0), std::string::npos) << "left behind: " << e.path();
}

}  // namespace

// Headless runs without --seconds end by themselves: at the end-of-run screen, after the
// first endless lap when the ball steers itself, and at once when no run is started.
TEST(RunProgramTest, AnUntimedHeadlessRunEndsWithItsRun) {
  TempDir dir("qv-run");
  fs::copy_file(kSongs + "paper_kites.mp3", dir / "song.mp3");
  {
    std::ofstream mid(dir / "song.mid", std::ios::binary);
    mid << Midi(16, 0.5f);  // an 8-second lap
  }
  GameRun fall = Play(dir, {"--play", "paper_kites.mp3"});
  ASSERT_EQ(fall.status, 0) << fall.out;
  EXPECT_EQ(fall.report["status"], "DIE");
  // 30 landings earn the revive offer; its countdown runs out, then the end screen shows.
  EXPECT_EQ(fall.report["endScreen"], "revive");
  const double died = fall.report["statusGameTime"].get<double>();
  EXPECT_GT(fall.report["gameSeconds"].get<double>(), died + 1);
  EXPECT_LT(fall.report["gameSeconds"].get<double>(), died + 10);

  GameRun lap = Play(dir, {"--autoplay", "--play", dir / "song.mp3"});
  ASSERT_EQ(lap.status, 0) << lap.out;
  EXPECT_EQ(lap.report["status"], "LIVE");
  EXPECT_EQ(lap.report["endlessMode"], 2) << "the song and one endless lap";
  EXPECT_GT(lap.report["gameSeconds"].get<double>(), 16);
  EXPECT_LT(lap.report["gameSeconds"].get<double>(), 60);

  // A later launch opens on the home screen: nothing to play, nothing to wait for.
  GameRun home = Play(dir, {});
  ASSERT_EQ(home.status, 0) << home.out;
  EXPECT_EQ(home.report["scenes"].back(), "Home2");
  EXPECT_FALSE(home.report.contains("landings"));
  EXPECT_LT(home.report["gameSeconds"].get<double>(), 5);
}

// A long run: the scene's origin moves forward as the ball travels, so positions stay small
// floats (2^20 units along the road a float step is an eighth of a unit, and a day of
// auto-play at the default speed passes it). A fast ball crosses several moves in a minute
// and lands every tile perfectly across them; the run's clock stays exact.
TEST(RunProgramTest, TheRoadsOriginMovesWithTheBallAndThePlayIsUnchangedAcrossIt) {
  struct Case {
    const char* speed;
    double seconds;
    bool moves;
  };
  for (const Case& c : {Case{"BallSpeed=15", 90, false}, Case{"BallSpeed=150", 90, true}}) {
    SCOPED_TRACE(c.speed);
    TempDir dir("qv-origin");
    GameRun run = Play(dir, {"--play", "morning_lanes.mp3", "--autoplay", "--seconds", std::to_string(c.seconds),
                             "--set", c.speed});
    ASSERT_EQ(run.status, 0) << run.out;
    const Json& r = run.report;
    EXPECT_EQ(r["status"], "LIVE");
    EXPECT_EQ(r["refusedLandings"], 0);
    EXPECT_GT(r.value("landingCount", 0), 100);
    EXPECT_EQ(r.value("perfectCountMax", -1), r.value("landingCount", 0)) << "every landing perfect";
    EXPECT_EQ(r.contains("roadOriginZ"), c.moves);
    if (c.moves) {
      EXPECT_GE(r["roadOriginZ"].get<double>(), 8192.0);
    }
    EXPECT_EQ(r["gameSeconds"].get<double>(), c.seconds) << "game time is exact";
  }
}

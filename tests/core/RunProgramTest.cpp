// The game as a program: headless runs of `quorvan --play`, read through their reports.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Json.h"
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

// A format-1 MIDI file: a tempo track, and one note track with a note every `gapTicks`.
std::string Midi(int notes, int gapTicks, int ticksPerQuarter = 480, int mpqn = 500000) {
  auto be16 = [](std::string& s, int v) { s += char(v >> 8); s += char(v & 0xFF); };
  auto be32 = [](std::string& s, unsigned v) {
    for (int i = 3; i >= 0; --i) s += char((v >> (8 * i)) & 0xFF);
  };
  auto vlq = [](std::string& s, unsigned v) {
    char buf[5];
    int n = 0;
    buf[n++] = char(v & 0x7F);
    while (v >>= 7) buf[n++] = char(0x80 | (v & 0x7F));
    while (n) s += buf[--n];
  };
  auto track = [&](const std::string& body) {
    std::string t = "MTrk";
    be32(t, static_cast<unsigned>(body.size()));
    return t + body;
  };
  std::string tempo;
  vlq(tempo, 0);
  tempo += "\xFF\x51\x03";
  tempo += char((mpqn >> 16) & 0xFF);
  tempo += char((mpqn >> 8) & 0xFF);
  tempo += char(mpqn & 0xFF);
  vlq(tempo, 0);
  tempo += std::string("\xFF\x2F\x00", 3);
  std::string body;
  for (int i = 0; i < notes; ++i) {
    vlq(body, i == 0 ? 0 : gapTicks - 10);
    body += "\x90\x3C\x64";
    vlq(body, 10);
    body += std::string("\x80\x3C\x00", 3);
  }
  vlq(body, 0);
  body += std::string("\xFF\x2F\x00", 3);
  std::string f = "MThd";
  be32(f, 6);
  be16(f, 1);
  be16(f, 2);
  be16(f, ticksPerQuarter);
  return f + track(tempo) + track(body);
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
    mid << Midi(60, 480);  // a note every half second at 120 beats per minute
  }
  // No note file: the constant beat of the imported song's tempo (120).
  GameRun beat = Play(dir, {"--autoplay", "--play", dir / "beat.mp3", "--seconds", "20"});
  ASSERT_EQ(beat.status, 0) << beat.out;
  EXPECT_EQ(beat.report["notes"], 0);
  EXPECT_EQ(beat.report["status"], "LIVE");
  EXPECT_FLOAT_EQ(beat.report["bpm"].get<float>(), 120);
  const Json& l = beat.report["landings"];
  ASSERT_GT(l.size(), 20u);
  for (std::size_t i = 1; i < l.size(); ++i)
    EXPECT_NEAR(l[i]["gameTime"].get<double>() - l[i - 1]["gameTime"].get<double>(), 0.5, 1.5 / 60);
  ExpectOnTheMusic(beat.report, 1000.0 / 60);

  GameRun midi = Play(dir, {"--autoplay", "--play", dir / "midi.mp3", "--seconds", "20"});
  ASSERT_EQ(midi.status, 0) << midi.out;
  EXPECT_EQ(midi.report["notes"], 60);
  EXPECT_EQ(midi.report["refusedLandings"], 0);
  ExpectOnTheMusic(midi.report, 1000.0 / 60);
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
  // An imported song names its path after the localized "CANT_LOAD_SONG".
  EXPECT_EQ(run.report["load"]["message"], "Can't load the song: " + (dir / "junk.mp3"));
  EXPECT_FALSE(run.report.contains("landings")) << "no run";
  EXPECT_LT(run.report["gameSeconds"].get<double>(), 9) << "the headless run ends once the message shows";
}

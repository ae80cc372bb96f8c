#include "core/RunReport.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "content/NoteData.h"
#include "core/Ball.h"
#include "core/ErrorStats.h"
#include "core/GameController.h"
#include "core/Spawner.h"
#include "data/RemoteCfg.h"
#include "platform/Application.h"
#include "platform/Context.h"
#include "platform/Engine.h"

namespace {

struct State {
  ErrorStats firstPassErrors;  // first pass, music playing
  ErrorStats lap1Errors;       // first endless lap
  long long landings = 0;
  long long omitted = 0;
  long long refused = 0;
  int score = -1, stars = -1, diamonds = -1, perfectMax = -1, endless = -1;
  GameStatus status = GameStatus::P_DIE;
  bool begun = false;
  // Wall and game time from the first tap, for the speed of a headless run.
  bool running = false;
  std::chrono::steady_clock::time_point wallStart;
  double gameStart = 0;
  long long frameStart = 0;
};
State g_state;
engine::ResetHook reset{"RunReport", [] { g_state = State{}; }};
State& S() { return g_state; }

// A top-level field of the report written every frame: the place of its key is kept, so
// that a write is one comparison of the key, not a search among all of them.
class Field {
 public:
  explicit Field(const char* key) : key_(key) {}
  engine::Json& In(engine::Json& report) {
    auto* fields = report.get_ptr<engine::Json::object_t*>();
    if (fields && at_ < fields->size()) {
      auto& slot = *(fields->begin() + static_cast<std::ptrdiff_t>(at_));
      if (slot.first == key_) return slot.second;
    }
    engine::Json& value = report[key_];
    fields = report.get_ptr<engine::Json::object_t*>();
    for (std::size_t i = 0; fields && i < fields->size(); ++i)
      if ((fields->begin() + static_cast<std::ptrdiff_t>(i))->first == key_) at_ = i;
    return value;
  }

 private:
  const char* key_;
  std::size_t at_ = ~std::size_t{0};
};
Field g_runWall{"runWallSeconds"}, g_runGame{"runGameSeconds"}, g_runFrames{"runFrames"};

// Landings beyond the first endless lap are counted but not listed, so that an hour of
// laps keeps the report (and the process) small.
constexpr int kListedLaps = 1;

engine::Json Summary(const ErrorStats& v) {
  engine::Json t = engine::Json::object();
  t["landings"] = v.count();
  t["meanAbsErrorMs"] = v.mean();
  t["p99AbsErrorMs"] = v.p99();
  t["maxAbsErrorMs"] = v.max();
  return t;
}

}  // namespace

double RunReport::Error(float musicTime, float noteTime) {
  const double fix = Spawner::s ? Spawner::s->fixLatency : RemoteCfg::FixLatency();
  return (static_cast<double>(musicTime) - fix) - noteTime;
}

void RunReport::Begin() {
  State& s = S();
  s = State{};
  s.begun = true;
  engine::Json& r = engine::Application::Report();
  Spawner* sp = Spawner::s;
  int real = 0;
  for (const auto& n : Spawner::Notes())
    if (n.nodeID >= 0) ++real;
  r["song"] = sp && sp->song ? sp->song->path : "";
  r["bpm"] = sp ? sp->bmp : 0.0f;
  r["notes"] = real;
  r["roadNotes"] = Spawner::Notes().size();
  r["landings"] = engine::Json::array();
  r["refusedLandings"] = 0;
  r["timing"] = Summary(ErrorStats{});
  // The start-position correction this run took (the output's delay and the player's
  // offsets as they stand at its start).
  r["audio"]["fixLatencyMs"] = (sp ? sp->fixLatency : RemoteCfg::FixLatency()) * 1000;
  Refresh();
}

void RunReport::Landing(int roadIndex, int lap, float musicTime, bool musicPlaying, float gameTime,
                        bool perfect, float dx) {
  State& s = S();
  if (!s.begun) Begin();
  Spawner* sp = Spawner::s;
  const auto& notes = Spawner::Notes();
  const int n = static_cast<int>(notes.size());
  int noteIndex = roadIndex;
  float noteTime = 0;
  bool realNote = true;
  if (n > 0 && roadIndex >= 0) {
    lap = roadIndex / n;  // the first tile of a lap is landed on before the lap's music starts
    noteIndex = roadIndex % n;
    noteTime = notes[noteIndex].timeAppear;
    realNote = notes[noteIndex].nodeID >= 0;
  } else if (sp) {
    // A fixed-interval road: the beat from the road's start (meaningful on the first pass).
    noteIndex = roadIndex;
    noteTime = sp->delayTime + static_cast<float>(noteIndex) * sp->jumpTime;
  }
  ++s.landings;
  engine::Json& r = engine::Application::Report();
  double err = Error(musicTime, noteTime);
  if (lap <= kListedLaps) {
    engine::Json e = engine::Json::object();
    e["tile"] = roadIndex;
    e["noteIndex"] = noteIndex;
    e["noteTime"] = noteTime;
    e["musicTime"] = musicTime;
    e["gameTime"] = gameTime;
    e["perfect"] = perfect;
    e["dx"] = dx;
    e["lap"] = lap;
    e["errorMs"] = err * 1000.0;
    r["landings"].push_back(std::move(e));
  } else {
    r["landingsNotListed"] = ++s.omitted;
  }
  r["landingCount"] = s.landings;
  // Timing counts landings while the song plays on: the first of each lap comes before
  // the music restarts, and spacer tiles past the song's end have no music to meet.
  bool counts = musicPlaying && (n == 0 || realNote) && !(lap > 0 && noteIndex == 0);
  if (counts && lap == 0) {
    s.firstPassErrors.Add(std::abs(err) * 1000.0);
    r["timing"] = Summary(s.firstPassErrors);
  } else if (counts && lap == 1) {
    s.lap1Errors.Add(std::abs(err) * 1000.0);
    r["timingFirstEndlessLap"] = Summary(s.lap1Errors);
  }
  Refresh();
}

void RunReport::Ended(const char* screen) {
  State& s = S();
  if (!s.begun) return;
  engine::Json& r = engine::Application::Report();
  r["endScreen"] = screen;
  r["ends"] = r.value("ends", 0) + 1;
  Refresh();
}

void RunReport::Refused() {
  State& s = S();
  if (!s.begun) return;
  engine::Application::Report()["refusedLandings"] = ++s.refused;
}

void RunReport::Refresh() {
  State& s = S();
  GameController* gc = GameController::controller;
  if (!gc || !s.begun) return;
  engine::Json& r = engine::Application::Report();
  int endless = Ball::b ? Ball::b->endlessMode : 0;
  if (gc->score != s.score) r["score"] = s.score = gc->score;
  if (gc->stars != s.stars) r["stars"] = s.stars = gc->stars;
  if (gc->diamond != s.diamonds) r["diamonds"] = s.diamonds = gc->diamond;
  if (gc->perfectCountMax != s.perfectMax) r["perfectCountMax"] = s.perfectMax = gc->perfectCountMax;
  if (endless != s.endless) {
    r["endlessMode"] = s.endless = endless;
    r["timeScale"] = Ball::b ? Ball::b->timeScale : 1.0f;
  }
  if (!s.running && gc->game == GameStatus::LIVE) {
    s.running = true;
    s.wallStart = std::chrono::steady_clock::now();
    s.gameStart = engine::Time::timeAsDouble();
    s.frameStart = engine::Time::frameCount();
  }
  if (s.running) {
    g_runWall.In(r) = std::chrono::duration<double>(std::chrono::steady_clock::now() - s.wallStart).count();
    g_runGame.In(r) = engine::Time::timeAsDouble() - s.gameStart;
    g_runFrames.In(r) = engine::Time::frameCount() - s.frameStart;
  }
  if (gc->game != s.status) {
    s.status = gc->game;
    r["status"] = ToString(gc->game);
    r["statusGameTime"] = engine::Time::timeAsDouble();
    r["timeScale"] = Ball::b ? Ball::b->timeScale : 1.0f;
  }
}

#include "scenes/PlayLoader.h"

#include <chrono>
#include <filesystem>
#include <thread>

#include "scenes/Curves.h"
#include "scenes/MainGameScene.h"
#include "audio/SuperpoweredSDK.h"
#include "catalogue/RemoteFilesData.h"
#include "content/NoteGeneration.h"
#include "core/GameController.h"
#include "core/UIController.h"
#include "data/Configuration.h"
#include "data/CoreData.h"
#include "data/RemoteCfg.h"
#include "platform/Application.h"
#include "platform/Engine.h"
#include "platform/Options.h"
#include "platform/Input.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/physics/Physics.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// Where a song's files are: its MP3 and (when there is one) its note file.
struct SongFiles {
  ItemPtr item;
  std::string mp3;
  std::string midi;
};

bool IsFile(const std::string& p) {
  std::error_code ec;
  return !p.empty() && fs::is_regular_file(p, ec);
}

std::string Beside(const std::string& mp3) {
  std::string mid = RemoteFilesData::MidiName(mp3);
  return IsFile(mid) ? mid : std::string();
}

// A catalogue song: the data folder's cache first, then the app's own copy, then the
// embedded mirror.
std::string FindCatalogueFile(const std::string& path) {
  const std::string candidates[] = {
      RemoteFilesData::LocalPath(path),
      engine::Paths::AssetsDir() + "/StreamingAssets/" + path,
      engine::Paths::MirrorDir() + "/musicgame/Oskevarn/" + path,
  };
  for (const std::string& c : candidates)
    if (IsFile(c)) return c;
  return {};
}

SongFiles Resolve(const std::string& song) {
  SongFiles f;
  std::string path = song;
  if (path.empty()) {
    ItemPtr current = CoreData::instance ? CoreData::instance->GetCurrentSong() : nullptr;
    if (current) path = current->path;
    if (path.empty() && RemoteFilesData::instance && !RemoteFilesData::instance->alreadySongs.empty())
      path = RemoteFilesData::instance->alreadySongs.front();
    if (path.empty() && !RemoteFilesData::songList.empty()) path = RemoteFilesData::songList.at(0).first;
  }
  if (ItemPtr item = RemoteFilesData::songList.Find(path)) {
    f.item = item;
    f.mp3 = FindCatalogueFile(item->path);
  } else if (ItemPtr local = RemoteFilesData::localSongList.Find(path)) {
    f.item = local;
    f.mp3 = IsFile(local->path) ? local->path : std::string();
  } else if (IsFile(path)) {
    // An MP3 on disk, taken as an imported song (kept in memory: --play does not import).
    std::error_code ec;
    std::string abs = fs::absolute(path, ec).lexically_normal().string();
    std::vector<float> bpm = SuperpoweredSDK::ParseBPM("120");
    auto item = std::make_shared<Item>(abs, fs::path(abs).stem().string(), bpm[0], bpm[1], 0, "OPEN", 0);
    RemoteFilesData::localSongList.Add(abs, item);
    f.item = item;
    f.mp3 = abs;
  } else {
    engine::LogError("--play: no song named '" + path + "' in the catalogue, and no such file");
    f.item = std::make_shared<Item>(path, path, 100, 0, 0, "OPEN", 0);
  }
  if (!f.mp3.empty()) f.midi = Beside(f.mp3);
  // An imported song without a note file beside it plays on the one its analysis wrote.
  if (f.midi.empty() && f.item && RemoteFilesData::localSongList.Find(f.item->path)) {
    const std::string analysed = RemoteFilesData::ImportedMidiName(f.item->path);
    if (IsFile(analysed)) f.midi = analysed;
  }
  return f;
}

// The song's notes into the store's note list; none (a constant beat) when there is no
// note file, the settings are in tempo mode, or the reader rejects the file.
void LoadNotes(const SongFiles& f) {
  RemoteFilesData* store = RemoteFilesData::instance;
  if (!store) return;
  store->noteDatas.clear();
  if (f.midi.empty() || !RemoteCfg::GetBool(RemoteCfg::Key::Enable_MIDI)) return;
  auto bytes = RemoteFilesData::LoadFileBinary(f.midi);
  if (!bytes || bytes->size() <= 10) return;
  try {
    Quorvan::Data::NoteGeneration::LoadFileContent(
        *bytes, Quorvan::Data::Difficulty::Easy,
        [store](std::vector<Quorvan::Data::NoteData> notes) { store->noteDatas = std::move(notes); },
        [store](const std::string& error) {
          engine::LogWarning("notes of the song: " + error);
          store->noteDatas.clear();
        });
  } catch (const std::exception& e) {
    engine::LogWarning(std::string("notes of the song: ") + e.what());
    store->noteDatas.clear();
  }
}

// Loads the song, then opens the play scene; in auto-play or headless runs it also
// gives the first tap once the start screen waits for it.
class PlayLoaderTask : public engine::Component {
 public:
  SongFiles files;
  bool giveFirstTap = false;

  void Start() override { StartTask(Run()); }

 private:
  engine::Task Run() {
    SuperpoweredSDK* music = SuperpoweredSDK::instance;
    if (music && !files.mp3.empty()) {
      // With a window the game clock stands still while the file decodes, so a run
      // starts at game time 0 however slow the disk. Headless, the virtual device
      // finishes a file load at its first poll (one frame, always), so the clock runs on
      // and --seconds S is exactly S x rate frames; a load not done within a few hundred
      // paced frames has failed.
      const bool headless = engine::Application::isHeadless();
      if (!headless) engine::Time::SetTimeScale(0);
      music->LoadMusic(files.mp3, false, false);
      const auto started = Clock::now();
      for (int frame = 0; !music->isReady && music->IsLoading(); ++frame) {
        if (headless ? frame >= 600 : Clock::now() - started > std::chrono::seconds(20)) break;
        if (headless) std::this_thread::sleep_for(std::chrono::microseconds(500));
        co_await engine::NextFrame{};
      }
      if (!headless) engine::Time::SetTimeScale(1);
      if (music->isReady) music->UpdateMusicLength();
    }
    if (!music || !music->isReady) engine::LogWarning("the music of '" + files.item->path + "' is not ready");
    LoadNotes(files);
    engine::World::LoadScene("MainGame");
    co_await engine::NextFrame{};
    if (!giveFirstTap) {
      engine::Destroy(gameObject());
      co_return;
    }
    // The first tap: once the start screen shows and the music is ready.
    co_await engine::WaitUntil{[] {
      UIController* ui = UIController::ui;
      return GameController::controller && ui && ui->gameui && ui->gameui->activeInHierarchy() &&
             SuperpoweredSDK::instance && SuperpoweredSDK::instance->isReady;
    }};
    engine::Vector2 centre(engine::Screen::width() * 0.5f, engine::Screen::height() * 0.4f);
    engine::Input::QueuePointerDown(centre);
    co_await engine::NextFrame{};
    engine::Input::QueuePointerUp(centre);
    engine::Destroy(gameObject());
  }
};


}  // namespace

namespace scenes {

void PreparePlay() {
  // The persistent components come from start-up (scenes/Boot.cpp).
  if (RemoteFilesData::songList.empty() && RemoteFilesData::instance) RemoteFilesData::instance->LoadSongConfig();
  if (Configuration::instance) Configuration::instance->defaultCurve = DefaultCurve();
  // The back key of the play scene. With no home scene to leave for yet, it pauses a live
  // run, and keeps the pause screen's time stopped (the key itself sets the scale to 1).
  if (!Configuration::onBackKey)
    Configuration::onBackKey = [] {
      if (!GameController::IsLive()) return;
      UIController* ui = UIController::ui;
      if (ui && ui->pauseui && ui->pauseui->activeInHierarchy()) engine::Time::SetTimeScale(0);
      else GameController::controller->Pause();
    };
  engine::Physics::Install();
  RegisterMainGame();
}

void StartPlay(const std::string& song, bool autoplay) {
  PreparePlay();
  if (autoplay && Configuration::instance) Configuration::instance->isAutoPlay = true;

  SongFiles files = Resolve(song);
  CoreData::SetCurrentSong(files.item->path);
  engine::World::BuildScope scope;
  auto* g = new engine::GameObject("PlayLoader");
  g->DontDestroyOnLoad();
  auto* loader = g->AddComponent<PlayLoaderTask>();
  loader->files = files;
  // A script gives its own taps.
  loader->giveFirstTap = autoplay || (engine::Application::isHeadless() && engine::Options::Get().script.empty());
}

}  // namespace scenes

/*
 * Plays a song softly behind a screen through the shared SuperpoweredSDK player, and short
 * previews through an AudioSource of its own. Song and position are static, so a later object can
 * pick the same song up where the last one left it. Loading, downloading and preview playback run
 * as coroutines whose current stage is held in runningTask, which lets a stop or a new request
 * cancel them. The preview's fade-out runs apart in fadeTask_, and waitingStop makes the next
 * preview wait for it.
 */
#include "audio/GroundMusic.h"

#include <algorithm>
#include <filesystem>

#include "audio/SuperpoweredSDK.h"
#include "catalogue/RemoteFilesData.h"
#include "data/Configuration.h"
#include "data/CoreData.h"
#include "platform/Context.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioSource.h"

static engine::ResetHook reset{"GroundMusic", [] {
  GroundMusic::songID.clear();
  GroundMusic::time = 0;
}};

namespace {

bool MusicOn() { return Configuration::instance && Configuration::instance->MusicIsOn(); }

}  // namespace

void GroundMusic::Awake() {
  audioSource = gameObject()->AddComponent<engine::AudioSource>();
  audioSource->playOnAwake = false;
  audioSource->SetLoop(false);
}

void GroundMusic::OnDestroy() {
  // Leaving the screen without a stop (a scene change from elsewhere) keeps the position;
  // the preview source goes with this object.
  SuperpoweredSDK* sdk = SuperpoweredSDK::instance;
  // The player is shared, so its position is saved and it is paused only if this object started
  // the playback.
  if (!playingGround_ || !sdk || !sdk->IsPlaying()) return;
  time = sdk->GetPosition();
  sdk->SmoothPause(0.3f, true);
}

void GroundMusic::PlayMusic() {
  TraceLog::Log(std::string("GroundMusic PlayMusic Config MusicOn :") + (MusicOn() ? "True" : "False"));
  TraceLog::Log(std::string("GroundMusic isLoading :") + (isLoading ? "True" : "False"));
  if (!MusicOn() || isLoading) return;
  ItemPtr song = CoreData::instance ? CoreData::instance->GetCurrentSong() : nullptr;
  if (!song) return;
  // The same song keeps its saved position; another one starts from 0.
  if (song->path != songID) {
    time = 0;
    songID = song->path;
  }
  TraceLog::Log("GroundMusic.songID :" + songID);
  StopTask(runningTask);
  runningTask = StartTask(LoadTask());
}

engine::Task GroundMusic::LoadTask() {
  SuperpoweredSDK* sdk = SuperpoweredSDK::instance;
  if (!sdk) co_return;
  if (RemoteFilesData::IsLocalSong(songID)) {
    isLoading = true;
    sdk->LoadMusic(songID, false, true);
  } else {
    RemoteFilesData* files = RemoteFilesData::instance;
    // A song that must be downloaded first has no background music until it is played.
    if (!files || files->IsNewData(songID)) co_return;
    isLoading = true;
    engine::WaitUntil copied{[files] {
      return files->currentFileStatus == FILE_DATA_STATUS::READY || files->currentFileStatus == FILE_DATA_STATUS::ERROR;
    }};
    co_await copied;
    if (files->currentFileStatus != FILE_DATA_STATUS::READY) {
      isLoading = false;
      co_return;
    }
    sdk->LoadMusic(RemoteFilesData::SongPath(songID), false, true);
  }
  // Also ends when loading stops without success, so a failed load reaches the check below instead
  // of waiting forever.
  engine::WaitUntil loaded{[sdk] { return sdk->IsReady() || !sdk->IsLoading(); }};
  co_await loaded;
  isLoading = false;
  if (!sdk->IsReady()) {
    engine::LogWarning("GroundMusic: cannot load " + songID);
    co_return;
  }
  sdk->SetVolume(volume);
  sdk->SetPosition(time, false);
  sdk->SetSpeed(1.0f);
  sdk->SmoothPlay(0.5f);
  playingGround_ = true;
}

void GroundMusic::StopMusic(bool replayGround) {
  StopTask(runningTask);
  // A cancelled LoadTask never reaches its own reset, and PlayMusic would go on returning early.
  isLoading = false;
  if (SuperpoweredSDK* sdk = SuperpoweredSDK::instance; sdk && sdk->IsPlaying()) {
    time = sdk->GetPosition();
    sdk->SmoothPause(0.3f, true);
  }
  playingGround_ = false;
  if (audioSource && audioSource->isPlaying()) StartPreviewFadeOut(1.0f);
  if (replayGround) ResumeMusic();
}

// Loads nothing: it replays from the saved position whatever track the player has ready, and does
// nothing if there is none.
void GroundMusic::ResumeMusic() {
  SuperpoweredSDK* sdk = SuperpoweredSDK::instance;
  if (!sdk || !sdk->IsReady()) return;
  sdk->SetVolume(volume);
  sdk->SetPosition(time, false);
  sdk->SetSpeed(1.0f);
  sdk->SmoothPlay(0.5f);
  playingGround_ = true;
}

// Prefers a cached copy, then a local song, then the remote preview; an empty result tells the
// caller there is nothing to play.
std::string GroundMusic::PreviewUrl(const std::string& songName) {
  std::error_code ec;
  if (RemoteFilesData::IsSafeFileName(songName)) {
    const std::string cached = RemoteFilesData::SongPath(songName);
    TraceLog::Log("Path File :" + cached);
    // With the error code passed in, a file system error counts as no cached file instead of
    // throwing.
    if (std::filesystem::is_regular_file(cached, ec)) return "file://" + cached;
  }
  if (RemoteFilesData::IsLocalSong(songName)) return "file://" + songName;
  if (!RemoteFilesData::IsSafeFileName(songName) || !RemoteFilesData::instance) return "";
  return RemoteFilesData::instance->RemotePath("Preview/" + songName);
}

void GroundMusic::PlayMusicOnline(const std::string& songName) {
  StopMusic(false);
  StopTask(runningTask);
  const std::string url = PreviewUrl(songName);
  if (url.empty()) {
    HideLoading();
    return;
  }
  if (loadingImg) loadingImg->SetActive(true);
  runningTask = StartTask(ReadyToPlay(url));
}

// The URL is taken by value because the coroutine outlives the caller's local string.
engine::Task GroundMusic::ReadyToPlay(std::string url) {
  TraceLog::Log("WWW Ready To Play :" + url);
  auto request = engine::AudioClipRequest::Get(url, engine::AudioType::MPEG);
  engine::WaitUntil done{[request] { return request->isDone(); }};
  co_await done;
  if (!request->ok()) {
    TraceLog::Log("Playing Eroor song url " + url + " " + request->error());
    HideLoading();
    co_return;
  }
  TraceLog::Log("Playing song url " + url);
  auto clip = request->clip();
  if (clip->loadState() != engine::AudioDataLoadState::Loaded || clip->length() <= 0) {
    HideLoading();
    co_return;
  }
  audioSource->SetClip(clip);
  HideLoading();
  // Storing the next stage in runningTask keeps it within reach of StopTask.
  runningTask = StartTask(SmoothPlayAudioSource(1.0f));
}

// Fade in over `timer`, play to `timer` before the clip's end, fade out over 1 s and start
// again from the beginning 1.1 `timer` after the fade-out began.
engine::Task GroundMusic::SmoothPlayAudioSource(float timer) {
  // A fade-out still running would lower the volume of the new playback and then stop it, as both
  // use the same source.
  engine::WaitUntil stopped{[this] { return !waitingStop; }};
  co_await stopped;
  HideLoading();
  audioSource->SetTime(0);
  audioSource->SetVolume(0);
  audioSource->Play();
  // Fixed once from the current frame: at 0.02 s and a timer of 1, the fade takes about 50 frames.
  // A zero step skips the loop, which would otherwise never end.
  const float step = timer > 0 ? engine::Time::deltaTime() / timer : 0;
  if (step > 0) {
    for (float t = 0; t < 1;) {
      t += step;
      audioSource->SetVolume(std::min(t, 1.0f));
      co_await engine::NextFrame{};
    }
  }
  audioSource->SetVolume(1);
  const float length = audioSource->clip() ? audioSource->clip()->length() : 0;
  // A 30 s clip with a timer of 1 waits 28 s after the fade-in, so the fade-out begins near 29 s.
  engine::WaitSeconds play{length - 2 * timer};
  co_await play;
  StartPreviewFadeOut(1.0f);
  engine::WaitSeconds gap{timer * 1.1f};
  co_await gap;
  runningTask = StartTask(SmoothPlayAudioSource(1.0f));
}

void GroundMusic::StartPreviewFadeOut(float timer) {
  // A second fade would start from the already lowered volume and compete with the first.
  if (waitingStop) return;
  fadeTask_ = StartTask(SmoothPauseAudioSource(timer));
}

engine::Task GroundMusic::SmoothPauseAudioSource(float timer) {
  waitingStop = true;
  // Fading from the current volume avoids a jump when the fade-in was cut short: from 0.4, halfway
  // gives 0.2.
  const float from = audioSource->volume();
  const float step = timer > 0 ? engine::Time::deltaTime() / timer : 0;
  if (step > 0) {
    for (float t = 0; t < 1;) {
      t += step;
      audioSource->SetVolume(from * (1 - std::min(t, 1.0f)));
      co_await engine::NextFrame{};
    }
  }
  audioSource->Stop();
  waitingStop = false;
}

void GroundMusic::HideLoading() {
  if (loadingImg) loadingImg->SetActive(false);
}

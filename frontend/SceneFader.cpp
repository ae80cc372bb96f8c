#include "frontend/SceneFader.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "audio/SuperpoweredSDK.h"
#include "catalogue/RemoteFilesData.h"
#include "data/CoreData.h"
#include "frontend/HomeManager.h"
#include "frontend/HostBridge.h"
#include "frontend/PopupUI.h"
#include "frontend/LocalizationManager.h"
#include "frontend/Util.h"
#include "platform/Application.h"
#include "platform/Context.h"
#include "platform/Log.h"
#include "platform/Singleton.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"

static engine::ResetHook reset{"SceneFader", [] {
  SceneFader::instance = nullptr;
  SceneFader::onLoadFailed = nullptr;
}};

namespace {

std::string Localized(const std::string& key) {
  if (LocalizationManager::instance) return LocalizationManager::instance->GetLocalizedValue(key);
  std::string s = key;
  std::replace(s.begin(), s.end(), '_', ' ');
  return s;
}

void Show(engine::GameObject* g, bool on) {
  if (g) g->SetActive(on);
}

bool HomeSceneLoaded() { return HomeManager::instance != nullptr; }

}  // namespace

void SceneFader::Awake() {
  if (!engine::KeepSingleton(instance, this)) return;
  screen_.name = "scene change";
  screen_.showing = [this] { return isAnimated; };
  screen_.back = [this] {
    if (DownloadBarVisible()) AbortDownload();
  };
  engine::ScreenStack::Push(&screen_, engine::Band::Overlay);
}

void SceneFader::Start() {
  if (instance != this) return;
  sceneLoadedId_ = engine::World::sceneLoaded.Add([this](const std::string& s) { OnSceneLoaded(s); });
  subscribed_ = true;
  // About a third of a second per fade at the start-up frame rate; a first frame of no
  // time or of a long stall would make fades endless or instant.
  tSpeed = std::clamp(engine::Time::deltaTime() * 3, 3.0f / 120, 3.0f / 20);
}

void SceneFader::OnDestroy() {
  engine::ScreenStack::Remove(&screen_);
  if (subscribed_) engine::World::sceneLoaded.Remove(sceneLoadedId_);
  subscribed_ = false;
  engine::ReleaseSingleton(instance, this);
}

void SceneFader::FadeTo(const std::string& scene, const std::string& song) {
  HostBridge::Get().HideBanner();
  if (isAnimated) return;
  isAnimated = true;
  // A fade-in still running would hide the screen under the new fade-out.
  StopTask(fadeInTask_);
  StartTask(FadeOut(scene, song));
}

void SceneFader::OnSceneLoaded(const std::string&) {
  isAnimated = false;
  if (allowFadeIn)
    fadeInTask_ = StartTask(FadeIn());
  else
    allowFadeIn = true;
}

void SceneFader::ShowOverlay() {
  Show(canvas, true);
  Show(overlay, true);
}

void SceneFader::HideOverlay() {
  Show(canvas, false);
  Show(overlay, false);
}

void SceneFader::SetError(const std::string& error) { messageError = error; }

void SceneFader::AbortDownload() {
  StopAllTasks();
  Show(canvas, false);
  isAnimated = false;
  Util::ReturnHome();
}

void SceneFader::DownloadFailed(const std::string&) {
  Show(canvas, false);
  std::string msg;
  if (!loadingSong_.empty() && RemoteFilesData::IsLocalSong(loadingSong_))
    msg = Localized("CANT_LOAD_SONG") + ": " + loadingSong_;
  else
    msg = Localized("DOWNLOAD_FAILED");
  if (deadlinePassed_) {
    char limit[32];
    std::snprintf(limit, sizeof limit, " (%g s)", downloadDeadlineSeconds);
    msg += limit;
    deadlinePassed_ = false;
  }
  isAnimated = false;
  if (Util::PopupRoot()) {
    Util::ShowMessage(msg, 1);
  } else {
    // Nothing on screen to show it on (a run started from the command line): the home
    // scene opens and shows it after its fade-in.
    SetError(msg);
    engine::World::LoadScene("Home2");
  }
  WriteLoadReport(msg);
  if (onLoadFailed) onLoadFailed(msg);
}

bool SceneFader::DownloadBarVisible() const {
  return loadingBar && loadingBar->activeInHierarchy();
}

void SceneFader::UpdateProgress() {
  RemoteFilesData* store = RemoteFilesData::instance;
  ShowProgress(store ? store->GetProgress() : 0.0f);
}

void SceneFader::ShowProgress(float progress) {
  if (!loadingProgress || !(progress > loadingProgress->fillAmount)) return;
  loadingProgress->fillAmount = progress;
  // The default rounding mode rounds halves to the even neighbour.
  const long whole = std::lrint(static_cast<double>(loadingProgress->fillAmount) * 100.0);
  if (percent) percent->text = std::to_string(whole) + "%";
}

void SceneFader::SetImgAlpha(float a) {
  if (img) img->color = engine::Color(tColor.r, tColor.g, tColor.b, a);
}

void SceneFader::SetCanvasAlpha(float a) {
  if (!canvas) return;
  auto* group = canvas->GetComponent<engine::CanvasGroup>();
  if (!group) group = canvas->AddComponent<engine::CanvasGroup>();
  group->alpha = a;
}

void SceneFader::PaceHeadlessWait() {
  if (engine::Application::isHeadless()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

engine::Task SceneFader::FadeIn() {
  Show(canvas, true);
  SetCanvasAlpha(1);
  SetImgAlpha(1);
  Show(text ? text->gameObject() : nullptr, false);
  Show(loadingBar, false);
  float t = 1;
  while (t > 0) {
    t -= tSpeed;
    SetImgAlpha(curve.Evaluate(std::max(t, 0.0f)));
    if (t > 0) co_await engine::NextFrame{};
  }
  Show(canvas, false);
  if (!messageError.empty()) {
    std::string msg = std::move(messageError);
    messageError.clear();
    Util::ShowMessage(msg, 1);
  }
  // A message that went with the last scene shows on this one.
  MessagePopup::ShowQueued();
  HostBridge::Get().ShowBanner();
}

engine::Task SceneFader::FadeOut(std::string scene, std::string song) {
  loadingSong_ = song;
  loadStarted_ = std::chrono::steady_clock::now();
  if (!song.empty()) CoreData::SetCurrentSong(song);
  Show(canvas, true);
  SetCanvasAlpha(1);
  Show(loadingBar, false);
  float t = 0;
  bool newData = false;
  bool olderCopy = false;
  RemoteFilesData* store = RemoteFilesData::instance;
  const bool imported = !song.empty() && RemoteFilesData::IsLocalSong(song);

  // 1-2. A catalogue song: is it in the catalogue, and must its files be fetched?
  if (!song.empty() && !imported) {
    if (!store || !RemoteFilesData::songList.Contains(song)) {
      engine::LogWarning("no song '" + song + "' in the catalogue");
      DownloadFailed(scene);
      co_return;
    }
    newData = store->IsNewData(song);
    olderCopy = newData && store->currentFileStatus == FILE_DATA_STATUS::NEED_UPDATE;
  }

  // 3-4. Fade out, or (while downloading) keep the scene visible under the progress bar.
  // Before the first scene there is nothing to fade from.
  if (!newData) {
    SetImgAlpha(1);
    if (engine::World::activeScene().empty()) t = 1;
    // The loading screen stays in sight, saying what it does, until the next scene is up:
    // no black "Loading..." screen after it.
    const bool fromLoading = engine::World::activeScene() == "Loading";
    if (fromLoading) {
      t = 1;
      SetImgAlpha(0);
    }
    while (t < 1) {
      t += tSpeed;
      SetImgAlpha(curve.Evaluate(std::min(t, 1.0f)));
      co_await engine::NextFrame{};
    }
    async = engine::World::LoadSceneAsync(scene);
    async->allowSceneActivation = false;
    Show(text ? text->gameObject() : nullptr, !fromLoading);
  } else if (HomeSceneLoaded()) {
    HomeManager::instance->ShowTips(2);
  } else {
    if (Util::hooks.hideGameOver) Util::hooks.hideGameOver();
    SetImgAlpha(1);
    SetCanvasAlpha(0.7f);
  }

  // 5. No song: straight into the scene.
  if (song.empty()) {
    async->allowSceneActivation = true;
    co_return;
  }

  if (!newData) {
    // 6. The files are current, or being copied from the app's package.
    startLoadTime = engine::Time::time();
    while (!imported && store->currentFileStatus != FILE_DATA_STATUS::READY) {
      if (engine::Time::time() - startLoadTime > loadSongTime || store->currentFileStatus == FILE_DATA_STATUS::ERROR) {
        DownloadFailed(scene);
        co_return;
      }
      PaceHeadlessWait();
      co_await engine::NextFrame{};
    }
  } else {
    // 7. Download, with the progress bar.
    store->PrepareRemoteDatas(song);
    if (percent) percent->text.clear();
    if (loadingProgress) loadingProgress->fillAmount = 0;
    Show(loadingBar, true);
    while (store->currentFileStatus != FILE_DATA_STATUS::READY) {
      // The whole download has a deadline: mirrors that trickle or hang one after the
      // other never keep the player waiting for ever.
      const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - loadStarted_).count();
      if (waited > downloadDeadlineSeconds && store->IsDownloading()) {
        char why[96];
        std::snprintf(why, sizeof why, "no mirror delivered the song within %g s", downloadDeadlineSeconds);
        store->AbandonDownload(why);
        deadlinePassed_ = true;
      }
      // Failed: an error status, or the last retry's error once no attempt runs any more
      // (an update whose attempts all failed keeps NEED_UPDATE).
      const bool failed = store->currentFileStatus == FILE_DATA_STATUS::ERROR ||
                          (!store->GetError().empty() && !store->IsDownloading());
      if (!failed) {
        WriteLoadReport("", true);
        UpdateProgress();
        PaceHeadlessWait();
        co_await engine::NextFrame{};
        continue;
      }
      if (!olderCopy) {
        DownloadFailed(scene);
        co_return;
      }
      // The update failed, but the older copy is still there: play it.
      engine::LogWarning("the update of '" + song + "' failed; playing the copy on the device");
      store->currentFileStatus = FILE_DATA_STATUS::READY;
    }
    UpdateProgress();
  }

  // 8-9. The music, then the notes, then the scene.
  SuperpoweredSDK* music = SuperpoweredSDK::instance;
  if (!music) {
    DownloadFailed(scene);
    co_return;
  }
  music->LoadMusic(imported ? song : RemoteFilesData::SongPath(song), false, false);
  startLoadTime = engine::Time::time();
  while (!music->isReady) {
    // A load that has already failed needs no further waiting.
    if (engine::Time::time() - startLoadTime > loadSongTime || !music->IsLoading()) {
      if (!imported) store->DeleteLocalFile(song);
      DownloadFailed(scene);
      co_return;
    }
    PaceHeadlessWait();
    co_await engine::NextFrame{};
  }
  music->UpdateMusicLength();
  store->LoadCurrentNoteData();
  if (newData) {
    async = engine::World::LoadSceneAsync(scene);
    async->allowSceneActivation = false;
  }
  WriteLoadReport("");
  async->allowSceneActivation = true;
}

void SceneFader::WriteLoadReport(const std::string& message, bool inProgress) {
  engine::Json load = engine::Json::object();
  RemoteFilesData* store = RemoteFilesData::instance;
  // A run that ends while its song still loads (--seconds, a stop signal) reports so.
  engine::Json& report = engine::Application::Report();
  if (inProgress) {
    load["inProgress"] = true;
    if (!report.contains("status")) report["status"] = "LOADING";
  } else if (report.value("status", "") == "LOADING") {
    report.erase("status");
  }
  if (store && !store->GetError().empty()) load["lastError"] = store->GetError();
  else if (store && store->www && !store->www->error().empty()) load["lastError"] = store->www->error();
  load["song"] = loadingSong_;
  load["fileStatus"] = store ? ToString(store->currentFileStatus) : "NONE";
  load["attempts"] = store ? engine::Json(store->attempts) : engine::Json::array();
  load["message"] = message;
  load["seconds"] = std::chrono::duration<double>(std::chrono::steady_clock::now() - loadStarted_).count();
  engine::Application::Report()["load"] = load;
}

// The persistent scene fader: every scene change goes through FadeTo. For the play scene
// it also makes sure the song's files are on the device (downloading them with a progress
// bar when needed), loads the music and the notes, and only then activates the scene.
//
// Its screen (built by the scenes): `canvas`, a full-screen overlay canvas holding `img`
// (the fading image), `text` (the loading caption), `loadingBar` (the download progress:
// `loadingProgress` fill and `percent` text) and `overlay` (a blocking layer).
//
// Every song load writes `load` into the run report: {"fileStatus", "attempts" (the URLs
// tried, in order), "message" (the failure text shown, "" when it loaded), "seconds"}.
#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/Engine.h"
#include "platform/Math.h"
#include "platform/Object.h"
#include "platform/render/Gradient.h"
#include "platform/ui/ScreenStack.h"

namespace engine {
class Image;
class Text;
}  // namespace engine

class SceneFader : public engine::Component {
 public:
  static inline SceneFader* instance = nullptr;

  engine::Image* img = nullptr;
  engine::Text* text = nullptr;
  engine::AnimationCurve curve = engine::AnimationCurve::EaseInOut(0, 0, 1, 1);
  engine::GameObject* canvas = nullptr;
  std::shared_ptr<engine::AsyncOperation> async;
  bool isAnimated = false;
  float tSpeed = 0.05f;
  engine::Color tColor{0, 0, 0, 0};
  engine::GameObject* loadingBar = nullptr;
  engine::GameObject* overlay = nullptr;
  engine::Image* loadingProgress = nullptr;
  engine::Text* percent = nullptr;
  std::string messageError;
  float loadSongTime = 5;
  // The longest a song's download may take, all mirrors and attempts together (real
  // seconds); then the load fails and the message says so.
  double downloadDeadlineSeconds = 90;
  bool deadlinePassed_ = false;
  float startLoadTime = 0;
  bool allowFadeIn = true;

  // Called with the message shown when a song could not be loaded (the program ends a
  // headless run on it).
  static inline std::function<void(const std::string&)> onLoadFailed;

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

  // Hides the banner; unless a change is in progress, fades out to `scene`, preparing
  // `song` first when one is given.
  void FadeTo(const std::string& scene, const std::string& song);
  void OnSceneLoaded(const std::string& scene);
  void ShowOverlay();
  void HideOverlay();
  // A message shown (closing it returns home) after the next fade-in.
  void SetError(const std::string& error);
  // The back key while a download runs: stop, hide, go home.
  void AbortDownload();
  // Hides the screen and shows the failure message; closing it returns home.
  void DownloadFailed(const std::string& scene);
  // The current download's progress onto the bar (never backwards).
  void UpdateProgress();
  // The bar at `progress` (0 to 1) when that is more than it shows; the percent text
  // rounds halves to the even neighbour.
  void ShowProgress(float progress);
  // True while the download progress bar shows.
  bool DownloadBarVisible() const;

 private:
  engine::Task FadeIn();
  engine::Task FadeOut(std::string scene, std::string song);
  void SetImgAlpha(float a);
  void SetCanvasAlpha(float a);
  // Headless frames run as fast as they can; while the fader waits on the disk or the
  // network it paces them so that its game-time limits stay limits of real waiting.
  static void PaceHeadlessWait();
  // The report's "load": `inProgress` while the song is still being fetched.
  void WriteLoadReport(const std::string& message, bool inProgress = false);

  // An overlay layer that shows while a change is in progress: the back key goes nowhere
  // else then, and aborts a download when its bar shows.
  engine::LayerHook screen_;
  engine::Event<const std::string&>::Id sceneLoadedId_{};
  bool subscribed_ = false;
  engine::TaskHandle fadeInTask_;
  std::string loadingSong_;
  std::chrono::steady_clock::time_point loadStarted_{};
};

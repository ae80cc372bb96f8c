// The helpers every screen shares: scene changes, popups by name, messages, file-name
// titles and small vector and folder helpers.
//
// The play scene's screens live above this layer; the scenes wire them in through the
// hooks at the end of the class (Util::hooks).
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/Math.h"
#include "platform/Object.h"
#include "platform/ui/ScreenStack.h"

namespace engine {
class Material;
}

class Util {
 public:
  // A run of `songID` (the current song when empty), through the scene fader.
  static void GoToGamePlay(std::string songID);
  // The home scene "Home2", through the scene fader.
  static void GoToHome();
  // "Prefabs/" + name instantiated under the screen root of the scene: the top base layer
  // of the screen stack (the home screen, the run's screens or the loading screen).
  // Nothing (and nothing shown) without one, or when the template is unknown.
  static engine::GameObject* ShowPopUp(const std::string& name);
  // A popup that opens by itself: it waits its turn on the screen stack (one at a time, by
  // priority, after anything the player opened) and then opens as ShowPopUp(name) would,
  // unless `still` (when given) says it is no longer wanted; `setup` sees the opened popup.
  static void OfferPopUp(engine::OfferPriority priority, const std::string& name, std::function<bool()> still = nullptr,
                         std::function<void(engine::GameObject*)> setup = nullptr);
  // The parent ShowPopUp uses; null when no scene with a screen root is loaded.
  static engine::Transform* PopupRoot();
  // The message popup with `msg` (already localized). Closing it: `setFunc` 2 shows the
  // end-of-run screen, 1 returns home, anything else nothing more.
  static void ShowMessage(const std::string& msg, int setFunc);
  // The "NeedDiamonds" popup when the player lacks at most two thirds of `price`, else
  // (or while no such popup template exists) the "NOT_ENOUGH_DIAMONDS" message.
  static void ShowNeedMore(int price, int rewardType, int extra);
  // The same; `onRewarded` is what the popup's video grants (the price's purpose).
  static void ShowNeedMore(int price, int rewardType, int extra, std::function<void()> onRewarded);
  // Home: the home screen when the home scene is loaded, else GoToHome().
  static void ReturnHome();

  static engine::Vector3 SetPositionX(engine::Vector3 v, float x);
  static engine::Vector3 SetPositionY(engine::Vector3 v, float y);
  static engine::Vector3 SetPositionZ(engine::Vector3 v, float z);
  static engine::Vector3 SetPositionXY(engine::Vector3 v, float x, float y);
  static engine::Vector3 SetPositionYZ(engine::Vector3 v, float y, float z);
  static engine::Vector3 SetPositionXZ(engine::Vector3 v, float x, float z);

  // "my-song_name,final version 2.mp3" -> "my song name final ver...": ".mp3"/".MP3"
  // removed, "-", "_" and "," as spaces, cut to 22 characters with "..." after.
  static std::string FileNameToTitle(const std::string& name);
  // Lower case, then every word's first letter in upper case.
  static std::string FirstCharToUpper(const std::string& input);
  // The note file's name: ".mp3" replaced by ".mid".
  static std::string SongToMidi(const std::string& path);
  // A uniform value of [start, end) other than `exclude` (which must lie in the range,
  // and the range must hold at least two values).
  static int RandomExclude(int start, int end, int exclude);
  // The full path of the parent folder; nothing at a root.
  static std::optional<std::string> GetParentFolder(const std::string& folder);
  // True when the folder exists and its entries can be listed.
  static bool CanReadDirectory(const std::string& path);
  // The material "BallMaterials/" + (id + 1); null when none is registered.
  static std::shared_ptr<engine::Material> GetBallMaterial(int id);
  // Button sound, the store page (when the address is known), "RateLater" = 99.
  static void RateUs();
  // The store page address: storeUrlTemplate with "{0}" replaced by appId.
  static inline std::string storeUrlTemplate = "https://play.google.com/store/apps/details?id={0}";
  static inline std::string appId;

  // --- hooks to the parts above (the scenes set them; a context reset clears them) ---
  struct Hooks {
    // Shows the play scene's end-of-run screen (UIController.gameover).
    std::function<void()> showGameOver;
    // Hides the play scene's end-of-run screen (while a next song downloads over it).
    std::function<void()> hideGameOver;
    // Cancels the revive offer when it is showing (ContinueUI::Cancel).
    std::function<void()> cancelRevive;
    // NeedDiamonds::SetNeedMore on a freshly opened "NeedDiamonds" popup.
    // `grant` is what its video grants; empty: the play scene's screen of the reward type.
    std::function<void(engine::GameObject*, int need, int rewardType, std::function<void()> grant)> setNeedMore;
  };
  static inline Hooks hooks;
};

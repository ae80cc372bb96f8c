// The home screen's simple popups: the exit question and the rating request.
#pragma once
#include "frontend/PopupUI.h"

// Opened by the back key on the home screen; its confirm quits the app.
class ExitPopUp : public PopupUI {
 public:
  static inline ExitPopUp* instance = nullptr;
  void Awake() override;
  void OnDestroy() override;
  void QuitApplication();
};

// The credits: who made the game's songs, sounds, pictures and fonts.
class Credit : public PopupUI {
 public:
  static inline Credit* instance = nullptr;
  void Awake() override;
  void OnDestroy() override;
};

// Asks for a store rating. "RateLater": 0 never answered, 1 postponed once, 2 or more
// postponed twice (never asked again), 99 rated or declined.
class RateUs : public PopupUI {
 public:
  static inline RateUs* instance = nullptr;
  static constexpr const char* kRateLater = "RateLater";
  void Awake() override;
  void OnDestroy() override;
  void Rate();
  void RateLater();
  void DontAsk();
  // When the home scene starts: opens the popup once the player has played enough and an
  // OPEN song's best score passed RateAtScore (by 100 more after one postponement).
  static void CheckAndOpenRate();
};

namespace engine {
class Text;
}

// Announces the new challenge (the grid layouts with fake tiles): its text names how many
// songs open it (Unlock_NewChallenge).
class Challenge : public PopupUI {
 public:
  static inline Challenge* instance = nullptr;
  engine::Text* desc = nullptr;
  void Awake() override;
  void Start() override;
  void OnDestroy() override;
};

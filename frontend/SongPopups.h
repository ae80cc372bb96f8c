// The song list's popups: the unlock offer after a pushed song's free try, and the
// explanation shown before the storage permission is asked for.
#pragma once
#include <string>

#include "frontend/PopupUI.h"

// Offers to unlock `songid` (the pushed song just tried for free) by a rewarded video.
class UnlockPushSong : public PopupUI {
 public:
  static inline UnlockPushSong* instance = nullptr;
  static inline std::string songid;  // set by a free try, cleared by either button
  engine::Text* title = nullptr;

  void Awake() override;
  void Start() override;
  void OnDestroy() override;
  void Unlock_Click();
  void Cancel();
};

// Why the storage permission is needed; confirming asks for it and opens the file selector.
class PermissionNeeded : public PopupUI {
 public:
  static inline PermissionNeeded* instance = nullptr;
  void Awake() override;
  void OnDestroy() override;
  void Confirm();
};

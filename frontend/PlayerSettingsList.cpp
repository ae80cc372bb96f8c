/*
 * Shows the player's settings and changes them by button. Each handler plays the button sound,
 * stores the new value through the settings functions and calls Refresh, which reads the values
 * back from there. The component keeps no copy of a setting, so a new handler must store before it
 * refreshes.
 */
#include "frontend/PlayerSettingsList.h"

#include "audio/SoundManager.h"
#include "data/PlayerSettings.h"
#include "frontend/LocalizationManager.h"
#include "frontend/SettingList.h"
#include "platform/Context.h"
#include "platform/ui/Graphic.h"

static engine::ResetHook reset{"PlayerSettingsList", [] { PlayerSettingsList::instance = nullptr; }};

namespace {
std::string Localized(const std::string& key) {
  return LocalizationManager::instance ? LocalizationManager::instance->GetLocalizedValue(key) : key;
}
}  // namespace

void PlayerSettingsList::Awake() { instance = this; }

void PlayerSettingsList::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void PlayerSettingsList::Start() { Refresh(); }

void PlayerSettingsList::Refresh() {
  if (sensitivityText) sensitivityText->text = std::to_string(settings::SteerSensitivity()) + " %";
  if (colourBlindText) colourBlindText->text = Localized(settings::ColourBlindKey(settings::ColourBlindMode()));
  SettingList::DisplaySwitch(reduceMotion, settings::ReduceMotion());
  if (textScaleText) textScaleText->text = std::to_string(settings::TextScale()) + " %";
}

void PlayerSettingsList::ChangeSensitivity(int steps) {
  SoundManager::PlayGameButton();
  // A negative count lowers the value: from 50, -1 asks for 40. Refresh then shows what was
  // stored, which need not be the number asked for.
  settings::SetSteerSensitivity(settings::SteerSensitivity() + steps * kSensitivityStep);
  Refresh();
}

void PlayerSettingsList::NextColourBlindMode() {
  SoundManager::PlayGameButton();
  // The remainder leads from the last mode back to 0, which relies on modes numbered from 0
  // without gaps.
  const int next = (static_cast<int>(settings::ColourBlindMode()) + 1) % settings::kColourBlindModes;
  settings::SetColourBlindMode(static_cast<settings::ColourBlind>(next));
  Refresh();
}

void PlayerSettingsList::ReduceMotionToggle() {
  SoundManager::PlayGameButton();
  settings::SetReduceMotion(!settings::ReduceMotion());
  Refresh();
}

void PlayerSettingsList::NextTextScale() {
  SoundManager::PlayGameButton();
  const int now = settings::TextScale();
  // The first scale is the answer unless the loop finds a successor, so both the last scale and a
  // value not in the list lead to it. If the list were 100, 125, 150, then 100 would give 125 and
  // 150 would give 100.
  int next = settings::kTextScales[0];
  for (std::size_t i = 0; i + 1 < std::size(settings::kTextScales); ++i)
    if (settings::kTextScales[i] == now) next = settings::kTextScales[i + 1];
  settings::SetTextScale(next);
  // The setting is a percentage and the widgets' scale a factor, so 125 becomes 1.25.
  engine::Text::textScale = static_cast<float>(settings::TextScale()) / 100.0f;
  Refresh();
}

/*
 * Reads and writes each setting straight through the preference store, with no cached copy, so a
 * change shows at the next read. Numbers are forced into range on writing and again on reading,
 * because the stored text may hold anything.
 */
#include "data/PlayerSettings.h"

#include <algorithm>
#include <cstdlib>

#include "data/PrefKeys.h"
#include "platform/Prefs.h"

namespace settings {

using engine::PlayerPrefs;

int SteerSensitivity() {
  return std::clamp(PlayerPrefs::GetInt(prefkeys::SteerSensitivity, kDefaultSensitivity), kMinSensitivity,
                    kMaxSensitivity);
}

void SetSteerSensitivity(int percent) {
  PlayerPrefs::SetInt(prefkeys::SteerSensitivity, std::clamp(percent, kMinSensitivity, kMaxSensitivity));
}

namespace {
// Shared by the audio and visual offsets. The key is prefix plus device name, so each output keeps
// its own calibration, and a device never calibrated reads as 0.
int Offset(const char* prefix, const std::string& device) {
  return std::clamp(PlayerPrefs::GetInt(prefix + device, 0), -kMaxOffsetMs, kMaxOffsetMs);
}
void SetOffset(const char* prefix, const std::string& device, int ms) {
  PlayerPrefs::SetInt(prefix + device, std::clamp(ms, -kMaxOffsetMs, kMaxOffsetMs));
}
}  // namespace

int AudioOffsetMs(const std::string& device) { return Offset(prefkeys::AudioOffsetPrefix, device); }
void SetAudioOffsetMs(const std::string& device, int ms) { SetOffset(prefkeys::AudioOffsetPrefix, device, ms); }
int VisualOffsetMs(const std::string& device) { return Offset(prefkeys::VisualOffsetPrefix, device); }
void SetVisualOffsetMs(const std::string& device, int ms) { SetOffset(prefkeys::VisualOffsetPrefix, device, ms); }

ColourBlind ColourBlindMode() {
  // Checked before the cast, so a stored 7 becomes None instead of a value without an enumerator.
  const int m = PlayerPrefs::GetInt(prefkeys::ColourBlindMode, 0);
  return m >= 0 && m < kColourBlindModes ? static_cast<ColourBlind>(m) : ColourBlind::None;
}

void SetColourBlindMode(ColourBlind mode) { PlayerPrefs::SetInt(prefkeys::ColourBlindMode, static_cast<int>(mode)); }

const char* ColourBlindKey(ColourBlind mode) {
  switch (mode) {
    case ColourBlind::Deuteranopia: return "DEUTERANOPIA";
    case ColourBlind::Protanopia: return "PROTANOPIA";
    case ColourBlind::Tritanopia: return "TRITANOPIA";
    // Leaves the switch so that None and any value outside the enumeration share "OFF".
    case ColourBlind::None: break;
  }
  return "OFF";
}

bool ReduceMotion() { return PlayerPrefs::GetInt(prefkeys::ReduceMotion, 0) != 0; }
void SetReduceMotion(bool on) { PlayerPrefs::SetInt(prefkeys::ReduceMotion, on ? 1 : 0); }

int TextScale() {
  // A stored size not in the list, such as 110, reads as 100 and is not rounded.
  const int v = PlayerPrefs::GetInt(prefkeys::TextScale, 100);
  for (int s : kTextScales)
    if (s == v) return s;
  return 100;
}

// Picks the nearest size: 112 is 12 from 100 and 13 from 125, so it stores 100, while 113 stores
// 125. The steps are 25 apart, so whole numbers never tie.
void SetTextScale(int percent) {
  int best = kTextScales[0];
  for (int s : kTextScales)
    if (std::abs(s - percent) < std::abs(best - percent)) best = s;
  PlayerPrefs::SetInt(prefkeys::TextScale, best);
}

}  // namespace settings

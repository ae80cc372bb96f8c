// The player's own settings beside sound and music: steering sensitivity, the calibrated
// audio and visual offsets (per output device), and the accessibility choices. Every value
// lives in the preference store, is read with its range enforced, and is written at once.
#pragma once
#include <string>

namespace settings {

// Steering sensitivity in percent of the tuning table's FingerSpeed.
inline constexpr int kMinSensitivity = 50, kMaxSensitivity = 200;
// A 20-pixel move shifting the ball half a tile is too quick for a new player with a mouse.
inline constexpr int kDefaultSensitivity = 70;
int SteerSensitivity();
void SetSteerSensitivity(int percent);  // clamped to the range

// Key and stick steering: the travel per second of a steady drag of this many screen
// widths per second at the default sensitivity.
inline constexpr float kKeySteerScreensPerSecond = 0.4f;

// Calibrated offsets in milliseconds, positive when the player hears or sees late.
inline constexpr int kMaxOffsetMs = 300;
int AudioOffsetMs(const std::string& device);
void SetAudioOffsetMs(const std::string& device, int ms);  // clamped to +-kMaxOffsetMs
int VisualOffsetMs(const std::string& device);
void SetVisualOffsetMs(const std::string& device, int ms);

enum class ColourBlind { None, Deuteranopia, Protanopia, Tritanopia };
inline constexpr int kColourBlindModes = 4;
ColourBlind ColourBlindMode();
void SetColourBlindMode(ColourBlind mode);
const char* ColourBlindKey(ColourBlind mode);  // the localization key of its name

bool ReduceMotion();
void SetReduceMotion(bool on);

// UI text scale in percent: 100, 125 or 150.
inline constexpr int kTextScales[] = {100, 125, 150};
int TextScale();
void SetTextScale(int percent);  // the nearest allowed value

}  // namespace settings

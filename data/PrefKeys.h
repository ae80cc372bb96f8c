// The preference-store key names of the game's parts. Stored files rely on these texts:
// a name may change, its text never.
#pragma once

namespace prefkeys {

inline constexpr const char* Sound = "sound";
inline constexpr const char* Music = "music";
// 1 on (default), 0 off: the device vibrates on a fall.
inline constexpr const char* Vibration = "vibration";
inline constexpr const char* Intro = "intro";
inline constexpr const char* DataVersion = "data_version";
inline constexpr const char* LanguageVersion = "language_version";
inline constexpr const char* LanguageID = "language_id";
inline constexpr const char* HourlyGiftTime = "hourlygift_time";
inline constexpr const char* DailyGiftDate = "dailygift_date";
inline constexpr const char* DailyGiftNumber = "dailygift_number";
inline constexpr const char* WrongPlay = "WrongPlay";
inline constexpr const char* Bonus_Login = "bonus_fb_login";
inline constexpr const char* Bonus_Sharing = "bonus_sharing";
inline constexpr const char* CurrentSong = "current_song";
inline constexpr const char* SongVersion = "v";  // + song path, as are the two best keys
inline constexpr const char* BestScore = "bestscore";
inline constexpr const char* BestStars = "beststars";
inline constexpr const char* BestScoreTotal = "bestscoreTotal";
inline constexpr const char* Diamonds = "diamonds";
inline constexpr const char* RateLater = "RateLater";
inline constexpr const char* PlayCount = "PlayCount";
inline constexpr const char* Balls = "balls";
inline constexpr const char* SelectedBall = "selected_ball";
inline constexpr const char* Themes = "themes";
inline constexpr const char* SelectedTheme = "selected_theme";  // also after a song path: that song's theme
inline constexpr const char* OpenedSongTotal = "opened_song_total";
inline constexpr const char* Retry = "retry";
inline constexpr const char* Revive = "revive";
inline constexpr const char* IsTop1 = "istop1";
inline constexpr const char* PerfectCount = "perfect_count";
inline constexpr const char* ABTest = "ABTest_op";
inline constexpr const char* FreeAddSong = "FreeAddSong";
inline constexpr const char* DBKey_LeaderBoards = "LeaderBoards";
inline constexpr const char* DBKey_Total = "Total";
inline constexpr const char* DBKey_Users = "Users";
inline constexpr const char* DBKey_Links = "Links";
inline constexpr const char* CurrentFolder = "CurrentFolder";
inline constexpr const char* ThemeArray = "ThemeArray";
inline constexpr const char* EndLessMode = "ENDLESS_MODE";
inline constexpr const char* NewHighScore = "NEW_HIGHSCORE";
inline constexpr const char* SongUnlockCount = "SongUnlockCount";
inline constexpr const char* SetupNotification = "SetupNotification";
inline constexpr const char* TutorialAd = "TutorialAd";
inline constexpr const char* FirstOpenTime = "first_open_time";
inline constexpr const char* IsDebug = "IsDebug";
inline constexpr const char* IsSuperpowered = "IsSuperpowered";
inline constexpr const char* IsAutoPlay = "isAutoPlay";
inline constexpr const char* ForceTheme = "ForceTheme";
inline constexpr const char* IsRVUser = "IsRVUser";

// Prefixes: tuning values (+ the key name), achievement status and counters (+ the
// achievement's name).
inline constexpr const char* RemoteConfigPrefix = "rc_";
inline constexpr const char* AchievementStatusPrefix = "achie_";
inline constexpr const char* AchievementCounterPrefix = "achie_count_";
// Player settings (data/PlayerSettings.h).
inline constexpr const char* SteerSensitivity = "SteerSensitivity";        // percent
inline constexpr const char* AudioOffsetPrefix = "AudioOffsetMs_";         // + output device name
inline constexpr const char* VisualOffsetPrefix = "VisualOffsetMs_";       // + output device name
inline constexpr const char* ColourBlindMode = "ColourBlindMode";
inline constexpr const char* ReduceMotion = "ReduceMotion";
inline constexpr const char* TextScale = "TextScale";                      // percent

}  // namespace prefkeys

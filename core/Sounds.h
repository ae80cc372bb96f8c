// The run's sound effects, by name, through the sound manager when one exists.
#pragma once
#if __has_include("audio/SoundManager.h")
#include "audio/SoundManager.h"
#define QV_CORE_SOUNDS(call) \
  do {                       \
    if (SoundManager::instance) SoundManager::instance->call(); \
  } while (0)
#else
#define QV_CORE_SOUNDS(call) \
  do {                       \
  } while (0)
#endif

namespace Sounds {
inline void Die() { QV_CORE_SOUNDS(PlayDie); }
inline void Coins() { QV_CORE_SOUNDS(PlayCoins); }
inline void CheckPoint() { QV_CORE_SOUNDS(PlayCheckPoint); }
inline void Buy() { QV_CORE_SOUNDS(PlayBuy); }
inline void GameButton() { QV_CORE_SOUNDS(PlayGameButton); }
inline void ImpactExtend() { QV_CORE_SOUNDS(PlayImpactExtend); }
inline void Diamond() { QV_CORE_SOUNDS(PlayDiamond); }
}  // namespace Sounds

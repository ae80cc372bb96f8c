// The run's sound effects by name (the sound manager's static operations).
#pragma once
#include "audio/SoundManager.h"

namespace Sounds {
inline void Die() { SoundManager::PlayDie(); }
inline void Coins() { SoundManager::PlayCoins(); }
inline void CheckPoint() { SoundManager::PlayCheckPoint(); }
inline void Buy() { SoundManager::PlayBuy(); }
inline void GameButton() { SoundManager::PlayGameButton(); }
inline void ImpactExtend() { SoundManager::PlayImpactExtend(); }
inline void Diamond() { SoundManager::PlayDiamond(); }
}  // namespace Sounds

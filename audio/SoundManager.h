// Named sound effects, played on the shared effects source when sound is on.
//
// Each effect field holds the effect's index into `audioClip` as decimal text. At
// creation, a manager without clips loads the shipped ones (Resources/Sound/sfx/*.wav,
// see kEffectFiles) and numbers them in field order, "0" to "9"; a missing file gets a
// synthesized placeholder tone. The effect operations are static so any Part can call
// them without checking for the manager; without one they do nothing.
#pragma once
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/Object.h"
#include "platform/audio/AudioClip.h"

class SoundManager : public engine::Component {
 public:
  static inline SoundManager* instance = nullptr;

  std::string gameButton = "0", gameCompleted = "0", star = "0", die = "0", select = "0",
              coins = "0", impactExtend = "0", buy = "0", checkPoint = "0", diamond = "0";
  float soundVolume = 0.2f;  // volume of the last effect
  std::vector<std::shared_ptr<engine::AudioClip>> audioClip;

  // Field, file under Resources/Sound/sfx/ (without ".wav"), in index order.
  static const std::array<std::pair<std::string SoundManager::*, const char*>, 10> kEffectFiles;

  void Awake() override;
  void OnDestroy() override;

  // Plays the clip whose index `name` holds; 0.35 for the coins effect, 0.2 otherwise.
  void PlaySingleSound(const std::string& name);
  // Fills audioClip and the ten indices from the shipped files.
  void LoadDefaultClips();

  static void PlayGameButton() { Play(&SoundManager::gameButton); }
  static void PlaySelect() { Play(&SoundManager::select); }
  static void PlayGameCompleted() { Play(&SoundManager::gameCompleted); }
  static void PlayDie() { Play(&SoundManager::die); }
  static void PlayStar() { Play(&SoundManager::star); }
  static void PlayCheckPoint() { Play(&SoundManager::checkPoint); }
  static void PlayCollect() { Play(&SoundManager::coins); }
  static void PlayCoins() { Play(&SoundManager::coins); }
  static void PlayImpactExtend() { Play(&SoundManager::impactExtend); }
  static void PlayBuy() { Play(&SoundManager::buy); }
  static void PlayDiamond() { Play(&SoundManager::diamond); }

 private:
  static void Play(std::string SoundManager::*field) {
    if (instance) instance->PlaySingleSound(instance->*field);
  }
};

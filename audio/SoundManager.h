// Named sound effects, played on the shared effects source when sound is on.
//
// Each effect field holds the effect's index into clips() as decimal text. At creation,
// a manager without clips starts loading the shipped ones (Resources/Sound/sfx/*.wav, see
// kEffectFiles) on the audio loader and numbers them in field order, "0" to "9"; the
// first use of the clips waits for them. A missing file gets a synthesized placeholder
// tone. The effect operations are static so any Part can call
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

  // Field, file under Resources/Sound/sfx/ (without ".wav"), in index order.
  static const std::array<std::pair<std::string SoundManager::*, const char*>, 10> kEffectFiles;

  void Awake() override;
  void OnDestroy() override;

  // Plays the clip whose index `name` holds; 0.35 for the coins effect, 0.2 otherwise.
  void PlaySingleSound(const std::string& name);
  // Starts loading the shipped files and sets the ten indices.
  void LoadDefaultClips();
  // The effects' clips in index order (waits for the loads still running).
  const std::vector<std::shared_ptr<engine::AudioClip>>& clips();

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
  std::vector<std::shared_ptr<engine::AudioClip>> clips_;
  std::vector<std::shared_ptr<engine::AudioClipRequest>> loading_;

  static void Play(std::string SoundManager::*field) {
    if (instance) instance->PlaySingleSound(instance->*field);
  }
};

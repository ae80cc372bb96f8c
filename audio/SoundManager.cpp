/*
 * Turns an effect's name, which is a clip index in text, into a sound on AudioPlayer.
 * LoadDefaultClips queues the files and writes the indices, clips() later collects the results in
 * the same order, and PlaySingleSound looks the index up. The three depend on kEffectFiles,
 * loading_ and clips_ sharing one order. Waiting is put off to the first sound played while sound
 * is on, which may block until the loads finish.
 */
#include "audio/SoundManager.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "audio/AudioPlayer.h"
#include "data/Configuration.h"
#include "data/PrefKeys.h"
#include "platform/Context.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/Prefs.h"
#include "platform/Singleton.h"
#include "platform/Text.h"

static engine::ResetHook reset{"SoundManager", [] { SoundManager::instance = nullptr; }};

// An entry's position is its clip index and also sets the pitch of its placeholder, so the order
// matters.
const std::array<std::pair<std::string SoundManager::*, const char*>, 10> SoundManager::kEffectFiles = {{
    {&SoundManager::gameButton, "button"},
    {&SoundManager::gameCompleted, "songcompleted"},
    {&SoundManager::star, "star"},
    {&SoundManager::die, "die"},
    {&SoundManager::select, "select"},
    {&SoundManager::coins, "coins"},
    {&SoundManager::impactExtend, "impact"},
    {&SoundManager::buy, "buy"},
    {&SoundManager::checkPoint, "checkpoint"},
    {&SoundManager::diamond, "diamond"},
}};

namespace {

bool SoundIsOn() {
  if (Configuration::instance) return Configuration::instance->SoundIsOn();
  // Without a Configuration the stored preference decides, and an unset one counts as on.
  return engine::PlayerPrefs::GetInt(prefkeys::Sound, 1) == 1;
}

// A short decaying tone, distinct per effect, for a clip file that is missing.
std::shared_ptr<engine::AudioClip> PlaceholderTone(const std::string& name, int index) {
  const int rate = 48000;
  const int frames = rate / 6;
  // Each index is a quarter octave higher: index 0 gives 440 Hz, index 4 gives 880 Hz. The tone
  // lasts 8000 frames, a sixth of a second, by when the decay is down to about 5%.
  const double hz = 440.0 * std::pow(2.0, index / 4.0);
  std::vector<float> s(frames);
  for (int i = 0; i < frames; ++i) {
    double t = static_cast<double>(i) / rate;
    double attack = std::min(1.0, i / 96.0);  // 2 ms: no click at the start
    s[i] = static_cast<float>(0.5 * attack * std::exp(-t * 18) * std::sin(2 * M_PI * hz * t));
  }
  return engine::AudioClip::Create(name + " (placeholder)", 1, rate, s);
}

}  // namespace

void SoundManager::Awake() {
  // A manager that is not kept as the instance leaves before it loads anything.
  if (!engine::KeepSingleton(instance, this)) return;
  if (!AudioPlayer::instance) gameObject()->AddComponent<AudioPlayer>();
  if (clips_.empty() && loading_.empty()) LoadDefaultClips();
}

void SoundManager::OnDestroy() {
  engine::ReleaseSingleton(instance, this);
}

void SoundManager::LoadDefaultClips() {
  clips_.clear();
  loading_.clear();
  const std::string dir = engine::Paths::AssetsDir() + "/Resources/Sound/sfx/";
  std::vector<std::string> paths;
  for (size_t i = 0; i < kEffectFiles.size(); ++i) {
    const auto& [field, file] = kEffectFiles[i];
    paths.push_back(dir + file + ".wav");
    this->*field = std::to_string(i);
  }
  loading_ = engine::AudioClipRequest::GetAll(paths, engine::AudioType::WAV);
}

const std::vector<std::shared_ptr<engine::AudioClip>>& SoundManager::clips() {
  for (size_t i = 0; i < loading_.size(); ++i) {
    loading_[i]->Wait();
    auto clip = loading_[i]->clip();
    if (!clip) {
      const char* file = kEffectFiles[i].second;
      engine::LogOnce(std::string("sfx-") + file, std::string("sound effect ") + file + ".wav missing (" +
                                                      loading_[i]->error() + "); a placeholder tone plays");
      // Filling the slot of a failed load keeps the later clips at their indices.
      clip = PlaceholderTone(file, static_cast<int>(i));
    }
    clips_.push_back(clip);
  }
  // Later calls find nothing to wait for and return the collected clips at once.
  loading_.clear();
  return clips_;
}

void SoundManager::PlaySingleSound(const std::string& name) {
  if (!SoundIsOn()) return;
  soundVolume = name == coins ? 0.35f : 0.2f;
  const auto index = engine::text::ParseIntClib(name);
  const auto& all = clips();
  // Text that is not a number, or an index such as "12" with ten clips, plays nothing.
  if (!index || *index < 0 || *index >= static_cast<int>(all.size())) return;
  AudioPlayer::Play(all[*index], soundVolume, false);
}

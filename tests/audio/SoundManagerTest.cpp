/*
 * Plays the game's sound effects through SoundManager and looks at the single audio source behind
 * AudioPlayer. Each effect is a string field holding an index into clips(); a static Play call
 * turns it into a clip and a volume, unless the sound setting is off or the index is unusable. As
 * that source is shared, a new effect replaces the one before it, and the checks read its state
 * right after each call.
 */
#include "audio/SoundManager.h"

#include <set>

#include "AudioFixture.h"
#include "audio/AudioPlayer.h"
#include "data/Configuration.h"

namespace {

class EffectsTest : public AudioWorld {
 protected:
  // The base class must run first, since it opens the preferences and the virtual audio device.
  // The manager comes before the Configuration that the sound switch lives in.
  void SetUp() override {
    AudioWorld::SetUp();
    auto* g = new engine::GameObject("SoundManager");
    sounds = g->AddComponent<SoundManager>();
    auto* c = new engine::GameObject("Configuration");
    config = c->AddComponent<Configuration>();
  }
  engine::AudioSource* Source() const { return AudioPlayer::audioSource; }
  SoundManager* sounds = nullptr;
  Configuration* config = nullptr;
};

}  // namespace

TEST_F(EffectsTest, LoadsTheTenShippedEffects) {
  ASSERT_EQ(sounds->clips().size(), 10u);
  std::set<std::string> indices;
  // The table pairs member pointers with files, so an effect added there is covered here. The set
  // drops duplicates, and ten entries prove that no two effects share an index.
  for (const auto& [field, file] : SoundManager::kEffectFiles) indices.insert(sounds->*field);
  EXPECT_EQ(indices.size(), 10u) << "each effect has its own clip";
  for (const auto& clip : sounds->clips()) {
    ASSERT_NE(clip, nullptr);
    EXPECT_GT(clip->length(), 0.02f);
    EXPECT_LT(clip->length(), 5.0f) << clip->name();
  }
  ASSERT_NE(Source(), nullptr);
  // The fixture adds no AudioPlayer itself; one must be found on the manager's own object.
  EXPECT_EQ(AudioPlayer::instance->gameObject(), sounds->gameObject());
}

TEST_F(EffectsTest, CoinsPlayLouderThanTheOthers) {
  struct Case {
    void (*play)();
    std::string SoundManager::*field;
    float volume;
  };
  // PlayCoins and PlayCollect share the coins clip and its louder 0.35.
  for (Case c : {Case{&SoundManager::PlayCoins, &SoundManager::coins, 0.35f},
                 Case{&SoundManager::PlayCollect, &SoundManager::coins, 0.35f},
                 Case{&SoundManager::PlayDie, &SoundManager::die, 0.2f},
                 Case{&SoundManager::PlayGameButton, &SoundManager::gameButton, 0.2f},
                 Case{&SoundManager::PlayStar, &SoundManager::star, 0.2f},
                 Case{&SoundManager::PlayBuy, &SoundManager::buy, 0.2f},
                 Case{&SoundManager::PlayDiamond, &SoundManager::diamond, 0.2f},
                 Case{&SoundManager::PlaySelect, &SoundManager::select, 0.2f},
                 Case{&SoundManager::PlayCheckPoint, &SoundManager::checkPoint, 0.2f},
                 Case{&SoundManager::PlayImpactExtend, &SoundManager::impactExtend, 0.2f},
                 Case{&SoundManager::PlayGameCompleted, &SoundManager::gameCompleted, 0.2f}}) {
    // The previous case may still be sounding, so clip and volume must both be replaced by this
    // call.
    c.play();
    EXPECT_TRUE(Source()->isPlaying());
    EXPECT_EQ(Source()->clip(), sounds->clips()[std::stoi(sounds->*c.field)]);
    EXPECT_FLOAT_EQ(Source()->volume(), c.volume);
    EXPECT_FLOAT_EQ(sounds->soundVolume, c.volume);
    EXPECT_FALSE(Source()->loop());
  }
}

TEST_F(EffectsTest, WithSoundOffNothingPlays) {
  config->SetSoundOff();
  SoundManager::PlayDie();
  EXPECT_FALSE(Source()->isPlaying());
  // The clip is still unset, so the call was dropped before it reached the source.
  EXPECT_EQ(Source()->clip(), nullptr);
  config->SetSoundOn();
  SoundManager::PlayDie();
  EXPECT_TRUE(Source()->isPlaying());
}

TEST_F(EffectsTest, AnIndexThatIsNoClipPlaysNothing) {
  // Not a number, past the ten clips, negative, empty, and a number with a tail. The last is
  // stricter than std::stoi, which would read "1.5" as 1.
  for (const char* bad : {"x", "42", "-1", "", "1.5"}) {
    sounds->die = bad;
    SoundManager::PlayDie();
    EXPECT_FALSE(Source()->isPlaying()) << '"' << bad << '"';
  }
  // Blanks around a valid index are accepted.
  sounds->die = " 3 ";
  SoundManager::PlayDie();
  EXPECT_EQ(Source()->clip(), sounds->clips()[3]);
}

TEST_F(EffectsTest, TheSecondEffectCutsOffTheFirst) {
  SoundManager::PlayDie();
  Frames(3);
  SoundManager::PlayStar();
  // Remembers where the star begins in the captured output, after the three frames mixed for the
  // first effect.
  const size_t from = mixed.size();
  Frames(2);
  auto star = sounds->clips()[std::stoi(sounds->star)];
  EXPECT_EQ(Source()->clip(), star);
  // Two frames of 1/60 s are 1600 output samples at 48 kHz; a 44.1 kHz clip would have advanced
  // 1470 of its own.
  EXPECT_EQ(Source()->timeSamples(), 1600 * star->frequency() / 48000) << "the star starts from its beginning";
  // Only a mono clip at the output rate can be compared sample by sample, without resampling. Any
  // remainder of the first effect would be added to the mix and break the match.
  if (star->frequency() == 48000 && star->channels() == 1) {
    auto expect = star->ReadFrames(0, 1600, 0);
    for (int i = 0; i < 1600; ++i) ASSERT_NEAR(mixed[from + 2 * i], 0.2f * expect[i], 1e-6) << i;
  }
}

TEST_F(EffectsTest, PlayerStopPauseAndEmptyClip) {
  AudioPlayer::Play(nullptr, 1, false);
  EXPECT_FALSE(AudioPlayer::IsPlaying());
  AudioPlayer::Play(sounds->clips()[0], 0.5f, true);
  EXPECT_TRUE(AudioPlayer::IsPlaying(3));
  EXPECT_TRUE(Source()->loop());
  Frames(2);
  AudioPlayer::Pause();
  EXPECT_FALSE(AudioPlayer::IsPlaying());
  // Pausing keeps the position, while the Stop further down rewinds to 0.
  EXPECT_GT(Source()->timeSamples(), 0);
  AudioPlayer::Play(sounds->clips()[1], 0.5f, false);
  AudioPlayer::Stop();
  EXPECT_FALSE(AudioPlayer::IsPlaying());
  EXPECT_EQ(Source()->timeSamples(), 0);
}

TEST_F(EffectsTest, ADuplicateManagerDestroysItself) {
  auto* g = new engine::GameObject("again");
  g->AddComponent<SoundManager>();
  EXPECT_TRUE(g->IsDestroyed());
  EXPECT_EQ(SoundManager::instance, sounds);
  EXPECT_TRUE(sounds->gameObject()->survivesSceneLoad());
}

// Uses no fixture, so no world is set up. The instance pointer is static, and the first check
// fails if an earlier test in the same process left a manager behind.
TEST(EffectsWithoutManager, DoNothing) {
  ASSERT_EQ(SoundManager::instance, nullptr);
  SoundManager::PlayCoins();  // no manager in this scene: no crash, no sound
  SUCCEED();
}

// The road builder: turns the song's note list into a road of recycled tiles, keeps the
// road's time with the music, reacts to the run events, grows and shrinks the tiles, and
// changes the background theme as the run goes on.
//
// Timekeeping: a note at time t lies at distance (t - delayTime + firstJumpTime) x ball
// speed; the run starts with the ball on tile 0 and the music at that note's time. The
// ball then jumps note to note with the intervals GetCurrentJumpTime gives.
#pragma once
#include <array>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "core/GameTypes.h"
#include "platform/Object.h"
#include "records/Item.h"

namespace engine {
class MeshRenderer;
class SpriteRenderer;
class Image;
}  // namespace engine
namespace Quorvan::Data {
struct NoteData;
}
class Platform;

class Spawner : public engine::Component, public GameSubscriber {
 public:
  // --- scene-authored references ---
  std::string trees;  // scenery template path, copied at each run preparation
  engine::GameObject* followCamera = nullptr;
  std::vector<SkinSet> skinSet;
  std::vector<engine::Color> colorSub;  // per background, the decorative sprites' tint
  engine::Image* coloryImage = nullptr;  // may be absent
  std::vector<engine::MeshRenderer*> groundParts;
  engine::SpriteRenderer* roadOverlay = nullptr;  // may be absent

  // --- road state ---
  static inline Spawner* s = nullptr;
  float bmp = 100;
  float jumpTime = 0.6f;
  int spawnCount = -1;
  float delayTime = 0;
  int cloneTotal = 0;
  std::vector<Platform*> blockList;
  std::vector<Platform*> cloneList;
  float prevPosX = 0;
  float fullTime = 0;
  engine::Vector3 blockPosition{0};
  engine::Vector3 blockScale{1};
  engine::Vector3 blockScaleCurrent{1};
  engine::GameObject* cloneTrees = nullptr;
  float savedMusicTime = 0;
  // The run's start-position correction (RemoteCfg::FixLatency), taken at its start
  // (gamePrepare) and kept for the run: a revive continues with it.
  float fixLatency = 0;
  bool onTransition = false;
  int themeId = 0;
  int currentBg = 0;
  float burnPosition = 0;
  // The road's distance (in world units) that the world's origin has moved forward: every
  // kOriginStep the ball travels, the whole scene moves back by it, so positions stay small
  // enough for single-precision floats however long a run lasts (2^20 units in, a float
  // has 1/8 unit steps: the ball's 0.3 units a frame would round to 0.25).
  double originZ = 0;
  static constexpr float kOriginStep = 4096;
  // Moves every object of the scene (not the UI) back by `dz` along the road.
  void ShiftOrigin(float dz);
  ItemPtr song;
  engine::Vector3 scaleTextSize{16, 0.6f, 4};
  std::vector<engine::SpriteRenderer*> colorySprites;
  engine::TaskHandle bgTask;
  bool isNewChallenge = false;
  GAME_PLAY gamePlay = GAME_PLAY::NORMAL;
  int blockTotal = 0;
  static constexpr float groundPathLength = 40;
  int currentJumpNote = 0;
  engine::Vector3 textPosition{0, 2, 0.5f};
  float firstJumpTime = 0;
  int highScoreTrigger = 0;
  int endlessTrigger = 0;
  std::vector<int> percentTrigger;
  std::vector<int> starsTrigger;
  std::array<std::string, 4> percentStrings{"20%", "40%", "60%", "80%"};
  std::vector<float> distance_MinMax1, distance_MinMax2, distance_MinMax3, distance_MinMax4;
  std::deque<engine::Transform*> blockQueue;
  bool isLocalSong = false;
  int movingNumber = -1, movingNumberSwap = -1;
  int movingTrigger = 0;

  // The shared note list of the current song (edited in place at creation).
  static std::vector<Quorvan::Data::NoteData>& Notes();

  // --- road building ---
  void generate();
  void Spawn(Platform* bl);
  std::vector<float> GetMapPositions() const;
  void SetMovingTrigger(bool isSwap);
  void HitByColector(const std::string& name);
  Platform* GetBlockByName(const std::string& name) const;
  void ClearClone(float z);
  void SwitchPosition(float z);
  void ResetBlock();
  void ResetGame();

  // --- timing ---
  float GetMusicTime() const;
  void PlayMusic(bool isContinue);
  engine::Task PlayMusicDelay(float delayTime);
  float GetCurrentJumpTime(bool count);
  void DecreaseJumpNote();
  void ChangeBlockSize(int perfectCount);
  void CenterPerfectEffect();
  void SwitchBackGround();

  // --- run events ---
  void gamePrepare();
  void gameStart() override;
  void gameContinue() override;
  void gameOver() override;
  void onGame() override;
  void offGame() override {}

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

 private:
  // Prepares the shared note list: shift, thinning, spacer notes (at creation).
  void PrepareNotes();
  engine::Task UpdateBlockSize(int perfectCount);
  engine::Task BackgroundTransition(int current, int next);
  engine::Task RoadTransition();
  // The road flash's strongest alpha with reduced motion.
  static constexpr float kCalmFlashAlpha = 0.3f;
  void SetBackgroundAlpha(int index, float alpha);

  engine::TaskHandle delayTask_;
  engine::TaskHandle roadTask_;
};

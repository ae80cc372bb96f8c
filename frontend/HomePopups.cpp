/*
 * Holds the home screen's popups, each of which registers itself in a static instance on Awake and
 * clears it on OnDestroy, so other code can tell whether one is open. The rating request also
 * keeps its answer in the preferences, and CheckAndOpenRate reads it back to decide whether to ask
 * again.
 */
#include "frontend/HomePopups.h"

#include "data/CoreData.h"
#include "data/PrefKeys.h"
#include "data/RemoteCfg.h"
#include "frontend/LocalizationManager.h"
#include "frontend/Util.h"
#include "platform/Application.h"
#include "platform/Context.h"
#include "platform/Engine.h"
#include "platform/Prefs.h"
#include "platform/physics/Physics.h"
#include "platform/ui/Graphic.h"
#include "records/SongStore.h"

using engine::PlayerPrefs;

static engine::ResetHook reset{"HomePopups", [] {
  ExitPopUp::instance = nullptr;
  RateUs::instance = nullptr;
  Challenge::instance = nullptr;
  Credit::instance = nullptr;
}};

void ExitPopUp::Awake() { instance = this; }

void ExitPopUp::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void ExitPopUp::QuitApplication() { engine::Application::Quit(); }

void Credit::Awake() { instance = this; }

void Credit::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void RateUs::Awake() { instance = this; }

void RateUs::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void RateUs::Rate() {
  Util::RateUs();
  Close();
}

void RateUs::RateLater() {
  // Counts postponements: 0 becomes 1, which raises the score needed, and 1 becomes 2, which
  // CheckAndOpenRate no longer accepts.
  PlayerPrefs::SetInt(kRateLater, PlayerPrefs::GetInt(kRateLater, 0) + 1);
  Close();
}

void RateUs::DontAsk() {
  PlayerPrefs::SetInt(kRateLater, 99);
  Close();
}

void RateUs::CheckAndOpenRate() {
  const int r = PlayerPrefs::GetInt(kRateLater, 0);
  if (r != 0 && r != 1) return;
  if (PlayerPrefs::GetInt(prefkeys::PlayCount, 0) < RemoteCfg::GetInt(RemoteCfg::Key::RateAtPlayCount)) return;
  // With RateAtScore at 200, a first request needs a best score above 200 and one after a
  // postponement above 300; exactly 300 is not enough.
  const int threshold = RemoteCfg::GetInt(RemoteCfg::Key::RateAtScore) + (r == 1 ? 100 : 0);
  for (const auto& [path, record] : SongStore::songList) {
    if (CoreData::GetSongType(path, record->type) != SONGTYPE::OPEN) continue;
    if (CoreData::GetBestScore(path) > threshold) {
      // One qualifying song settles it. The condition goes along with the offer, so an instance
      // that appears later can still be noticed.
      if (!instance) Util::OfferPopUp(engine::OfferPriority::RatingRequest, "RateUs", [] { return !instance; });
      return;
    }
  }
}

void Challenge::Awake() {
  instance = this;
  engine::Physics::gravity = engine::Vector3(0, -9.8f, 0);
}

void Challenge::Start() {
  if (!desc) return;
  std::string text = LocalizationManager::instance ? LocalizationManager::instance->GetLocalizedValue("NEW_CHALLENGE_DESC")
                                                   : std::string("NEW_CHALLENGE_DESC");
  const std::string count = std::to_string(RemoteCfg::GetInt(RemoteCfg::Key::Unlock_NewChallenge));
  // Replaces every placeholder. The search resumes behind the inserted number: with "12" put in at
  // position 5, it goes on from 7.
  for (std::size_t at = text.find("{0}"); at != std::string::npos; at = text.find("{0}", at + count.size()))
    text.replace(at, 3, count);
  desc->text = text;
}

void Challenge::OnDestroy() {
  if (instance == this) instance = nullptr;
}

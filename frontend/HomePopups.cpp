#include "frontend/HomePopups.h"

#include "data/CoreData.h"
#include "data/PrefKeys.h"
#include "data/RemoteCfg.h"
#include "frontend/Util.h"
#include "platform/Application.h"
#include "platform/Context.h"
#include "platform/Engine.h"
#include "platform/Prefs.h"
#include "records/SongStore.h"

using engine::PlayerPrefs;

static engine::ResetHook reset{"HomePopups", [] {
  ExitPopUp::instance = nullptr;
  RateUs::instance = nullptr;
}};

void ExitPopUp::Awake() { instance = this; }

void ExitPopUp::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void ExitPopUp::QuitApplication() { engine::Application::Quit(); }

void RateUs::Awake() { instance = this; }

void RateUs::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void RateUs::Rate() {
  Util::RateUs();
  Close();
}

void RateUs::RateLater() {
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
  const int threshold = RemoteCfg::GetInt(RemoteCfg::Key::RateAtScore) + (r == 1 ? 100 : 0);
  for (const auto& [path, record] : SongStore::songList) {
    if (CoreData::GetSongType(path, record->type) != SONGTYPE::OPEN) continue;
    if (CoreData::GetBestScore(path) > threshold) {
      if (!instance) Util::ShowPopUp("RateUs");
      return;
    }
  }
}

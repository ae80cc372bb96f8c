/*
 * Starts scene changes, opens popups and reworks strings and paths for the rest of the frontend.
 * Scene changes go through SceneFader. ShowMessage, ShowNeedMore and the callback queued by
 * OfferPopUp open their popups through ShowPopUp, which can give null, so each of them tests the
 * result before using it. ShowNeedMore falls back to ShowMessage when it doesn't choose the
 * diamond popup. The state kept here is static: the hooks and appId are filled in from outside and
 * tested before use.
 */
#include "frontend/Util.h"

#include <cctype>
#include <filesystem>

#include "audio/SoundManager.h"
#include "data/CoreData.h"
#include "data/PrefKeys.h"
#include "frontend/HomeManager.h"
#include "frontend/HostBridge.h"
#include "frontend/LocalizationManager.h"
#include "frontend/PopupUI.h"
#include "frontend/SceneFader.h"
#include "platform/Context.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Prefs.h"
#include "platform/Random.h"
#include "platform/render/Material.h"
#include "platform/ui/ScreenStack.h"

namespace fs = std::filesystem;

// storeUrlTemplate isn't cleared, so it outlives a context reset while appId has to be set again.
static engine::ResetHook reset{"Util", [] {
  Util::hooks = {};
  Util::appId.clear();
}};

namespace {

// The search resumes after the inserted text, so a `to` that contains `from` isn't replaced again.
// `from` must not be empty: it would match at every position and the loop would not end.
std::string ReplaceAll(std::string s, const std::string& from, const std::string& to) {
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}

std::string Localized(const std::string& key) {
  return LocalizationManager::instance ? LocalizationManager::instance->GetLocalizedValue(key)
                                       : ReplaceAll(key, "_", " ");
}

// Byte length of the first `n` UTF-8 characters of `s` (all of it when shorter).
std::size_t Utf8Prefix(const std::string& s, std::size_t n) {
  std::size_t i = 0;
  for (std::size_t chars = 0; i < s.size() && chars < n; ++chars) {
    // The lead byte is taken first, then its continuation bytes (10xxxxxx), so a cut at the result
    // never splits a character: "é" (C3 A9) moves i from 0 to 2.
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
  }
  return i;
}

std::size_t Utf8Length(const std::string& s) {
  std::size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

}  // namespace

void Util::GoToGamePlay(std::string songID) {
  // Without a current song the id stays empty and is still handed to the fader.
  if (songID.empty() && CoreData::instance)
    if (ItemPtr song = CoreData::instance->GetCurrentSong()) songID = song->path;
  if (!SceneFader::instance) {
    engine::LogError("no scene fader: cannot start '" + songID + "'");
    return;
  }
  SceneFader::instance->FadeTo("MainGame", songID);
}

void Util::GoToHome() {
  if (SceneFader::instance) SceneFader::instance->FadeTo("Home2", "");
}

void Util::ReturnHome() {
  if (HomeManager::instance)
    HomeManager::instance->ShowHome();
  else
    GoToHome();
}

engine::Transform* Util::PopupRoot() { return engine::ScreenStack::PopupRoot(); }

engine::GameObject* Util::ShowPopUp(const std::string& name) {
  engine::Transform* parent = PopupRoot();
  if (!parent) {
    engine::LogWarning("no screen to open the popup " + name + " on");
    return nullptr;
  }
  engine::LogInfo("instantiate " + name);
  return engine::Resources::Instantiate("Prefabs/" + name, parent);
}

void Util::OfferPopUp(engine::OfferPriority priority, const std::string& name, std::function<bool()> still,
                      std::function<void(engine::GameObject*)> setup) {
  engine::ScreenStack::Offer(priority, name, [name, still = std::move(still), setup = std::move(setup)] {
    // Asked when the popup's turn comes, not when it is offered, because the wish may have lapsed
    // while it waited.
    if (still && !still()) return false;
    engine::GameObject* g = ShowPopUp(name);
    if (g && setup) setup(g);
    return g != nullptr;
  });
}

void Util::ShowMessage(const std::string& msg, int setFunc) {
  engine::LogInfo("message: " + msg);
  if (MessagePopup::instance) {
    // One at a time: this one waits behind the message that shows.
    MessagePopup::Queue(msg, setFunc);
    return;
  }
  engine::GameObject* g = ShowPopUp("MessagePopup");
  if (!g) return;
  auto* popup = g->GetComponent<MessagePopup>();
  // A popup that found another message open has already destroyed itself.
  if (!popup || MessagePopup::instance != popup) return;
  popup->Set(msg, setFunc);
}

void Util::ShowNeedMore(int price, int rewardType, int extra) { ShowNeedMore(price, rewardType, extra, nullptr); }

void Util::ShowNeedMore(int price, int rewardType, int extra, std::function<void()> onRewarded) {
  (void)extra;
  const int diamonds = CoreData::instance ? CoreData::instance->GetDiamonds()
                                          : engine::PlayerPrefs::GetInt(prefkeys::Diamonds, 0);
  // With a price of 100 the limit is 200 / 3 = 66: a player with 40 diamonds needs 60 and gets the
  // popup, one with 30 needs 70 and gets the message. onRewarded is passed on only with the popup.
  const int need = price - diamonds;
  // Until the diamond offer exists the player at least learns why nothing was bought.
  if (need <= 2 * price / 3 && engine::Resources::HasTemplate("Prefabs/NeedDiamonds")) {
    engine::GameObject* g = ShowPopUp("NeedDiamonds");
    if (g && hooks.setNeedMore) hooks.setNeedMore(g, need, rewardType, std::move(onRewarded));
    return;
  }
  ShowMessage(Localized("NOT_ENOUGH_DIAMONDS"), 0);
}

// These work on a copy, so the caller has to store the returned vector.
engine::Vector3 Util::SetPositionX(engine::Vector3 v, float x) { return {x, v.y, v.z}; }
engine::Vector3 Util::SetPositionY(engine::Vector3 v, float y) { return {v.x, y, v.z}; }
engine::Vector3 Util::SetPositionZ(engine::Vector3 v, float z) { return {v.x, v.y, z}; }
engine::Vector3 Util::SetPositionXY(engine::Vector3 v, float x, float y) { return {x, y, v.z}; }
engine::Vector3 Util::SetPositionYZ(engine::Vector3 v, float y, float z) { return {v.x, y, z}; }
engine::Vector3 Util::SetPositionXZ(engine::Vector3 v, float x, float z) { return {x, v.y, z}; }

std::string Util::FileNameToTitle(const std::string& name) {
  std::string s = ReplaceAll(ReplaceAll(name, ".mp3", ""), ".MP3", "");
  for (char& c : s)
    if (c == '-' || c == '_' || c == ',') c = ' ';
  // Counted in characters, not bytes, so accented titles get the same room. A title of exactly 22
  // stays whole; a longer one becomes 22 plus the dots.
  if (Utf8Length(s) > 22) s = s.substr(0, Utf8Prefix(s, 22)) + "...";
  return s;
}

std::string Util::FirstCharToUpper(const std::string& input) {
  std::string s = input;
  bool wordStart = true;
  for (char& ch : s) {
    auto c = static_cast<unsigned char>(ch);
    if (c >= 0x80) {  // inside a non-ASCII letter: part of the word
      wordStart = false;
      continue;
    }
    if (std::isalpha(c)) {
      ch = static_cast<char>(wordStart ? std::toupper(c) : std::tolower(c));
      wordStart = false;
    } else {
      // Digits and apostrophes continue a word, so "don't stop 2nd" gives "Don't Stop 2nd"; any
      // other ASCII non-letter starts a new one.
      wordStart = !(std::isdigit(c) || c == '\'');
    }
  }
  return s;
}

// The match is case-sensitive: a path without ".mp3" in lower case comes back unchanged.
std::string Util::SongToMidi(const std::string& path) { return ReplaceAll(path, ".mp3", ".mid"); }

int Util::RandomExclude(int start, int end, int exclude) {
  // One draw over the range without `exclude`, shifted past it: uniform, no retries.
  int v = engine::Random::Range(start, end - 1);
  // For 0, 5 and exclude 2 the draw is 0 to 3: 0 and 1 stay, 2 becomes 3 and 3 becomes 4.
  return v >= exclude ? v + 1 : v;
}

std::optional<std::string> Util::GetParentFolder(const std::string& folder) {
  std::error_code ec;
  // Works on the text of the path, so the folder need not exist; a relative one is resolved
  // against the working directory.
  fs::path p = fs::absolute(folder, ec).lexically_normal();
  if (ec) return std::nullopt;
  if (p.has_filename() == false && p != p.root_path()) p = p.parent_path();  // "a/b/" -> "a/b"
  if (p == p.root_path()) return std::nullopt;
  return p.parent_path().string();
}

bool Util::CanReadDirectory(const std::string& path) {
  std::error_code ec;
  if (!fs::is_directory(path, ec)) return false;
  // Opening the iterator is the real test, since a folder can exist and still refuse to be listed.
  // The error_code forms report that without throwing.
  fs::directory_iterator it(path, ec);
  return !ec;
}

std::shared_ptr<engine::Material> Util::GetBallMaterial(int id) {
  // The play scene's look registers one material per ball from the ball looks.
  return engine::Resources::Get<engine::Material>("BallMaterials/" + std::to_string(id + 1));
}

void Util::RateUs() {
  SoundManager::PlayGameButton();
  if (!appId.empty() && !storeUrlTemplate.empty())
    HostBridge::Get().Call("openURL", {ReplaceAll(storeUrlTemplate, "{0}", appId)});
  // Written even when no page was opened.
  engine::PlayerPrefs::SetInt(prefkeys::RateLater, 99);
}

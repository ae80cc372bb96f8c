// One context reset clears the game's process-wide state: lists, flags, hooks and the
// singletons' instance pointers.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "catalogue/RemoteFilesData.h"
#include "records/SongStore.h"
#include "core/Ball.h"
#include "core/GameController.h"
#include "core/Platform.h"
#include "core/Spawner.h"
#include "core/UIController.h"
#include "data/Configuration.h"
#include "data/CoreData.h"
#include "data/RemoteCfg.h"
#include "platform/Context.h"
#include "tests/support/EngineTest.h"

namespace {

// Each row is a name, a lambda that puts the state into a non-default value, and a lambda that
// returns true only when every piece of it is back at its default. A new piece of shared state
// needs a line in both lambdas, since setting it without checking it proves nothing.
TEST(GameReset, ContextResetClearsTheGamesSharedState) {
  // Only the address matters: it gives the instance pointers a non-null value without building any
  // component or scene.
  static int dummy = 0;
  auto* fake = reinterpret_cast<void*>(&dummy);  // never dereferenced
  testsupport::ExpectResetClears({
      {"song lists",
       [] {
         // The two lists get different keys, so a leftover entry in either one fails the check by
         // itself.
         SongStore::songList.Add("a.mp3", std::make_shared<Item>("a.mp3", "A", 100, 0, 10, "OPEN", 1));
         SongStore::localSongList.Add("/b.mp3", std::make_shared<Item>("/b.mp3", "B", 100, 0, 0, "OPEN", 0));
         SongStore::onSongListLoaded += [] {};
       },
       [] {
         return !SongStore::songList.Contains("a.mp3") && !SongStore::IsLocalSong("/b.mp3") &&
                !SongStore::onSongListLoaded.HasSubscribers();
       }},
      {"remote configuration",
       [] {
         RemoteCfg::loaded = true;
         RemoteCfg::onCatalogueStep = [](const std::string&) {};
         RemoteCfg::onAllowBanner = [] {};
       },
       [] { return !RemoteCfg::loaded && !RemoteCfg::onCatalogueStep && !RemoteCfg::onAllowBanner; }},
      {"tile order",
       [] {
         // The defaults here are not zero: the order must return to 100, so 7 stands for any
         // changed value.
         Platform::currentOrder = 7;
         Platform::type = PLATFORM_TYPE::Platform7;
       },
       [] { return Platform::currentOrder == 100 && Platform::type == PLATFORM_TYPE::Platform; }},
      {"run hooks",
       [] {
         // Empty lambdas are enough, because a std::function holding any callable tests true and
         // one that was cleared tests false.
         GameController::showInterstitial = [] {};
         CoreData::updateDiamond = [](int, Income_Type) {};
       },
       [] { return !GameController::showInterstitial && !CoreData::updateDiamond; }},
      {"instances",
       [fake] {
         GameController::controller = static_cast<GameController*>(fake);
         Ball::b = static_cast<Ball*>(fake);
         Spawner::s = static_cast<Spawner*>(fake);
         UIController::ui = static_cast<UIController*>(fake);
         RemoteCfg::instance = static_cast<RemoteCfg*>(fake);
         RemoteFilesData::instance = static_cast<RemoteFilesData*>(fake);
       },
       [] {
         return !GameController::controller && !Ball::b && !Spawner::s && !UIController::ui &&
                !RemoteCfg::instance && !RemoteFilesData::instance;
       }},
  });
}

}  // namespace

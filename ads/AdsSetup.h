// Start-up of the ad layer: the ad manager and the callback receiver (persistent), the
// host the command line names, and the menus' and the run's ad hooks.
#pragma once

namespace engine {
struct Options;
}

namespace ads {

// Creates AdsManager and JavaReceiverAds, installs the host of --host (sim with a window,
// auto headless), the rewarded-video provider and the host bridge of the menus, and wires
// the run's interstitial, the banner permission and the interstitial pacing. A run from
// the command line (--play) skips the loading screen; its start-up calls run here instead.
void Install(const engine::Options& options);

}  // namespace ads

// The sim advert host in a real window under Xvfb: the house interstitial closed by a tap,
// the sponsored video with its count-down and its close button that only works at the end,
// through a window resize and a minimize, and the song it unlocks.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/Json.h"
#include "tests/app/ScriptSupport.h"
#include "tests/support/WindowSuite.h"

using engine::Json;
using testsupport::Quote;
using testsupport::Shot;
using testsupport::TempDir;

namespace {

// The release game: in a window the sanitizers' leak check at exit flags the desktop bus
// library SDL loads (outside this code), which would fail the exit status this test reads.
const std::string kGame = std::string(QV_RELEASE_BIN_DIR) + "/quorvan";

class AdsWindowTest : public testsupport::WindowSuite<> {
 protected:
  static void SetUpTestSuite() { StartDisplay(); }

  static const Json* Element(const Json& tree, const std::string& path) {
    for (const Json& e : tree["elements"])
      if (e["path"] == path) return &e;
    return nullptr;
  }
  TempDir dir{"qv-ads-window"};
};

bool Gold(const unsigned char* p) { return p[0] > 200 && p[1] > 150 && p[2] < 110; }

TEST_F(AdsWindowTest, TheSponsoredVideoCountsDownThroughResizesAndUnlocksItsSong) {
  const std::vector<std::string> data{"--data-dir", dir / "data", "--cache-dir", dir / "cache"};
  std::vector<std::string> first{"--headless", "--seconds", "4"};
  first.insert(first.end(), data.begin(), data.end());
  ASSERT_EQ(testsupport::RunProgram(kGame, first).status, 0);
  scripttest::ClaimTodaysGift(dir / "data");

  // The second launch shows the house interstitial; the script pauses mid-video for the
  // window to be resized and minimized, then goes on.
  std::string env;
  for (const std::string& v : DisplayEnv()) env += v + " ";
  std::string args;
  for (const std::string& a : data) args += " " + Quote(a);
  const std::string fifo = Quote(dir / "script"), out = Quote(dir / "answers.txt");
  auto part = [&](const std::string& s) { return "printf '%s' " + Quote(s) + " >&3; "; };
  auto waitLines = [&](int n) {
    return "for i in $(seq 1200); do [ \"$(wc -l < " + out + ")\" -ge " + std::to_string(n) +
           " ] && break; sleep 0.1; done; ";
  };
  const std::string line =
      "mkfifo " + fifo + "; env " + env + "LANG=en_US.UTF-8 " + Quote(kGame) + args +
      " --size 720x1280 --host sim --set HostVideoSeconds=8 --script - < " + fifo + " > " + out +
      " 2>/dev/null & pid=$!; exec 3> " + fifo + "; " +
      part("expect-text \"Tap to close\" 30\nscreenshot " + (dir / "inter.png") + "\ntap 360 640\nwait 0.5\n"
           "expect-text \"Copper Groove\"\ntap-text Copper Groove\nwait 1\ndump-ui\nscreenshot " +
           (dir / "video.png") + "\n") +
      waitLines(9) +
      "w=$(env " + env + "xdotool search --name Quorvan | head -1); env " + env + "xdotool windowsize $w 540 960; "
      "sleep 0.5; env " + env + "xdotool windowminimize $w; sleep 0.5; env " + env + "xdotool windowmap $w; sleep 0.5; " +
      part("wait 0.2\ndump-ui\ntap 650 70\nwait 8\ndump-ui\ntap-text X\nexpect-text \"Tap to play\" 20\nquit\n") +
      waitLines(17) + "exec 3>&-; wait $pid; echo status=$?";
  auto r = testsupport::RunShell(line);
  std::ifstream f(dir / "answers.txt");
  std::vector<Json> answers;
  for (std::string l; std::getline(f, l);) answers.push_back(Json::parse(l, nullptr, false));
  ASSERT_EQ(answers.size(), 17u) << r.out << r.err;
  EXPECT_NE(r.out.find("status=0"), std::string::npos) << r.out;
  for (std::size_t i = 0; i < answers.size(); ++i)
    EXPECT_TRUE(answers[i].value("ok", false)) << i << ": " << answers[i].dump();

  // The interstitial covers the home screen until tapped.
  Shot inter = Shot::Load(dir / "inter.png");
  ASSERT_GT(inter.w, 0);
  EXPECT_LT(inter.MeanLum(), 40) << "the interstitial's dark sheet";

  // The video: a count-down and a close button that does nothing yet.
  const Json& during = answers[7];
  const Json* count = Element(during, "HostOverlay/SponsoredVideo/Countdown");
  ASSERT_NE(count, nullptr) << during.dump();
  EXPECT_EQ((*count)["text"], "7");
  EXPECT_FALSE((*Element(during, "HostOverlay/SponsoredVideo/Close"))["interactable"].get<bool>());
  Shot video = Shot::Load(dir / "video.png");
  ASSERT_GT(video.w, 0);
  const Json& rc = (*count)["rect"];
  EXPECT_GT(video.Count(rc[0].get<int>(), rc[1].get<int>(), rc[0].get<int>() + rc[2].get<int>(),
                        rc[1].get<int>() + rc[3].get<int>(), Gold),
            200)
      << "the count-down is drawn";

  // Resized and minimized, the video is still up and counting; a tap on X before the
  // end closes nothing.
  const Json& resized = answers[10];
  ASSERT_NE(Element(resized, "HostOverlay/SponsoredVideo/Countdown"), nullptr) << resized.dump();
  EXPECT_EQ((*Element(resized, "HostOverlay/SponsoredVideo"))["rect"], Json::array({0.0, 0.0, 720.0, 1280.0}));
  const Json& ended = answers[13];
  ASSERT_NE(Element(ended, "HostOverlay/SponsoredVideo/Countdown"), nullptr) << "an early X closed the video";
  EXPECT_EQ((*Element(ended, "HostOverlay/SponsoredVideo/Countdown"))["text"], "Reward earned");
  EXPECT_TRUE((*Element(ended, "HostOverlay/SponsoredVideo/Close"))["interactable"].get<bool>());
  // Closed at the end (answers 14 and 15): the song is unlocked and starts.
}

}  // namespace

// The calibration popup (`--calibrate`) and the more-settings popup as the player uses them,
// under UI scripts: taps at known frame times against the clicks and flashes, the offset
// buttons and their limits, and every setting kept across a restart.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "platform/Prefs.h"
#include "tests/app/ScriptSupport.h"

using engine::Json;
using scripttest::RunScript;
using scripttest::ScriptRun;
using testsupport::TempDir;

namespace {

const std::string kGame = std::string(QV_BIN_DIR) + "/quorvan";

// The text of the one element whose path ends with `suffix` ("" when none).
std::string TextAt(const Json& tree, const std::string& suffix) {
  for (const Json& e : tree.value("elements", Json::array())) {
    const std::string path = e.value("path", "");
    if (path.size() >= suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0)
      return e.value("text", "");
  }
  return "";
}

// The more-settings popup's values: sensitivity, colour-blind mode, reduced motion, text size.
void ExpectShown(const Json& tree, const std::vector<std::string>& values) {
  const char* at[] = {"Sensitivity/Value", "ColourBlind/Mode/Face/Text", "ReduceMotion/Switch/Track/Text",
                      "TextScale/Size/Face/Text"};
  std::vector<std::string> shown;
  for (const char* a : at) shown.push_back(TextAt(tree, a));
  EXPECT_EQ(shown, values);
}

// Canvas points of the calibration popup's buttons.
constexpr const char* kAudioPlus10 = "tap 576 465\n";
constexpr const char* kAudioPlus1 = "tap 432 465\n";
constexpr const char* kAudioMinus10 = "tap 144 465\n";
constexpr const char* kVisualMinus1 = "tap 288 725\n";
constexpr const char* kReset = "tap 360 910\n";
constexpr const char* kPad = "tap 360 660\n";

class PlayerSettingsProgramTest : public ::testing::Test {
 protected:
  std::vector<std::string> Args(std::vector<std::string> extra) const {
    std::vector<std::string> args{"--headless", "--seed", "3", "--data-dir", dir / (run + "data"), "--cache-dir",
                                  dir / (run + "cache")};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }
  // The script runs once the calibration popup is up and still; its answers from there on.
  ScriptRun Calibrate(const std::string& script) {
    ScriptRun r = RunScript(kGame, Args({"--calibrate"}), "expect-text \"Tap to the clicks\" 20\nwait 0.5\n" + script,
                            scripttest::English());
    EXPECT_TRUE(r.Ok(0)) << "no calibration: " << r.Error(0) << r.run.err;
    EXPECT_EQ(r.run.status, 0) << r.run.out << r.run.err;
    r.answers.erase(r.answers.begin(), r.answers.begin() + std::min<std::size_t>(2, r.answers.size()));
    return r;
  }
  int Pref(const std::string& key, int def) {
    EXPECT_TRUE(engine::PlayerPrefs::Open(dir / (run + "data/prefs.db")));
    const int v = engine::PlayerPrefs::GetInt(key, def);
    engine::PlayerPrefs::Close();
    return v;
  }
  TempDir dir{"qv-settings"};
  std::string run;  // a prefix of the data folders: one set per fresh start
};

}  // namespace

TEST_F(PlayerSettingsProgramTest, TappingAlongSetsTheOffsetOfTheDeviceOrSaysTheTapsWereUneven) {
  // The first beat sounds 1 s after the test starts. A tap and its wait take 36 frames of
  // 60 Hz, one beat; the lead before the first tap sets how far off every tap is.
  struct Case {
    const char* name;
    const char* test;      // the button that starts it
    double lead;           // seconds from the start of the test to the first tap
    double swing;          // alternately added to and taken from the waits
    const char* valueAt;   // the value shown
    const char* value;
    const char* key;       // the stored offset
    int stored;
    const char* says;      // part of the status line
  };
  const Case cases[] = {
      {"on the click", "Tap to the clicks", 0.98, 0, "Rows/Audio/Value", "0 ms", "AudioOffsetMs_virtual", 0,
       "Audio offset set to 0 ms"},
      {"three frames late", "Tap to the clicks", 1.03, 0, "Rows/Audio/Value", "+50 ms", "AudioOffsetMs_virtual", 50,
       "Audio offset set to +50 ms"},
      {"two frames early on the flash", "Tap to the flashes", 0.9467, 0, "Rows/Visual/Value", "-33 ms",
       "VisualOffsetMs_virtual", -33, "Visual offset set to -33 ms"},
      {"uneven", "Tap to the clicks", 0.98, 0.05, "Rows/Audio/Value", "0 ms", "AudioOffsetMs_virtual", -999,
       "The taps were too uneven (spread"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    run = std::to_string(&c - cases);
    std::ostringstream s;
    s << "tap-text \"" << c.test << "\"\nwait " << c.lead << "\n";
    for (int i = 0; i < 16; ++i) s << kPad << "wait " << 0.56 + (i % 2 ? -c.swing : c.swing) << "\n";
    s << "dump-ui\n";
    ScriptRun r = Calibrate(s.str());
    ASSERT_EQ(r.answers.size(), 35u) << r.run.out << r.run.err;
    const Json& tree = r.answers.back();
    EXPECT_EQ(TextAt(tree, c.valueAt), c.value);
    EXPECT_NE(TextAt(tree, "Card/Status").find(c.says), std::string::npos) << TextAt(tree, "Card/Status");
    EXPECT_EQ(TextAt(tree, "Rows/Audio/Test/Face/Text"), "Tap to the clicks") << "the rows are back";
    EXPECT_EQ(Pref(c.key, -999), c.stored);
  }
}

TEST_F(PlayerSettingsProgramTest, TheButtonsMoveTheOffsetsWithinTheirLimitsAndTheyAreKept) {
  ScriptRun r = Calibrate(std::string(kAudioPlus10) + kAudioPlus10 + kAudioPlus1 + kVisualMinus1 + "dump-ui\n");
  ASSERT_EQ(r.answers.size(), 5u) << r.run.out << r.run.err;
  EXPECT_EQ(TextAt(r.answers[4], "Rows/Audio/Value"), "+21 ms");
  EXPECT_EQ(TextAt(r.answers[4], "Rows/Visual/Value"), "-1 ms");

  std::string down;
  for (int i = 0; i < 35; ++i) down += kAudioMinus10;
  ScriptRun again = Calibrate("dump-ui\n" + down + "dump-ui\n" + kReset + "dump-ui\n");
  ASSERT_EQ(again.answers.size(), 39u) << again.run.out << again.run.err;
  EXPECT_EQ(TextAt(again.answers[0], "Rows/Audio/Value"), "+21 ms") << "kept across a restart";
  EXPECT_EQ(TextAt(again.answers[0], "Rows/Visual/Value"), "-1 ms");
  EXPECT_EQ(TextAt(again.answers[36], "Rows/Audio/Value"), "-300 ms") << "no further than 300 ms";
  EXPECT_EQ(TextAt(again.answers[38], "Rows/Audio/Value"), "0 ms");
  EXPECT_EQ(TextAt(again.answers[38], "Rows/Visual/Value"), "0 ms");
  EXPECT_EQ(Pref("AudioOffsetMs_virtual", -1), 0);
  EXPECT_EQ(Pref("VisualOffsetMs_virtual", -1), 0);
}

TEST_F(PlayerSettingsProgramTest, TheMoreSettingsAreChangedAndKeptAcrossARestart) {
  const std::string open = "tap-text Close\nwait 0.5\ntap-text Open\nexpect-text Reduce motion\nwait 0.5\n";
  ScriptRun r = Calibrate(open +
                          "dump-ui\n"
                          "tap-text +\ntap-text +\ntap-text +\n"
                          "tap 520 390\ntap 520 390\n"  // colour-blind mode: off, deuteranopia, protanopia
                          "tap 565 500\n"                 // the reduce-motion switch
                          "tap 520 610\n"                 // the text size
                          "dump-ui\n");
  ASSERT_EQ(r.answers.size(), 14u) << r.run.out << r.run.err;
  ExpectShown(r.answers[5], {"70 %", "Off", "Off", "100 %"});
  EXPECT_NE(TextAt(r.answers[5], "Card/Controls").find("Left/Right or A/D"), std::string::npos);
  for (std::size_t i = 6; i < 13; ++i) EXPECT_TRUE(r.Ok(i)) << i << ": " << r.Error(i);
  const std::vector<std::string> changed{"100 %", "Protanopia", "On", "125 %"};
  ExpectShown(r.answers[13], changed);

  ScriptRun again = Calibrate(open + "dump-ui\n" +
                              "tap-text -\ntap-text -\ntap-text -\ntap-text -\ntap-text -\ntap-text -\ndump-ui\n");
  ASSERT_EQ(again.answers.size(), 13u) << again.run.out << again.run.err;
  ExpectShown(again.answers[5], changed);
  EXPECT_EQ(TextAt(again.answers[12], "Sensitivity/Value"), "50 %") << "no lower than 50 %";
  EXPECT_EQ(Pref("SteerSensitivity", -1), 50);
}

TEST_F(PlayerSettingsProgramTest, ReducedMotionLeavesOutTheTabSwitchFlashAndThePopupsSlide) {
  for (const bool reduce : {false, true}) {
    SCOPED_TRACE(reduce ? "reduced" : "full motion");
    run = reduce ? "calm" : "full";
    ScriptRun first = Calibrate("quit\n");  // the data folder's first start
    ASSERT_TRUE(engine::PlayerPrefs::Open(dir / (run + "data/prefs.db")));
    engine::PlayerPrefs::SetInt("ReduceMotion", reduce ? 1 : 0);
    engine::PlayerPrefs::Close();
    ScriptRun r = Calibrate(
        "tap-text Close\nwait 0.5\ntap-text Home\nwait 0.1\ndump-ui\n"
        "wait 0.5\ntap-text Settings\nwait 0.6\ntap-text Open\nwait 0.05\ndump-ui\n");
    ASSERT_EQ(r.answers.size(), 11u) << r.run.out << r.run.err;
    bool flashed = false;
    for (const Json& e : r.answers[4].value("elements", Json::array())) flashed |= e.value("path", "") == "Canvas/Flash";
    EXPECT_EQ(flashed, !reduce);
    // A moment after opening, the popup is in its place already, or still sliding down.
    double titleY = -1;
    for (const Json& e : r.answers[10].value("elements", Json::array()))
      if (e.value("path", "") == "Canvas/PlayerSettings/Window/Card/Title") titleY = e["rect"][1];
    if (reduce) {
      EXPECT_NEAR(titleY, 130, 0.5);
    } else {
      EXPECT_LT(titleY, 100);
    }
  }
}

namespace {

// Texts whose drawn lines leave their own rect or the nearest panel drawn under them.
std::vector<std::string> TextsOutside(const Json& tree) {
  std::vector<std::string> out;
  const Json& all = tree["elements"];
  auto inside = [](const Json& inner, const Json& outer) {
    const double x = inner[0], y = inner[1], w = inner[2], h = inner[3];
    const double ox = outer[0], oy = outer[1], ow = outer[2], oh = outer[3];
    return x >= ox - 1 && y >= oy - 1 && x + w <= ox + ow + 1 && y + h <= oy + oh + 1;
  };
  for (const Json& e : all) {
    if (!e.contains("textRect")) continue;
    const std::string path = e["path"];
    const Json* panel = nullptr;
    std::size_t longest = 0;
    for (const Json& p : all) {
      const std::string pp = p["path"];
      if (p["text"] != "" || pp.size() <= longest || path.compare(0, pp.size() + 1, pp + "/") != 0) continue;
      const double x = p["rect"][0], y = p["rect"][1], w = p["rect"][2], h = p["rect"][3];
      if (w >= 720 && h >= 1280) continue;  // a full-screen backdrop or dimmer is no panel
      // Rows built from one template share their paths: the one around this text's rect.
      const double cx = e["rect"][0].get<double>() + e["rect"][2].get<double>() / 2;
      const double cy = e["rect"][1].get<double>() + e["rect"][3].get<double>() / 2;
      if (cx < x || cx > x + w || cy < y || cy > y + h) continue;
      panel = &p;
      longest = pp.size();
    }
    if (!inside(e["textRect"], e["rect"]) || (panel && !inside(e["textRect"], (*panel)["rect"])))
      out.push_back(path + " " + e["textRect"].dump() + " in " + e["rect"].dump() +
                    (panel ? " panel " + (*panel)["rect"].dump() : std::string()));
  }
  return out;
}

double TextHeight(const Json& tree, const std::string& path) {
  for (const Json& e : tree["elements"])
    if (e["path"] == path && e.contains("textRect")) return e["textRect"][3];
  return 0;
}

}  // namespace

// The rect (or the drawn lines' rect) of the element at `path` in a dump.
engine::Json RectOf(const engine::Json& tree, const std::string& path, const char* which = "rect") {
  for (const engine::Json& e : tree.value("elements", engine::Json::array()))
    if (e.value("path", "") == path) return e.value(which, engine::Json());
  return engine::Json();
}
engine::Json TextRectOf(const engine::Json& tree, const std::string& path) { return RectOf(tree, path, "textRect"); }

TEST_F(PlayerSettingsProgramTest, EveryTextStaysInItsPanelAtEveryTextSize) {
  const std::string title = "Canvas/PlayerSettings/Window/Card/Title";
  double titleAt100 = 0;
  for (const int scale : {100, 125, 150}) {
    SCOPED_TRACE(scale);
    run = std::to_string(scale);
    Calibrate("quit\n");  // the data folder's first start
    ASSERT_TRUE(engine::PlayerPrefs::Open(dir / (run + "data/prefs.db")));
    engine::PlayerPrefs::SetInt("TextScale", scale);
    engine::PlayerPrefs::Close();
    ScriptRun r = Calibrate(
        "dump-ui\n"
        "tap-text Close\nwait 0.6\ndump-ui\n"
        "tap-text Open\nwait 0.6\ndump-ui\n"
        "tap-text Close\nwait 0.6\ntap-text Home\nwait 0.6\ndump-ui\n");
    ASSERT_EQ(r.answers.size(), 12u) << r.run.out << r.run.err;
    for (std::size_t i : {0u, 3u, 6u, 11u}) {
      SCOPED_TRACE(r.answers[i].value("scene", "") + " dump " + std::to_string(i));
      EXPECT_EQ(TextsOutside(r.answers[i]), std::vector<std::string>{});
    }
    // The steering value stays clear of its - and + buttons.
    const engine::Json value = TextRectOf(r.answers[6], "Canvas/PlayerSettings/Window/Card/Sensitivity/Value");
    const engine::Json less = RectOf(r.answers[6], "Canvas/PlayerSettings/Window/Card/Sensitivity/Less");
    const engine::Json more = RectOf(r.answers[6], "Canvas/PlayerSettings/Window/Card/Sensitivity/More");
    ASSERT_TRUE(value.is_array() && less.is_array() && more.is_array()) << r.answers[6].dump();
    EXPECT_GE(value[0].get<double>() - (less[0].get<double>() + less[2].get<double>()), 8) << "touches -";
    EXPECT_GE(more[0].get<double>() - (value[0].get<double>() + value[2].get<double>()), 8) << "touches +";
    const double h = TextHeight(r.answers[6], title);
    ASSERT_GT(h, 0) << r.answers[6].dump();
    if (scale == 100) {
      titleAt100 = h;
    } else {
      EXPECT_NEAR(h / titleAt100, scale / 100.0, 0.12) << "the text is drawn larger";
    }
  }
}

// An offset changed while the program runs is what the next run starts with (the popup
// closes back to the settings tab, the next back key to the song list).
TEST_F(PlayerSettingsProgramTest, ACalibrationMadeWhileRunningReachesTheNextRunsCorrection) {
  const std::string report = dir / "report.json";
  const std::string script = std::string("expect-text \"Tap to the clicks\" 20\nwait 0.5\n") + kAudioPlus10 +
                             kAudioPlus10 + "key back\nwait 1\nkey back\nwait 1\ntap-text Play\nexpect-text \"Tap to play\" 20\nwait 0.5\nquit\n";
  ScriptRun r = RunScript(kGame, Args({"--calibrate", "--report", report}), script, scripttest::English());
  ASSERT_EQ(r.run.status, 0) << r.run.out << r.run.err;
  EXPECT_EQ(Pref("AudioOffsetMs_virtual", 0), 20);
  std::ifstream f(report);
  const Json j = Json::parse(f, nullptr, false);
  ASSERT_TRUE(j.contains("audio")) << j.dump();
  EXPECT_NEAR(j["audio"]["fixLatencyMs"].get<double>(), j["audio"]["latencyMs"].get<double>() + 20, 0.01)
      << j["audio"].dump();
}

// The UI script driver in a headless world: its commands reach the game through the input
// queue and the event system, it answers one JSON line per command, and it runs frames
// only while a command needs them.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <thread>

#include "platform/Application.h"
#include "platform/Engine.h"
#include "platform/Json.h"
#include "platform/ui/Button.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/ScriptDriver.h"
#include "platform/ui/UiTree.h"
#include "tests/platform/ui/UiFixture.h"

using engine::Input;
using engine::Key;
using engine::ScriptDriver;
using engine::ScriptLines;
using engine::Vector2;

namespace {

// What the game would see of the input, frame by frame.
class InputLog : public engine::Component {
 public:
  int downs = 0, ups = 0, heldFrames = 0, backUps = 0, enterDowns = 0, enterUps = 0, rightHeldFrames = 0;
  std::vector<Vector2> held;  // canvas units from the top left, while held
  // The down and up calls return flags that are added as 0 or 1. A flag that stayed set for a
  // second frame would therefore count twice, which is how the tests notice a press or release
  // that is reported more than once.
  void Update() override {
    downs += Input::GetMouseButtonDown();
    ups += Input::GetMouseButtonUp();
    // Turned into the units a script is written in, so that tests can compare the path with the
    // numbers of a drag command directly.
    if (Input::GetMouseButton()) held.push_back(engine::UiTree::FromScreen(Vector2(Input::mousePosition())));
    backUps += Input::GetBackKeyUp();
    enterDowns += Input::GetKeyDown(Key::Enter);
    enterUps += Input::GetKeyUp(Key::Enter);
    rightHeldFrames += Input::GetKey(Key::Right);
  }
};

}  // namespace

// Sets up one button with a label and a log of the input, and plays scripts against them. The
// counters in `log` and `clicks` add up over several Run calls in a test, while `frames` and
// `status` describe the last run.
class ScriptDriverTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // As the program installs them headless: the input queue, then the event system.
    engine::World::AddHook(engine::Phase::Input, [] { Input::BeginFrame(); });
    engine::EventSystem::Install();
    // Centred on the 720 x 1280 canvas with a size of 200 x 100, the button covers x 260 to 460
    // and y 590 to 690. A tap at 360 640 hits its middle; one at 50 50 misses.
    auto* rt = Rect("Play", nullptr, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {200, 100}, {0, 0});
    rt->gameObject()->AddComponent<engine::Image>();
    rt->gameObject()->AddComponent<engine::Button>()->onClick += [this] { ++clicks; };
    // Anchored to the parent's corners with no extra size, the label covers the whole button, so a
    // tap on the text is a tap on the button.
    auto* label = Rect("Label", &rt->transform(), {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    playLabel = label->gameObject()->AddComponent<engine::Text>();
    playLabel->text = "Play";
    log = (new engine::GameObject("Log"))->AddComponent<InputLog>();
  }

  // Runs `script` to its end as the program's loop does; the answers, one JSON value a line.
  std::vector<engine::Json> Run(const std::string& script, int maxFrames = 100000) {
    { std::ofstream(dir / "script.txt", std::ios::binary) << script; }
    std::string error;
    // The answers go to an unnamed temporary file, which disappears when it is closed.
    std::FILE* out = std::tmpfile();
    auto driver = ScriptDriver::Open(dir / "script.txt", out, error);
    EXPECT_TRUE(driver) << error;
    frames = 0;
    // The frame limit is tested before the driver is asked, so a program that ends early makes no
    // further BeforeFrame call. The fixed step of 1/60 s makes the frame counts exact.
    while (driver && frames < maxFrames && driver->BeforeFrame()) {
      engine::World::Frame(1.0 / 60);
      ++frames;
    }
    if (driver) {
      // Finish comes before the status is read and the file rewound: it answers a command that was
      // cut short, and that answer changes the exit status.
      driver->Finish();
      status = driver->exitStatus();
    }
    std::rewind(out);
    std::vector<engine::Json> answers;
    char line[1 << 16];
    while (std::fgets(line, sizeof line, out)) {
      // Run never empties `raw`, so raw[i] belongs to answer i only in the first run, unless the
      // test clears it in between.
      raw.push_back(line);
      // Parsing without exceptions gives a discarded value for bad JSON, so the check below can
      // report the line.
      answers.push_back(engine::Json::parse(line, nullptr, false));
      EXPECT_FALSE(answers.back().is_discarded()) << line;
    }
    std::fclose(out);
    return answers;
  }
  // An answer without the field counts as failed.
  static bool Ok(const engine::Json& a) { return a.value("ok", false); }
  static std::string Error(const engine::Json& a) { return a.value("error", ""); }

  int clicks = 0, frames = 0, status = -1;
  engine::Text* playLabel = nullptr;
  std::vector<std::string> raw;
  InputLog* log = nullptr;
};

TEST_F(ScriptDriverTest, TapTextClicksTheButtonThroughTheEventSystem) {
  auto a = Run("tap-text Play\ndump-ui\n");
  ASSERT_EQ(a.size(), 2u);
  EXPECT_TRUE(Ok(a[0])) << raw[0];
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(log->downs, 1);
  EXPECT_EQ(log->ups, 1);
  EXPECT_EQ(frames, 2);  // press, release
  EXPECT_EQ(status, 0);
  // The label is element 1, after its button, and counts as interactable because the button around
  // it takes the tap. Dumping adds no frame to the two of the tap.
  ASSERT_TRUE(a[1]["elements"].is_array());
  EXPECT_EQ(a[1]["elements"][1]["path"], "Canvas/Play/Label");
  EXPECT_EQ(a[1]["elements"][1]["interactable"], true);
}

TEST_F(ScriptDriverTest, ASignedNumberIsTappedWithOrWithoutQuotes) {
  playLabel->text = "-5";
  auto a = Run("tap-text -5\ntap-text \"-5\"\n");
  ASSERT_EQ(a.size(), 2u);
  EXPECT_TRUE(Ok(a[0])) << raw[0];
  EXPECT_TRUE(Ok(a[1])) << raw[1];
  EXPECT_EQ(clicks, 2);
}

TEST_F(ScriptDriverTest, ATapThatEndsTheProgramIsAnsweredAsMadeOneCutShortIsNot) {
  struct Case {
    int frames;  // the program ends after these frames
    bool ok;
  };
  // The press goes in on the first frame, the release (the click) on the second.
  for (const Case& c : {Case{1, false}, Case{2, true}}) {
    SCOPED_TRACE(c.frames);
    raw.clear();
    auto a = Run("tap-text Play\nwait 1\n", c.frames);
    ASSERT_EQ(a.size(), 1u) << "nothing after the program ended";
    // With one frame only the press went in, so the tap fails. With two the release went in as
    // well, and Finish must report it as made although BeforeFrame was not called again. The wait
    // behind it gets no answer in either case.
    EXPECT_EQ(Ok(a[0]), c.ok) << raw[0];
    if (!c.ok) {
      EXPECT_EQ(Error(a[0]), "the program stopped before the command finished");
    }
  }
}

TEST_F(ScriptDriverTest, TapsAtCanvasPointsAndMissesOutsideTheButton) {
  auto a = Run("tap 360 640\ntap 50 50\ntap 800 10\ntap 10 1281\n");
  ASSERT_EQ(a.size(), 4u);
  EXPECT_TRUE(Ok(a[0]));
  EXPECT_TRUE(Ok(a[1]));
  EXPECT_EQ(clicks, 1);
  // The two points off the canvas (800 > 720 and 1281 > 1280) are refused before any press, so two
  // presses remain.
  EXPECT_EQ(log->downs, 2);
  for (int i : {2, 3}) EXPECT_NE(Error(a[i]).find("outside the canvas (720 x 1280)"), std::string::npos) << raw[i];
  EXPECT_EQ(status, 3);
}

TEST_F(ScriptDriverTest, WaitsCountFramesAndNothingRunsBetweenCommands) {
  auto a = Run("wait 1\nwait 0\n\n# a note\nwait 0.25\n");
  ASSERT_EQ(a.size(), 3u);
  // 60 frames for one second, none for zero and 15 for a quarter. The blank line and the note get
  // no answer.
  EXPECT_EQ(frames, 75);
  EXPECT_NEAR(engine::Time::unscaledTimeAsDouble(), 1.25, 1e-9);
  // A paused game's frames still pass a wait.
  engine::Time::SetTimeScale(0);
  Run("wait 0.5\n");
  EXPECT_EQ(frames, 30);
}

TEST_F(ScriptDriverTest, DragMovesTheHeldPointerFromStartToEnd) {
  auto a = Run("drag 100 900 600 300 0.5\n");
  ASSERT_EQ(a.size(), 1u);
  EXPECT_TRUE(Ok(a[0]));
  EXPECT_EQ(log->downs, 1);
  EXPECT_EQ(log->ups, 1);
  ASSERT_GE(log->held.size(), 30u);
  EXPECT_NEAR(log->held.front().x, 100, 0.01);
  EXPECT_NEAR(log->held.front().y, 900, 0.01);
  // Half a second is 30 steps of 500 / 30 = 16.7 units, so the last held frame is one step short
  // of 600, near 583.
  EXPECT_NEAR(log->held.back().x, 600 - 500.0 / 30, 0.5);  // the last held frame, before the release
  for (std::size_t i = 1; i < log->held.size(); ++i) {
    EXPECT_GT(log->held[i].x, log->held[i - 1].x);
    EXPECT_LT(log->held[i].y, log->held[i - 1].y);
  }
  // The path does cross the button, at (300, 660) for instance, but a click needs the press to
  // begin there.
  EXPECT_EQ(clicks, 0);  // it started outside the button
}

TEST_F(ScriptDriverTest, KeysArePressedAndReleasedAsAKeyboardWould) {
  auto a = Run("key enter\nkey back\n");
  ASSERT_EQ(a.size(), 2u);
  EXPECT_EQ(log->enterDowns, 1);
  EXPECT_EQ(log->enterUps, 1);
  EXPECT_EQ(log->backUps, 1);
  // Space taps where the pointer is.
  Run("tap 360 640\nkey space\n");
  // One click from the tap and one from the space key, which finds the pointer still over the
  // button.
  EXPECT_EQ(clicks, 2);
  // A key given a time is held that long: half a second is 30 frames at 60 Hz.
  Run("key right\n");
  EXPECT_EQ(log->rightHeldFrames, 1);
  Run("key right 0.5\n");
  EXPECT_EQ(log->rightHeldFrames, 1 + 30);
}

TEST_F(ScriptDriverTest, ExpectTextWaitsFrameByFrameAndTimesOut) {
  engine::GameObject* later = Rect("Later", nullptr, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {300, 60}, {0, 300})
                                  ->gameObject();
  later->AddComponent<engine::Text>()->text = "Ready";
  // Hidden before the script starts, so the first command cannot find the text at once.
  later->SetActive(false);
  // Shows up after 20 frames.
  struct Shower : engine::Component {
    engine::GameObject* target = nullptr;
    int n = 0;
    void Update() override {
      if (++n == 20) target->SetActive(true);
    }
  };
  (new engine::GameObject("Shower"))->AddComponent<Shower>()->target = later;
  auto a = Run("expect-text Ready 1\nexpect-text Missing 0.5\ntap-text Ready 0.1\ntap-text Missing\n");
  ASSERT_EQ(a.size(), 4u);
  EXPECT_TRUE(Ok(a[0])) << raw[0];
  EXPECT_EQ(Error(a[1]), "\"Missing\" is not visible within 0.5 s");
  // "Ready" is visible but no button takes a tap on it; tap-text's wait is always 5 s.
  EXPECT_NE(Error(a[2]).find("no visible, interactable element with the text \"Ready 0.1\""), std::string::npos);
  EXPECT_NE(Error(a[3]).find("within 5 s"), std::string::npos);
  // Text shown in frame 20 is found before a 21st runs; 0.5 s is 30 frames, and the two tap-text
  // commands wait their full 5 s, 300 frames each.
  EXPECT_EQ(frames, 20 + 30 + 300 + 300);
  EXPECT_EQ(status, 3);
}

TEST_F(ScriptDriverTest, BadLinesAreAnsweredAndTheScriptGoesOn) {
  auto a = Run("fly away\ntap 1\nscreenshot shot.png\ntap-text Play");  // no end of line at the end
  ASSERT_EQ(a.size(), 4u);
  EXPECT_EQ(Error(a[0]), "fly: unknown command");
  EXPECT_EQ(Error(a[1]), "tap: needs X Y");
  EXPECT_NE(Error(a[2]).find("needs a window"), std::string::npos);
  EXPECT_TRUE(Ok(a[3]));
  EXPECT_EQ(clicks, 1);
  // One failed line is enough for status 3, even though the last command succeeded.
  EXPECT_EQ(status, 3);
}

TEST_F(ScriptDriverTest, AnswersAreValidJsonWhateverTheText) {
  // The timeouts of 0 make the commands fail at once, since the error text is what matters. The
  // second line holds bytes that are not valid UTF-8, the third a control character.
  const std::string nasty = "expect-text \"quote\\\" back\\\\ nl\\n tab\\t\" 0\nexpect-text a\xff\xfe\"b 0\nbogus\x01\x80\n";
  auto a = Run(nasty);
  ASSERT_EQ(a.size(), 3u);
  // The message quotes the text in escaped form, and the JSON line escapes it again. After
  // parsing, the inner backslashes are therefore still there.
  EXPECT_EQ(Error(a[0]), "\"quote\\\" back\\\\ nl\\n tab\\t\" is not visible within 0 s");
  EXPECT_NE(Error(a[1]).find("a\xEF\xBF\xBD\xEF\xBF\xBD\\\"b"), std::string::npos) << raw[1];  // replaced
  EXPECT_NE(Error(a[2]).find("unknown command"), std::string::npos);
  // The sole line break is the one at the end, so a reader can take the answers line by line.
  for (const std::string& line : raw) EXPECT_EQ(line.find('\n'), line.size() - 1);
}

TEST_F(ScriptDriverTest, DumpUiToAFileAndQuitEndTheScript) {
  // The directory of the second file does not exist. That failure is answered and the script goes
  // on to quit.
  auto a = Run("dump-ui " + (dir / "ui.json") + "\ndump-ui " + (dir / "no/such/ui.json") + "\nquit\ntap 360 640\n");
  ASSERT_EQ(a.size(), 3u);
  EXPECT_TRUE(Ok(a[0]));
  EXPECT_NE(Error(a[1]).find("cannot write"), std::string::npos);
  EXPECT_TRUE(Ok(a[2]));
  EXPECT_TRUE(engine::Application::quitRequested());
  EXPECT_EQ(clicks, 0);  // after quit nothing runs
  std::ifstream f(dir / "ui.json");
  engine::Json tree = engine::Json::parse(f, nullptr, false);
  ASSERT_TRUE(tree.is_object());
  EXPECT_EQ(tree["elements"][1]["text"], "Play");
}

TEST_F(ScriptDriverTest, ACommandCutShortByTheProgramFails) {
  auto a = Run("wait 10\n", 5);
  // The wait needs 600 frames and gets 5.
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(Error(a[0]), "the program stopped before the command finished");
  EXPECT_EQ(status, 3);
}

TEST(ScriptLinesTest, UnreadableScriptsAreRefused) {
  testsupport::TempDir d("qv-script");
  std::string error;
  EXPECT_FALSE(ScriptLines::Open(d / "missing.txt", error));
  EXPECT_NE(error.find("missing.txt"), std::string::npos);
  EXPECT_NE(error.find("No such file"), std::string::npos);
  // Linux lets a directory be opened for reading and fails at the read, so Open has to find this
  // out itself.
  EXPECT_FALSE(ScriptLines::Open(d.path(), error));
  EXPECT_NE(error.find("Is a directory"), std::string::npos);
}

TEST(ScriptLinesTest, APipeIsReadWithoutWaitingWhenAskedAndOverlongLinesAreCut) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // The name "-" means standard input, so the pipe takes its place for this test and the real one
  // is kept for restoring.
  const int saved = ::dup(STDIN_FILENO);
  ASSERT_EQ(::dup2(fds[0], STDIN_FILENO), STDIN_FILENO);
  std::string error;
  auto lines = ScriptLines::Open("-", error);
  ASSERT_TRUE(lines) << error;
  std::string line;
  EXPECT_EQ(lines->Next(line, false), ScriptLines::Status::NotYet);
  auto put = [&](const std::string& s) { ASSERT_EQ(::write(fds[1], s.data(), s.size()), static_cast<ssize_t>(s.size())); };
  put("wait 1\nta");
  EXPECT_EQ(lines->Next(line, false), ScriptLines::Status::Line);
  EXPECT_EQ(line, "wait 1");
  // The "ta" already read must be kept until the rest of its line arrives.
  EXPECT_EQ(lines->Next(line, false), ScriptLines::Status::NotYet);
  put("p 1 2\n");
  EXPECT_EQ(lines->Next(line, true), ScriptLines::Status::Line);
  EXPECT_EQ(line, "tap 1 2");
  // A line past the limit comes out once, cut, and the line after it is whole.
  std::string big(200000, 'x');
  // 200000 bytes are more than a pipe holds by default on Linux, so the write blocks until someone
  // reads; on the same thread it would wait forever. Closing the write end is what lets the last
  // Next report End.
  std::thread writer([&] { put(big + "\nquit"); ::close(fds[1]); });
  ASSERT_EQ(lines->Next(line, true), ScriptLines::Status::Line);
  EXPECT_LT(line.size(), big.size());
  EXPECT_GT(line.size(), 64u * 1024);
  ASSERT_EQ(lines->Next(line, true), ScriptLines::Status::Line);
  EXPECT_EQ(line, "quit");
  EXPECT_EQ(lines->Next(line, true), ScriptLines::Status::End);
  writer.join();
  // The reader goes while descriptor 0 is still the pipe it was opened on, before standard input
  // is put back.
  lines.reset();
  ::dup2(saved, STDIN_FILENO);
  ::close(saved);
  ::close(fds[0]);
}

// quorvan-content notes / encrypt / decrypt: outputs and exit codes, run as a real process.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>
#include <string>

#include "tests/content/MidiBytes.h"
#include "tests/content/TestSupport.h"

using namespace midibytes;
using namespace testsupport;

namespace {

// Runs the built quorvan-content program through a shell and checks what a caller can observe:
// exit code, stdout, stderr and the files left on disk. Each test writes the same three-note song
// into its temporary folder, then passes the tool paths to that song, its encrypted copies or
// deliberately bad files. The expected exit codes follow one scheme: 0 for success, 1 when input
// or output fails, 2 when the command line itself is not accepted. Failure cases also check the
// message, and several check that an existing target survived.
const std::string kTool = std::string(QV_BIN_DIR) + "/quorvan-content";

// Only the program path is quoted here. The shell interprets `args` as written, which lets a case
// carry a redirection such as "> /dev/full" but means file names must come through Path().
Result Tool(const std::string& args) { return Sh(Quote(kTool) + " " + args); }

// 480 ticks per quarter, tempo 400000 (150 bpm): notes at ticks 0, 480, 960.
const Bytes kSong = Multi(480, {Tempo(0, 400000), Cat({NoteOn(0, 60), NoteOn(480, 68), NoteOn(480, 72)})});

class ContentToolTest : public testing::Test {
 protected:
  // gtest builds a new fixture object for each test, so no test sees files through another test's
  // dir_.
  TempDir dir_;
  std::string Path(const std::string& name) const { return Quote(dir_ / name); }
};

}  // namespace

TEST_F(ContentToolTest, NotesJsonListsTheNotesAndTheFileInfo) {
  WriteBytes(dir_ / "song.mid", kSong);
  const Result r = Tool("notes " + Path("song.mid") + " --json");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["ticksPerQuarter"], 480);
  EXPECT_EQ(j["mpqn"], 400000);
  // 60,000,000 microseconds per minute / 400,000 per quarter = 150.
  EXPECT_EQ(j["bpm"], 150);
  EXPECT_EQ(j["format"], 1);
  EXPECT_EQ(j["tracks"], 2);
  ASSERT_EQ(j["notes"].size(), 3u);
  // A quarter is 480 ticks and lasts 0.4 s, so ticks 0, 480 and 960 fall at 0.0, 0.4 and 0.8 s.
  const double times[] = {0.0, 0.4, 0.8};
  // The expected strings equal the key modulo 12: 60 gives 0, 68 gives 8 and 72 gives 0 again.
  const int keys[] = {60, 68, 72}, strings[] = {0, 8, 0}, types[] = {0, 1, 0};
  for (int i = 0; i < 3; ++i) {
    const auto& n = j["notes"][i];
    EXPECT_NEAR(n["timeAppear"].get<double>(), times[i], 1e-6) << i;
    EXPECT_EQ(n["nodeID"], keys[i]);
    EXPECT_EQ(n["stringIndex"], strings[i]);
    EXPECT_EQ(n["type"], types[i]);
    EXPECT_EQ(n["noteOrder"], i);
    // The expected duration is the gap since the previous note, not how long the note sounds: 0
    // for the first, then 0.8 - 0.4 = 0.4 for the last.
    EXPECT_NEAR(n["duration"].get<double>(), i == 0 ? 0.0 : 0.4, 1e-6);
    EXPECT_FALSE(n["isSlash"].get<bool>());
    EXPECT_FALSE(n["isShake"].get<bool>());
  }
  // The float times print as the shortest text of the float, not as a long double.
  EXPECT_NE(r.out.find("\"timeAppear\":0.4,"), std::string::npos) << r.out;
}

TEST_F(ContentToolTest, NotesReadsEncryptedFilesAndPrintsATable) {
  WriteBytes(dir_ / "song.mid", kSong);
  ASSERT_EQ(Tool("encrypt " + Path("song.mid") + " " + Path("song.enc")).exitCode, 0);
  const Result plain = Tool("notes " + Path("song.mid") + " --json");
  const Result encrypted = Tool("notes " + Path("song.enc") + " --json");
  ASSERT_EQ(encrypted.exitCode, 0) << encrypted.err;
  // Comparing the whole text shows that encryption changes nothing in the listing, and that notes
  // needs no option to accept an encrypted file.
  EXPECT_EQ(encrypted.out, plain.out);

  const Result table = Tool("notes " + Path("song.enc"));
  ASSERT_EQ(table.exitCode, 0);
  EXPECT_NE(table.out.find("ticksPerQuarter 480"), std::string::npos) << table.out;
  EXPECT_NE(table.out.find("notes 3"), std::string::npos) << table.out;
  EXPECT_NE(table.out.find("Multi"), std::string::npos) << table.out;
}

TEST_F(ContentToolTest, NotesFailures) {
  WriteBytes(dir_ / "text.mid", Text("this is not a MIDI file"));
  WriteBytes(dir_ / "empty.mid", {});
  // The header is built for two tracks but only one follows, so loading has to fail on the absent
  // second track rather than on the header.
  WriteBytes(dir_ / "short.mid", Cat({Header(1, 2, 96), Track(kEndOfTrack)}));
  WriteBytes(dir_ / "song.mid", kSong);
  struct Case {
    std::string args;
    int exitCode;
    // Every text listed must appear in stderr; a file that fails to parse gives both a general
    // line and the specific reason.
    std::vector<std::string> err;
  } cases[] = {
      {"notes " + Path("text.mid"), 1, {"Midi Failed to Load!", "Not a valid midi file!"}},
      {"notes " + Path("short.mid") + " --json", 1, {"Midi Failed to Load!", "Invalid track!"}},
      {"notes " + Path("empty.mid"), 1, {"MIDI file is empty"}},
      {"notes " + Path("missing.mid"), 1, {"cannot read"}},
      {"notes", 2, {"usage"}},
      {"notes a b", 2, {"usage"}},
      {"notes " + Path("song.mid") + " --json >/dev/full", 1, {"cannot write the output"}},
  };
  for (const Case& c : cases) {
    const Result r = Tool(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.args;
    for (const std::string& e : c.err) EXPECT_NE(r.err.find(e), std::string::npos) << c.args << ": " << r.err;
    // Stdout stays empty on failure, so a script reading the JSON never receives half a result. In
    // the /dev/full case the shell has redirected it away anyway.
    EXPECT_TRUE(r.out.empty()) << c.args;
  }
}

TEST_F(ContentToolTest, EncryptDecryptRoundTripAndFailuresLeaveOutAlone) {
  WriteBytes(dir_ / "song.mid", kSong);
  ASSERT_EQ(Tool("encrypt " + Path("song.mid") + " " + Path("song.enc")).exitCode, 0);
  const Bytes cipher = ReadBytes(dir_ / "song.enc");
  // The ciphertext is a whole number of 16-byte blocks, whatever the length of the song.
  EXPECT_EQ(cipher.size() % 16, 0u);
  EXPECT_NE(cipher, kSong);
  ASSERT_EQ(Tool("decrypt " + Path("song.enc") + " " + Path("song.dec")).exitCode, 0);
  EXPECT_EQ(ReadBytes(dir_ / "song.dec"), kSong);

  // Plain content does not decrypt: exit 1, message, OUT untouched.
  WriteBytes(dir_ / "keep", Text("keep me"));
  // Two different failures: song.mid can be read but is not ciphertext, while "missing" cannot be
  // read at all. Both must stop before the existing target is touched.
  for (const char* in : {"song.mid", "missing"}) {
    const Result r = Tool("decrypt " + Path(in) + " " + Path("keep"));
    EXPECT_EQ(r.exitCode, 1) << in;
    EXPECT_FALSE(r.err.empty());
    EXPECT_EQ(ReadText(dir_ / "keep"), "keep me") << in;
  }
  const Result r = Tool("decrypt " + Path("song.mid") + " " + Path("new"));
  EXPECT_NE(r.err.find("Content decryption failed"), std::string::npos) << r.err;
  // The same failure with a target that did not exist before: no empty or partial file may appear.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "new"));
  // An OUT that cannot be written.
  EXPECT_EQ(Tool("encrypt " + Path("song.mid") + " " + Path("no/such/dir/out")).exitCode, 1);
  // Leaving out OUT is a command line error, hence 2, unlike the unwritable OUT above, which gives
  // 1.
  EXPECT_EQ(Tool("encrypt " + Path("song.mid")).exitCode, 2);
  EXPECT_EQ(Tool("decrypt").exitCode, 2);
}

TEST_F(ContentToolTest, KeyOptionsAndEnvironmentReplaceTheKeyWithoutPrintingIt) {
  WriteBytes(dir_ / "song.mid", kSong);
  // Passphrase and salt are both replaced; the salt is 16 hex digits, so 8 bytes.
  const std::string opts = " --passphrase Sup3rSecretPhrase --salt 0102030405060708";
  ASSERT_EQ(Tool("encrypt " + Path("song.mid") + " " + Path("own.enc") + opts).exitCode, 0);

  // The default key does not open it; the options or the environment do.
  Result r = Tool("decrypt " + Path("own.enc") + " " + Path("x"));
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err.find("Sup3rSecretPhrase"), std::string::npos);
  EXPECT_EQ(Tool("decrypt " + Path("own.enc") + " " + Path("x") + opts).exitCode, 0);
  EXPECT_EQ(ReadBytes(dir_ / "x"), kSong);
  // The variables have to stand before the program name, so this bypasses Tool(). As a shell
  // prefix they apply to this one run and do not leak into later ones.
  r = Sh("QV_CONTENT_PASSPHRASE=Sup3rSecretPhrase QV_CONTENT_SALT=0102030405060708 " + Quote(kTool) +
         " notes " + Path("own.enc") + " --json");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(nlohmann::json::parse(r.out)["notes"].size(), 3u);
  EXPECT_EQ(r.err.find("Sup3rSecretPhrase"), std::string::npos);
  EXPECT_EQ(r.out.find("Sup3rSecretPhrase"), std::string::npos);

  // Without the key, notes reads the ciphertext as plain MIDI and fails.
  EXPECT_EQ(Tool("notes " + Path("own.enc")).exitCode, 1);
  // "xyz" is not hex, so the salt is refused as a bad option value (2) instead of being reported
  // as a failed encryption (1).
  EXPECT_EQ(Tool("encrypt " + Path("song.mid") + " " + Path("y") + " --salt xyz").exitCode, 2);
}

// A write that fails is an error with its reason, and an option value the tool does not
// take exits 2; neither ever replaces a device or a FIFO.
TEST_F(ContentToolTest, FailedWritesAndBadSeedsAreErrors) {
  WriteBytes(dir_ / "song.mid", kSong);
  // Nobody reads from this FIFO, so a tool that simply opened it for writing would block; it has
  // to look at the file type first.
  ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0644), 0);
  std::filesystem::create_directories(dir_ / "folder");
  struct Case {
    std::string args;
    int status;
    // A part of the expected stderr text, so a case can pin the full reason or just the piece that
    // matters, such as the rejected value in quotes.
    const char* says;
  };
  const Case cases[] = {
      {"encrypt " + Path("song.mid") + " /dev/full", 1, "cannot write /dev/full: not a regular file"},
      {"decrypt " + Path("song.mid") + " /dev/full", 1, "quorvan-content decrypt:"},
      {"encrypt " + Path("song.mid") + " " + Path("fifo"), 1, "not a regular file"},
      {"encrypt " + Path("song.mid") + " " + Path("folder"), 1, "not a regular file"},
      {"notes " + Path("song.mid") + " > /dev/full", 1, "cannot write to standard output: No space left on device"},
      {"notes " + Path("song.mid") + " --json > /dev/full", 1, "cannot write to standard output"},
      {"create-catalogue " + Path("folder") + " --out /dev/full", 1, "not a regular file"},
      {"create-catalogue " + Path("folder") + " > /dev/full", 1, "cannot write to standard output"},
      {"notes " + Path("song.mid") + " --seed x", 2, "--seed needs a whole number from 0 to 4294967295, got 'x'"},
      {"notes " + Path("song.mid") + " --seed -1", 2, "got '-1'"},
      {"notes " + Path("song.mid") + " --seed nan", 2, "got 'nan'"},
      {"notes " + Path("song.mid") + " --seed 1.5", 2, "got '1.5'"},
      {"notes " + Path("song.mid") + " --seed 4294967296", 2, "got '4294967296'"},
      {"notes " + Path("song.mid") + " --seed", 2, "got ''"},
      {"create-catalogue " + Path("folder") + " --seed x", 2, "got 'x'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Result r = Tool(c.args);
    EXPECT_EQ(r.exitCode, c.status) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
  // An atomic write that renamed its temporary file onto this path would have turned the FIFO into
  // a regular file.
  EXPECT_TRUE(std::filesystem::is_fifo(dir_ / "fifo"));
  // At the ends of the range the seed is taken.
  for (const char* seed : {"0", "4294967295"})
    EXPECT_EQ(Tool("notes " + Path("song.mid") + " --seed " + seed).exitCode, 0) << seed;
}

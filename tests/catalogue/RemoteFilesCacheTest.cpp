// The song file cache against a real HTTP server on 127.0.0.1: mirror order and retries,
// transfers that fail in the ways networks fail, updates, the package copy, interrupted
// downloads and the path check. The songs are the repository's real MP3 and note files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/RemoteFilesData.h"
#include "data/Configuration.h"
#include "data/CoreData.h"
#include "data/RemoteCfg.h"
#include "platform/Paths.h"
#include "platform/web/WebRequest.h"
#include "tests/support/EngineTest.h"
#include "tests/support/HttpServer.h"

namespace fs = std::filesystem;
using testsupport::HttpServer;
using Reply = testsupport::HttpServer::Reply;
using After = testsupport::HttpServer::After;

namespace {

// The result depends on ReadFile filling the string. If it leaves the string untouched, the caller
// gets an empty one, which is why SetUp checks Mp3() for emptiness before any test compares bytes.
std::string Slurp(const std::string& path) {
  std::string s;
  engine::ReadFile(path, s);
  return s;
}

const std::string kSongDir = engine::Paths::MirrorDir() + "/musicgame/Oskevarn/";
// The static local is filled on the first call and kept for the rest of the process, so the songs
// are read from disk once however many tests compare against them. It also delays the read until
// kSongDir has been initialised.
const std::string& Mp3() {
  static const std::string bytes = Slurp(kSongDir + "overdrive_180.mp3");
  return bytes;
}
const std::string& Midi() {
  static const std::string bytes = Slurp(kSongDir + "overdrive_180.mid");
  return bytes;
}

// Most tests here follow one order: build a server with its routes, call Start, put cached files
// and a stored version in place, ask IsNewData, call PrepareRemoteDatas, then RunToEnd. The checks
// then compare four things that must agree: the status, the list of attempts, the files on disk
// and the stored version.
class RemoteFilesCacheTest : public testsupport::EngineTest {
 protected:
  RemoteFilesCacheTest() : EngineTest("qv-cache") {}

  void SetUp() override {
    EngineTest::SetUp();
    // A fatal failure in SetUp makes gtest skip the test body. Without this check, missing song
    // files would let comparisons of two empty strings pass.
    ASSERT_FALSE(Mp3().empty()) << "the repository's song files are missing";
    ASSERT_TRUE(OpenPrefs());
    fs::create_directories(dir / "data");
    engine::Paths::SetDataDir(dir / "data");
    // Small limits make a stalled transfer fail soon. Tests that need a transfer to stay hanging
    // raise them to 10 and 15.
    engine::WebRequest::SetTimeouts(2, 1);
  }
  void TearDown() override {
    // SetDataDir is static, so the folder chosen in SetUp would outlast this fixture object. The
    // fixture's own part is undone before the base's, the reverse of SetUp.
    engine::Paths::SetDataDir("");
    EngineTest::TearDown();
  }

  // The configuration with three mirrors /a/, /b/, /c/ on `server`, then the store with a
  // catalogue of one song, "song.mp3" at `version`.
  RemoteFilesData* Start(const HttpServer& server, int version = 2, bool midi = true) {
    // The configuration is created and filled before the store exists, so the mirror list is in
    // place whenever the store first reads it.
    auto* cfg = Persistent<RemoteCfg>("RemoteCfg");
    // The flag decides which of the two path keys receives the mirror list, and sets Enable_MIDI
    // to match. The list also has a fourth entry, /d/, and the retry test expects six attempts
    // that end at /c/, so a request to /d/ would show up there as a failure.
    cfg->MergePreKeys({{midi ? "Songs_MIDI_Path" : "Songs_BPM_Path",
                        R"({"1":")" + server.Url("/a/") + R"(","2":")" + server.Url("/b/") + R"(","3":")" +
                            server.Url("/c/") + R"(","4":")" + server.Url("/d/") + R"("})"},
                       {"Enable_MIDI", midi ? "1" : "0"},
                       {"RootPath", server.Url("/root/")}});
    auto* store = Persistent<RemoteFilesData>("RemoteFilesData");
    // The list is static, not part of the store object. A test that calls Start several times on
    // one engine has to clear it itself. With the default version 2 and nothing stored, which
    // reads as 0, the song counts as new.
    RemoteFilesData::songList.Add("song.mp3", std::make_shared<Item>("song.mp3", "Song", 180, 0, 0, "OPEN", version));
    return store;
  }

  // Frames until the song's task has ended (downloads run on the web worker).
  static void RunToEnd(RemoteFilesData* store) {
    // The limit is wall-clock time, because the transfer runs on another thread and does not
    // follow the engine's frames. The short sleep gives that thread time to work between frames.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (store->IsDownloading() && std::chrono::steady_clock::now() < until) {
      Frames(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // A failed ASSERT returns from this helper, not from the test that called it. The test is
    // marked as failed but goes on to its own checks.
    ASSERT_FALSE(store->IsDownloading()) << "the download never ended";
  }

  // Creates the songs folder as a side effect, so a test can write a cached file before the store
  // has made the folder.
  std::string Cached(const std::string& name) const {
    fs::create_directories(dir / "data/songs");
    return dir / ("data/songs/" + name);
  }
  std::string Data(const std::string& name) const { return dir / ("data/" + name); }
  // The store records full URLs in attempts, while the server records bare paths in Requests.
  // Expected attempts therefore go through this helper and expected requests do not.
  static std::vector<std::string> Urls(const HttpServer& s, const std::vector<std::string>& paths) {
    std::vector<std::string> out;
    for (const std::string& p : paths) out.push_back(s.Url(p));
    return out;
  }
};

TEST_F(RemoteFilesCacheTest, MirrorsInOrderTwiceEachThenError) {
  // With no routes, each request is answered with 404, the error text expected at the end.
  HttpServer server(std::map<std::string, Reply>{});
  RemoteFilesData* store = Start(server);
  ASSERT_TRUE(store->IsNewData("song.mp3"));
  store->PrepareRemoteDatas("song.mp3");
  // This loop stands in for RunToEnd because the state between frames matters: while the counter
  // is at 4 or less, the error must still read as empty. A player should not see an error while
  // there are attempts left.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (store->IsDownloading() && std::chrono::steady_clock::now() < until) {
    if (store->retry_times <= 4) {
      EXPECT_EQ(store->GetError(), "") << "counter " << store->retry_times;
    }
    Frames(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Counting attempts from 0, attempt n goes to mirror n / 2: 0 and 1 to /a/, 2 and 3 to /b/, 4
  // and 5 to /c/. That fits the final counter of 5. The store's list and the server's list are
  // both checked, so an attempt that was recorded but not sent would be caught.
  EXPECT_EQ(store->attempts, Urls(server, {"/a/song.mp3", "/a/song.mp3", "/b/song.mp3", "/b/song.mp3",
                                           "/c/song.mp3", "/c/song.mp3"}));
  EXPECT_EQ(server.Requests(), (std::vector<std::string>{"/a/song.mp3", "/a/song.mp3", "/b/song.mp3",
                                                         "/b/song.mp3", "/c/song.mp3", "/c/song.mp3"}));
  EXPECT_EQ(store->currentFileStatus, FILE_DATA_STATUS::ERROR);
  EXPECT_EQ(store->retry_times, 5);
  EXPECT_EQ(store->GetError(), "HTTP 404");
  EXPECT_EQ(store->lastMessage, "HTTP 404");
  EXPECT_FALSE(fs::exists(Cached("song.mp3")));
}

TEST_F(RemoteFilesCacheTest, DownloadStoresBothFilesThenTheVersion) {
  // Mirror /a/ has neither file and /b/ has both, so the audio must fail twice before it succeeds.
  HttpServer server(std::map<std::string, Reply>{{"/b/song.mp3", {200, Mp3()}}, {"/b/song.mid", {200, Midi()}}});
  RemoteFilesData* store = Start(server);
  ASSERT_TRUE(store->IsNewData("song.mp3"));
  store->PrepareRemoteDatas("song.mp3");
  RunToEnd(store);
  EXPECT_EQ(store->currentFileStatus, FILE_DATA_STATUS::READY);
  EXPECT_EQ(store->lastMessage, "");
  // The note file is asked of /b/, the mirror that delivered the audio. The search does not start
  // again at /a/.
  EXPECT_EQ(store->attempts,
            Urls(server, {"/a/song.mp3", "/a/song.mp3", "/b/song.mp3", "/b/song.mid"}));
  EXPECT_EQ(Slurp(Cached("song.mp3")), Mp3());
  EXPECT_EQ(Slurp(Cached("song.mid")), Midi());
  EXPECT_EQ(CoreData::GetSongVersion("song.mp3"), 2);
  EXPECT_FLOAT_EQ(store->GetProgress(), 1.0f);
  EXPECT_FALSE(fs::exists(Cached("song.mp3.part")));

  // The next start uses the cache.
  EXPECT_FALSE(store->IsNewData("song.mp3"));
  EXPECT_EQ(store->currentFileStatus, FILE_DATA_STATUS::READY);
  // The list held four entries a moment ago, so IsNewData must have emptied it and added nothing.
  EXPECT_TRUE(store->attempts.empty());
}

// Also an update: the older note file does not stay beside the new audio.
TEST_F(RemoteFilesCacheTest, MissingNoteFileStillReadyWithoutNotes) {
  HttpServer server(std::map<std::string, Reply>{{"/a/song.mp3", {200, Mp3()}}});
  RemoteFilesData* store = Start(server);
  Persistent<CoreData>("CoreData");
  CoreData::SetCurrentSong("song.mp3");
  // A complete older pair at version 1 against a catalogue record of 2, so the song is due for an
  // update. The server has the new audio but no note file.
  engine::WriteFileAtomic(Cached("song.mp3"), "older audio");
  engine::WriteFileAtomic(Cached("song.mid"), Midi());
  CoreData::SetSongVersion("song.mp3", 1);
  ASSERT_TRUE(store->IsNewData("song.mp3"));
  store->PrepareRemoteDatas("song.mp3");
  RunToEnd(store);
  EXPECT_EQ(store->currentFileStatus, FILE_DATA_STATUS::READY);
  EXPECT_EQ(store->attempts, Urls(server, {"/a/song.mp3", "/a/song.mid"})) << "the note file is tried once";
  EXPECT_EQ(store->GetError(), "");
  EXPECT_EQ(Slurp(Cached("song.mp3")), Mp3());
  // Had the old note file stayed, its notes would be played against audio they were not written
  // for.
  EXPECT_FALSE(fs::exists(Cached("song.mid")));
  EXPECT_EQ(CoreData::GetSongVersion("song.mp3"), 2);
  // Three entries are put in first so that the check proves the list was cleared. An already empty
  // list would pass even if loading did nothing.
  store->noteDatas.resize(3);
  store->LoadCurrentNoteData();
  EXPECT_TRUE(store->noteDatas.empty());
}

// Each way a transfer goes wrong is a failed attempt; none leaves a file or a version.
TEST_F(RemoteFilesCacheTest, BrokenTransfersAreFailedAttempts) {
  const std::string half = Mp3().substr(0, Mp3().size() / 2);
  struct Case {
    const char* what;
    std::map<std::string, Reply> routes;
  };
  // The same reply on all three mirrors, so that no later mirror can rescue the download and the
  // case runs through all six attempts.
  auto everywhere = [](const Reply& r) {
    std::map<std::string, Reply> m;
    for (const char* p : {"/a/song.mp3", "/b/song.mp3", "/c/song.mp3"}) m[p] = r;
    return m;
  };
  // The target is /a/song.mp3 itself, so a request to any mirror ends up circling on /a/.
  Reply loop{302, "", 0, "/a/song.mp3"};
  // The fifth field is the length the reply declares: the full size over half the bytes makes the
  // body fall short. The file redirect names a song that really exists, so it fails only if a
  // redirect from HTTP to a local file is refused. The trickle gives 4096 / 0.6, about 6800
  // bytes/s, against a floor of 16000.
  const Case cases[] = {
      {"cut", everywhere(Reply{200, half, 0, "", static_cast<long long>(Mp3().size())})},
      {"stalled", everywhere(Reply{200, half, 0, "", static_cast<long long>(Mp3().size()), After::Stall})},
      {"endless", everywhere(Reply{200, "", 0, "", -2, After::Endless})},
      {"redirect loop", {{"/a/song.mp3", loop}, {"/b/song.mp3", loop}, {"/c/song.mp3", loop}}},
      {"captive portal", everywhere(Reply{200, "<html><body>Sign in to the network</body></html>", 0, "", -1,
                                          After::Close, "text/html"})},
      {"redirect to a file", everywhere(Reply{302, "", 0, "file://" + kSongDir + "overdrive_180.mp3"})},
      // 4 KiB every 0.6 s: steady, never a stall, but slower than the song plays.
      {"trickle below the song's rate", everywhere(Reply{200, Mp3(), 600})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a fresh engine, so the settings SetUp made are made again here. The folder on
    // disk is shared by the cases, which works because a failed case must leave nothing in it.
    engine::Context::Reset();
    engine::Time::SetFixedFrameRate(60);
    engine::WebRequest::SetTimeouts(2, 1);
    // Pauses of 0.6 s let at most two chunks of 4 KiB, 8192 bytes, arrive within a window of 1 s,
    // which is below the 16000 required.
    engine::WebRequest::SetRateWindow(1);
    ASSERT_TRUE(OpenPrefs());
    engine::Paths::SetDataDir(dir / "data");
    HttpServer server(c.routes);
    RemoteFilesData* store = Start(server);
    ASSERT_TRUE(store->IsNewData("song.mp3"));
    store->PrepareRemoteDatas("song.mp3");
    RunToEnd(store);
    EXPECT_EQ(store->currentFileStatus, FILE_DATA_STATUS::ERROR);
    // Three mirrors twice each: a broken transfer uses up attempts just as a 404 does.
    EXPECT_EQ(store->attempts.size(), 6u);
    EXPECT_NE(store->GetError(), "");
    // A search that may match only at position 0 is a test for a prefix. The exact text matters in
    // this case, since it shows that the rate ended the transfer and not the stall limit.
    if (std::string(c.what).rfind("trickle", 0) == 0) {
      EXPECT_EQ(store->GetError(), "too slow: less than 16000 bytes/s over 1 s");
    }
    EXPECT_FALSE(fs::exists(Cached("song.mp3")));
    EXPECT_FALSE(fs::exists(Cached("song.mp3.part")));
    EXPECT_EQ(CoreData::GetSongVersion("song.mp3"), 0);
    EXPECT_TRUE(store->IsNewData("song.mp3")) << "nothing reads as ready";
  }
}

TEST_F(RemoteFilesCacheTest, FailedUpdateKeepsTheOlderCopy) {
  HttpServer server(std::map<std::string, Reply>{});
  RemoteFilesData* store = Start(server, 3);
  engine::WriteFileAtomic(Cached("song.mp3"), Mp3());
  engine::WriteFileAtomic(Cached("song.mid"), Midi());
  CoreData::SetSongVersion("song.mp3", 2);
  ASSERT_TRUE(store->IsNewData("song.mp3"));
  // The older pair is still on disk, so the state is NEED_UPDATE both before the download and
  // after it fails. With no cached copy, the same six failures end in ERROR.
  EXPECT_EQ(store->currentFileStatus, FILE_DATA_STATUS::NEED_UPDATE);
  store->PrepareRemoteDatas("song.mp3");
  RunToEnd(store);
  EXPECT_EQ(store->attempts.size(), 6u);
  EXPECT_EQ(store->currentFileStatus, FILE_DATA_STATUS::NEED_UPDATE);
  EXPECT_EQ(Slurp(Cached("song.mp3")), Mp3());
  EXPECT_EQ(Slurp(Cached("song.mid")), Midi());
  EXPECT_EQ(CoreData::GetSongVersion("song.mp3"), 2);
}

TEST_F(RemoteFilesCacheTest, StoredVersionDecidesTheUpdate) {
  HttpServer server(std::map<std::string, Reply>{});
  struct Case {
    int stored, record;
    bool fetch;
    FILE_DATA_STATUS status;
  };
  // A fetch is due when the stored version is lower than the record: 2 against 3 fetches, 3
  // against 3 and 4 against 3 do not. In the last case the file exists but 0 is lower than 1, so
  // the version decides and not the presence of the file.
  for (const Case& c : {Case{2, 3, true, FILE_DATA_STATUS::NEED_UPDATE}, Case{3, 3, false, FILE_DATA_STATUS::READY},
                        Case{4, 3, false, FILE_DATA_STATUS::READY},
                        // The file arrived but the process died before its version was stored.
                        Case{0, 1, true, FILE_DATA_STATUS::NEED_UPDATE}}) {
    SCOPED_TRACE(std::to_string(c.stored) + " vs " + std::to_string(c.record));
    RemoteFilesData* store = Start(server, c.record);
    engine::WriteFileAtomic(Cached("song.mp3"), Mp3());
    engine::WriteFileAtomic(Cached("song.mid"), Midi());
    CoreData::SetSongVersion("song.mp3", c.stored);
    EXPECT_EQ(store->IsNewData("song.mp3"), c.fetch);
    EXPECT_EQ(store->currentFileStatus, c.status);
    // IsNewData by itself must not touch the network, even when it answers that a fetch is due.
    EXPECT_TRUE(server.Requests().empty());
    // The cases share one engine, so the store, the configuration and the static list are removed
    // here and the next Start builds them anew with its own record version.
    engine::DestroyImmediate(store->gameObject());
    engine::DestroyImmediate(RemoteCfg::instance->gameObject());
    RemoteFilesData::songList.clear();
  }
}

TEST_F(RemoteFilesCacheTest, PreloadedSongIsCopiedFromTheAssetsWithoutNetwork) {
  HttpServer server(std::map<std::string, Reply>{});
  RemoteFilesData* store = Start(server);
  ASSERT_FALSE(store->alreadySongs.empty()) << "the package lists its preloaded songs";
  const std::string song = store->alreadySongs.front();
  RemoteFilesData::songList.Add(song, std::make_shared<Item>(song, "Pre", 120, 0, 0, "OPEN", 1));
  // For a preloaded song IsNewData starts the copy itself. That is why RunToEnd follows directly,
  // with no call to PrepareRemoteDatas.
  EXPECT_FALSE(store->IsNewData(song)) << "a copy, not a download";
  RunToEnd(store);
  EXPECT_EQ(store->currentFileStatus, FILE_DATA_STATUS::READY);
  const std::string assets = engine::Paths::AssetsDir() + "/StreamingAssets/";
  EXPECT_EQ(Slurp(Cached(song)), Slurp(assets + song));
  EXPECT_EQ(Slurp(Cached(RemoteFilesData::MidiName(song))), Slurp(assets + RemoteFilesData::MidiName(song)));
  EXPECT_EQ(CoreData::GetSongVersion(song), 1);
  EXPECT_TRUE(server.Requests().empty());
  ASSERT_EQ(store->attempts.size(), 2u);
  // Two attempts, the audio and its note file, both with the asset URL as prefix. The copy is
  // recorded in the same list as a download but uses file URLs, so the server sees nothing.
  for (const std::string& url : store->attempts) EXPECT_EQ(url.rfind(RemoteFilesData::StreamingURL(), 0), 0u) << url;
  EXPECT_EQ(RemoteFilesData::StreamingURL().rfind("file://", 0), 0u);
}

TEST_F(RemoteFilesCacheTest, InterruptedDownloadIsFetchedAgain) {
  HttpServer server(std::map<std::string, Reply>{{"/a/song.mp3", {200, Mp3()}}, {"/a/song.mid", {200, Midi()}}});
  RemoteFilesData* store = Start(server);
  // What a kill mid-write leaves: the temporary file, no cached name, no version.
  std::string part = Mp3().substr(0, 5000);
  // The first 5000 bytes of the real song end up under the .part name. If the new download were
  // appended to them, the file would be 5000 bytes too long and the comparison with the whole song
  // would fail.
  engine::WriteFileAtomic(Cached("song.mp3.part.x"), part);
  fs::rename(Cached("song.mp3.part.x"), Cached("song.mp3.part"));
  ASSERT_TRUE(store->IsNewData("song.mp3"));
  store->PrepareRemoteDatas("song.mp3");
  RunToEnd(store);
  EXPECT_EQ(store->currentFileStatus, FILE_DATA_STATUS::READY);
  EXPECT_EQ(Slurp(Cached("song.mp3")), Mp3());
  EXPECT_FALSE(fs::exists(Cached("song.mp3.part")));
  EXPECT_EQ(CoreData::GetSongVersion("song.mp3"), 2);
}

TEST_F(RemoteFilesCacheTest, BeatModeDeletesACachedPair) {
  HttpServer server(std::map<std::string, Reply>{});
  RemoteFilesData* store = Start(server, 2, false);
  engine::WriteFileAtomic(Cached("song.mp3"), Mp3());
  engine::WriteFileAtomic(Cached("song.mid"), Midi());
  // The stored version equals the record, which in MIDI mode means READY. Here the song must still
  // count as new and both files must go.
  CoreData::SetSongVersion("song.mp3", 2);
  EXPECT_TRUE(store->IsNewData("song.mp3"));
  EXPECT_FALSE(fs::exists(Cached("song.mp3")));
  EXPECT_FALSE(fs::exists(Cached("song.mid")));
  // The beat-mode mirror list is the one used.
  EXPECT_EQ(store->RemotePath("song.mp3"), server.Url("/a/song.mp3"));
}

TEST_F(RemoteFilesCacheTest, UnsafeSongPathsAreNeverFetchedOrWritten) {
  HttpServer server(std::map<std::string, Reply>{});
  RemoteFilesData* store = Start(server);
  // A file beside the data folder that a bad path would reach.
  engine::WriteFileAtomic(dir / "victim.mp3", "keep");
  struct Case {
    std::string path;
    bool safe;
  };
  // The length 6 keeps the zero byte inside the name: x, the zero, then .mp3. Built from the bare
  // literal, the string would end after x. The name x..mp3 has no separator but is refused for its
  // two adjacent dots.
  const Case cases[] = {
      {"song.mp3", true},        {"my song (live).mp3", true}, {"../victim.mp3", false},
      {"a/b.mp3", false},        {"/etc/passwd", false},       {"a\\b.mp3", false},
      {"..", false},             {"x..mp3", false},            {std::string("x\0.mp3", 6), false},
      {"", false},               {".", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(RemoteFilesData::IsSafeFileName(c.path), c.safe);
    if (c.safe) continue;
    // False here means there is nothing to download, the same answer as for a cached song. The
    // ERROR status is what tells the two apart.
    EXPECT_FALSE(store->IsNewData(c.path));
    EXPECT_EQ(store->currentFileStatus, FILE_DATA_STATUS::ERROR);
    EXPECT_NE(store->GetError(), "");
    // The later steps are called directly with the bad name as well, because each has to refuse it
    // without relying on IsNewData having done so.
    store->PrepareRemoteDatas(c.path);
    RunToEnd(store);
    EXPECT_EQ(store->currentFileStatus, FILE_DATA_STATUS::ERROR);
    EXPECT_EQ(store->SaveFileBinary({'x'}, c.path), FILE_DATA_STATUS::ERROR);
    RemoteFilesData::DeleteLocalFile(c.path);
  }
  EXPECT_TRUE(server.Requests().empty());
  EXPECT_EQ(Slurp(dir / "victim.mp3"), "keep");
  // Names the code builds itself go to the root URL.
  EXPECT_EQ(store->RemotePath("Preview/song.mp3"), server.Url("/root/Preview/song.mp3"));
  EXPECT_EQ(store->RemotePath("localization.csv"), server.Url("/root/localization.csv"));
}

TEST_F(RemoteFilesCacheTest, ANewRequestStopsTheOlderTransfer) {
  HttpServer server(std::map<std::string, Reply>{
      {"/a/song.mp3", {200, "", 0, "", 1000000, After::Stall}},
      {"/a/other.mp3", {200, Mp3()}}});
  // The limits are raised before the transfer starts, so the stalled request is still open when it
  // is replaced and ends as aborted instead of timed out.
  engine::WebRequest::SetTimeouts(10, 15);
  RemoteFilesData* store = Start(server);
  store->PrepareRemoteDatas("song.mp3");
  // The test holds its own reference, since the next request replaces store->www and the older one
  // could no longer be inspected.
  std::shared_ptr<engine::WebRequest> first = store->www;
  Frames(2);
  store->PrepareRemoteDatas("other.mp3");
  RunToEnd(store);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // No frames are run here: the aborted transfer must finish on its worker without the engine's
  // help.
  while (!first->isDone() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(first->error(), "aborted");
  // The other song has no note file on the server and was not added to the catalogue list, yet it
  // becomes READY on its audio alone.
  EXPECT_EQ(store->currentFileStatus, FILE_DATA_STATUS::READY);
  EXPECT_EQ(Slurp(Cached("other.mp3")), Mp3());
  EXPECT_FALSE(fs::exists(Cached("song.mp3")));

  // The store going away stops its transfer too.
  store->PrepareRemoteDatas("song.mp3");
  std::shared_ptr<engine::WebRequest> last = store->www;
  Frames(2);
  // The store pointer must not be used after this. The request outlives the store only through the
  // reference taken above.
  engine::DestroyImmediate(store->gameObject());
  const auto until2 = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!last->isDone() && std::chrono::steady_clock::now() < until2)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(last->error(), "aborted");
}

TEST_F(RemoteFilesCacheTest, VersionCheckFetchesANewerLanguageTableOnce) {
  const std::string table = "Key,English\nHELLO,Hello there\n";
  HttpServer server(std::map<std::string, Reply>{{"/root/localization.csv", {200, table}}});
  RemoteFilesData* store = Start(server);
  // These versions only order correctly part by part: 10 is greater than 9, so 2.10 is newer than
  // 2.9. Compared as text or as decimal numbers, 2.10 would be the older one and no fetch would
  // happen.
  RemoteCfg::instance->MergePreKeys({{"LanguageVersion", "2.10"}});
  Configuration::SetLanguageVersion("2.9");
  std::vector<std::string> taken;
  // Returning true accepts the table. The recorded copies show how often it was handed over and
  // with what text.
  RemoteFilesData::takeLanguageTable = [&](const std::string& t) {
    taken.push_back(t);
    return true;
  };
  // Until the configuration has loaded, IsReady must neither answer true nor mark the version
  // check as done, or the newer version would be missed for the rest of the run.
  RemoteCfg::loaded = false;
  EXPECT_FALSE(store->IsReady()) << "the configuration has not loaded";
  EXPECT_FALSE(store->isCheckedVersions);
  RemoteCfg::loaded = true;
  EXPECT_TRUE(store->IsReady());
  // The second call would start a second fetch if the check were not remembered. The single entry
  // in the server's request list confirms that it is.
  EXPECT_TRUE(store->IsReady());
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (Configuration::GetLanguageVersion() != "2.10" && std::chrono::steady_clock::now() < until) {
    Frames(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(Configuration::GetLanguageVersion(), "2.10");
  EXPECT_EQ(taken, std::vector<std::string>{table});
  EXPECT_EQ(RemoteFilesData::LoadFile("localization.csv"), table);
  EXPECT_EQ(server.Requests(), std::vector<std::string>{"/root/localization.csv"}) << "once per run";
}

TEST_F(RemoteFilesCacheTest, RejectedLanguageTableIsNotStored) {
  HttpServer server(std::map<std::string, Reply>{{"/root/localization.csv", {200, "junk"}}});
  RemoteFilesData* store = Start(server);
  RemoteCfg::instance->MergePreKeys({{"LanguageVersion", "3.0"}});
  Configuration::SetLanguageVersion("2.0");
  bool asked = false;
  // The comma expression notes that the table was offered and then returns false, which rejects
  // it.
  RemoteFilesData::takeLanguageTable = [&](const std::string&) { return asked = true, false; };
  RemoteCfg::loaded = true;
  store->CheckVersions();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The loop waits for the callback, because a rejected table leaves no change in the version to
  // wait for.
  while (!asked && std::chrono::steady_clock::now() < until) {
    Frames(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(asked);
  // The stored version stays at 2.0, so 3.0 still counts as newer and the table can be asked for
  // again.
  EXPECT_EQ(Configuration::GetLanguageVersion(), "2.0");
  EXPECT_FALSE(fs::exists(Data("localization.csv")));
}

TEST_F(RemoteFilesCacheTest, ClearSongDataDeletesEveryCatalogueSongsFiles) {
  HttpServer server(std::map<std::string, Reply>{});
  RemoteFilesData* store = Start(server);
  RemoteFilesData::songList.Add("two.mp3", std::make_shared<Item>("two.mp3", "Two", 120, 0, 0, "OPEN", 1));
  // two.mp3 has no note file, so clearing must also cope with a song that has only half of its
  // pair.
  for (const char* f : {"song.mp3", "song.mid", "two.mp3"}) engine::WriteFileAtomic(Cached(f), "x");
  engine::WriteFileAtomic(Data("songlocal.csv"), "x");
  store->ClearSongData();
  for (const char* f : {"song.mp3", "song.mid", "two.mp3"}) EXPECT_FALSE(fs::exists(Cached(f))) << f;
  // A file in the data folder that belongs to no song must survive the clearing.
  EXPECT_TRUE(fs::exists(Data("songlocal.csv")));
}

}  // namespace

namespace {

// With the built-in configuration the mirror is the repository's own folder, so every
// catalogue song is there offline.
TEST_F(RemoteFilesCacheTest, BuiltInMirrorIsTheRepositoryFolder) {
  // No keys are merged in and no server is started, so the mirror path comes from the
  // configuration's own defaults.
  Persistent<RemoteCfg>("RemoteCfg");
  RemoteFilesData* store = Persistent<RemoteFilesData>("RemoteFilesData");
  RemoteFilesData::songList.Add("overdrive_180.mp3",
                                std::make_shared<Item>("overdrive_180.mp3", "Overdrive", 180, 0, 0, "OPEN", 1));
  ASSERT_TRUE(store->IsNewData("overdrive_180.mp3"));
  store->PrepareRemoteDatas("overdrive_180.mp3");
  RunToEnd(store);
  EXPECT_EQ(store->currentFileStatus, FILE_DATA_STATUS::READY);
  // One attempt for the audio and one for the note file: the first mirror already has both.
  ASSERT_EQ(store->attempts.size(), 2u);
  EXPECT_EQ(store->attempts[0], engine::Paths::FileUrl(engine::Paths::MirrorDir()) + "musicgame/Oskevarn/overdrive_180.mp3");
  EXPECT_EQ(Slurp(Cached("overdrive_180.mp3")), Mp3());
  EXPECT_EQ(Slurp(Cached("overdrive_180.mid")), Midi());
}

// A new song start stops the task still busy with the previous one.
TEST_F(RemoteFilesCacheTest, ANewSongStartStopsTheOlderTask) {
  HttpServer server(std::map<std::string, Reply>{{"/a/song.mp3", {200, "", 0, "", 1000000, After::Stall}}});
  engine::WebRequest::SetTimeouts(10, 15);
  RemoteFilesData* store = Start(server);
  store->PrepareRemoteDatas("song.mp3");
  std::shared_ptr<engine::WebRequest> first = store->www;
  Frames(2);
  // A refused name starts no transfer of its own. If nothing is downloading right afterwards, the
  // older task was stopped by this call and not merely replaced by a newer request.
  EXPECT_FALSE(store->IsNewData("../bad.mp3"));
  EXPECT_FALSE(store->IsDownloading());
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!first->isDone() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(first->error(), "aborted");
  // These frames give the stopped task a chance to report late. The status must remain the ERROR
  // of the refused name.
  Frames(2);
  EXPECT_EQ(store->currentFileStatus, FILE_DATA_STATUS::ERROR);
}

}  // namespace

// Mirrors that are folders of this machine (file:// URLs, as the built-in one is): a FIFO,
// a folder or a device in a song's place fails its attempt at once, never blocks.
TEST_F(RemoteFilesCacheTest, AMirrorEntryThatIsNoFileFailsAtOnce) {
  HttpServer server(std::map<std::string, Reply>{});
  RemoteFilesData* store = Start(server);
  const std::string mirror = dir / "mirror";
  fs::create_directories(mirror + "/song.mp3.d");
  // Opening a FIFO for reading normally blocks until a writer appears, and here none ever does. A
  // fetch that simply opened the path would hang.
  ASSERT_EQ(mkfifo((mirror + "/song.mp3").c_str(), 0644), 0);
  struct Case {
    std::string mirror;
    const char* says;
  };
  for (const Case& c : {Case{mirror + "/", "song.mp3: not a regular file"}, Case{"/dev/", "song.mp3: No such file"},
                        Case{mirror + "/missing/", "No such file or directory"}}) {
    SCOPED_TRACE(c.mirror);
    // The merged list replaces the server's URLs with a single file mirror. Six attempts are still
    // expected, so the number of attempts does not shrink with the list.
    RemoteCfg::instance->MergePreKeys({{"Songs_MIDI_Path", R"({"1":"file://)" + c.mirror + R"("})"}});
    ASSERT_TRUE(store->IsNewData("song.mp3"));
    store->PrepareRemoteDatas("song.mp3");
    const auto started = std::chrono::steady_clock::now();
    RunToEnd(store);
    // Twenty seconds covers all six attempts together and lies well below the 60 s that RunToEnd
    // allows, so a slow failure is caught as well as an endless one.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20)) << "an attempt blocked";
    EXPECT_EQ(store->currentFileStatus, FILE_DATA_STATUS::ERROR);
    EXPECT_EQ(store->attempts.size(), 6u);
    EXPECT_NE(store->GetError().find(c.says), std::string::npos) << store->GetError();
  }
  // A device by name: read as no file either.
  auto dev = engine::WebRequest::Get("file:///dev/zero");
  while (!dev->isDone()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // /dev/zero delivers bytes without end, so it has to be refused for its type and not after
  // reading it.
  EXPECT_EQ(dev->error(), "/dev/zero: not a regular file");
  // The failed attempts must leave the mirror's own entry as it was, neither removed nor replaced
  // by a regular file.
  EXPECT_TRUE(fs::is_fifo(mirror + "/song.mp3"));
}

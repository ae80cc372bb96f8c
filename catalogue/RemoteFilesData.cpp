/*
 * Gets song files, the catalogue, the language table and the imported-song list onto the device
 * and reads them back. Once the remote settings are loaded, IsReady starts a one-time version
 * check that may fetch the language table and reads the imported songs. A song start goes through
 * IsNewData first; when that returns true, PrepareRemoteDatas runs the download task, which walks
 * the mirrors and saves through SaveFileBinary. The tasks report through shared fields (status,
 * last error, retry counter, current request), so the running task must be stopped before those
 * are reset for another song.
 */
#include "catalogue/RemoteFilesData.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <sstream>

#include "catalogue/Base64.h"
#include "catalogue/CSVReader.h"
#include "content/NoteGeneration.h"
#include "data/Configuration.h"
#include "data/CoreData.h"
#include "data/RemoteCfg.h"
#include "platform/Context.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "records/ItemContainer.h"
#include "platform/Singleton.h"
#include "platform/Text.h"
#include "platform/audio/AudioClip.h"

namespace {
std::string g_songsMovedFor;  // the data folder whose older song files were moved already
}

// Puts back the state that outlives a single object. Clearing the moved-for marker makes the next
// SongsDir call look for older song files again.
static engine::ResetHook reset{"RemoteFilesData", [] {
  g_songsMovedFor.clear();
  RemoteFilesData::instance = nullptr;
  RemoteFilesData::showMessage = nullptr;
  RemoteFilesData::takeLanguageTable = nullptr;
}};

namespace {
// The search goes on after the inserted text, so a replacement that contains `from` is not
// replaced again. `from` must not be empty: an empty text is found at each position and the loop
// would not end.
std::string ReplaceAll(std::string s, const std::string& from, const std::string& to) {
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}

// Dotted version numbers, compared part by part ("2.10" > "2.9"; a missing or
// non-numeric part counts as 0).
bool VersionLess(const std::string& a, const std::string& b) {
  auto parts = [](const std::string& v) {
    std::vector<int> out;
    std::size_t at = 0;
    // The bound is inclusive so that the part after the last dot is read even when it is empty:
    // "2." gives {2, 0} and "" gives {0}.
    while (at <= v.size()) {
      std::size_t dot = v.find('.', at);
      if (dot == std::string::npos) dot = v.size();
      int n = 0;
      if (engine::text::ParseIntPadded(std::string_view(v).substr(at, dot - at), n) != engine::text::IntResult::Ok) n = 0;
      out.push_back(n);
      at = dot + 1;
    }
    return out;
  };
  std::vector<int> x = parts(a), y = parts(b);
  const std::size_t n = std::max(x.size(), y.size());
  // Padding to equal length makes "2" and "2.0" equal. Without it the vector comparison would call
  // the shorter {2} less than {2, 0} and report an update that is none.
  x.resize(n, 0);
  y.resize(n, 0);
  return x < y;
}

// Why `bytes` are not a playable song file, or empty when they are.
std::string Mp3Problem(const std::vector<unsigned char>& bytes) {
  std::string error;
  if (engine::IsMp3Audio(bytes.data(), bytes.size(), error)) return "";
  return "not MP3 audio (" + error + ")";
}

// Runs a request to its end; destroying the task (the owner stopped it or went away)
// aborts the transfer.
engine::Task AwaitRequest(std::shared_ptr<engine::WebRequest> request) {
  // The guard lives in the coroutine's own frame, so it goes when the task is destroyed in
  // mid-wait; that is how StopTask on a download also ends its transfer.
  engine::WebRequest::AbortGuard guard{request};
  engine::WaitUntil done{[request] { return request->isDone(); }};
  co_await done;
}
}  // namespace

void RemoteFilesData::Awake() {
  if (!engine::KeepSingleton(instance, this)) return;
  songList.clear();
  localSongList.clear();
  alreadySongs.clear();
  // The package's list of preloaded songs, one file name a line.
  std::string preloaded;
  if (engine::ReadFile(engine::Paths::AssetsDir() + "/alreadySongs.txt", preloaded)) {
    std::istringstream lines(preloaded);
    for (std::string line; std::getline(lines, line);)
      if (std::string_view name = engine::text::Trim(line); !name.empty()) alreadySongs.emplace_back(name);
  }
  // The callback captures nothing and looks up the instance when it runs, so it does not hold on
  // to a destroyed object.
  RemoteCfg::onCatalogueStep = [](const std::string& json) {
    if (instance) instance->ChooseCatalogue(json);
  };
}

void RemoteFilesData::OnDestroy() {
  // An object that is not the registered instance stops here; otherwise its destruction would
  // unhook the callback of the one still in use.
  if (!engine::ReleaseSingleton(instance, this)) return;
  RemoteCfg::onCatalogueStep = nullptr;
}

// More than a query: the first call after the remote settings arrive also starts the version
// check. The answer stays false while the catalogue is empty, even with the settings loaded.
bool RemoteFilesData::IsReady() {
  if (RemoteCfg::loaded) CheckVersions();
  return !songList.empty() && RemoteCfg::loaded;
}

void RemoteFilesData::CheckVersions() {
  if (isCheckedVersions) return;
  // Set before the work, because IsReady may be called again while the language download is still
  // running and must not start a second one.
  isCheckedVersions = true;
  if (VersionLess(Configuration::GetLanguageVersion(), RemoteCfg::GetString(RemoteCfg::Key::LanguageVersion)))
    DownloadCSVData(languageFileName);
  LoadSongLocals();
}

void RemoteFilesData::DownloadCSVData(const std::string& fileName) { StartTask(LanguageTask(fileName)); }

// Fetches the language table and records its version last, after the table was accepted and then
// saved. If either step fails, or no taker is set, the stored version stays old and the next check
// finds the table outdated again.
engine::Task RemoteFilesData::LanguageTask(std::string fileName) {
  auto request = engine::WebRequest::Get(RemotePath(fileName), maxTableBytes);
  co_await AwaitRequest(request);
  if (fileName != languageFileName || !request->error().empty()) {
    TraceLog::Log("DownloadCSVData " + fileName + ": " + request->error());
    co_return;
  }
  const std::string text = request->text();
  if (takeLanguageTable && takeLanguageTable(text) && SaveFile(text, fileName))
    Configuration::SetLanguageVersion(RemoteCfg::GetString(RemoteCfg::Key::LanguageVersion));
}

// Removes the files of the catalogue's songs but leaves the list itself as it is. Imported songs
// are not in this list and keep their files.
void RemoteFilesData::ClearSongData() {
  for (const auto& [path, item] : songList) DeleteLocalFile(path);
}

// Accepts a bare file name only, since it is joined to a folder path. The length 3 is needed
// because the set includes a null character, which would otherwise end the literal early. Two dots
// in a row are refused anywhere, so "a..b.mp3" fails as well.
bool RemoteFilesData::IsSafeFileName(const std::string& fileName) {
  return !fileName.empty() && fileName != "." && fileName.find_first_of(std::string("/\\\0", 3)) == std::string::npos &&
         fileName.find("..") == std::string::npos;
}

// Decides what a song start needs. True asks the caller to download through PrepareRemoteDatas,
// with status NEED_UPDATE when an older copy exists and NONE when there is none. False means the
// song is READY, the path is unusable (ERROR), or a copy from the app package has begun, whose
// status stays NONE until that task finishes.
bool RemoteFilesData::IsNewData(const std::string& song) {
  // A new song start: a task still busy with the previous song must not set its status.
  StopTask(downloadTask);
  currentFileStatus = FILE_DATA_STATUS::NONE;
  attempts.clear();
  lastMessage.clear();
  lastError.clear();
  if (!IsSafeFileName(song)) {
    Finish(FILE_DATA_STATUS::ERROR, "unusable song path '" + song + "'");
    return false;
  }
  const bool midi = RemoteCfg::GetBool(RemoteCfg::Key::Enable_MIDI);
  const std::string mp3 = SongPath(song), mid = SongPath(MidiName(song));
  // A note file left from MIDI mode: the pair is fetched again.
  if (!midi && engine::FileExists(mid)) DeleteLocalFile(song);
  // The MP3 must be there too: a note file alone plays nothing.
  if (engine::FileExists(mp3) && (!midi || engine::FileExists(mid))) {
    // With stored version 2 and catalogue version 3 the song needs an update; with equal versions,
    // or no catalogue entry at all, the files on disk are taken as they are.
    ItemPtr item = songList.Find(song);
    if (item && CoreData::GetSongVersion(song) < item->version) {
      currentFileStatus = FILE_DATA_STATUS::NEED_UPDATE;
      return true;
    }
    Finish(FILE_DATA_STATUS::READY, "");
    return false;
  }
  // Reached only when the files are not complete on disk, so a packaged song is not copied again
  // at each start, and an outdated one is downloaded instead of being overwritten with the
  // packaged copy.
  if (std::find(alreadySongs.begin(), alreadySongs.end(), song) != alreadySongs.end()) {
    downloadTask = StartTask(IECopyMp3FileStreaming(song));
    return false;
  }
  return true;
}

// Starts a fresh chain of attempts. The status is left alone on purpose of the task: a NEED_UPDATE
// set by IsNewData tells DownloadMp3Data that an older copy can be kept if all attempts fail.
void RemoteFilesData::PrepareRemoteDatas(const std::string& song) {
  retry_times = 0;
  StopTask(downloadTask);
  attempts.clear();
  lastMessage.clear();
  lastError.clear();
  downloadTask = StartTask(DownloadMp3Data(song));
}

std::shared_ptr<engine::WebRequest> RemoteFilesData::Send(const std::string& url, std::size_t maxBytes,
                                                          double minBytesPerSecond) {
  attempts.push_back(url);
  // `www` follows the latest request, so GetProgress starts over with each retry and again for the
  // note file.
  www = engine::WebRequest::Get(url, maxBytes, minBytesPerSecond);
  return www;
}

void RemoteFilesData::AbandonDownload(const std::string& message) {
  // Stopped before the status is set, so the task cannot overwrite the result. The message is also
  // written to lastError directly, because Finish fills that field only when it is empty.
  StopTask(downloadTask);  // its request is aborted with it
  lastError = message;
  Finish(FILE_DATA_STATUS::ERROR, message);
}

// Common end of the download and copy tasks. An error text already in lastError is more exact than
// the message and is kept. Tasks call this as their last step and touch no shared state
// afterwards.
void RemoteFilesData::Finish(FILE_DATA_STATUS status, const std::string& message) {
  currentFileStatus = status;
  lastMessage = message;
  if (status == FILE_DATA_STATUS::ERROR && lastError.empty()) lastError = message;
  downloadTask = {};
}

// Makes up to six attempts: the counter runs from 0 to 5 and a failure at 5 ends the chain.
// RemotePath turns the counter into a mirror, two attempts each. A transfer that succeeds but
// fails to save is not retried.
engine::Task RemoteFilesData::DownloadMp3Data(std::string song) {
  if (!IsSafeFileName(song)) {
    Finish(FILE_DATA_STATUS::ERROR, "unusable song path '" + song + "'");
    co_return;
  }
  // Retries run in this task, each picking its mirror from the counter again, so that
  // PrepareRemoteDatas can stop the whole chain.
  std::shared_ptr<engine::WebRequest> request;
  std::string url;
  while (true) {
    url = RemotePath(song);
    TraceLog::Log("Download mp3 :" + url);
    lastError.clear();
    request = Send(url, maxSongBytes, minSongBytesPerSecond);
    co_await AwaitRequest(request);
    lastError = request->error();
    // A transfer can succeed and still deliver something else, such as an error page, so the
    // content is checked too and a bad body counts as a failed attempt.
    if (lastError.empty()) lastError = Mp3Problem(request->bytes());
    if (lastError.empty()) break;
    engine::LogWarning("download of " + url + " failed: " + lastError);
    if (retry_times >= 5) {
      // An update keeps the older copy: the status stays NEED_UPDATE.
      if (currentFileStatus == FILE_DATA_STATUS::NEED_UPDATE && engine::FileExists(SongPath(song)))
        Finish(FILE_DATA_STATUS::NEED_UPDATE, lastError);
      else
        Finish(FILE_DATA_STATUS::ERROR, lastError);
      co_return;
    }
    ++retry_times;
  }
  const FILE_DATA_STATUS saved = SaveFileBinary(request->bytes(), song);
  if (saved != FILE_DATA_STATUS::READY || !RemoteCfg::GetBool(RemoteCfg::Key::Enable_MIDI)) {
    Finish(saved, saved == FILE_DATA_STATUS::READY ? "" : lastError);
    co_return;
  }
  // The same mirror (the counter is unchanged), the note file's name.
  request = Send(RemotePath(MidiName(song)), maxSongBytes);
  co_await AwaitRequest(request);
  SaveNoteFile(*request, song);
  Finish(FILE_DATA_STATUS::READY, "");
}

// Copies a packaged song into the songs folder through the same request, check and save steps as a
// download, but with a single attempt: another try would read the same file. The note file is
// taken from the same base, and only in MIDI mode.
engine::Task RemoteFilesData::IECopyMp3FileStreaming(std::string fileName) {
  const std::string base = StreamingURL();
  TraceLog::Log("IECopyMp3FileStreaming " + base + fileName);
  std::shared_ptr<engine::WebRequest> request = Send(base + fileName, maxSongBytes);
  co_await AwaitRequest(request);
  lastError = request->error();
  if (lastError.empty()) lastError = Mp3Problem(request->bytes());
  if (!lastError.empty()) {
    Finish(FILE_DATA_STATUS::ERROR, lastError);
    co_return;
  }
  const FILE_DATA_STATUS saved = SaveFileBinary(request->bytes(), fileName);
  if (saved != FILE_DATA_STATUS::READY || !RemoteCfg::GetBool(RemoteCfg::Key::Enable_MIDI)) {
    Finish(saved, saved == FILE_DATA_STATUS::READY ? "" : lastError);
    co_return;
  }
  request = Send(base + MidiName(fileName), maxSongBytes);
  co_await AwaitRequest(request);
  SaveNoteFile(*request, fileName);
  Finish(FILE_DATA_STATUS::READY, "");
}

void RemoteFilesData::SaveNoteFile(const engine::WebRequest& request, const std::string& song) {
  // The note file is best effort: without it the song plays on a constant beat.
  if (request.error().empty() && SaveFileBinary(request.bytes(), MidiName(song)) == FILE_DATA_STATUS::READY) return;
  engine::LogWarning("no note file at " + request.url() + ": " + request.error());
  // A note file of an older version does not belong to the new audio.
  std::error_code ec;
  std::filesystem::remove(SongPath(MidiName(song)), ec);
}

float RemoteFilesData::GetProgress() const { return www ? www->downloadProgress() : 0.0f; }

// An update that used up its retries ends as NEED_UPDATE, not ERROR, so the counter, then at 5, is
// what lets its error through. Errors of earlier attempts stay hidden while retries go on.
std::string RemoteFilesData::GetError() const {
  if (retry_times > 4 || currentFileStatus == FILE_DATA_STATUS::ERROR) return lastError;
  return "";
}

bool RemoteFilesData::IsDownloading() const { return IsTaskRunning(downloadTask); }

// The language table and previews come from the root path, without mirrors. For songs, counter
// values 0 and 1 pick the first mirror, 2 and 3 the second, 4 and 5 the third; with two mirrors
// configured, values 2 to 5 all use the second.
std::string RemoteFilesData::RemotePath(const std::string& fileName) const {
  if (fileName == languageFileName || fileName.find("Preview/") != std::string::npos)
    return RemoteCfg::GetString(RemoteCfg::Key::RootPath) + fileName;
  const bool midi = RemoteCfg::GetBool(RemoteCfg::Key::Enable_MIDI);
  const std::vector<std::string> mirrors =
      RemoteCfg::GetStringArray(midi ? RemoteCfg::Key::Songs_MIDI_Path : RemoteCfg::Key::Songs_BPM_Path);
  if (mirrors.empty()) return fileName;  // no mirror configured: the request fails on the bare name
  const std::size_t pick = retry_times <= 1 ? 0 : retry_times <= 3 ? 1 : 2;
  return mirrors[std::min(pick, mirrors.size() - 1)] + fileName;
}

std::string RemoteFilesData::StreamingURL() {
  return engine::Paths::FileUrl(engine::Paths::AssetsDir() + "/StreamingAssets");
}

// The name is checked again here because it becomes part of a path. On failure the reason is left
// in lastError, which the calling tasks pass on to Finish.
FILE_DATA_STATUS RemoteFilesData::SaveFileBinary(const std::vector<unsigned char>& data, const std::string& fileName) {
  std::string error;
  if (!IsSafeFileName(fileName)) {
    error = "unusable file name '" + fileName + "'";
  } else if (engine::WriteFileAtomic(SongPath(fileName), data.data(), data.size(), &error)) {
    // The version only once the file is in place: a crash before it means a new fetch.
    if (ItemPtr item = songList.Find(fileName)) CoreData::SetSongVersion(fileName, item->version);
    return FILE_DATA_STATUS::READY;
  }
  engine::LogWarning(error);
  lastError = error;
  return FILE_DATA_STATUS::ERROR;
}

void RemoteFilesData::DeleteLocalFile(const std::string& fileName) {
  if (!IsSafeFileName(fileName)) return;
  // Only the songs folder: nothing the downloads did not write is ever removed.
  std::error_code ec;
  std::filesystem::remove(SongPath(fileName), ec);
  std::filesystem::remove(SongPath(MidiName(fileName)), ec);
}

void RemoteFilesData::LoadSongConfig() {
  const bool midi = RemoteCfg::GetBool(RemoteCfg::Key::Enable_MIDI);
  // A config name "x.csv" becomes the resource "Sound/x_midi" in MIDI mode and "Sound/x"
  // otherwise.
  const std::string name = "Sound/" + ReplaceAll(configFileName, ".csv", midi ? "_midi" : "");
  std::optional<std::string> text = engine::Resources::LoadText(name);
  if (!text) {
    engine::LogError("catalogue: the resource '" + name + "' is missing from the app");
    return;
  }
  SongMap songs = CSVReader::GetConfig(*text);
  // A packaged text without usable rows leaves the current catalogue in place instead of emptying
  // it.
  if (!songs.empty()) songList = std::move(songs);
}

// Takes the remote song list when it decodes, is not empty and is within the limit; in every other
// case the packaged catalogue is loaded. The event is triggered either way, so listeners are not
// left waiting after a bad list.
void RemoteFilesData::ChooseCatalogue(const std::string& songListJson) {
  SongMap songs;
  try {
    songs = ItemContainer::JsonDecode(songListJson);
  } catch (const std::exception& e) {
    TraceLog::Log(e.what());
  }
  if (songs.size() > RemoteCfg::kMaxCatalogueSongs) {
    engine::LogError("catalogue: the song list holds " + std::to_string(songs.size()) + " songs, more than the " +
                     std::to_string(RemoteCfg::kMaxCatalogueSongs) + " the game takes; it is refused whole");
    songs = SongMap();
  }
  if (songs.empty()) LoadSongConfig();
  else songList = std::move(songs);
  TriggerEvent();
}

std::string RemoteFilesData::LocalPath(const std::string& fileName) {
  return engine::Paths::DataDir() + "/" + fileName;
}

std::string RemoteFilesData::MidiName(const std::string& path) {
  // A name without ".mp3" gets its own note-file name, never its own.
  return path.find(".mp3") == std::string::npos ? path + ".mid" : ReplaceAll(path, ".mp3", ".mid");
}

// Gives the songs folder; the first call for a data folder also creates it and moves the older
// files in. Later calls return early, which matters because SongPath comes through here each time.
std::string RemoteFilesData::SongsDir() {
  const std::string data = engine::Paths::DataDir();
  const std::string dir = data + "/" + songsFolderName;
  if (g_songsMovedFor == data) return dir;
  // Marked before the work, so a move that fails is not repeated on each path lookup.
  g_songsMovedFor = data;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  // Songs cached by older versions lay beside the game's own files: they move in (with
  // their note files); nothing else of the data folder is touched.
  std::vector<std::string> songs;
  for (std::filesystem::directory_iterator it(data, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code e;
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".mp3") == 0 && it->is_regular_file(e) &&
        IsSafeFileName(name))
      songs.push_back(name);
  }
  for (const std::string& name : songs)
    for (const std::string& file : {name, MidiName(name)}) {
      // A file already in the songs folder wins: the older one is then left where it is.
      std::error_code e;
      if (std::filesystem::is_regular_file(data + "/" + file, e) && !std::filesystem::exists(dir + "/" + file, e))
        std::filesystem::rename(data + "/" + file, dir + "/" + file, e);
    }
  return dir;
}

std::string RemoteFilesData::SongPath(const std::string& fileName) { return SongsDir() + "/" + fileName; }

// Turns a path of any length, slashes included, into a fixed-form name: "songlocal_", 16 hex
// digits, ".mid". The same path gives the same name, which is how LoadCurrentNoteData and
// RemoveSongLocal find the file again; changing the calculation would orphan the files already
// stored.
std::string RemoteFilesData::ImportedMidiName(const std::string& songPath) {
  std::uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (unsigned char c : songPath) {
    h ^= c;
    h *= 1099511628211ull;
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  return LocalPath(std::string("songlocal_") + hex + ".mid");
}

// A missing, unreadable or empty file all give "". Both users cope with that: the catalogue reader
// returns an empty map, and GetLanguageData turns to the packaged table.
std::string RemoteFilesData::LoadFile(const std::string& fileName) {
  std::string text;
  if (!engine::FileExists(LocalPath(fileName)) || !engine::ReadFile(LocalPath(fileName), text)) return "";
  return text;
}

std::optional<std::vector<std::uint8_t>> RemoteFilesData::LoadFileBinary(const std::string& path) {
  std::vector<std::uint8_t> bytes;
  if (!engine::ReadFile(path, bytes)) return std::nullopt;  // regular files only
  return bytes;
}

bool RemoteFilesData::SaveFile(const std::string& data, const std::string& fileName) {
  std::string error;
  if (engine::WriteFileAtomic(LocalPath(fileName), data, &error)) return true;
  if (showMessage) showMessage(error);
  else engine::LogWarning(error);
  return false;
}

void RemoteFilesData::LoadSongLocals() {
  TraceLog::Log("LoadLocalSongData");
  // Paths here are Base64 text for absolute device paths, so the catalogue's file-name
  // check does not apply.
  SongMap rows = CSVReader::GetConfig(LoadFile(localSongsFileName), false);
  for (const auto& [key, item] : rows) {
    const std::string raw = key;  // the key is the record's path, decoded below
    TraceLog::Log("LoadLocalSongData Path:" + raw);
    // The Base64 alphabet has no dot, so a key containing ".mp3" cannot be an encoded path.
    if (raw.find(".mp3") != std::string::npos) continue;  // not an encoded row
    if (auto path = Quorvan::Utils::Base64Decode(item->path)) {
      // The record is shared with `rows`, whose key keeps the encoded text; localSongList is
      // therefore filled under the decoded path below.
      item->path = *path;
      if (auto name = Quorvan::Utils::Base64Decode(item->name)) item->name = *name;
      else engine::LogWarning("local songs: the name of '" + item->path + "' is not Base64");
    } else {
      engine::LogWarning("local songs: the path '" + raw + "' is not Base64");
    }
    // Imported songs are open whatever the stored row says. A tempo under 50 is replaced: 49
    // becomes 100, while 50 stays.
    item->type = "OPEN";
    if (item->bmp < 50) item->bmp = 100;
    localSongList.Add(item->path, item);
  }
}

void RemoteFilesData::AddSongLocal(const ItemPtr& song) {
  if (!song || localSongList.Contains(song->path)) return;
  // The list is built anew so that the new song is added ahead of the existing ones. A path
  // already in the list is turned away above, so nothing is saved twice.
  SongMap next;
  next.Add(song->path, song);
  for (const auto& [path, item] : localSongList) next.Add(path, item);
  localSongList = std::move(next);
  SaveFileLocalSong();
  if (CoreData::instance) CoreData::instance->SetSelectedThemeBySong(song->path, true);
}

void RemoteFilesData::RemoveSongLocal(const std::string& path) {
  // The music player keeps nothing per song, so there is nothing of it to release.
  localSongList.Remove(path);
  SaveFileLocalSong();
  std::error_code ec;
  std::filesystem::remove(ImportedMidiName(path), ec);  // its analysis goes with it
}

// Writes the text that LoadSongLocals reads back. Path and name are encoded because they may hold
// commas, quotes or line ends, which Base64 text never does. The line break goes between rows
// only, so the header must bring its own.
std::string RemoteFilesData::LocalSongsText(const SongMap& songs) {
  std::string text = localSongsHeader;
  bool first = true;
  for (const auto& [path, item] : songs) {
    if (!first) text += '\n';
    first = false;
    text += Quorvan::Utils::Base64Encode(item->path) + "," + Quorvan::Utils::Base64Encode(item->name) + "," +
            CSVReader::FormatFloat(item->bmp) + "," + CSVReader::FormatFloat(item->startTime) + "," +
            std::to_string(item->diamonds) + "," + item->type + "," + std::to_string(item->version);
  }
  return text;
}

void RemoteFilesData::SaveFileLocalSong() { SaveFile(LocalSongsText(localSongList), localSongsFileName); }

// A stored version equal to the local one means that no download has replaced the packaged table,
// so the saved file is not even looked at. Otherwise the saved table is used, with the packaged
// one as fallback when it is missing or empty.
std::string RemoteFilesData::GetLanguageData() {
  if (Configuration::GetLanguageVersion() != RemoteCfg::LanguageVersion_Local) {
    std::string text = LoadFile(languageFileName);
    if (!text.empty()) return text;
  }
  return engine::Resources::LoadText("localization").value_or("");
}

void RemoteFilesData::LoadCurrentNoteData() {
  TraceLog::Log("Load Note Midi Data");
  if (!RemoteCfg::GetBool(RemoteCfg::Key::Enable_MIDI)) return;
  TraceLog::Log("Load Note Midi Data Exec");
  // Emptied before anything can fail, so each early return below leaves no notes of the previous
  // song behind.
  noteDatas.clear();
  ItemPtr song = CoreData::instance ? CoreData::instance->GetCurrentSong() : nullptr;
  if (!song) return;
  const bool local = IsLocalSong(song->path);
  if (!local && !IsSafeFileName(song->path)) {
    engine::LogWarning("Load Note Midi Data: unusable song path '" + song->path + "'");
    return;
  }
  const std::string file = local ? song->path : SongPath(song->path);
  TraceLog::Log("Load Note Midi Data Exec " + file);
  // For an imported song the path is absolute, so a note file beside the MP3 comes first; only
  // without one is the file under the hashed name used. Catalogue songs look in the songs folder
  // alone.
  std::optional<std::vector<std::uint8_t>> bytes = LoadFileBinary(MidiName(file));
  if (!bytes && IsLocalSong(song->path)) bytes = LoadFileBinary(ImportedMidiName(song->path));
  // Content of 10 bytes or less is treated like a missing file and does not reach the MIDI reader.
  if (!bytes || bytes->size() <= 10) return;  // no content: the song plays on a constant beat
  try {
    Quorvan::Data::NoteGeneration::LoadFileContent(
        *bytes, Quorvan::Data::Difficulty::Easy,
        [this](std::vector<Quorvan::Data::NoteData> notes) {
          noteDatas = std::move(notes);
          TraceLog::Log("Load Note Midi Data Exec Sukses " + std::to_string(noteDatas.size()));
        },
        [this](const std::string& error) {
          TraceLog::Log("Load Note Midi Data Exec Error " + error);
          noteDatas.clear();
        });
  } catch (const std::exception& e) {
    // Content the MIDI reader rejects is treated like missing content.
    engine::LogWarning("Load Note Midi Data Exec Error " + std::string(e.what()));
    noteDatas.clear();
  } catch (...) {
    engine::LogWarning("Load Note Midi Data Exec Error");
    noteDatas.clear();
  }
}

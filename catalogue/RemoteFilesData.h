// The keeper of the song catalogue and of everything the game stores as files: the
// catalogue and the local song list (SongStore), cache paths, the local song list file
// "songlocal.csv", the localization table text and the current song's notes.
//
// A persistent singleton, created in the first scene. The remote configuration chooses
// the catalogue source when it finishes loading (RemoteCfg::onCatalogueStep, registered
// here): a JSON song list from a tuning value, or else the catalogue CSV resource.
//
// The file cache: per song, whether the cached files can be used, must be copied from the
// package assets (the preloaded songs) or must be downloaded from the mirrors (two
// attempts on each of three). Downloads are frame tasks owned by this component; a file
// that arrives is checked, written to a temporary name, flushed and renamed into place,
// and only then is the song's file version stored.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "content/NoteData.h"
#include "platform/Object.h"
#include "platform/Task.h"
#include "platform/web/WebRequest.h"
#include "records/Item.h"
#include "records/SongStore.h"

class RemoteFilesData : public engine::Component, public SongStore {
 public:
  static inline RemoteFilesData* instance = nullptr;
  static inline const std::string configFileName = "songconfig.csv";
  static constexpr const char* languageFileName = "localization.csv";
  static constexpr const char* localSongsFileName = "songlocal.csv";
  static constexpr const char* songsFolderName = "songs";
  // The first line of songlocal.csv.
  static constexpr const char* localSongsHeader = "Path,Name,BMP,StartTime,Diamonds,Type,MP3 version\n";

  // Body caps of one request.
  static constexpr std::size_t maxSongBytes = 64u << 20;
  // A song transfer slower than this (128 kbit/s, what a song takes to play) is abandoned
  // and the next mirror tried.
  static constexpr double minSongBytesPerSecond = 16000;
  static constexpr std::size_t maxTableBytes = 1u << 20;

  FILE_DATA_STATUS currentFileStatus = FILE_DATA_STATUS::NONE;
  // The song-file request in flight or last finished; source of progress and error text.
  std::shared_ptr<engine::WebRequest> www;
  // The song task started by PrepareRemoteDatas or the package copy; its retries run
  // inside it, so stopping it stops the whole chain.
  engine::TaskHandle downloadTask;
  // CheckVersions has run in this run of the app.
  bool isCheckedVersions = false;
  // Retry counter of the current song download; selects the mirror.
  std::int32_t retry_times = 0;
  // The current song start, for the run report: every URL requested, in order, and the
  // failure text shown (empty while running and on success). Cleared by
  // IsNewData and PrepareRemoteDatas.
  std::vector<std::string> attempts;
  std::string lastMessage;
  // Hands a downloaded localization table to the localization component; true when it
  // took the table (LocalizationManager::GetDictionary with no language).
  static inline std::function<bool(const std::string&)> takeLanguageTable;
  // Notes of the current song; empty when it has no usable MIDI content.
  std::vector<Quorvan::Data::NoteData> noteDatas;
  // File names of the songs the app package carries (the app's content sets them).
  std::vector<std::string> alreadySongs;

  // Util::ShowMessage (the message popup); until the popups exist the text is logged.
  static inline std::function<void(const std::string&)> showMessage;

  void Awake() override;
  void OnDestroy() override;

  // True when the catalogue is not empty and the configuration has loaded; the first
  // such call runs CheckVersions.
  bool IsReady();
  // Once per run: downloads a newer localization table, loads the imported songs.
  void CheckVersions();
  // Fetches RemotePath(fileName); a valid "localization.csv" is stored with its version.
  void DownloadCSVData(const std::string& fileName);
  // Deletes the cached files of every catalogue song.
  void ClearSongData();

  // True when the caller must download the song (then PrepareRemoteDatas); false when
  // its files are ready, a copy from the package assets has started, or the path is
  // unusable (ERROR).
  bool IsNewData(const std::string& song);
  // Resets the retry counter, stops a running download task and starts a new one.
  void PrepareRemoteDatas(const std::string& song);
  // One download attempt of the song's MP3 (and, in MIDI mode, its note file).
  engine::Task DownloadMp3Data(std::string song);
  // Copies a preloaded song from the package assets.
  engine::Task IECopyMp3FileStreaming(std::string fileName);
  // The progress of www (0..1), 0 without a request.
  float GetProgress() const;
  // The failure text of the last attempt once the retry counter is above 4 or the
  // status is ERROR (a write failure, an unusable path), else empty.
  std::string GetError() const;
  // Ends the current song's download as failed with `message` (the load's deadline passed).
  void AbandonDownload(const std::string& message);
  // A download or copy task of the current song is running. An update whose attempts
  // all failed ends with the status still NEED_UPDATE (the older copy is kept).
  bool IsDownloading() const;
  // Mirror base URL (chosen by retry_times) + fileName; the root URL for
  // "localization.csv" and names holding "Preview/".
  std::string RemotePath(const std::string& fileName) const;
  // URL of the package assets folder, with a trailing slash.
  static std::string StreamingURL();
  // Whether a catalogue path may be joined to the data folder and to URLs: not empty,
  // no "/", "\\", ".." or NUL.
  static bool IsSafeFileName(const std::string& fileName);
  // Writes the bytes as SongPath(fileName) (temporary file, fsync, rename); for a
  // catalogue key then stores the record's version as the song's file version.
  FILE_DATA_STATUS SaveFileBinary(const std::vector<unsigned char>& data, const std::string& fileName);
  // Deletes SongPath(fileName) and its MIDI name when they exist.
  static void DeleteLocalFile(const std::string& fileName);

  // Loads "Sound/songconfig_midi" (MIDI mode) or "Sound/songconfig" from the resources
  // and makes it the catalogue when it holds any song.
  void LoadSongConfig();
  // The catalogue step of the configuration's end of load: the JSON song list when it
  // decodes to songs, else the CSV resource; then the catalogue-ready event.
  void ChooseCatalogue(const std::string& songListJson);

  // Persistent data folder + "/" + fileName: the game's own files (songlocal.csv, ...).
  static std::string LocalPath(const std::string& fileName);
  // Where the song files live: a folder of their own in the data folder, so that no
  // catalogue name ("prefs.db") ever names one of the game's files. Created when missing;
  // song files cached beside the game's files by older versions are moved in first.
  static std::string SongsDir();
  // SongsDir() + "/" + fileName: a catalogue song's cached MP3 or note file.
  static std::string SongPath(const std::string& fileName);
  // The note file beside an MP3: every ".mp3" replaced by ".mid" (a name without ".mp3"
  // gets ".mid" added).
  static std::string MidiName(const std::string& path);
  // The note file the beat analysis writes for an imported song: in the data folder,
  // named by a hash of the song's path (never beside the player's own file).
  static std::string ImportedMidiName(const std::string& songPath);
  // The whole text of LocalPath(fileName); empty when there is no such file.
  static std::string LoadFile(const std::string& fileName);
  // All bytes of the file at a full path; nothing when it does not exist.
  static std::optional<std::vector<std::uint8_t>> LoadFileBinary(const std::string& path);
  // Replaces LocalPath(fileName) by `data` (written whole through a temporary file, so a
  // failed write leaves the old content). On failure the message popup shows why.
  bool SaveFile(const std::string& data, const std::string& fileName);

  // Local songs.
  void LoadSongLocals();
  // Puts `song` first in the local song list, saves the file and selects its theme.
  // A path already in the list changes nothing.
  void AddSongLocal(const ItemPtr& song);
  void RemoveSongLocal(const std::string& path);
  void SaveFileLocalSong();
  // The songlocal.csv text of a local song list.
  static std::string LocalSongsText(const SongMap& songs);

  // The localization table: the downloaded copy when a newer one was fetched, otherwise
  // the one in the app's resources.
  static std::string GetLanguageData();

  // Fills noteDatas from the current song's MIDI file (MIDI mode only); an imported song
  // without a note file beside it uses the one its analysis wrote.
  void LoadCurrentNoteData();

 private:
  engine::Task LanguageTask(std::string fileName);
  // Starts a GET of `url` as www and records it among the attempts.
  std::shared_ptr<engine::WebRequest> Send(const std::string& url, std::size_t maxBytes, double minBytesPerSecond = 0);
  // Stores a fetched note file under the song's MIDI name; when there is none, an older
  // one is removed.
  void SaveNoteFile(const engine::WebRequest& request, const std::string& song);
  // Ends the current song's task with `status` and `message`.
  void Finish(FILE_DATA_STATUS status, const std::string& message);
  std::string lastError;
};

// The keeper of the song catalogue and of everything the game stores as files: the
// catalogue and the local song list (SongStore), cache paths, the local song list file
// "songlocal.csv", the localization table text and the current song's notes.
//
// A persistent singleton, created in the first scene. The remote configuration chooses
// the catalogue source when it finishes loading (RemoteCfg::onCatalogueStep, registered
// here): a JSON song list from a tuning value, or else the catalogue CSV resource.
//
// Downloads (IsNewData, PrepareRemoteDatas, the mirror choice, the package copy) and the
// one-time version check live with the file cache and are not part of this file yet.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "content/NoteData.h"
#include "platform/Object.h"
#include "records/Item.h"
#include "records/SongStore.h"

class RemoteFilesData : public engine::Component, public SongStore {
 public:
  static inline RemoteFilesData* instance = nullptr;
  static inline const std::string configFileName = "songconfig.csv";
  static constexpr const char* languageFileName = "localization.csv";
  static constexpr const char* localSongsFileName = "songlocal.csv";
  // The first line of songlocal.csv.
  static constexpr const char* localSongsHeader = "Path,Name,BMP,StartTime,Diamonds,Type,MP3 version\n";

  FILE_DATA_STATUS currentFileStatus = FILE_DATA_STATUS::NONE;
  // Notes of the current song; empty when it has no usable MIDI content.
  std::vector<Quorvan::Data::NoteData> noteDatas;
  // File names of the songs the app package carries (the app's content sets them).
  std::vector<std::string> alreadySongs;

  // Util::ShowMessage (the message popup); until the popups exist the text is logged.
  static inline std::function<void(const std::string&)> showMessage;

  void Awake() override;
  void OnDestroy() override;

  // Loads "Sound/songconfig_midi" (MIDI mode) or "Sound/songconfig" from the resources
  // and makes it the catalogue when it holds any song.
  void LoadSongConfig();
  // The catalogue step of the configuration's end of load: the JSON song list when it
  // decodes to songs, else the CSV resource; then the catalogue-ready event.
  void ChooseCatalogue(const std::string& songListJson);

  // Persistent data folder + "/" + fileName.
  static std::string LocalPath(const std::string& fileName);
  // The note file beside an MP3: every ".mp3" replaced by ".mid".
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
};

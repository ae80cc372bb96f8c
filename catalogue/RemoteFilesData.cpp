#include "catalogue/RemoteFilesData.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>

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

static engine::ResetHook reset{"RemoteFilesData", [] {
  RemoteFilesData::instance = nullptr;
  RemoteFilesData::showMessage = nullptr;
}};

namespace {
std::string ReplaceAll(std::string s, const std::string& from, const std::string& to) {
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}
}  // namespace

void RemoteFilesData::Awake() {
  if (!engine::KeepSingleton(instance, this)) return;
  songList.clear();
  localSongList.clear();
  RemoteCfg::onCatalogueStep = [](const std::string& json) {
    if (instance) instance->ChooseCatalogue(json);
  };
}

void RemoteFilesData::OnDestroy() {
  if (!engine::ReleaseSingleton(instance, this)) return;
  RemoteCfg::onCatalogueStep = nullptr;
}

void RemoteFilesData::LoadSongConfig() {
  const bool midi = RemoteCfg::GetBool(RemoteCfg::Key::Enable_MIDI);
  const std::string name = "Sound/" + ReplaceAll(configFileName, ".csv", midi ? "_midi" : "");
  std::optional<std::string> text = engine::Resources::LoadText(name);
  if (!text) {
    engine::LogError("catalogue: the resource '" + name + "' is missing from the app");
    return;
  }
  SongMap songs = CSVReader::GetConfig(*text);
  if (!songs.empty()) songList = std::move(songs);
}

void RemoteFilesData::ChooseCatalogue(const std::string& songListJson) {
  SongMap songs;
  try {
    songs = ItemContainer::JsonDecode(songListJson);
  } catch (const std::exception& e) {
    TraceLog::Log(e.what());
  }
  if (songs.empty()) LoadSongConfig();
  else songList = std::move(songs);
  TriggerEvent();
}

std::string RemoteFilesData::LocalPath(const std::string& fileName) {
  return engine::Paths::DataDir() + "/" + fileName;
}

std::string RemoteFilesData::MidiName(const std::string& path) { return ReplaceAll(path, ".mp3", ".mid"); }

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

std::string RemoteFilesData::LoadFile(const std::string& fileName) {
  std::string text;
  if (!engine::FileExists(LocalPath(fileName)) || !engine::ReadFile(LocalPath(fileName), text)) return "";
  return text;
}

std::optional<std::vector<std::uint8_t>> RemoteFilesData::LoadFileBinary(const std::string& path) {
  if (!engine::FileExists(path)) return std::nullopt;
  std::ifstream f(path, std::ios::binary);
  if (!f) return std::nullopt;
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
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
  for (const auto& [raw, item] : rows) {
    TraceLog::Log("LoadLocalSongData Path:" + raw);
    if (raw.find(".mp3") != std::string::npos) continue;  // not an encoded row
    if (auto path = Quorvan::Utils::Base64Decode(item->path)) {
      item->path = *path;
      if (auto name = Quorvan::Utils::Base64Decode(item->name)) item->name = *name;
      else engine::LogWarning("local songs: the name of '" + item->path + "' is not Base64");
    } else {
      engine::LogWarning("local songs: the path '" + raw + "' is not Base64");
    }
    item->type = "OPEN";
    if (item->bmp < 50) item->bmp = 100;
    localSongList.Add(item->path, item);
  }
}

void RemoteFilesData::AddSongLocal(const ItemPtr& song) {
  if (!song || localSongList.Contains(song->path)) return;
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
  noteDatas.clear();
  ItemPtr song = CoreData::instance ? CoreData::instance->GetCurrentSong() : nullptr;
  if (!song) return;
  const std::string file = IsLocalSong(song->path) ? song->path : LocalPath(song->path);
  TraceLog::Log("Load Note Midi Data Exec " + file);
  std::optional<std::vector<std::uint8_t>> bytes = LoadFileBinary(MidiName(file));
  if (!bytes && IsLocalSong(song->path)) bytes = LoadFileBinary(ImportedMidiName(song->path));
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
  }
}

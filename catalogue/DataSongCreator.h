// The authoring tool that writes a catalogue CSV from a folder of MP3 files: the first
// 35 songs OPEN and free, the rest VIDEO or LOCK with a random price of 10 to 39
// diamonds; every song at tempo 100 with no theme. `quorvan-content create-catalogue`
// runs it from the command line; as a component it runs once when CreateDataFile is set.
#pragma once
#include <string>

#include "platform/Object.h"

class DataSongCreator : public engine::Component {
 public:
  bool CreateDataFile = false;
  std::string FolderFile;

  static constexpr const char* header = "Path,Name,BMP,Diamonds,Type,Theme\n";
  static constexpr const char* outputName = "songconfig_midi.txt";

  // Checks every frame; when CreateDataFile is set it clears it and writes the catalogue
  // of FolderFile to the persistent data folder + "/songconfig_midi.txt".
  void Update() override;

  // The catalogue text of the ".mp3" files directly in `folder` (exact, lower-case
  // extension; subfolders are not read), in file-name order so that a folder always gives
  // the same rows. Nothing (false) when the folder cannot be listed. Skipped with a
  // warning: names holding a line end (no row can hold them) and links whose file lies
  // outside the folder.
  static bool BuildCatalogue(const std::string& folder, std::string& text, std::string* error = nullptr);
};

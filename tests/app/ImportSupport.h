// What the import tests share: MP3 files of a known beat made with lame, and the local song
// list and note files the game leaves in its data folder.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/audio/DrumSignal.h"
#include "tests/platform/audio/AudioTestUtil.h"

namespace importtest {

inline std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Rows of songlocal.csv after its header.
inline std::vector<std::string> LocalRows(const std::string& dataDir) {
  std::istringstream lines(ReadAll(dataDir + "/songlocal.csv"));
  std::vector<std::string> rows;
  std::string line;
  std::getline(lines, line);
  while (std::getline(lines, line))
    if (!line.empty()) rows.push_back(line);
  return rows;
}

// The note files the analysis wrote into the data folder.
inline std::vector<std::string> ImportedNoteFiles(const std::string& dataDir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dataDir, ec))
    if (e.path().filename().string().rfind("songlocal_", 0) == 0) out.push_back(e.path().string());
  return out;
}

// `path` (an .mp3, its folder made) from a stereo signal, through a WAV beside it.
inline std::string Mp3(const std::string& path, const std::vector<float>& stereo) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  const std::string wav = path + ".wav";
  audiotest::WriteWav(wav, stereo, 2, audiotest::kDrumRate);
  EXPECT_TRUE(audiotest::Lame(wav, path, "-b 128")) << path;
  std::filesystem::remove(wav);
  return path;
}

}  // namespace importtest

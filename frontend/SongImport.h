// Turning one of the player's MP3 files into a song of the local song list.
//
// Analyse() decodes the file and finds its beat, writing the note file into the data
// folder (RemoteFilesData::ImportedMidiName); a MIDI file beside the MP3 keeps giving the
// notes, the analysis then only gives the tempo. It touches nothing but files, so it runs on
// a worker thread (Job); Add() then saves the record on the main thread.
#pragma once
#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "records/Item.h"

struct ImportResult {
  bool ok = false;
  std::string message;  // why it failed
  float bpm = 120;
  float startTime = 0;
};

namespace SongImport {

ImportResult Analyse(const std::string& mp3Path);
// The record (OPEN, free, version 0) added first to the local song list and saved. Null when
// the path is already in the list.
ItemPtr Add(const std::string& mp3Path, const std::string& name, const ImportResult& analysis);
// Analyse, then Add under the file's title; null with `error` (why) set when it fails.
ItemPtr ImportNow(const std::string& mp3Path, std::string& error);
// A file name fit to show: invalid UTF-8 bytes as U+FFFD, control characters (a newline,
// a tab) as spaces.
std::string DisplayName(const std::string& name);
// The absolute, normal form of a path as the local song list keeps it.
std::string NormalPath(const std::string& path);

// One analysis on a worker thread; done() turns true once result() may be read.
class Job {
 public:
  explicit Job(std::string mp3Path);
  ~Job();
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;
  bool done() const { return done_.load(std::memory_order_acquire); }
  const ImportResult& result() const { return result_; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  ImportResult result_;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

}  // namespace SongImport

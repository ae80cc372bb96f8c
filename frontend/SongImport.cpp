/*
 * Turns an MP3 on the player's disk into a song record with a tempo and a start time. The path is
 * normalised, Analyse takes the timing from a note file beside the MP3 or from beat analysis, and
 * Add hands the record to the song store. Analyse returns its findings by value and leaves the
 * song list alone, which lets Job run it on a thread of its own; ImportNow does all the steps in
 * one blocking call.
 */
#include "frontend/SongImport.h"

#include <cstdint>
#include <filesystem>

#include "audio/BeatTracker.h"
#include "catalogue/RemoteFilesData.h"
#include "content/NoteGeneration.h"
#include "frontend/Util.h"
#include "platform/Log.h"

namespace fs = std::filesystem;

namespace SongImport {

// Works on the text of the path: "a/../b.mp3" loses its detour, but symbolic links are not
// followed, so two links to one file stay two songs.
std::string NormalPath(const std::string& path) {
  std::error_code ec;
  fs::path abs = fs::absolute(path, ec);
  return (ec ? fs::path(path) : abs).lexically_normal().string();
}

std::string DisplayName(const std::string& name) {
  std::string out;
  const auto* b = reinterpret_cast<const unsigned char*>(name.data());
  const std::size_t n = name.size();
  for (std::size_t i = 0; i < n;) {
    const unsigned char c = b[i];
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    // The continuation bytes that follow: a cut sequence is replaced once, as a whole.
    std::size_t follow = 0;
    while (len > 1 && follow + 1 < len && i + follow + 1 < n && (b[i + follow + 1] & 0xC0) == 0x80) ++follow;
    bool valid = len > 0 && follow + 1 == len;
    if (valid && len > 1) {
      // Overlong forms, surrogates and values past U+10FFFF are not text either.
      std::uint32_t cp = c & (0x7F >> len);
      for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (b[i + k] & 0x3F);
      // The smallest value that needs each length: C0 80 decodes to 0, below 0x80, and is refused.
      const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
      valid = cp >= least[len] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
    }
    if (!valid) {
      out += "\xEF\xBF\xBD";
      // A cut sequence is skipped whole: E2 82 before "A" gives one U+FFFD, then "A". Otherwise
      // one byte is skipped, so ED A0 80, a surrogate, gives three.
      i += len > 1 && follow + 1 < len ? follow + 1 : 1;
      continue;
    }
    if (len == 1) out += (c < 0x20 || c == 0x7F) ? ' ' : static_cast<char>(c);
    else out.append(name, i, len);
    i += len;
  }
  return out;
}

ImportResult Analyse(const std::string& mp3Path) {
  ImportResult r;
  std::error_code ec;
  if (!fs::is_regular_file(mp3Path, ec)) {
    r.message = "no such file: " + mp3Path;
    return r;
  }
  // A note file beside the MP3 gives the notes and the tempo: nothing is analysed. One
  // that does not read leaves the tempo to the analysis.
  const std::string beside = RemoteFilesData::MidiName(mp3Path);
  const bool notesBeside = fs::is_regular_file(beside, ec);
  if (notesBeside) {
    if (auto bytes = RemoteFilesData::LoadFileBinary(beside); bytes && !bytes->empty()) {
      Quorvan::Data::NoteSourceInfo info;
      float first = -1;
      try {
        Quorvan::Data::NoteGeneration::LoadFileContent(
            *bytes, Quorvan::Data::Difficulty::Easy,
            [&first](std::vector<Quorvan::Data::NoteData> notes) {
              if (!notes.empty()) first = notes.front().timeAppear;
            },
            nullptr, &info);
      } catch (...) {
        // A zero tempo sends a file that failed halfway on to the analysis, even if its notes had
        // already arrived.
        info.mpqn = 0;
      }
      if (info.mpqn > 0 && first >= 0) {
        r.ok = true;
        // mpqn is microseconds per beat: 500000 gives 120 bpm.
        r.bpm = 60000000.0f / static_cast<float>(info.mpqn);
        r.startTime = first;
        return r;
      }
    }
  }
  // With notes beside the file only the tempo is wanted: no note file is written.
  const BeatAnalysis a = notesBeside ? BeatTracker::AnalyseFile(mp3Path)
                                     : BeatTracker::AnalyseSong(mp3Path, RemoteFilesData::ImportedMidiName(mp3Path));
  if (a.ok()) {
    r.ok = true;
    r.bpm = a.bpm;
    r.startTime = a.startTime;
  } else if (a.status == BeatAnalysis::Status::NoBeat && notesBeside) {
    r.ok = true;  // the notes beside it carry the song; the tempo stays the default
  } else {
    r.message = a.message.empty() ? "the file could not be analysed" : a.message;
  }
  return r;
}

ItemPtr Add(const std::string& mp3Path, const std::string& name, const ImportResult& analysis) {
  if (!analysis.ok || RemoteFilesData::localSongList.Contains(mp3Path)) return nullptr;
  auto item = std::make_shared<Item>(mp3Path, name, analysis.bpm, analysis.startTime, 0, "OPEN", 0);
  if (RemoteFilesData::instance) {
    RemoteFilesData::instance->AddSongLocal(item);
  } else {
    engine::LogWarning("import: no song store");
    return nullptr;
  }
  // The list itself is asked whether the record arrived.
  return RemoteFilesData::localSongList.Contains(mp3Path) ? item : nullptr;
}

ItemPtr ImportNow(const std::string& mp3Path, std::string& error) {
  const std::string path = NormalPath(mp3Path);
  // A known song is returned as it is, without a new analysis, and `error` stays untouched.
  if (RemoteFilesData::localSongList.Contains(path)) return RemoteFilesData::localSongList.Find(path);
  ImportResult r = Analyse(path);
  if (!r.ok) {
    error = r.message;
    return nullptr;
  }
  ItemPtr item = Add(path, Util::FileNameToTitle(fs::path(path).filename().string()), r);
  if (!item) error = "the local song list could not take it";
  return item;
}

Job::Job(std::string mp3Path) : path_(std::move(mp3Path)) {
  thread_ = std::thread([this] {
    result_ = Analyse(path_);
    // The release store pairs with the acquire in done(), so a reader that sees true also sees the
    // finished result_.
    done_.store(true, std::memory_order_release);
  });
}

Job::~Job() {
  // Blocks until the analysis ends, because the thread still writes to this object's members.
  if (thread_.joinable()) thread_.join();
}

}  // namespace SongImport

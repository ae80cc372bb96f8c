#include "tools/NotesJson.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>

namespace contenttool {

namespace {

// Writes straight into the string's spare room: no temporary texts per field. With a file
// the string is a buffer that Flush empties into it.
class Writer {
 public:
  explicit Writer(std::string& out, std::FILE* file = nullptr) : out_(out), file_(file) {}
  // A literal: its length is known at compile time.
  template <size_t N>
  void Text(const char (&s)[N]) {
    Room(N - 1);
    std::memcpy(out_.data() + used_, s, N - 1);
    used_ += N - 1;
  }
  template <typename T>
  void Number(T v) {
    Room(32);
    auto r = std::to_chars(out_.data() + used_, out_.data() + used_ + 32, v);
    used_ = static_cast<size_t>(r.ptr - out_.data());
  }
  void Value(bool b) {
    if (b)
      Text("true");
    else
      Text("false");
  }
  template <typename T>
  void Value(T v) { Number(v); }
  // `key` carries the punctuation before the value: ",\"name\":".
  template <size_t N, typename T>
  void Field(const char (&key)[N], T v) {
    Text(key);
    Value(v);
  }
  // Right-aligned in `width` columns, as printf's "%*s" and "%*d" set them.
  void Padded(const char* s, size_t n, size_t width) {
    Room(std::max(n, width));
    if (n < width) {
      std::memset(out_.data() + used_, ' ', width - n);
      used_ += width - n;
    }
    std::memcpy(out_.data() + used_, s, n);
    used_ += n;
  }
  template <typename T>
  void PaddedNumber(T v, size_t width) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    Padded(buf, static_cast<size_t>(r.ptr - buf), width);
  }
  void Char(char c) {
    Room(1);
    out_[used_++] = c;
  }
  size_t used() const { return used_; }
  // Writes what the buffer holds to the file. False once a write failed.
  bool Flush() {
    if (file_ && used_) {
      ok_ = std::fwrite(out_.data(), 1, used_, file_) == used_ && ok_;
      used_ = 0;
    }
    return ok_;
  }
  ~Writer() { out_.resize(used_); }

 private:
  void Room(size_t n) {
    if (used_ + n > out_.size()) out_.resize(std::max(out_.size() * 2, used_ + n + 4096));
  }
  std::string& out_;
  std::FILE* file_;
  size_t used_ = out_.size();
  bool ok_ = true;
};

// The whole text into `w`; with a file, flushed whenever the buffer passes `chunk` bytes.
void Emit(const std::vector<Quorvan::Data::NoteData>& notes, const Quorvan::Data::NoteSourceInfo& info, Writer& w,
          size_t chunk) {
  w.Text("{\"notes\":[");
  for (std::size_t i = 0; i < notes.size(); ++i) {
    const auto& n = notes[i];
    if (i) w.Text(",");
    w.Field("{\"timeAppear\":", n.timeAppear);
    w.Field(",\"nodeID\":", n.nodeID);
    w.Field(",\"duration\":", n.duration);
    w.Field(",\"stringIndex\":", n.stringIndex);
    w.Field(",\"noteOrder\":", n.noteOrder);
    w.Field(",\"type\":", static_cast<int>(n.type));
    w.Field(",\"isSlash\":", n.isSlash);
    w.Field(",\"isShake\":", n.isShake);
    w.Text("}");
    if (w.used() >= chunk) w.Flush();
  }
  w.Field("],\"ticksPerQuarter\":", info.ticksPerQuarter);
  w.Field(",\"mpqn\":", info.mpqn);
  w.Field(",\"bpm\":", info.bpm);
  w.Field(",\"format\":", info.format);
  w.Field(",\"tracks\":", info.tracks);
  w.Text("}\n");
}

const char* TypeName(Quorvan::Data::NoteDataType t) {
  switch (t) {
    case Quorvan::Data::NoteDataType::Single: return "Single";
    case Quorvan::Data::NoteDataType::Multi: return "Multi";
    case Quorvan::Data::NoteDataType::Slash: return "Slash";
    case Quorvan::Data::NoteDataType::Shake: return "Shake";
  }
  return "?";
}

}  // namespace

bool WriteNotesText(const std::vector<Quorvan::Data::NoteData>& notes, const Quorvan::Data::NoteSourceInfo& info,
                    std::FILE* file) {
  if (std::fprintf(file, "ticksPerQuarter %d  mpqn %u  bpm %u  format %d  tracks %d  notes %zu\n",
                   info.ticksPerQuarter, info.mpqn, info.bpm, info.format, info.tracks, notes.size()) < 0 ||
      std::fprintf(file, "%6s %12s %5s %10s %6s %6s %5s %5s\n", "order", "time", "key", "duration", "string", "type",
                   "slash", "shake") < 0)
    return false;
  constexpr size_t kChunk = 128 * 1024;
  std::string buffer;
  buffer.reserve(kChunk + 4096);
  Writer w(buffer, file);
  auto text = [&](const char* s, size_t width) { w.Padded(s, std::strlen(s), width); };
  for (const auto& n : notes) {
    w.PaddedNumber(n.noteOrder, 6);
    w.Char(' ');
    w.PaddedNumber(n.timeAppear, 12);
    w.Char(' ');
    w.PaddedNumber(n.nodeID, 5);
    w.Char(' ');
    w.PaddedNumber(n.duration, 10);
    w.Char(' ');
    w.PaddedNumber(n.stringIndex, 6);
    w.Char(' ');
    text(TypeName(n.type), 6);
    w.Char(' ');
    text(n.isSlash ? "yes" : "-", 5);
    w.Char(' ');
    text(n.isShake ? "yes" : "-", 5);
    w.Char('\n');
    if (w.used() >= kChunk) w.Flush();
  }
  return w.Flush();
}

void AppendNotesJson(const std::vector<Quorvan::Data::NoteData>& notes, const Quorvan::Data::NoteSourceInfo& info,
                     std::string& out) {
  out.reserve(out.size() + notes.size() * 150 + 128);
  Writer w(out);
  Emit(notes, info, w, std::string::npos);
}

bool WriteNotesJson(const std::vector<Quorvan::Data::NoteData>& notes, const Quorvan::Data::NoteSourceInfo& info,
                    std::FILE* file) {
  // A buffer that stays in the cache: the text of a long list is never held whole.
  constexpr size_t kChunk = 128 * 1024;
  std::string buffer;
  buffer.reserve(kChunk + 4096);
  Writer w(buffer, file);
  Emit(notes, info, w, kChunk);
  return w.Flush();
}

}  // namespace contenttool

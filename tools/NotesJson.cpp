#include "tools/NotesJson.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>

namespace contenttool {

namespace {

// Writes straight into the string's spare room: no temporary texts per field.
class Writer {
 public:
  explicit Writer(std::string& out) : out_(out) {}
  void Text(const char* s) {
    const size_t n = std::strlen(s);
    Room(n);
    std::memcpy(out_.data() + used_, s, n);
    used_ += n;
  }
  template <typename T>
  void Number(T v) {
    Room(32);
    auto r = std::to_chars(out_.data() + used_, out_.data() + used_ + 32, v);
    used_ = static_cast<size_t>(r.ptr - out_.data());
  }
  void Value(bool b) { Text(b ? "true" : "false"); }
  template <typename T>
  void Value(T v) { Number(v); }
  // `key` carries the punctuation before the value: ",\"name\":".
  template <typename T>
  void Field(const char* key, T v) {
    Text(key);
    Value(v);
  }
  ~Writer() { out_.resize(used_); }

 private:
  void Room(size_t n) {
    if (used_ + n > out_.size()) out_.resize(std::max(out_.size() * 2, used_ + n + 4096));
  }
  std::string& out_;
  size_t used_ = out_.size();
};

}  // namespace

void AppendNotesJson(const std::vector<Quorvan::Data::NoteData>& notes, const Quorvan::Data::NoteSourceInfo& info,
                     std::string& out) {
  out.reserve(out.size() + notes.size() * 150 + 128);
  Writer w(out);
  w.Text("{\"notes\":[");
  for (std::size_t i = 0; i < notes.size(); ++i) {
    const auto& n = notes[i];
    w.Field(i ? ",{\"timeAppear\":" : "{\"timeAppear\":", n.timeAppear);
    w.Field(",\"nodeID\":", n.nodeID);
    w.Field(",\"duration\":", n.duration);
    w.Field(",\"stringIndex\":", n.stringIndex);
    w.Field(",\"noteOrder\":", n.noteOrder);
    w.Field(",\"type\":", static_cast<int>(n.type));
    w.Field(",\"isSlash\":", n.isSlash);
    w.Field(",\"isShake\":", n.isShake);
    w.Text("}");
  }
  w.Field("],\"ticksPerQuarter\":", info.ticksPerQuarter);
  w.Field(",\"mpqn\":", info.mpqn);
  w.Field(",\"bpm\":", info.bpm);
  w.Field(",\"format\":", info.format);
  w.Field(",\"tracks\":", info.tracks);
  w.Text("}\n");
}

}  // namespace contenttool

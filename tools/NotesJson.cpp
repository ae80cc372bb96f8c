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
  void Bool(bool b) { Text(b ? "true" : "false"); }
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
    w.Text(i ? ",{\"timeAppear\":" : "{\"timeAppear\":");
    w.Number(n.timeAppear);
    w.Text(",\"nodeID\":");
    w.Number(n.nodeID);
    w.Text(",\"duration\":");
    w.Number(n.duration);
    w.Text(",\"stringIndex\":");
    w.Number(n.stringIndex);
    w.Text(",\"noteOrder\":");
    w.Number(n.noteOrder);
    w.Text(",\"type\":");
    w.Number(static_cast<int>(n.type));
    w.Text(",\"isSlash\":");
    w.Bool(n.isSlash);
    w.Text(",\"isShake\":");
    w.Bool(n.isShake);
    w.Text("}");
  }
  w.Text("],\"ticksPerQuarter\":");
  w.Number(info.ticksPerQuarter);
  w.Text(",\"mpqn\":");
  w.Number(info.mpqn);
  w.Text(",\"bpm\":");
  w.Number(info.bpm);
  w.Text(",\"format\":");
  w.Number(info.format);
  w.Text(",\"tracks\":");
  w.Number(info.tracks);
  w.Text("}\n");
}

}  // namespace contenttool

// The notes JSON text: its exact form, and the buffered write to a file giving the same
// bytes as the text built whole, across the buffer's flushes.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tools/NotesJson.h"

using Quorvan::Data::NoteData;
using Quorvan::Data::NoteDataType;
using Quorvan::Data::NoteSourceInfo;

namespace {

// Returns the bytes WriteNotesJson put in a temporary file. The write leaves the stream at its
// end, so ftell gives the length; the rewind is then needed to switch the stream from writing to
// reading. The two error texts come back in place of the JSON, so the callers' comparisons fail on
// them.
std::string Written(const std::vector<NoteData>& notes, const NoteSourceInfo& info, bool& ok) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::tmpfile(), &std::fclose);
  if (!f) return "no temporary file";
  ok = contenttool::WriteNotesJson(notes, info, f.get());
  std::string text(static_cast<std::size_t>(std::ftell(f.get())), '\0');
  std::rewind(f.get());
  if (std::fread(text.data(), 1, text.size(), f.get()) != text.size()) return "short read";
  return text;
}

NoteSourceInfo Info() {
  NoteSourceInfo info;
  info.ticksPerQuarter = 480;
  info.mpqn = 400000;
  info.bpm = 150;
  info.format = 1;
  info.tracks = 2;
  return info;
}

}  // namespace

TEST(NotesJson, ExactText) {
  std::vector<NoteData> notes(2);
  notes[0] = {0.4f, 60, 0.1f, 0, 0, NoteDataType::Single, false, true, 7};
  // The values follow the JSON's member order, except the ninth (7 and 0), which the expected text
  // has no member for.
  notes[1] = {1234.5677f, -1, 0, 11, 1, NoteDataType::Multi, true, false, 0};
  const std::string want =
      "{\"notes\":[{\"timeAppear\":0.4,\"nodeID\":60,\"duration\":0.1,\"stringIndex\":0,\"noteOrder\":0,\"type\":0,"
      "\"isSlash\":false,\"isShake\":true},{\"timeAppear\":1234.5677,\"nodeID\":-1,\"duration\":0,\"stringIndex\":11,"
      "\"noteOrder\":1,\"type\":1,\"isSlash\":true,\"isShake\":false}],\"ticksPerQuarter\":480,\"mpqn\":400000,"
      "\"bpm\":150,\"format\":1,\"tracks\":2}\n";
  // Text already in the string must survive, because Writer starts counting at the string's
  // current size.
  std::string out = "before:";
  contenttool::AppendNotesJson(notes, Info(), out);
  EXPECT_EQ(out, "before:" + want);
  bool ok = false;
  EXPECT_EQ(Written(notes, Info(), ok), want);
  EXPECT_TRUE(ok);

  std::string none;
  contenttool::AppendNotesJson({}, NoteSourceInfo{}, none);
  EXPECT_EQ(none, "{\"notes\":[],\"ticksPerQuarter\":0,\"mpqn\":0,\"bpm\":0,\"format\":0,\"tracks\":0}\n");
}

TEST(NotesJson, BufferedWriteEqualsTheWholeText) {
  // Sizes around and well past the write buffer (128 KB, about 130 bytes a note).
  for (std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{1000}, std::size_t{1010}, std::size_t{20000}}) {
    // A flush comes only after a whole note, once 131072 bytes are held: 20000 notes, about 2.6
    // million bytes, flush some twenty times, and the closing fields go out with the final Flush.
    std::vector<NoteData> notes(count);
    for (std::size_t i = 0; i < count; ++i) {
      notes[i].timeAppear = 0.37f * static_cast<float>(i) + 1e-3f;
      notes[i].nodeID = static_cast<int>(i % 120);
      notes[i].duration = 0.01f * static_cast<float>(i % 97);
      notes[i].stringIndex = static_cast<int>(i % 12);
      notes[i].noteOrder = static_cast<int>(i);
      notes[i].type = i % 12 >= 8 ? NoteDataType::Multi : NoteDataType::Single;
      notes[i].isSlash = i % 5 == 0;
      notes[i].isShake = i % 7 == 0;
    }
    std::string whole;
    contenttool::AppendNotesJson(notes, Info(), whole);
    bool ok = false;
    const std::string written = Written(notes, Info(), ok);
    EXPECT_TRUE(ok) << count;
    EXPECT_EQ(written.size(), whole.size()) << count;
    // A plain comparison keeps megabytes of JSON out of the failure message.
    EXPECT_TRUE(written == whole) << count << " notes: the texts differ";
  }
}

TEST(NotesJson, AFailedWriteIsReported) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> full(std::fopen("/dev/full", "w"), &std::fclose);
  ASSERT_TRUE(full);
  // Without stdio buffering the fwrite itself meets the full device; otherwise the error could
  // wait until fclose, after the result was returned. The 3000 notes exceed 300,000 bytes, so a
  // flush fails mid-list and that failure must last to the end.
  std::setvbuf(full.get(), nullptr, _IONBF, 0);
  EXPECT_FALSE(contenttool::WriteNotesJson(std::vector<NoteData>(3000), Info(), full.get()));
}

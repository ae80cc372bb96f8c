#include "content/BinaryContentFile.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "content/ContentException.h"

namespace Quorvan::Synth::BinaryContent {

using Quorvan::Content::ContentException;

namespace {

constexpr const char* kLoadFailed = "Midi Failed to Load!";

// Raised for data that runs past the end of its chunk.
class IndexError : public std::out_of_range {
 public:
  using std::out_of_range::out_of_range;
};

void AppendReplacement(std::string& out) { out += "\xEF\xBF\xBD"; }

// UTF-8 text of the bytes; every maximal ill-formed subsequence becomes U+FFFD.
std::string DecodeUtf8(const std::uint8_t* p, std::size_t n) {
  std::string out;
  out.reserve(n);
  std::size_t i = 0;
  while (i < n) {
    const std::uint8_t b0 = p[i];
    if (b0 < 0x80) {
      out.push_back(static_cast<char>(b0));
      ++i;
      continue;
    }
    int more = 0;
    std::uint8_t lo = 0x80, hi = 0xBF;  // range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      more = 1;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      more = 2;
      if (b0 == 0xE0) lo = 0xA0;
      if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      more = 3;
      if (b0 == 0xF0) lo = 0x90;
      if (b0 == 0xF4) hi = 0x8F;
    } else {
      AppendReplacement(out);
      ++i;
      continue;
    }
    std::size_t k = 1;
    bool ok = true;
    for (; k <= static_cast<std::size_t>(more); ++k) {
      if (i + k >= n) {
        ok = false;
        break;
      }
      const std::uint8_t b = p[i + k];
      const std::uint8_t l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
      if (b < l || b > h) {
        ok = false;
        break;
      }
    }
    if (ok) {
      out.append(reinterpret_cast<const char*>(p + i), static_cast<std::size_t>(more) + 1);
      i += static_cast<std::size_t>(more) + 1;
    } else {
      AppendReplacement(out);
      i += k;
    }
  }
  return out;
}

bool IsChunkTypeText(const char id[4]) {
  for (int i = 0; i < 4; ++i)
    if (id[i] < 0x20 || id[i] > 0x7E) return false;
  return true;
}

// The tracks' events merged by absolute tick into `out`: each track is in tick order
// already (its deltas are never negative), so a heap of the track heads, ties to the lower
// track, gives the stable order (track order, then file order) in n log(tracks) steps that
// read every track front to back.
void MergeByTick(const std::vector<BinaryContentTrack>& tracks, std::vector<BinaryContentEvent*>& out) {
  struct Head {
    std::uint64_t tick;
    std::uint32_t track;
    std::uint32_t at;
  };
  auto later = [](const Head& a, const Head& b) { return a.tick != b.tick ? a.tick > b.tick : a.track > b.track; };
  std::vector<Head> heap;
  heap.reserve(tracks.size());
  for (std::size_t t = 0; t < tracks.size(); ++t)
    if (!tracks[t].midiEvents.empty())
      heap.push_back({tracks[t].midiEvents[0]->deltaTimeFromStart, static_cast<std::uint32_t>(t), 0});
  std::make_heap(heap.begin(), heap.end(), later);
  while (!heap.empty()) {
    std::pop_heap(heap.begin(), heap.end(), later);
    Head& h = heap.back();
    const std::vector<BinaryContentEvent*>& events = tracks[h.track].midiEvents;
    // The same track goes on while it stays ahead of every other head.
    const std::uint64_t limit = heap.size() > 1 ? heap.front().tick : ~std::uint64_t{0};
    const std::uint32_t other = heap.size() > 1 ? heap.front().track : ~std::uint32_t{0};
    std::size_t i = h.at;
    do {
      out.push_back(events[i]);
      ++i;
    } while (i < events.size() &&
             (events[i]->deltaTimeFromStart < limit || (events[i]->deltaTimeFromStart == limit && h.track < other)));
    if (i == events.size()) {
      heap.pop_back();
    } else {
      h.tick = events[i]->deltaTimeFromStart;
      h.at = static_cast<std::uint32_t>(i);
      std::push_heap(heap.begin(), heap.end(), later);
    }
  }
}

void AddDistinct(std::vector<std::uint8_t>& list, std::uint8_t value) {
  if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(value);
}

}  // namespace

struct BinaryContentFile::Storage {
  std::vector<std::unique_ptr<BinaryContentEvent[]>> blocks;
  std::size_t blockSize = 0;
  std::size_t used = 0;
  std::deque<std::string> texts;
  std::deque<std::vector<std::uint8_t>> blobs;

  // Blocks grow geometrically so small files stay small and large ones need few allocations.
  BinaryContentEvent* NewEvent() {
    if (used == blockSize) {
      blockSize = blockSize == 0 ? 64 : std::min<std::size_t>(blockSize * 2, 8192);
      blocks.emplace_back(new BinaryContentEvent[blockSize]);
      used = 0;
    }
    return &blocks.back()[used++];
  }
};

class BinaryContentFile::Parser {
 public:
  Parser(BinaryContentFile& file, std::span<const std::uint8_t> bytes)
      : file_(file), store_(*file.storage_), bytes_(bytes) {}

  void Run() {
    ReadHeader();
    for (int i = 0; i < trackCount_; ++i) ReadTrack();
  }

 private:
  // File-level reads: bytes past the end of the file read as zero.
  std::uint8_t FileByte(std::uint64_t i) const { return i < bytes_.size() ? bytes_[i] : 0; }
  std::uint32_t ReadU32() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | FileByte(pos_++);
    return v;
  }
  std::uint16_t ReadU16() {
    std::uint16_t v = static_cast<std::uint16_t>(FileByte(pos_) << 8 | FileByte(pos_ + 1));
    pos_ += 2;
    return v;
  }
  void ReadId(char id[4]) {
    for (int i = 0; i < 4; ++i) id[i] = static_cast<char>(FileByte(pos_++));
  }
  std::uint64_t Remaining() const { return pos_ < bytes_.size() ? bytes_.size() - pos_ : 0; }

  void ReadHeader() {
    char id[4];
    ReadId(id);
    if (std::memcmp(id, "MThd", 4) != 0) throw ContentException("Not a valid midi file!");
    const std::uint32_t headerLength = ReadU32();
    const std::uint16_t format = ReadU16();
    const std::int16_t count = static_cast<std::int16_t>(ReadU16());
    const std::uint16_t division = ReadU16();
    // A longer header carries fields of later format revisions; skip them.
    if (headerLength > 6) pos_ += headerLength - 6;

    BinaryContentHeader& h = file_.mheader;
    if (format < 3) h.MidiFormat = static_cast<MidiFormat>(format);
    h.deltaTicksPerQuarterNote = division & 0x7FFF;
    h.TimeFormat = static_cast<MidiTimeFormat>(division >> 15);
    if (h.TimeFormat == MidiTimeFormat::FamesPerSecond) {
      // High byte: minus the frame rate (two's complement); low byte: ticks per frame.
      h.smpteFramesPerSecond = -static_cast<std::int8_t>(division >> 8);
      h.ticksPerFrame = division & 0xFF;
      if (h.ticksPerFrame == 0) throw ContentException("Invalid time division: zero ticks per frame");
    } else if (h.deltaTicksPerQuarterNote == 0) {
      throw ContentException("Invalid time division: zero ticks per quarter note");
    }
    if (count < 0) throw ContentException("Invalid track count: " + std::to_string(count));
    trackCount_ = count;
    // Each present track needs at least its 8-byte chunk header.
    file_.tracks.reserve(std::min<std::uint64_t>(static_cast<std::uint64_t>(count), Remaining() / 8 + 1));
  }

  void ReadTrack() {
    char id[4];
    for (;;) {
      const bool wholeHeader = Remaining() >= 8;
      ReadId(id);
      if (std::memcmp(id, "MTrk", 4) == 0) break;
      // Chunks of other types (vendor data, wrappers) may sit between tracks: skip them.
      if (!wholeHeader || !IsChunkTypeText(id)) throw ContentException("Invalid track!");
      pos_ += ReadU32();
    }
    const std::int32_t length = static_cast<std::int32_t>(ReadU32());
    if (length < 0) throw ContentException("Invalid track length: " + std::to_string(length));
    length_ = static_cast<std::uint64_t>(length);
    // Only the bytes the file holds are looked at; a longer claimed length only lets the
    // last event read zeros for its missing bytes.
    avail_ = std::min<std::uint64_t>(length_, Remaining());
    data_ = avail_ ? bytes_.subspan(static_cast<std::size_t>(pos_), static_cast<std::size_t>(avail_))
                   : std::span<const std::uint8_t>();
    pos_ += length_;

    file_.tracks.emplace_back();
    BinaryContentTrack& track = file_.tracks.back();
    track.programs.push_back(0);
    track.drumPrograms.push_back(0);
    // Events take at least two bytes and usually three or four.
    track.midiEvents.reserve(static_cast<std::size_t>(avail_ / 3 + 1));
    ParseEvents(track);
  }

  // Chunk-level read: zero between the bytes present and the claimed length, an index
  // error past the claimed length.
  std::uint8_t At(std::uint64_t i) const {
    if (i < avail_) return data_[static_cast<std::size_t>(i)];
    if (i < length_) return 0;
    throw IndexError("event data runs past the end of the track chunk");
  }

  // A variable-length quantity of at most four bytes.
  std::uint32_t ReadVarInt(std::uint64_t& q) const {
    std::uint32_t value = 0;
    for (int k = 0; k < 4; ++k) {
      const std::uint8_t b = At(q++);
      value = (value << 7) | (b & 0x7F);
      if (!(b & 0x80)) return value;
    }
    throw ContentException("Invalid Var Int");
  }

  // The bytes [start, start + n) of the chunk, cut at the end of the file.
  std::span<const std::uint8_t> Data(std::uint64_t start, std::uint64_t n) const {
    if (start + n > length_) throw IndexError("meta event data runs past the end of the track chunk");
    if (start >= avail_) return {};
    const std::uint64_t end = std::min(start + n, avail_);
    return data_.subspan(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
  }

  const std::string* Text(std::uint64_t start, std::uint64_t n) {
    const auto d = Data(start, n);
    return &store_.texts.emplace_back(DecodeUtf8(d.data(), d.size()));
  }

  // What a meta event's Parameters cannot derive: its text, bytes or values, and its length.
  static void Store(BinaryContentEvent& ev, std::uint64_t stored, std::uint32_t length) {
    ev.Parameters.stored_ = stored;
    ev.Parameters.length_ = length;
  }

  void ParseEvents(BinaryContentTrack& track) {
    constexpr int kNoStatus = -1, kMeta = 0xFF;
    int kind = kNoStatus;  // running status and its channel, per track
    std::uint8_t channel = 0;
    std::uint64_t runningTime = 0;
    std::uint64_t q = 0;
    while (q < avail_) {
      const std::uint32_t delta = ReadVarInt(q);
      const std::uint8_t s = At(q);
      std::uint64_t p;
      if (s >= 0x80) {
        p = q;
        channel = s & 0x0F;
        kind = s == 0xFF ? kMeta : (s & 0xF0);
      } else {
        if (kind == kNoStatus) throw ContentException("Data byte where a status byte is expected");
        p = q - 1;  // s is the first data byte
      }

      BinaryContentEvent* ev = store_.NewEvent();
      // Parameters of channel events follow from channel, parameter1 and parameter2.
      if (kind >= 0x80 && kind <= 0xE0) ev->channel = channel;
      switch (kind) {
        case 0x80:
        case 0x90: {
          const std::uint8_t key = At(p + 1), velocity = At(p + 2);
          if (kind == 0x90) track.notesPlayed += 1;
          ev->midiChannelEvent = (kind == 0x90 && velocity != 0) ? MidiChannelEvent::Note_On
                                                                 : MidiChannelEvent::Note_Off;
          ev->parameter1 = key;
          ev->parameter2 = velocity;
          q = p + 3;
          break;
        }
        case 0xA0:
          ev->midiChannelEvent = MidiChannelEvent::Note_Aftertouch;
          ev->parameter1 = At(p + 1);
          ev->parameter2 = At(p + 2);
          q = p + 3;
          break;
        case 0xB0:
          ev->midiChannelEvent = MidiChannelEvent::Controller;
          ev->parameter1 = At(p + 1);
          ev->parameter2 = At(p + 2);
          q = p + 3;
          break;
        case 0xC0:
          ev->midiChannelEvent = MidiChannelEvent::Program_Change;
          ev->parameter1 = At(p + 1);
          AddDistinct(channel == 9 ? track.drumPrograms : track.programs, ev->parameter1);
          q = p + 2;
          break;
        case 0xD0:
          ev->midiChannelEvent = MidiChannelEvent::Channel_Aftertouch;
          ev->parameter1 = At(p + 1);
          q = p + 2;
          break;
        case 0xE0:
          ev->midiChannelEvent = MidiChannelEvent::Pitch_Bend;
          ev->parameter1 = At(p + 1);
          ev->parameter2 = At(p + 2);
          q = p + 3;
          break;
        case 0xF0: {
          // System record: no length is read, the bytes up to the next 0xF7 are skipped.
          std::uint64_t e = p;
          for (;;) {
            if (e >= avail_) {
              // Only zeros (or nothing) remain up to the chunk's end: no 0xF7 will come.
              throw IndexError("system record without a closing 0xF7");
            }
            if (data_[static_cast<std::size_t>(e)] == 0xF7) break;
            ++e;
          }
          q = e + 1;
          break;
        }
        case kMeta:
          q = ParseMeta(track, *ev, p);
          break;
      }

      ev->deltaTime = delta;
      ev->sampleTime = delta;
      runningTime += delta;
      ev->deltaTimeFromStart = runningTime;
      track.totalTime += delta;
      track.midiEvents.push_back(ev);
    }
  }

  // Returns the position after the meta event whose 0xFF (or running-status stand-in) is at p.
  std::uint64_t ParseMeta(BinaryContentTrack& track, BinaryContentEvent& ev, std::uint64_t p) {
    const std::uint8_t type = At(p + 1);
    std::uint64_t d = p + 2;
    const std::uint32_t length = ReadVarInt(d);  // d is now where the data starts
    const std::uint64_t next = d + length;
    switch (type) {
      case 0x00:
        ev.midiMetaEvent = MidiMetaEvent::Sequence_Number;
        return next;
      case 0x01:
      case 0x02:
      case 0x03: {
        ev.midiMetaEvent = type == 0x01   ? MidiMetaEvent::Text_Event
                           : type == 0x02 ? MidiMetaEvent::Copyright_Notice
                                          : MidiMetaEvent::Sequence_Or_Track_Name;
        ev.parameter1 = static_cast<std::uint8_t>(length);
        const std::string* text = Text(d, length);
        Store(ev, reinterpret_cast<std::uintptr_t>(text), length);
        if (type == 0x03) track.trackName = *text;
        return next;
      }
      case 0x04:
      case 0x05:
      case 0x06:
      case 0x07: {
        ev.midiMetaEvent = type == 0x04   ? MidiMetaEvent::Instrument_Name
                           : type == 0x05 ? MidiMetaEvent::Lyric_Text
                           : type == 0x06 ? MidiMetaEvent::Marker_Text
                                          : MidiMetaEvent::Cue_Point;
        const std::string* text = Text(d, length);
        Store(ev, reinterpret_cast<std::uintptr_t>(text), length);
        if (type == 0x05) track.lyricText = *text;
        if (type == 0x06) track.markerText = *text;
        return next;
      }
      case 0x20:
        ev.midiMetaEvent = MidiMetaEvent::Midi_Channel_Prefix_Assignment;
        ev.parameter1 = static_cast<std::uint8_t>(length);
        Store(ev, At(d), length);
        return d + 1;
      case 0x2F:
        ev.midiMetaEvent = MidiMetaEvent::End_of_Track;
        return d;
      case 0x51: {
        ev.midiMetaEvent = MidiMetaEvent::Tempo;
        const std::uint32_t mpqn = static_cast<std::uint32_t>(At(d)) << 16 |
                                   static_cast<std::uint32_t>(At(d + 1)) << 8 | At(d + 2);
        Store(ev, mpqn, length);
        return d + 3;
      }
      case 0x54:
      case 0x58:
      case 0x59: {
        ev.midiMetaEvent = type == 0x54   ? MidiMetaEvent::Smpte_Offset
                           : type == 0x58 ? MidiMetaEvent::Time_Signature
                                          : MidiMetaEvent::Key_Signature;
        const std::uint32_t k = std::min<std::uint32_t>(length, 4);
        std::uint64_t bytes = 0;
        for (std::uint32_t i = 0; i < k; ++i) bytes |= static_cast<std::uint64_t>(At(d + i)) << (8 * i);
        Store(ev, bytes, length);
        return next;
      }
      case 0x7F: {
        ev.midiMetaEvent = MidiMetaEvent::Sequencer_Specific_Event;
        const auto bytes = Data(d, length);
        const auto* blob = &store_.blobs.emplace_back(bytes.begin(), bytes.end());
        Store(ev, reinterpret_cast<std::uintptr_t>(blob), length);
        return next;
      }
      default:
        return next;  // both kinds stay None
    }
  }

  BinaryContentFile& file_;
  Storage& store_;
  std::span<const std::uint8_t> bytes_;
  std::uint64_t pos_ = 0;
  int trackCount_ = 0;
  // The track chunk being parsed: its claimed length and the bytes of it the file holds.
  std::uint64_t length_ = 0;
  std::uint64_t avail_ = 0;
  std::span<const std::uint8_t> data_;
};

BinaryContentFile::BinaryContentFile(std::span<const std::uint8_t> bytes)
    : storage_(std::make_unique<Storage>()) {
  try {
    Parser(*this, bytes).Run();
  } catch (const ContentException&) {
    throw ContentException(kLoadFailed, std::current_exception());
  } catch (const std::out_of_range&) {
    throw ContentException(kLoadFailed, std::current_exception());
  }
}

BinaryContentFile::BinaryContentFile(BinaryContentFile&&) noexcept = default;
BinaryContentFile& BinaryContentFile::operator=(BinaryContentFile&&) noexcept = default;
BinaryContentFile::~BinaryContentFile() = default;

void BinaryContentFile::MicroSecondsPerQuarterNote(std::uint32_t value) {
  if (value == 0) throw std::invalid_argument("MicroSecondsPerQuarterNote must not be 0");
  MPQN = value;
  BPM = BinaryContentHelper::MicroSecondsPerMinute / value;
}

void BinaryContentFile::BeatsPerMinute(std::uint32_t value) {
  if (value == 0) throw std::invalid_argument("BeatsPerMinute must not be 0");
  BPM = value;
  MPQN = BinaryContentHelper::MicroSecondsPerMinute / value;
}

std::vector<BinaryContentEvent*> BinaryContentFile::getAllMidiEventsofType(
    MidiChannelEvent eventChannelType, MidiMetaEvent eventMetaType, bool isRequireOriginal) const {
  std::vector<BinaryContentEvent*> found;
  auto scan = [&](const BinaryContentTrack& t) {
    for (BinaryContentEvent* e : t.midiEvents)
      if (e->midiChannelEvent == eventChannelType && e->midiMetaEvent == eventMetaType) found.push_back(e);
  };
  if (!combinedTrack || isRequireOriginal) {
    for (const BinaryContentTrack& t : tracks) scan(t);
  } else {
    scan(*combinedTrack);
  }
  return found;
}

BinaryContentTrack& BinaryContentFile::CombinedTrack() {
  if (!combinedTrack) CombineTracks();
  return *combinedTrack;
}

void BinaryContentFile::CombineTracks() {
  if (combinedTrack) return;
  if (tracks.size() < 2) {
    combinedTrack = tracks.empty() ? BinaryContentTrack{} : tracks.front();
    return;
  }

  BinaryContentTrack combined;
  std::size_t total = 0;
  for (const BinaryContentTrack& t : tracks) {
    total += t.midiEvents.size();
    combined.notesPlayed += t.notesPlayed;
    for (std::uint8_t p : t.programs) AddDistinct(combined.programs, p);
    for (std::uint8_t p : t.drumPrograms) AddDistinct(combined.drumPrograms, p);
  }

  // All events by their absolute tick within their track (deltaTimeFromStart, 64 bits),
  // ties in track order, then file order.
  std::vector<BinaryContentEvent*>& out = combined.midiEvents;
  out.reserve(total);
  MergeByTick(tracks, out);

  // Each gap is at most one event's own delta (its predecessor in its track is at or
  // before the previous combined event), so it fits the 32-bit sampleTime.
  std::uint64_t previous = 0;
  for (BinaryContentEvent* e : out) {
    const std::uint64_t absolute = e->deltaTimeFromStart;
    e->sampleTime = static_cast<std::uint32_t>(absolute - previous);
    combined.totalTime += absolute - previous;
    previous = absolute;
  }
  combinedTrack = std::move(combined);
}

}  // namespace Quorvan::Synth::BinaryContent

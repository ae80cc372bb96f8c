// Hand-built MIDI byte fixtures for the content tests.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace midibytes {

using Bytes = std::vector<std::uint8_t>;

inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

inline Bytes U32(std::uint32_t v) {
  return {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
}
inline Bytes U16(std::uint16_t v) { return {std::uint8_t(v >> 8), std::uint8_t(v)}; }

// Variable-length quantity, most significant group first.
inline Bytes VarLen(std::uint32_t v) {
  Bytes out{std::uint8_t(v & 0x7F)};
  while (v >>= 7) out.insert(out.begin(), std::uint8_t((v & 0x7F) | 0x80));
  return out;
}

inline Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A chunk whose length field says `length` (by default the body's size).
inline Bytes Chunk(const std::string& id, const Bytes& body, std::int64_t length = -1) {
  return Cat({Text(id), U32(length < 0 ? std::uint32_t(body.size()) : std::uint32_t(length)), body});
}

inline Bytes Header(std::uint16_t format, std::uint16_t tracks, std::uint16_t division) {
  return Chunk("MThd", Cat({U16(format), U16(tracks), U16(division)}));
}

inline Bytes Track(const Bytes& events) { return Chunk("MTrk", events); }

inline const Bytes kEndOfTrack{0x00, 0xFF, 0x2F, 0x00};

// delta + tempo meta event
inline Bytes Tempo(std::uint32_t delta, std::uint32_t mpqn) {
  return Cat({VarLen(delta), {0xFF, 0x51, 0x03, std::uint8_t(mpqn >> 16), std::uint8_t(mpqn >> 8), std::uint8_t(mpqn)}});
}
inline Bytes NoteOn(std::uint32_t delta, std::uint8_t key, std::uint8_t velocity = 100, std::uint8_t channel = 0) {
  return Cat({VarLen(delta), {std::uint8_t(0x90 | channel), key, velocity}});
}
inline Bytes NoteOff(std::uint32_t delta, std::uint8_t key, std::uint8_t channel = 0) {
  return Cat({VarLen(delta), {std::uint8_t(0x80 | channel), key, 0x40}});
}

// A format 1 file of the given tracks (each a list of events, End_of_Track appended).
inline Bytes Multi(std::uint16_t division, std::initializer_list<Bytes> tracks) {
  Bytes out = Header(1, std::uint16_t(tracks.size()), division);
  for (const Bytes& t : tracks) out = Cat({out, Track(Cat({t, kEndOfTrack}))});
  return out;
}

}  // namespace midibytes

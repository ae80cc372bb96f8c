// One MIDI event as the reader records it. Events belong to their BinaryContentFile:
// tracks (and the combined track) hold pointers to them, so the same event object is seen
// through every track that lists it, and none outlives its file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "content/BinaryContentHelper.h"

namespace Quorvan::Synth::BinaryContent {

// One slot of an event's data: nothing, a byte, an unsigned 32-bit number, a real, a text
// or a byte array. Texts and byte arrays are owned by the event's file.
class ContentValue {
 public:
  enum class Kind : std::uint8_t { Nothing, Byte, UInt, Real, Text, Bytes };

  ContentValue() = default;
  static ContentValue FromByte(std::uint8_t v) {
    ContentValue c(Kind::Byte);
    c.v_.byte = v;
    return c;
  }
  static ContentValue FromUInt(std::uint32_t v) {
    ContentValue c(Kind::UInt);
    c.v_.uint = v;
    return c;
  }
  static ContentValue FromReal(float v) {
    ContentValue c(Kind::Real);
    c.v_.real = v;
    return c;
  }
  static ContentValue FromText(const std::string* v) {
    ContentValue c(Kind::Text);
    c.v_.text = v;
    return c;
  }
  static ContentValue FromBytes(const std::vector<std::uint8_t>* v) {
    ContentValue c(Kind::Bytes);
    c.v_.bytes = v;
    return c;
  }

  Kind kind() const { return kind_; }
  bool IsNothing() const { return kind_ == Kind::Nothing; }
  // Typed reads throw std::logic_error when the slot holds another kind; AsUInt also
  // accepts a byte.
  std::uint8_t AsByte() const;
  std::uint32_t AsUInt() const;
  float AsReal() const;
  const std::string& AsText() const;
  const std::vector<std::uint8_t>& AsBytes() const;

 private:
  explicit ContentValue(Kind k) : kind_(k) {}
  Kind kind_ = Kind::Nothing;
  union {
    std::uint8_t byte;
    std::uint32_t uint;
    float real;
    const std::string* text;
    const std::vector<std::uint8_t>* bytes;
    std::uint64_t raw = 0;
  } v_;
};

// The five data slots of an event (Parameters[0..4]), as listed per kind: for a channel
// event [0] is the channel and [1], [2] its data; for meta events the texts, lengths,
// tempo and data bytes. Most slots follow from the event's other fields, so only what does
// not is stored and each slot is assembled when read; this keeps an event at 48 bytes.
// Parameters is the first member of its event and reads that event: it cannot be copied
// out on its own.
class EventParameters {
 public:
  static constexpr std::size_t Count = 5;
  EventParameters() = default;
  EventParameters(const EventParameters&) = delete;
  EventParameters& operator=(const EventParameters&) = delete;

  // Slot i of the event; throws std::out_of_range for i >= 5.
  ContentValue operator[](std::size_t i) const;
  std::size_t size() const { return Count; }

 private:
  friend class BinaryContentFile;
  std::uint64_t stored_ = 0;   // a text or byte array, the tempo, or a meta event's first data bytes
  std::uint32_t length_ = 0;   // a meta event's data length
};

class BinaryContentEvent {
 public:
  BinaryContentEvent() = default;
  BinaryContentEvent(const BinaryContentEvent&) = delete;
  BinaryContentEvent& operator=(const BinaryContentEvent&) = delete;

  EventParameters Parameters;             // event data as listed per kind (see EventParameters)
  std::uint32_t sampleTime = 0;           // the delta after loading; CombineTracks rewrites it
  std::uint32_t deltaTime = 0;            // ticks since the previous event of the same track
  std::uint64_t deltaTimeFromStart = 0;   // ticks since the start of the track
  MidiMetaEvent midiMetaEvent = MidiMetaEvent::None;
  MidiChannelEvent midiChannelEvent = MidiChannelEvent::None;
  std::uint8_t parameter1 = 0;
  std::uint8_t parameter2 = 0;
  std::uint8_t channel = 0;               // 0..15 for channel events, 0 otherwise

  // A system-exclusive record has both kinds None and answers yes to both.
  bool isChannelEvent() const { return midiMetaEvent == MidiMetaEvent::None; }
  bool isMetaEvent() const { return midiChannelEvent == MidiChannelEvent::None; }
  // The controller of a Controller event (a few numbers are named, the rest Unknown);
  // None for any other event.
  ControllerType GetControllerType() const;
};

}  // namespace Quorvan::Synth::BinaryContent

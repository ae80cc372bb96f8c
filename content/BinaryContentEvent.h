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
  static ContentValue FromByte(std::uint8_t v);
  static ContentValue FromUInt(std::uint32_t v);
  static ContentValue FromReal(float v);
  static ContentValue FromText(const std::string* v);
  static ContentValue FromBytes(const std::vector<std::uint8_t>* v);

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
  friend class EventParameters;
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

// The five data slots of an event, packed (payloads and kinds apart) so an event stays small.
class EventParameters {
 public:
  static constexpr std::size_t Count = 5;
  ContentValue operator[](std::size_t i) const;
  void Set(std::size_t i, const ContentValue& value);
  std::size_t size() const { return Count; }

 private:
  std::uint64_t payload_[Count] = {};
  ContentValue::Kind kinds_[Count] = {};
};

class BinaryContentEvent {
 public:
  std::uint32_t sampleTime = 0;           // the delta after loading; CombineTracks rewrites it
  std::uint32_t deltaTime = 0;            // ticks since the previous event of the same track
  std::uint64_t deltaTimeFromStart = 0;   // ticks since the start of the track
  MidiMetaEvent midiMetaEvent = MidiMetaEvent::None;
  MidiChannelEvent midiChannelEvent = MidiChannelEvent::None;
  EventParameters Parameters;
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

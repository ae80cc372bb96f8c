/*
 * Turns the compact fields of a MIDI event into typed data slots on demand. An indexed read goes
 * from the parameters object to its enclosing event, picks a layout by the event's kind and wraps
 * the result in a ContentValue. The typed accessors then check the kind tag before they touch the
 * union. Texts and byte arrays come back as pointers into the file's storage, so such a value must
 * not be used after its file is gone.
 */
#include "content/BinaryContentEvent.h"

#include <cstddef>
#include <cstring>
#include <type_traits>
#include <stdexcept>

namespace Quorvan::Synth::BinaryContent {

static void Expect(bool ok, const char* what) {
  if (!ok) throw std::logic_error(std::string("ContentValue does not hold ") + what);
}

std::uint8_t ContentValue::AsByte() const {
  Expect(kind_ == Kind::Byte, "a byte");
  return v_.byte;
}
// Widening a byte here lets callers read a length without knowing which kind LengthValue chose for
// it.
std::uint32_t ContentValue::AsUInt() const {
  Expect(kind_ == Kind::UInt || kind_ == Kind::Byte, "a number");
  return kind_ == Kind::Byte ? v_.byte : v_.uint;
}
float ContentValue::AsReal() const {
  Expect(kind_ == Kind::Real, "a real");
  return v_.real;
}
const std::string& ContentValue::AsText() const {
  Expect(kind_ == Kind::Text, "a text");
  return *v_.text;
}
const std::vector<std::uint8_t>& ContentValue::AsBytes() const {
  Expect(kind_ == Kind::Bytes, "a byte array");
  return *v_.bytes;
}

// Both asserts guard the cast in operator[], which would read the wrong memory if another member
// came before Parameters.
static_assert(std::is_standard_layout_v<BinaryContentEvent>, "Parameters finds its event by address");
static_assert(offsetof(BinaryContentEvent, Parameters) == 0, "Parameters must be the event's first member");

namespace {
// A length of 255 yields a Byte and 256 a UInt, so AsByte throws on the longer one while AsUInt
// reads both.
ContentValue LengthValue(std::uint32_t length) {
  return length <= 0xFF ? ContentValue::FromByte(static_cast<std::uint8_t>(length)) : ContentValue::FromUInt(length);
}
}  // namespace

// An index of 5 or more throws, while a valid slot that the event's kind leaves unused returns
// Nothing.
ContentValue EventParameters::operator[](std::size_t i) const {
  if (i >= Count) throw std::out_of_range("event parameter index out of range");
  // A standard-layout object and its first member share their address.
  const auto& e = *reinterpret_cast<const BinaryContentEvent*>(this);
  if (e.midiMetaEvent == MidiMetaEvent::None) {
    if (e.midiChannelEvent == MidiChannelEvent::None) return {};  // system record or unnamed meta event
    // Slot 0 is answered before the switch, so aftertouch events also give their channel although
    // their other slots are Nothing.
    if (i == 0) return ContentValue::FromByte(e.channel);
    switch (e.midiChannelEvent) {
      case MidiChannelEvent::Note_On:
      case MidiChannelEvent::Note_Off:
      case MidiChannelEvent::Controller:
        if (i == 1) return ContentValue::FromByte(e.parameter1);
        if (i == 2) return ContentValue::FromByte(e.parameter2);
        return {};
      case MidiChannelEvent::Program_Change:
        return i == 1 ? ContentValue::FromByte(e.parameter1) : ContentValue();
      case MidiChannelEvent::Pitch_Bend:
        if (i == 1) {
          // parameter1 is the low part and parameter2 the high part, centred on 8192. Data bytes 0
          // and 64 give 8192 and so 0.0; 0 and 0 give -1.0; 127 and 127 give 16383, just under
          // 1.0.
          const int raw = e.parameter2 * 128 + e.parameter1;
          return ContentValue::FromReal(static_cast<float>(raw - 8192) / 8192.0f);
        }
        return {};
      default:
        return {};
    }
  }
  switch (e.midiMetaEvent) {
    case MidiMetaEvent::Text_Event:
    case MidiMetaEvent::Copyright_Notice:
    case MidiMetaEvent::Sequence_Or_Track_Name:
      if (i == 0) return LengthValue(length_);
      if (i == 1) return ContentValue::FromText(reinterpret_cast<const std::string*>(stored_));
      return {};
    case MidiMetaEvent::Instrument_Name:
    case MidiMetaEvent::Lyric_Text:
    case MidiMetaEvent::Marker_Text:
    case MidiMetaEvent::Cue_Point:
      return i == 0 ? ContentValue::FromText(reinterpret_cast<const std::string*>(stored_)) : ContentValue();
    case MidiMetaEvent::Midi_Channel_Prefix_Assignment:
      if (i == 0) return LengthValue(length_);
      if (i == 1) return ContentValue::FromByte(static_cast<std::uint8_t>(stored_));
      return {};
    case MidiMetaEvent::Tempo:
      if (i == 0) return ContentValue::FromUInt(static_cast<std::uint32_t>(stored_));
      // The length sits in slot 4 here, not beside the value; slots 1 to 3 are Nothing.
      if (i == 4) return LengthValue(length_);
      return {};
    case MidiMetaEvent::Smpte_Offset:
    case MidiMetaEvent::Time_Signature:
    case MidiMetaEvent::Key_Signature:
      // The first data byte is in the lowest eight bits: bytes 6, 3, 24, 8 are stored as
      // 0x08180306, and slot 1 shifts by 8 to give 3. The length test makes an absent byte Nothing
      // instead of zero, and only four bytes are packed, so a fifth cannot be read.
      if (i < length_ && i < 4) return ContentValue::FromByte(static_cast<std::uint8_t>(stored_ >> (8 * i)));
      return {};
    case MidiMetaEvent::Sequencer_Specific_Event:
      if (i == 0) return ContentValue::FromBytes(reinterpret_cast<const std::vector<std::uint8_t>*>(stored_));
      if (i == 4) return LengthValue(length_);
      return {};
    default:
      return {};
  }
}

// None means the event is no controller change, while Unknown means it is one whose number has no
// name here.
ControllerType BinaryContentEvent::GetControllerType() const {
  if (midiChannelEvent != MidiChannelEvent::Controller) return ControllerType::None;
  switch (parameter1) {
    case 1: return ControllerType::Modulation;
    case 7: return ControllerType::MainVolume;
    case 10: return ControllerType::Pan;
    case 64: return ControllerType::DamperPedal;
    case 121: return ControllerType::ResetControllers;
    case 123: return ControllerType::AllNotesOff;
    default: return ControllerType::Unknown;
  }
}

}  // namespace Quorvan::Synth::BinaryContent

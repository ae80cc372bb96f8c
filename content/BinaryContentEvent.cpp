#include "content/BinaryContentEvent.h"

#include <cstring>
#include <stdexcept>

namespace Quorvan::Synth::BinaryContent {

ContentValue ContentValue::FromByte(std::uint8_t v) {
  ContentValue c;
  c.kind_ = Kind::Byte;
  c.v_.byte = v;
  return c;
}
ContentValue ContentValue::FromUInt(std::uint32_t v) {
  ContentValue c;
  c.kind_ = Kind::UInt;
  c.v_.uint = v;
  return c;
}
ContentValue ContentValue::FromReal(float v) {
  ContentValue c;
  c.kind_ = Kind::Real;
  c.v_.real = v;
  return c;
}
ContentValue ContentValue::FromText(const std::string* v) {
  ContentValue c;
  c.kind_ = Kind::Text;
  c.v_.text = v;
  return c;
}
ContentValue ContentValue::FromBytes(const std::vector<std::uint8_t>* v) {
  ContentValue c;
  c.kind_ = Kind::Bytes;
  c.v_.bytes = v;
  return c;
}

static void Expect(bool ok, const char* what) {
  if (!ok) throw std::logic_error(std::string("ContentValue does not hold ") + what);
}

std::uint8_t ContentValue::AsByte() const {
  Expect(kind_ == Kind::Byte, "a byte");
  return v_.byte;
}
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

ContentValue EventParameters::operator[](std::size_t i) const {
  if (i >= Count) throw std::out_of_range("event parameter index out of range");
  ContentValue c;
  c.kind_ = kinds_[i];
  c.v_.raw = payload_[i];
  return c;
}

void EventParameters::Set(std::size_t i, const ContentValue& value) {
  if (i >= Count) throw std::out_of_range("event parameter index out of range");
  kinds_[i] = value.kind_;
  payload_[i] = value.v_.raw;
}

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

// Constants and enumerations shared by the MIDI reader's records.
#pragma once
#include <cstdint>

namespace Quorvan::Synth::BinaryContent {

// The numbers equal the format word of the header chunk, and the note generator reports them as
// plain integers, so they must keep their values.
enum class MidiFormat : std::int32_t { SingleTrack = 0, MultiTrack = 1, MultiSong = 2 };

// Bit 15 of the header's division word. (The second name keeps its historical spelling.)
enum class MidiTimeFormat : std::int32_t { TicksPerBeat = 0, FamesPerSecond = 1 };

// The library's own numbering, not the status nibble: a note-on, status 0x9n, is 1 here, so a raw
// status has to be mapped, not cast. A search compares this kind and the meta kind together, so
// tempo events are found with None here and Tempo there.
enum class MidiChannelEvent : std::int32_t {
  None = 0,
  Note_On = 1,
  Note_Off = 2,
  Note_Aftertouch = 3,
  Controller = 4,
  Program_Change = 5,
  Channel_Aftertouch = 6,
  Pitch_Bend = 7,
  Unknown = 8,
};

// Also renumbered: Tempo is 11 here, while its type byte in a file is 0x51. The note loop treats
// None as "not a meta event".
enum class MidiMetaEvent : std::int32_t {
  None = 0,
  Sequence_Number = 1,
  Text_Event = 2,
  Copyright_Notice = 3,
  Sequence_Or_Track_Name = 4,
  Instrument_Name = 5,
  Lyric_Text = 6,
  Marker_Text = 7,
  Cue_Point = 8,
  Midi_Channel_Prefix_Assignment = 9,
  End_of_Track = 10,
  Tempo = 11,
  Smpte_Offset = 12,
  Time_Signature = 13,
  Key_Signature = 14,
  Sequencer_Specific_Event = 15,
  Unknown = 16,
};

// Note: there is no SoundController5; the sound controllers go from 4 straight to 6.
enum class ControllerType : std::int32_t {
  // Values count up from 0 and are not controller numbers: Pan is 9 here but controller 10 in
  // MIDI. An entry inserted in the middle shifts all later ones.
  None,
  BankSelect,
  Modulation,
  BreathController,
  FootController,
  PortamentoTime,
  DataEntry,
  MainVolume,
  Balance,
  Pan,
  ExpressionController,
  EffectControl1,
  EffectControl2,
  GeneralPurposeController1,
  GeneralPurposeController2,
  GeneralPurposeController3,
  GeneralPurposeController4,
  DamperPedal,
  Portamento,
  Sostenuto,
  SoftPedal,
  LegatoFootswitch,
  Hold2,
  SoundController1,
  SoundController2,
  SoundController3,
  SoundController4,
  SoundController6,
  SoundController7,
  SoundController8,
  SoundController9,
  SoundController10,
  GeneralPurposeController5,
  GeneralPurposeController6,
  GeneralPurposeController7,
  GeneralPurposeController8,
  PortamentoControl,
  Effects1Depth,
  Effects2Depth,
  Effects3Depth,
  Effects4Depth,
  Effects5Depth,
  DataIncrement,
  DataDecrement,
  NonRegisteredParameter,
  RegisteredParameter,
  ResetControllers,
  AllNotesOff,
  OmniModeOn,
  OmniModeOff,
  Unknown,
};

struct BinaryContentHelper {
  // Divided by microseconds per quarter note it gives beats per minute, and the reverse: 60000000
  // / 500000 = 120.
  static constexpr std::uint32_t MicroSecondsPerMinute = 60000000;
  static constexpr int Min_MidiChannel = 0;
  static constexpr int Max_MidiChannel = 15;
  // Channels count from 0, so this is channel 10 in the usual 1 to 16 numbering.
  static constexpr int Drum_Channel = 9;
  static constexpr int Min_NoteNumber = 0;
  static constexpr int Max_NoteNumber = 127;
  static constexpr int Min_Velocity = 0;
  static constexpr int Max_Velocity = 127;
  static constexpr int Min_Controller = 0;
  static constexpr int Max_Controller = 127;
  static constexpr int Min_GenericParameter = 0;
  static constexpr int Max_GenericParameter = 127;
};

}  // namespace Quorvan::Synth::BinaryContent

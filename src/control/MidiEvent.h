#pragma once

#include <QMetaType>

#include <cstddef>
#include <optional>

namespace karvel::control {

// The channel messages a pedal or controller sends that a binding can act on.
struct MidiEvent {
    enum class Type { noteOn, noteOff, controlChange, programChange };

    Type type = Type::noteOn;
    int channel = 0;
    int number = 0;
    // Velocity or controller value; 0 for a program change.
    int value = 0;
};

// The event the bytes of one MIDI message carry; nothing for the messages no binding uses
// (clock, sysex, pitch bend...). A note-on of velocity 0 is the note-off it stands for.
std::optional<MidiEvent> midiEventFromBytes(const unsigned char* bytes, std::size_t size);

} // namespace karvel::control

Q_DECLARE_METATYPE(karvel::control::MidiEvent)

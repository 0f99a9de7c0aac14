/*
 * Decodes the high nibble of the status byte into one of four channel messages. A program change
 * needs two bytes and the others need three.
 */
#include "control/MidiEvent.h"

namespace karvel::control {

std::optional<MidiEvent> midiEventFromBytes(const unsigned char* bytes, std::size_t size)
{
    if (size < 2)
        return std::nullopt;
    // For example, 0xB3 gives status 0xB0 and channel 3.
    const int status = bytes[0] & 0xF0;
    MidiEvent event;
    event.channel = bytes[0] & 0x0F;
    event.number = bytes[1] & 0x7F;
    if (status == 0xC0) {
        event.type = MidiEvent::Type::programChange;
        return event;
    }
    if (size < 3)
        return std::nullopt;
    // Data bytes are masked to 7 bits, so number and value stay within 0–127.
    event.value = bytes[2] & 0x7F;
    switch (status) {
    case 0x90: event.type = event.value > 0 ? MidiEvent::Type::noteOn : MidiEvent::Type::noteOff; return event;
    case 0x80: event.type = MidiEvent::Type::noteOff; return event;
    case 0xB0: event.type = MidiEvent::Type::controlChange; return event;
    default: return std::nullopt;
    }
}

} // namespace karvel::control

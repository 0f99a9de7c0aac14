#pragma once

#include <QMetaType>
#include <QString>

#include <optional>

namespace karvel::control {

// One physical input a command can be bound to, written as text in the settings file and on
// the command line: "key:Ctrl+Shift+L", "midi:note:60", "midi:cc:64", "midi:cc:64:hold",
// "midi:pc:3". MIDI inputs listen on every channel, so a pedal works whatever channel it sends.
struct BindingInput {
    enum class Kind { key, note, controlChange, programChange };

    Kind kind = Kind::key;
    // The key sequence in Qt's portable text, for keys.
    QString keys;
    // Note, controller or program number, 0–127.
    int number = 0;
    // A control change that also reports its release (value falling below 64).
    bool hold = false;

    // "key:Ctrl+Shift+L"; the canonical text, so equal inputs have equal text.
    QString text() const;
    // The same input for a person: "Ctrl+Shift+L", "MIDIノート 60", "MIDI CC 64（押している間）".
    QString label() const;
    // Whether a release can be told from it.
    bool reportsRelease() const;
    // The same key, note or controller, whatever `hold` says.
    bool sameControl(const BindingInput& other) const;

    bool operator==(const BindingInput& other) const = default;
};

// The input the text names, or an Error in Japanese naming the text and what is wrong with it.
BindingInput parseBindingInput(const QString& text);

} // namespace karvel::control

Q_DECLARE_METATYPE(karvel::control::BindingInput)

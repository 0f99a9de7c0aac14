#pragma once

#include <QObject>
#include <QString>
#include <QtQmlIntegration/qqmlintegration.h>

namespace karvel {

// The player's number-to-text and pointer-to-value rules, shared by the screen and tests.
QString speedText(double rate);
QString pitchText(double semitones);
QString speedChipText(double value);
// Gain of an EQ column for a pointer at `y` within a track of height `trackHeight`.
double eqGainForPointer(double y, double trackHeight, double range);

class PlayerText : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE QString speed(double rate) const { return speedText(rate); }
    Q_INVOKABLE QString pitch(double semitones) const { return pitchText(semitones); }
    Q_INVOKABLE QString speedChip(double value) const { return speedChipText(value); }
    Q_INVOKABLE double eqGain(double y, double trackHeight, double range) const
    {
        return eqGainForPointer(y, trackHeight, range);
    }
    Q_INVOKABLE QString time(double seconds) const;
};

} // namespace karvel

#pragma once

#include "playback/PlaybackEngine.h"
#include "playback/PlaybackTypes.h"

#include <QObject>
#include <QtQml/qqml.h>

namespace karvel {

// The engine whose practice controls the player screens bind to, and the enumerations of its
// channel modes and reverb presets, as QML types qmllint can check.
struct PlaybackEngineQmlType {
    Q_GADGET
    QML_FOREIGN(karvel::playback::PlaybackEngine)
    QML_NAMED_ELEMENT(PlaybackEngine)
    QML_UNCREATABLE("A player session makes its engine")
};

namespace PlaybackTypesQmlType {
Q_NAMESPACE
QML_FOREIGN_NAMESPACE(karvel::playback)
QML_NAMED_ELEMENT(PlaybackTypes)
} // namespace PlaybackTypesQmlType

} // namespace karvel

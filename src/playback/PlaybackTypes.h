#pragma once

#include "shared/Error.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <vector>

namespace karvel::playback {
Q_NAMESPACE

// Raw values are the labels the screen shows.
enum class ChannelMode { stereo, leftOnly, rightOnly };
Q_ENUM_NS(ChannelMode)

enum class ReverbPresetOption { off, smallRoom, room, hall, cathedral, plate };
Q_ENUM_NS(ReverbPresetOption)

QString rawValue(ChannelMode mode);
QString rawValue(ReverbPresetOption option);
const QList<ChannelMode>& allChannelModes();
const QList<ReverbPresetOption>& allReverbPresetOptions();

// Ten gains in dB, one per equaliser band in band order.
struct EQPreset {
    QUuid id;
    QString name;
    std::vector<float> gains;

    bool operator==(const EQPreset&) const = default;

    // The five built-in presets, made once and kept while the application runs.
    static const std::vector<EQPreset>& presets();
};

class PlaybackEngineError : public Error {
public:
    enum class Case { bufferAllocationFailed, fileTooLong, emptySection };

    explicit PlaybackEngineError(Case errorCase);

    Case errorCase() const { return m_case; }

private:
    Case m_case;
};

} // namespace karvel::playback

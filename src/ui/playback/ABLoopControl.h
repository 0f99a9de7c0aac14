#pragma once

#include <QObject>
#include <QString>
#include <QtQmlIntegration/qqmlintegration.h>

#include <optional>

namespace karvel {

class TransportEngine;

// The A, B and clear chips: the only way the screen sets the engine's loop points. The times it
// shows and the marks it gives the waveform are the music's, whichever way it plays.
class ABLoopControl : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by PlayerSession")
    Q_PROPERTY(bool hasPendingStart READ hasPendingStart NOTIFY changed)
    Q_PROPERTY(QString aLabel READ aLabel NOTIFY changed)
    Q_PROPERTY(QString bLabel READ bLabel NOTIFY changed)
    Q_PROPERTY(bool canSetEnd READ hasPendingStart NOTIFY changed)
    Q_PROPERTY(bool hasLoop READ hasLoop NOTIFY changed)
    Q_PROPERTY(QString refusal READ refusal NOTIFY changed)
    Q_PROPERTY(double loopStartFraction READ loopStartFraction NOTIFY changed)
    Q_PROPERTY(double loopEndFraction READ loopEndFraction NOTIFY changed)

public:
    explicit ABLoopControl(TransportEngine& engine, QObject* parent = nullptr);

    // In the music's time.
    const std::optional<double>& pendingLoopStart() const { return m_pendingLoopStart; }
    bool hasPendingStart() const { return m_pendingLoopStart.has_value(); }
    // "A点を設定", or "A: " and a new pending A point, or else the start of the loop's passage.
    QString aLabel() const;
    // "B点でループ", or "B: " and the loop's end.
    QString bLabel() const;
    // Both loop points set: what the export buttons need.
    bool hasLoop() const;
    // Why the last B was not taken; empty otherwise.
    QString refusal() const { return m_refusal; }
    // The loop's passage as fractions of the music, 0 ... 1; both −1 without a loop.
    double loopStartFraction() const;
    double loopEndFraction() const;

    Q_INVOKABLE void setA();
    // Loops from the pending A point to now; refused when now is not after A. A stays pending.
    Q_INVOKABLE void setB();
    Q_INVOKABLE void clear();
    Q_INVOKABLE void clearPendingStart();
    // The engine's loop, direction or duration changed.
    void noteEngineChanged() { emit changed(); }

signals:
    void changed();

private:
    double musicNow() const;

    TransportEngine& m_engine;
    std::optional<double> m_pendingLoopStart;
    QString m_refusal;
};

} // namespace karvel

#pragma once

#include <QObject>
#include <QString>
#include <QtQmlIntegration/qqmlintegration.h>

#include <optional>

namespace karvel {

class TransportEngine;

// The A, B and clear chips: the only way the screen sets the engine's loop points.
class ABLoopControl : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by PlayerSession")
    Q_PROPERTY(bool hasPendingStart READ hasPendingStart NOTIFY changed)
    Q_PROPERTY(QString aLabel READ aLabel NOTIFY changed)
    Q_PROPERTY(bool canSetEnd READ hasPendingStart NOTIFY changed)
    Q_PROPERTY(bool hasLoop READ hasLoop NOTIFY changed)

public:
    explicit ABLoopControl(TransportEngine& engine, QObject* parent = nullptr);

    const std::optional<double>& pendingLoopStart() const { return m_pendingLoopStart; }
    bool hasPendingStart() const { return m_pendingLoopStart.has_value(); }
    // "A点を設定", or "A: " and the pending time.
    QString aLabel() const;
    // Both loop points set: what the export buttons need.
    bool hasLoop() const;

    Q_INVOKABLE void setA();
    // Loops between the pending A point and now, whichever comes first; A stays pending.
    Q_INVOKABLE void setB();
    Q_INVOKABLE void clear();
    Q_INVOKABLE void clearPendingStart();

signals:
    void changed();

private:
    TransportEngine& m_engine;
    std::optional<double> m_pendingLoopStart;
};

} // namespace karvel

#pragma once

#include "control/MidiEvent.h"

#include <QObject>
#include <QStringList>
#include <QThread>

namespace karvel::control {

class MidiPortWatcher;

// Whether a port is one to open: not one of KARVEL's own, and, on JACK, not a hardware port that
// ALSA already gives (a2jmidid's "a2j:" ports and jackd's own "system:" MIDI), which would
// otherwise deliver every press twice and toggle a command back.
bool isPortToOpen(bool isJack, const QString& portName);

// Every MIDI device on the machine, through ALSA and through JACK (when a JACK server runs),
// opened as soon as it appears: a thread of its own looks for new ports twice a second. Each
// message arrives on the thread that owns this object, in the order the device sent it.
class MidiInput : public QObject {
    Q_OBJECT

public:
    explicit MidiInput(QObject* parent = nullptr);
    ~MidiInput() override;

    void start();
    // Closes every port and ends the thread; start() opens them again.
    void stop();
    QStringList deviceNames() const { return m_deviceNames; }

signals:
    void eventReceived(const karvel::control::MidiEvent& event);
    // After the first look for devices, then whenever one comes or goes.
    void deviceNamesChanged();

private:
    QThread m_thread;
    MidiPortWatcher* m_watcher = nullptr;
    QStringList m_deviceNames;
};

} // namespace karvel::control

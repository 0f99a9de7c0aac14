#include "control/MidiInput.h"

#include <QTimer>

#include <jack/jack.h>
#include <rtmidi/RtMidi.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace karvel::control {

namespace {

constexpr int pollIntervalMs = 500;
const char* const clientName = "KARVEL";

void ignoreMidiError(RtMidiError::Type, const std::string&, void*) {}
void ignoreJackMessage(const char*) {}

} // namespace

bool isPortToOpen(bool isJack, const QString& portName)
{
    if (portName.contains(QLatin1String(clientName)))
        return false;
    return !isJack || !(portName.startsWith(QStringLiteral("a2j:")) || portName.startsWith(QStringLiteral("system:")));
}

// Lives on the input's thread: finds the ports of each API and keeps one open input per port.
class MidiPortWatcher : public QObject {
    Q_OBJECT

public:
    explicit MidiPortWatcher(MidiInput& input)
        : m_input(input)
    {
    }

    void start()
    {
        // Looking for a JACK server that is not running is the normal case, twice a second: libjack
        // would tell standard error each time.
        jack_set_error_function(ignoreJackMessage);
        jack_set_info_function(ignoreJackMessage);
        std::vector<RtMidi::Api> apis;
        RtMidi::getCompiledApi(apis);
        for (RtMidi::Api api : apis) {
            if (api != RtMidi::LINUX_ALSA && api != RtMidi::UNIX_JACK)
                continue;
            try {
                auto probe = std::make_unique<RtMidiIn>(api, clientName);
                probe->setErrorCallback(ignoreMidiError);
                m_probes.push_back(std::move(probe));
            } catch (const RtMidiError&) {
                // No ALSA sequencer on this machine: JACK may still be there.
            }
        }
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, &MidiPortWatcher::poll);
        timer->start(pollIntervalMs);
        poll();
    }

signals:
    void deviceNamesFound(const QStringList& names);

private:
    static void received(double, std::vector<unsigned char>* message, void* user)
    {
        auto* input = static_cast<MidiInput*>(user);
        const std::optional<MidiEvent> event = midiEventFromBytes(message->data(), message->size());
        if (!event)
            return;
        QMetaObject::invokeMethod(input, [input, event = *event] { emit input->eventReceived(event); }, Qt::QueuedConnection);
    }

    void poll()
    {
        std::map<std::string, std::unique_ptr<RtMidiIn>> stillThere;
        bool appeared = false;
        for (const std::unique_ptr<RtMidiIn>& probe : m_probes) {
            const unsigned int count = probe->getPortCount();
            for (unsigned int port = 0; port < count; ++port) {
                const std::string portName = probe->getPortName(port);
                if (!isPortToOpen(probe->getCurrentApi() == RtMidi::UNIX_JACK, QString::fromStdString(portName)))
                    continue;
                const std::string name = std::to_string(probe->getCurrentApi()) + '\n' + portName;
                auto open = m_open.find(name);
                if (open != m_open.end()) {
                    stillThere.insert(m_open.extract(open));
                    continue;
                }
                if (std::unique_ptr<RtMidiIn> opened = openPort(probe->getCurrentApi(), port, portName)) {
                    stillThere.emplace(name, std::move(opened));
                    appeared = true;
                }
            }
        }
        // What is left in m_open has gone away.
        const bool changed = appeared || !m_open.empty();
        m_open = std::move(stillThere);
        if (!changed)
            return;
        QStringList names;
        for (const auto& [name, port] : m_open)
            names.append(QString::fromStdString(name.substr(name.find('\n') + 1)));
        emit deviceNamesFound(names);
    }

    std::unique_ptr<RtMidiIn> openPort(RtMidi::Api api, unsigned int port, const std::string& portName)
    {
        try {
            auto opened = std::make_unique<RtMidiIn>(api, clientName);
            // The ports may have changed since the probe listed them: the next poll tries again.
            if (opened->getPortName(port) != portName)
                return nullptr;
            opened->setErrorCallback(ignoreMidiError);
            opened->ignoreTypes(true, true, true);
            opened->setCallback(&MidiPortWatcher::received, &m_input);
            opened->openPort(port, "in");
            return opened->isPortOpen() ? std::move(opened) : nullptr;
        } catch (const RtMidiError&) {
            return nullptr;
        }
    }

    MidiInput& m_input;
    std::vector<std::unique_ptr<RtMidiIn>> m_probes;
    std::map<std::string, std::unique_ptr<RtMidiIn>> m_open;
};

MidiInput::MidiInput(QObject* parent)
    : QObject(parent)
{
    qRegisterMetaType<MidiEvent>();
    m_thread.setObjectName(QStringLiteral("MIDI input"));
}

MidiInput::~MidiInput()
{
    stop();
}

void MidiInput::stop()
{
    if (!m_watcher)
        return;
    QMetaObject::invokeMethod(m_watcher, &QObject::deleteLater, Qt::QueuedConnection);
    m_watcher = nullptr;
    m_thread.quit();
    m_thread.wait();
}

void MidiInput::start()
{
    if (m_watcher)
        return;
    m_watcher = new MidiPortWatcher(*this);
    m_watcher->moveToThread(&m_thread);
    connect(m_watcher, &MidiPortWatcher::deviceNamesFound, this, [this](const QStringList& names) {
        m_deviceNames = names;
        emit deviceNamesChanged();
    });
    m_thread.start();
    QMetaObject::invokeMethod(m_watcher, &MidiPortWatcher::start, Qt::QueuedConnection);
}

} // namespace karvel::control

#include "MidiInput.moc"

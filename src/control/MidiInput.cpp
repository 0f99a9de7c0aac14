#include "control/MidiInput.h"

#include "control/JackMidiPorts.h"

#include <QFileInfo>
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

// A device unplugged or a port closed under it is the hot-plug's normal course, a warning; the
// rest is a fault worth seeing.
void reportMidiError(RtMidiError::Type type, const std::string& text, void*)
{
    if (type != RtMidiError::WARNING && type != RtMidiError::DEBUG_WARNING)
        qWarning("KARVEL: MIDI入力のエラー: %s", text.c_str());
}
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
        , m_jack(clientName)
    {
    }

    void start()
    {
        // Looking for a JACK server that is not running is the normal case, twice a second: libjack
        // would tell standard error each time.
        jack_set_error_function(ignoreJackMessage);
        jack_set_info_function(ignoreJackMessage);
        // A machine without the sequencer device is no error; RtMidi would print one before any
        // error callback could be set. A sequencer that is there but fails is still reported.
        if (QFileInfo::exists(QStringLiteral("/dev/snd/seq"))) {
            try {
                m_alsa = std::make_unique<RtMidiIn>(RtMidi::LINUX_ALSA, clientName);
                m_alsa->setErrorCallback(reportMidiError);
            } catch (const RtMidiError&) {
                // RtMidi has said why; JACK may still be there.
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

    static std::string openName(RtMidi::Api api, const std::string& portName)
    {
        return std::to_string(api) + '\n' + portName;
    }

    // The ports each API offers now, in RtMidi's numbering.
    std::vector<std::pair<RtMidi::Api, std::vector<std::string>>> listPorts()
    {
        std::vector<std::pair<RtMidi::Api, std::vector<std::string>>> lists;
        if (m_alsa) {
            std::vector<std::string> names;
            const unsigned int count = m_alsa->getPortCount();
            for (unsigned int port = 0; port < count; ++port)
                names.push_back(m_alsa->getPortName(port));
            lists.emplace_back(RtMidi::LINUX_ALSA, std::move(names));
        }
        lists.emplace_back(RtMidi::UNIX_JACK, m_jack.outputPortNames());
        return lists;
    }

    void poll()
    {
        // The inputs opened on a server that went away are dead, even where the new server has
        // ports of the same names. They go before the next client is opened: libjack's next open
        // frees every client left on a dead server, and closing one of those afterwards crashes.
        bool changed = m_jack.takeLoss() && std::erase_if(m_open, [](const auto& open) {
            return open.second->getCurrentApi() == RtMidi::UNIX_JACK;
        }) > 0;
        std::map<std::string, std::unique_ptr<RtMidiIn>> stillThere;
        for (const auto& [api, portNames] : listPorts()) {
            for (unsigned int port = 0; port < portNames.size(); ++port) {
                const std::string& portName = portNames[port];
                if (!isPortToOpen(api == RtMidi::UNIX_JACK, QString::fromStdString(portName)))
                    continue;
                const std::string name = openName(api, portName);
                auto open = m_open.find(name);
                if (open != m_open.end()) {
                    stillThere.insert(m_open.extract(open));
                    continue;
                }
                if (std::unique_ptr<RtMidiIn> opened = openPort(api, port, portName)) {
                    stillThere.emplace(name, std::move(opened));
                    changed = true;
                }
            }
        }
        // What is left in m_open has gone away.
        changed = changed || !m_open.empty();
        m_open = std::move(stillThere);
        if (!changed && m_hasLooked)
            return;
        m_hasLooked = true;
        QStringList names;
        for (const auto& [name, port] : m_open)
            names.append(QString::fromStdString(name.substr(name.find('\n') + 1)));
        emit deviceNamesFound(names);
    }

    std::unique_ptr<RtMidiIn> openPort(RtMidi::Api api, unsigned int port, const std::string& portName)
    {
        try {
            auto opened = std::make_unique<RtMidiIn>(api, clientName);
            opened->setErrorCallback(reportMidiError);
            // The ports may have changed since they were listed: the next poll tries again.
            if (opened->getPortName(port) != portName)
                return nullptr;
            opened->ignoreTypes(true, true, true);
            opened->setCallback(&MidiPortWatcher::received, &m_input);
            opened->openPort(port, "in");
            return opened->isPortOpen() ? std::move(opened) : nullptr;
        } catch (const RtMidiError&) {
            return nullptr;
        }
    }

    MidiInput& m_input;
    std::unique_ptr<RtMidiIn> m_alsa;
    JackMidiPorts m_jack;
    std::map<std::string, std::unique_ptr<RtMidiIn>> m_open;
    bool m_hasLooked = false;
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

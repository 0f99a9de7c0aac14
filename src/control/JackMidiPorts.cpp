#include "control/JackMidiPorts.h"

#include <jack/jack.h>

namespace karvel::control {

JackMidiPorts::JackMidiPorts(std::string clientName)
    : m_clientName(std::move(clientName))
{
}

JackMidiPorts::~JackMidiPorts()
{
    close();
}

void JackMidiPorts::serverGone(void* self)
{
    static_cast<JackMidiPorts*>(self)->m_serverGone = true;
}

void JackMidiPorts::close()
{
    if (m_client)
        jack_client_close(m_client);
    m_client = nullptr;
}

bool JackMidiPorts::takeLoss()
{
    if (!m_serverGone.exchange(false))
        return false;
    close();
    return true;
}

std::vector<std::string> JackMidiPorts::outputPortNames()
{
    if (!m_client) {
        m_client = jack_client_open(m_clientName.c_str(), JackNoStartServer, nullptr);
        if (!m_client)
            return {};
        // Not activated: it hears the server go without taking part in the server's cycle, which a
        // synchronous server would otherwise wait for, beside the inputs.
        jack_on_shutdown(m_client, &JackMidiPorts::serverGone, this);
    }
    std::vector<std::string> names;
    const char** ports = jack_get_ports(m_client, nullptr, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput);
    if (!ports)
        return names;
    for (const char** port = ports; *port; ++port)
        names.emplace_back(*port);
    jack_free(ports);
    return names;
}

} // namespace karvel::control

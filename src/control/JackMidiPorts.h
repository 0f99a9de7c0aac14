#pragma once

#include <atomic>
#include <string>
#include <vector>

struct _jack_client;

namespace karvel::control {

// The MIDI outputs of the running JACK server, seen through a client of our own that also hears
// the server go away: a server stopped and started again is a new server, and every input opened
// on the old one is dead. Owned by one thread; libjack's shutdown call comes on a thread of its own.
class JackMidiPorts {
public:
    explicit JackMidiPorts(std::string clientName);
    ~JackMidiPorts();
    JackMidiPorts(const JackMidiPorts&) = delete;
    JackMidiPorts& operator=(const JackMidiPorts&) = delete;

    // True once after the server this client was on went away; the next listing looks for a new one.
    bool takeLoss();
    // Names in the order RtMidi numbers them; none while no server runs (looked for at each call).
    std::vector<std::string> outputPortNames();

private:
    static void serverGone(void* self);
    void close();

    std::string m_clientName;
    _jack_client* m_client = nullptr;
    std::atomic<bool> m_serverGone = false;
};

} // namespace karvel::control

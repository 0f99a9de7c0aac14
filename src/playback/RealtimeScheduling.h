#pragma once

#include <QDBusConnection>

#include <sys/types.h>

#include <optional>

namespace karvel::playback {

// Puts an audio thread under real-time scheduling as desktop audio does: SCHED_FIFO directly where
// the process may (root, or an RLIMIT_RTPRIO allowance), otherwise by asking RealtimeKit on the
// system bus. Where neither is there, the thread keeps its ordinary priority and nothing is said:
// the sound plays as before, only less sheltered from a busy machine.
// Never on a real-time path: it makes system and D-Bus calls.
class RealtimeScheduling {
public:
    enum class Outcome { direct, realtimeKit, unchanged };

    // All below the sound server's own threads (PulseAudio 5, PipeWire up to 88), which come first.
    // The threads that hand samples on to the server do little and must never wait; the renderer
    // works in bursts (a new stretcher, a cross-fade), which must not hold them up.
    static constexpr int kDeliveryPriority = 3;
    static constexpr int kRenderPriority = 2;

    // `tryDirect` false asks RealtimeKit only.
    explicit RealtimeScheduling(QDBusConnection bus, int priority, bool tryDirect = true);

    // A thread of this process, by its kernel id.
    Outcome promoteThread(pid_t thread);
    Outcome promoteCurrentThread();

    // The calling thread, through the system bus.
    static Outcome promoteCurrentThread(int priority);

private:
    bool promoteThroughRealtimeKit(pid_t thread);
    std::optional<qlonglong> realtimeKitProperty(const char* name);

    QDBusConnection m_bus;
    int m_priority;
    bool m_tryDirect;
};

} // namespace karvel::playback

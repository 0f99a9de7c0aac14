/*
 * Puts a thread under SCHED_FIFO, first directly with sched_setscheduler and, if that fails,
 * through RealtimeKit on the given D-Bus connection. The RealtimeKit path reads the service's
 * MaxRealtimePriority and RTTimeUSecMax properties and lowers the process's RLIMIT_RTTIME to fit.
 * It then calls MakeThreadRealtime with the priority capped at that maximum. Each bus call blocks
 * for at most kCallTimeoutMs, and the returned Outcome says which path succeeded.
 */
#include "playback/RealtimeScheduling.h"

#include <QDBusMessage>
#include <QDBusVariant>

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>

namespace karvel::playback {

namespace {

const QString kService = QStringLiteral("org.freedesktop.RealtimeKit1");
const QString kPath = QStringLiteral("/org/freedesktop/RealtimeKit1");
// Asked on the render thread before its first block: a bus that does not answer must not keep the
// sound waiting long.
constexpr int kCallTimeoutMs = 300;

pid_t currentThreadId()
{
    // The kernel thread id, not a pthread handle, is what sched_setscheduler and RealtimeKit's
    // MakeThreadRealtime take.
    return pid_t(::syscall(SYS_gettid));
}

// The process's RLIMIT_RTTIME no higher than `ceilingMicroseconds`: RealtimeKit refuses a process
// that could run a real-time thread without ever blocking for longer.
bool limitRealtimeRunTo(qlonglong ceilingMicroseconds)
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_RTTIME, &limit) != 0)
        return false;
    const auto ceiling = rlim_t(ceilingMicroseconds);
    // A finite hard limit already at or below the ceiling needs no change. An infinite one must
    // always be lowered.
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max <= ceiling)
        return true;
    limit.rlim_max = ceiling;
    // The soft limit may not exceed the hard one. For example, with both infinite and a ceiling of
    // 200000 µs, both become 200000.
    limit.rlim_cur = std::min(limit.rlim_cur, ceiling);
    // Lowering a hard limit needs no privilege, so this normally succeeds for an unprivileged
    // process.
    return ::setrlimit(RLIMIT_RTTIME, &limit) == 0;
}

} // namespace

RealtimeScheduling::RealtimeScheduling(QDBusConnection bus, int priority, bool tryDirect)
    : m_bus(std::move(bus))
    , m_priority(priority)
    , m_tryDirect(tryDirect)
{
}

RealtimeScheduling::Outcome RealtimeScheduling::promoteCurrentThread(int priority)
{
    return RealtimeScheduling(QDBusConnection::systemBus(), priority).promoteCurrentThread();
}

RealtimeScheduling::Outcome RealtimeScheduling::promoteCurrentThread()
{
    return promoteThread(currentThreadId());
}

RealtimeScheduling::Outcome RealtimeScheduling::promoteThread(pid_t thread)
{
    // Reset on fork, so that a program this one starts never inherits a real-time thread.
    const sched_param parameters{m_priority};
    // Without permission for real-time scheduling this call fails, and the thread goes on to the
    // RealtimeKit path.
    if (m_tryDirect && ::sched_setscheduler(thread, SCHED_FIFO | SCHED_RESET_ON_FORK, &parameters) == 0)
        return Outcome::direct;
    return promoteThroughRealtimeKit(thread) ? Outcome::realtimeKit : Outcome::unchanged;
}

std::optional<qlonglong> RealtimeScheduling::realtimeKitProperty(const char* name)
{
    QDBusMessage get = QDBusMessage::createMethodCall(kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    // Properties.Get takes the interface name and then the property name; here the interface has
    // the same name as the service.
    get << kService << QString::fromLatin1(name);
    const QDBusMessage reply = m_bus.call(get, QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    bool isNumber = false;
    // Get returns the value wrapped in a D-Bus variant. A reply that is not a number yields
    // nullopt rather than zero.
    const qlonglong value = reply.arguments().first().value<QDBusVariant>().variant().toLongLong(&isNumber);
    return isNumber ? std::optional(value) : std::nullopt;
}

bool RealtimeScheduling::promoteThroughRealtimeKit(pid_t thread)
{
    if (!m_bus.isConnected())
        return false;
    const std::optional<qlonglong> highest = realtimeKitProperty("MaxRealtimePriority");
    const std::optional<qlonglong> longestRun = realtimeKitProperty("RTTimeUSecMax");
    // A missing property, a maximum priority below 1, a non-positive run limit or a failed rlimit
    // change gives up before asking, and the caller reports unchanged.
    if (!highest || *highest < 1 || !longestRun || *longestRun <= 0 || !limitRealtimeRunTo(*longestRun))
        return false;
    QDBusMessage make = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("MakeThreadRealtime"));
    // The argument types match MakeThreadRealtime's unsigned 64-bit thread id and 32-bit priority.
    // A requested priority of 3 with a maximum of 2 asks for 2.
    make << QVariant::fromValue(quint64(thread)) << QVariant::fromValue(quint32(std::min<qlonglong>(m_priority, *highest)));
    // An error reply or a timeout counts as a refusal.
    return m_bus.call(make, QDBus::Block, kCallTimeoutMs).type() == QDBusMessage::ReplyMessage;
}

} // namespace karvel::playback
